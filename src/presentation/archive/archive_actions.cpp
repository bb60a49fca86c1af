#include "presentation/archive/archive_actions.h"

#include "infrastructure/storage/chat_archive.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/engine/database_copy.h"
#include "infrastructure/storage/engine/store_error.h"
#include "presentation/archive/archive_text.h"

#include <QJsonDocument>
#include <QSaveFile>

namespace {

/// Writes what @p fill produces to @p file in one go: the file appears whole or not at all.
QString writeFile(const QUrl &file, const std::function<int(QSaveFile &)> &fill)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return ArchiveText::exportFailed(path, out.errorString());
    int chats = 0;
    try {
        chats = fill(out);
    } catch (const StoreError &e) {
        out.cancelWriting();
        return ArchiveText::exportFailed(path, QString::fromUtf8(e.what()));
    }
    if (!out.commit())
        return ArchiveText::exportFailed(path, out.errorString());
    return ArchiveText::exported(chats, path);
}

} // namespace

ArchiveActions::ArchiveActions(ObjectBoxStore &store, QObject *parent)
    : QObject(parent)
    , _store(store)
    , _search(store.store())
{
}

QString ArchiveActions::databaseSize() const
{
    return ArchiveText::fileSize(DatabaseCopy::dataFileSize(_store.store().directory()));
}

QString ArchiveActions::exportChat(qint64 sessionId, const QUrl &file, const QString &format)
{
    return writeFile(file, [&](QSaveFile &out) {
        const auto session = _store.store().box<ChatSessionEntity>().get(static_cast<std::uint64_t>(sessionId));
        if (!session || session->deletedAt)
            throw StoreError(QStringLiteral("the chat no longer exists"));
        out.write(format == QLatin1String("json") ? QJsonDocument(ChatArchive::json(*session)).toJson()
                                                  : ChatArchive::markdown(*session).toUtf8());
        return 1;
    });
}

QString ArchiveActions::exportAll(const QUrl &file)
{
    return writeFile(file, [&](QSaveFile &out) {
        int chats = 0;
        ChatArchive::forEachJsonLine(_store.store(), [&](const QByteArray &line) {
            out.write(line);
            ++chats;
        });
        return chats;
    });
}

QString ArchiveActions::compact()
{
    try {
        const auto [before, after] = _store.store().engine().compact();
        Q_EMIT databaseSizeChanged();
        return ArchiveText::compacted(before, after);
    } catch (const StoreError &e) {
        return QString::fromUtf8(e.what());
    }
}
