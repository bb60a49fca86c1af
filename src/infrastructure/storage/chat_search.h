#pragma once

#include "core/search/search_hit.h"
#include "infrastructure/storage/engine/store.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>


/**
 * @brief Finds text in the titles and message texts of the chats that are not deleted, ignoring
 * case and accents (TextFold).
 *
 * Keeps the folded texts in memory and scans them: a new message is folded once, at the first
 * search after it was stored. collect(), fold() and find() may run on another thread than the
 * store's; the hit building reads the store on its thread.
 */
class ChatSearch
{
public:
    /// Folded texts, each followed by a 0 byte, and whose each one is.
    struct Texts {
        struct Entry {
            std::uint64_t sessionId;
            std::uint64_t messageId; ///< 0 for a title
            qsizetype start;         ///< where its text begins in `text`
        };
        QByteArray text;
        std::vector<Entry> entries;
    };
    /// The folded texts the scan runs over, as of one snapshot.
    struct Corpus {
        Texts titles;
        /// Shared with the snapshots before, as long as no message was added.
        std::shared_ptr<const Texts> messages;
        std::uint64_t lastMessageId = 0;
        qsizetype deletedSessions = 0;
    };
    /// A match found by find(): the entry's ids.
    struct Match {
        std::uint64_t sessionId;
        std::uint64_t messageId;
    };

    /// What changed in the store since the corpus last adopted, read by collect() and folded by
    /// fold(), both on any thread.
    struct Update {
        /// The corpus the update builds on; null to start afresh.
        std::shared_ptr<const Corpus> base;
        /// The titles (folded) and the texts of the messages stored since `base` (not yet folded).
        Corpus fresh;
        Texts unfolded;
    };

    explicit ChatSearch(Store store) : _store(std::move(store)) {}

    /// Reads what changed since the adopted corpus: the titles every time, the messages stored
    /// since, or after a chat was deleted every message again. May run on any thread while the
    /// store's thread goes on (not while adopt() runs); a copy of this object serves for that.
    [[nodiscard]] Update collect() const;
    /// The corpus of @p update, its new texts folded. Thread-safe.
    [[nodiscard]] static std::shared_ptr<const Corpus> fold(Update update);
    /// Builds on @p corpus from the next collect() on.
    void adopt(std::shared_ptr<const Corpus> corpus) { _corpus = std::move(corpus); }
    /// collect(), fold() and adopt() in one call.
    [[nodiscard]] std::shared_ptr<const Corpus> snapshot();
    /// The matches of @p query in @p corpus, at most @p limit: titles first, then messages,
    /// newest first. Thread-safe.
    [[nodiscard]] static std::vector<Match> find(const Corpus &corpus, const QString &query, std::size_t limit);
    /// The hits of @p matches, with their titles, times and snippets read from the store; a match
    /// whose text is gone meanwhile is left out.
    [[nodiscard]] std::vector<SearchHit> hits(const std::vector<Match> &matches, const QString &query) const;

    /// snapshot(), find() and hits() in one call.
    [[nodiscard]] std::vector<SearchHit> search(const QString &query, std::size_t limit = 50);

    /// The snippet of @p text around the first match of @p query, the match marked in @p hit.
    static void cutSnippet(const QString &text, const QString &query, SearchHit &hit);

private:
    Store _store;
    std::shared_ptr<const Corpus> _corpus;
};
