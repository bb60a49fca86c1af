#pragma once

#include "core/attachments/attachment_record.h"
#include "infrastructure/storage/objectbox_entities.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

class Store;

/// Taking chats out of the store for good (delete) and to files (export).
class ChatArchive
{
public:
    /// Deletes the chat @p sessionId in one write transaction: its record stays with `deletedAt`
    /// set and an empty title, and every message keeps its counts and costs (what was spent stays
    /// spent) but loses its text. The same is done in each upgrade backup (one that cannot be
    /// changed is removed), so that no copy brings the chat back; its bytes leave the files at
    /// the next compaction. Returns false when there is no such chat or it is deleted already.
    /// Throws StoreError.
    static bool deleteSession(const Store &store, std::uint64_t sessionId);

    /// The chat as Markdown: its title, provider and model, then each message with its role, time
    /// and text, the text exactly as stored, and its attachments linked in @p attachmentFolder
    /// (a folder beside the export, by exportedName(); with none, only named).
    [[nodiscard]] static QString markdown(const ChatSessionEntity &session, const QString &attachmentFolder = {});
    /// The name @p attachment is written under beside an export: the start of its content's name,
    /// then its own name made safe as a file name, so that two files of one name stay apart.
    [[nodiscard]] static QString exportedName(const AttachmentRecord &attachment);
    /// Removes the attached files that no message of @p store names any more (a deleted chat's,
    /// a draft's never sent), keeping those in @p keep; returns the bytes freed. Throws StoreError.
    static qint64 sweepAttachments(const Store &store, const QSet<QString> &keep = {});
    /// The chat with every stored field of it and of each of its messages (dates as ISO 8601 UTC
    /// to the millisecond, absent values left out); attachments are named, with their type, size
    /// and the SHA-256 of their bytes, not included.
    [[nodiscard]] static QJsonObject json(const ChatSessionEntity &session);
    /// The chat as one line of JSON Lines: json() without line breaks, then "\n".
    [[nodiscard]] static QByteArray jsonLine(const ChatSessionEntity &session);
    /// Calls @p write with the JSON line of every chat that is not deleted, in ascending id order.
    static void forEachJsonLine(const Store &store, const std::function<void(const QByteArray &)> &write);
    /// The chats forEachJsonLine writes, in its order: the ids of those not deleted. A session
    /// record is small and holds no message.
    [[nodiscard]] static std::vector<std::uint64_t> exportedChats(const Store &store);
    /// The JSON line of chat @p id, read on its own; nothing when it is gone or deleted.
    [[nodiscard]] static std::optional<QByteArray> jsonLineOf(const Store &store, std::uint64_t id);
};
