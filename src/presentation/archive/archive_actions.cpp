#include "presentation/archive/archive_actions.h"

#include "application/archive_service.h"
#include "application/ledger_error.h"
#include "presentation/archive/archive_text.h"
#include "presentation/archive/export_file.h"
#include "presentation/archive/private_file.h"

#include "core/utils/work_slices.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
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
    const auto id = static_cast<std::uint64_t>(sessionId);
    if (format == QLatin1String("json")) {
        return writeFile(file, [&](QSaveFile &out) {
            out.write(_archive.exportChat(id, ArchiveService::Format::json));
            return 1;
        });
    }
    // Markdown links the chat's files in a folder beside it: "chat.md" beside "chat-files/".
    const QFileInfo target(file.isLocalFile() ? file.toLocalFile() : file.toString());
    const QString folderName = target.completeBaseName() + QStringLiteral("-files");
    return writeFile(file, [&](QSaveFile &out) {
        _archive.exportAttachments(id, target.dir().filePath(folderName));
        out.write(_archive.exportChat(id, ArchiveService::Format::markdown, folderName));
        return 1;
    });
}

void ArchiveActions::exportAll(const QUrl &file)
{
    if (_exportPercent >= 0)
        return;
    _setExportPercent(0);
    _exportAll(file); // runs on by itself and says how it ended
}

QCoro::Task<> ArchiveActions::_exportAll(QUrl file)
{
    const QPointer<ArchiveActions> self(this);
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    ExportFile out(path);
    QString outcome;
    if (!out.open()) {
        outcome = ArchiveText::exportFailed(path, out.errorString());
    } else {
        std::optional<QString> failure;
        int exported = 0;
        try {
            // One chat at a time, and of a long chat a few messages at a time, read and let go,
            // each read in the store's state of that moment: a chat deleted meanwhile is left
            // out. What a slice read is written while the next one is read.
            const std::vector<std::uint64_t> chats = _archive.exportedChats();
            WorkSlices slices;
            for (std::size_t i = 0; i < chats.size() && !failure; ++i) {
                ArchiveService::JsonLine line = _archive.jsonLineOf(chats[i]);
                if (line.exists())
                    ++exported;
                while (!line.done() && !failure) {
                    out.append(line.next(256 * 1024));
                    if (slices.due()) {
                        _setExportPercent(static_cast<int>((i + 1) * 100 / chats.size()));
                        failure = co_await out.writeAndPause(slices);
                        if (!self)
                            co_return;
                    }
                }
            }
        } catch (const LedgerError &e) {
            failure = QString::fromUtf8(e.what());
        }
        failure = co_await out.close(std::move(failure));
        if (!self)
            co_return;
        outcome = failure ? ArchiveText::exportFailed(path, *failure) : ArchiveText::exported(exported, path);
    }
    _setExportPercent(-1);
    Q_EMIT allExported(outcome);
}

void ArchiveActions::_setExportPercent(int percent)
{
    if (percent == _exportPercent)
        return;
    _exportPercent = percent;
    Q_EMIT exportPercentChanged();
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
