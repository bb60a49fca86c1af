#pragma once

#include "core/search/search_hit.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class ChatSearch;
class Store;

/**
 * @brief Search across every chat that is not deleted, for the screens: the index brought up to
 * date and the scan on a worker thread, then the hits read on the store's thread.
 *
 * Message texts are found through an index on disk beside the database, built in the background
 * at the first start (updateIndex() with a progress) and brought up to the store by message id
 * before each search and after each stored exchange. Copies share the one index of their store.
 */
class ChatFinder
{
public:
    /// What one scan found, or why it could not.
    struct Scan;

    explicit ChatFinder(const Store &store);
    ~ChatFinder();
    ChatFinder(const ChatFinder &other);
    ChatFinder &operator=(const ChatFinder &) = delete;

    /// Brings the index up to the store and finds @p query, at most @p limit matches: titles
    /// first, then messages, newest first. Runs on any thread while the store's thread goes on.
    [[nodiscard]] std::shared_ptr<const Scan> scan(const QString &query, std::size_t limit) const;
    /// Why @p scan could not read the store or the index; empty when it did.
    [[nodiscard]] static QString failure(const Scan &scan);
    /// The hits of @p scan, with titles, times and snippets read from the store; a match whose
    /// chat is gone meanwhile is left out. Throws LedgerError.
    [[nodiscard]] std::vector<SearchHit> hits(const Scan &scan, const QString &query) const;

    /// Brings the index up to the store (building it when it is missing or does not match it);
    /// with many messages to index, @p progress hears how far it got, in percent. Runs on any
    /// thread. Returns why it failed; empty when it did not.
    [[nodiscard]] QString updateIndex(const std::function<void(int percent)> &progress = {}) const;
    /// Makes a running updateIndex() stop soon, keeping what it indexed; the next one goes on.
    void stopIndexing() const;

private:
    std::unique_ptr<ChatSearch> _search;
};
