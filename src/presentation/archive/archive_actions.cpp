#include "presentation/archive/archive_actions.h"

#include "application/archive_service.h"
#include "application/ledger_error.h"
#include "presentation/archive/archive_text.h"
#include "presentation/archive/private_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

/// Writes what @p fill produces to @p file in one go: the file appears whole or not at all.
QString writeFile(const QUrl &file, const std::function<int(QSaveFile &)> &fill)
{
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
        out.cancelWriting();
        return ArchiveText::exportFailed(path, QString::fromUtf8(e.what()));
    }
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
        Q_EMIT databaseSizeChanged();
        return ArchiveText::compacted(before, after);
    } catch (const LedgerError &e) {
        return QString::fromUtf8(e.what());
    }
}
