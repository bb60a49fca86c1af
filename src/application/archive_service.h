#pragma once

#include "application/attachment_service.h"

#include "application/chat_finder.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ObjectBoxStore;

/// What can be done with the stored data as a whole: export, compaction, its size, search.
/// Failures of the store come out as LedgerError.
class ArchiveService
{
public:
    ArchiveService(ObjectBoxStore &store, const AttachmentService &attachments);

    enum class Format { markdown, json };
    /// The chat @p sessionId in @p format, a Markdown export linking its attachments in
    /// @p attachmentFolder (see exportAttachments()); throws LedgerError when it no longer exists.
    [[nodiscard]] QByteArray exportChat(std::uint64_t sessionId, Format format, const QString &attachmentFolder = {}) const;
    /// Writes the attachments of @p sessionId into the folder @p folder (made when the chat has
    /// any), each under the name its Markdown export links; returns how many. Throws LedgerError.
    int exportAttachments(std::uint64_t sessionId, const QString &folder) const;
    /// The chats an export of all writes, in order: the ids of those not deleted.
    [[nodiscard]] std::vector<std::uint64_t> exportedChats() const;
    /// The JSON line of one chat for an export of all, read a few messages at a time: a long
    /// chat is never held whole.
    class JsonLine
    {
    public:
        JsonLine(JsonLine &&) noexcept;
        JsonLine &operator=(JsonLine &&) noexcept;
        ~JsonLine();
        /// False when the chat was deleted since: nothing is written.
        [[nodiscard]] bool exists() const;
        [[nodiscard]] bool done() const;
        /// The next piece, of about @p bytes; the last one ends the line. Throws LedgerError.
        [[nodiscard]] QByteArray next(qsizetype bytes);

    private:
        friend class ArchiveService;
        struct Pieces;
        explicit JsonLine(std::unique_ptr<Pieces> pieces);
        std::unique_ptr<Pieces> _pieces;
    };
    /// The JSON line of chat @p id as it stands now. Throws LedgerError.
    [[nodiscard]] JsonLine jsonLineOf(std::uint64_t id) const;
    /// Rewrites the database compacted and removes the attached files no message names (keeping
    /// this run's drafts'); the data file's size before and after.
    std::pair<qint64, qint64> compact();
    /// The data file's size in bytes.
    [[nodiscard]] qint64 dataFileSize() const;
    /// A search over the store.
    [[nodiscard]] ChatFinder finder() const;

private:
    ObjectBoxStore &_store;
    const AttachmentService &_attachments;
};
