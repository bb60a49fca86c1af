#include "application/archive_service.h"

#include "application/store_failure.h"
#include "infrastructure/storage/chat_archive.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/engine/database_copy.h"

#include <QJsonDocument>

ArchiveService::ArchiveService(ObjectBoxStore &store)
    : _store(store)
{
}

QByteArray ArchiveService::exportChat(std::uint64_t sessionId, Format format) const
{
    return guardStore([&] {
        const auto session = _store.store().box<ChatSessionEntity>().get(sessionId);
        if (!session || session->deletedAt)
            throw LedgerError("the chat no longer exists");
        return format == Format::json ? QJsonDocument(ChatArchive::json(*session)).toJson()
                                      : ChatArchive::markdown(*session).toUtf8();
    });
}

int ArchiveService::exportAll(const std::function<void(const QByteArray &)> &write) const
{
    return guardStore([&] {
        int chats = 0;
        ChatArchive::forEachJsonLine(_store.store(), [&](const QByteArray &line) {
            write(line);
            ++chats;
        });
        return chats;
    });
}

std::pair<qint64, qint64> ArchiveService::compact()
{
    return guardStore([&] {
        const auto [before, after] = _store.store().engine().compact();
        return std::pair<qint64, qint64>(before, after);
    });
}

qint64 ArchiveService::dataFileSize() const
{
    return DatabaseCopy::dataFileSize(_store.store().directory());
}

ChatFinder ArchiveService::finder() const
{
    return ChatFinder(_store.store());
}
