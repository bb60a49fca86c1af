#pragma once

#include "core/attachments/attachment_record.h"
#include "infrastructure/storage/objectbox_entities.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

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
    /// Calls @p write with the JSON line of every chat that is not deleted, in ascending id order,
    /// a long chat's line in pieces of about a mebibyte (see JsonLinePieces).
    static void forEachJsonLine(const Store &store, const std::function<void(const QByteArray &)> &write);
    /// The chats forEachJsonLine writes, in its order: the ids of those not deleted. A session
    /// record is small and holds no message.
    [[nodiscard]] static std::vector<std::uint64_t> exportedChats(const Store &store);

    /// The JSON line of one chat, the bytes jsonLine() writes, made a few messages at a time: a
    /// chat kept going for years is never held whole. It holds the messages the chat had when it
    /// began; each piece reads them in the store's state of that moment. Throws StoreError.
    class JsonLinePieces
    {
    public:
        /// The line of chat @p id, which must outlive it in @p store; done() at once when the
        /// chat is gone or deleted.
        JsonLinePieces(const Store &store, std::uint64_t id);
        ~JsonLinePieces();
        JsonLinePieces(const JsonLinePieces &) = delete;
        JsonLinePieces &operator=(const JsonLinePieces &) = delete;

        /// Whether the chat is there to be written (not gone, not deleted).
        [[nodiscard]] bool exists() const;
        [[nodiscard]] bool done() const;
        /// The next piece: the messages read until about @p bytes are written (at least one),
        /// the line's start in the first piece and its end in the last.
        [[nodiscard]] QByteArray next(qsizetype bytes);

    private:
        struct State;
        std::unique_ptr<State> _state;
    };
};
