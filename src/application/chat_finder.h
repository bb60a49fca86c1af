#pragma once

#include "core/search/search_hit.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class ChatSearch;
class Store;

/**
 * @brief Search across every chat that is not deleted, for the screens: a scan that may run on
 * a worker thread, then the hits read on the store's thread.
 *
 * The folded texts are kept between scans: a scan reads and folds only what changed since the
 * one adopted last.
 */
class ChatFinder
{
public:
    /// What one scan found, or why it could not read the store.
    struct Scan;

    explicit ChatFinder(const Store &store);
    ~ChatFinder();
    ChatFinder(const ChatFinder &other);
    ChatFinder &operator=(const ChatFinder &) = delete;

    /// Reads what changed, folds it and finds @p query, at most @p limit matches. Runs on any
    /// thread, on a copy of this finder, while the store's thread goes on (not while adopt() runs).
    [[nodiscard]] std::shared_ptr<const Scan> scan(const QString &query, std::size_t limit) const;
    /// Why @p scan could not read the store; empty when it did.
    [[nodiscard]] static QString failure(const Scan &scan);
    /// Builds on @p scan's texts from the next scan on.
    void adopt(const Scan &scan);
    /// The hits of @p scan, with titles, times and snippets read from the store; a match whose
    /// text is gone meanwhile is left out. Throws LedgerError.
    [[nodiscard]] std::vector<SearchHit> hits(const Scan &scan, const QString &query) const;

private:
    std::unique_ptr<ChatSearch> _search;
};
