#pragma once

#include "core/search/search_hit.h"
#include "infrastructure/storage/engine/store.h"
#include "infrastructure/storage/search_index.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>


/**
 * @brief Finds text in the titles and message texts of the chats that are not deleted, ignoring
 * case and accents (TextFold).
 *
 * Titles are few and change (renamed, deleted): they are read and scanned at each search, and a
 * title matches when it holds every word of the query. Message texts are found through the
 * SearchIndex on disk: every word of the query, each also as the start of a longer word.
 * updateIndex() and find() may run on another thread than the store's; hits() reads the store on
 * its thread.
 */
class ChatSearch
{
public:
    using Match = SearchIndex::Match;

    explicit ChatSearch(Store store);

    /// Brings the index up to the store; see SearchIndex::update. Any thread.
    void updateIndex(const SearchIndex::Progress &progress = {}) const { _index->update(progress); }
    /// Makes a running updateIndex() stop soon; see SearchIndex::stop.
    void stopIndexing() const { _index->stop(); }
    [[nodiscard]] SearchIndex &index() const { return *_index; }

    /// The matches of @p query, at most @p limit: titles first, then messages, newest first. Brings
    /// the index up to the store first. Any thread. Throws StoreError and SearchIndexError.
    [[nodiscard]] std::vector<Match> find(const QString &query, std::size_t limit) const;
    /// The hits of @p matches, with their titles, times and snippets read from the store; a match
    /// whose chat is gone meanwhile is left out.
    [[nodiscard]] std::vector<SearchHit> hits(const std::vector<Match> &matches, const QString &query) const;

    /// find() and hits() in one call.
    [[nodiscard]] std::vector<SearchHit> search(const QString &query, std::size_t limit = 50) const;

    /// The snippet of @p text around the first match of @p query as a whole, else of its first word
    /// found, the match marked in @p hit; the start of the text when no word is found.
    static void cutSnippet(const QString &text, const QString &query, SearchHit &hit);

private:
    Store _store;
    std::shared_ptr<SearchIndex> _index;
};
