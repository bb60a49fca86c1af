#include "application/archive_service.h"

#include "application/store_failure.h"
#include "infrastructure/storage/chat_archive.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/engine/database_copy.h"

#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>

ArchiveService::ArchiveService(ObjectBoxStore &store, const AttachmentService &attachments)
    : _store(store)
    , _attachments(attachments)
{
}

QByteArray ArchiveService::exportChat(std::uint64_t sessionId, Format format, const QString &attachmentFolder) const
{
    return guardStore([&] {
        const auto session = _store.store().box<ChatSessionEntity>().get(sessionId);
        if (!session || session->deletedAt)
            throw LedgerError("the chat no longer exists");
        return format == Format::json ? QJsonDocument(ChatArchive::json(*session)).toJson()
                                      : ChatArchive::markdown(*session, attachmentFolder).toUtf8();
    });
}

int ArchiveService::exportAttachments(std::uint64_t sessionId, const QString &folder) const
{
    return guardStore([&] {
        const auto session = _store.store().box<ChatSessionEntity>().get(sessionId);
        if (!session || session->deletedAt)
            throw LedgerError("the chat no longer exists");
        int written = 0;
        for (const auto &message : session->messages) {
            for (const AttachmentRecord &a : AttachmentList::fromJson(message->attachments)) {
                const std::optional<QByteArray> bytes = _attachments.bytesOf(a.file);
                if (!bytes)
                    throw LedgerError(QStringLiteral("The attached file %1 is missing or damaged").arg(a.name).toStdString());
                if (!QDir().mkpath(folder))
                    throw LedgerError(QStringLiteral("Could not create the folder %1").arg(folder).toStdString());
                QSaveFile out(QDir(folder).filePath(ChatArchive::exportedName(a)));
                if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit())
                    throw LedgerError(QStringLiteral("Could not write %1: %2").arg(out.fileName(), out.errorString()).toStdString());
                ++written;
            }
        }
        return written;
    });
}

std::vector<std::uint64_t> ArchiveService::exportedChats() const
{
    return guardStore([&] { return ChatArchive::exportedChats(_store.store()); });
}

struct ArchiveService::JsonLine::Pieces {
    Pieces(const Store &store, std::uint64_t id)
        : line(store, id)
    {
    }
    ChatArchive::JsonLinePieces line;
};

ArchiveService::JsonLine::JsonLine(std::unique_ptr<Pieces> pieces)
    : _pieces(std::move(pieces))
{
}

ArchiveService::JsonLine::JsonLine(JsonLine &&) noexcept = default;
ArchiveService::JsonLine &ArchiveService::JsonLine::operator=(JsonLine &&) noexcept = default;
ArchiveService::JsonLine::~JsonLine() = default;

bool ArchiveService::JsonLine::exists() const
{
    return _pieces->line.exists();
}

bool ArchiveService::JsonLine::done() const
{
    return _pieces->line.done();
}

QByteArray ArchiveService::JsonLine::next(qsizetype bytes)
{
    return guardStore([&] { return _pieces->line.next(bytes); });
}

ArchiveService::JsonLine ArchiveService::jsonLineOf(std::uint64_t id) const
{
    return guardStore([&] { return JsonLine(std::make_unique<JsonLine::Pieces>(_store.store(), id)); });
}

std::pair<qint64, qint64> ArchiveService::compact()
{
    return guardStore([&] {
        const auto [before, after] = _store.store().engine().compact();
        // After the compacting copy, which has checked every page the sweep reads.
        ChatArchive::sweepAttachments(_store.store(), _attachments.heldFiles());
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
