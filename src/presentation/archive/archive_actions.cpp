/*
 * Runs exports and compaction through ArchiveService and turns either outcome into a sentence for
 * the user. Both exports share writeFile(), which opens the target, lets a callback write the
 * content and return the number of chats, then commits. A LedgerError raised by an export or by
 * compaction becomes the returned text instead of leaving the method.
 */
#include "presentation/archive/archive_actions.h"

#include "application/archive_service.h"
#include "application/ledger_error.h"
#include "presentation/archive/archive_text.h"
#include "presentation/archive/private_file.h"

#include <QSaveFile>

namespace {

/// Writes what @p fill produces to @p file in one go: the file appears whole or not at all.
QString writeFile(const QUrl &file, const std::function<int(QSaveFile &)> &fill)
{
    // A URL without the file scheme, such as a bare "/tmp/a.md", is used as its own text.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    QSaveFile out(path);
    if (!openPrivate(out)) {
        out.cancelWriting();
        return ArchiveText::exportFailed(path, out.errorString());
    }
    int chats = 0;
    try {
        chats = fill(out);
    } catch (const LedgerError &e) {
        // What fill wrote so far is discarded, so a half-made export never takes the place of a
        // file at this path.
        out.cancelWriting();
        return ArchiveText::exportFailed(path, QString::fromUtf8(e.what()));
    }
    // commit() also fails after a failed write, so the callbacks need not check write().
    if (!out.commit())
        return ArchiveText::exportFailed(path, out.errorString());
    return ArchiveText::exported(chats, path);
}

} // namespace

ArchiveActions::ArchiveActions(ArchiveService &archive, QObject *parent)
    : QObject(parent)
    , _archive(archive)
    , _search(archive.finder())
{
}

QString ArchiveActions::databaseSize() const
{
    return ArchiveText::fileSize(_archive.dataFileSize());
}

QString ArchiveActions::exportChat(qint64 sessionId, const QUrl &file, const QString &format)
{
    return writeFile(file, [&](QSaveFile &out) {
        // Any format but "json" gives Markdown.
        out.write(_archive.exportChat(static_cast<std::uint64_t>(sessionId), format == QLatin1String("json")
                                                                                  ? ArchiveService::Format::json
                                                                                  : ArchiveService::Format::markdown));
        return 1;
    });
}

QString ArchiveActions::exportAll(const QUrl &file)
{
    return writeFile(file, [&](QSaveFile &out) {
        return _archive.exportAll([&](const QByteArray &line) { out.write(line); });
    });
}

QString ArchiveActions::compact()
{
    try {
        const auto [before, after] = _archive.compact();
        // Reached only when compact() did not throw.
        Q_EMIT databaseSizeChanged();
        return ArchiveText::compacted(before, after);
    } catch (const LedgerError &e) {
        return QString::fromUtf8(e.what());
    }
}
