#pragma once

#include "infrastructure/storage/engine/store.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace Xapian {
class WritableDatabase;
}

/// A search index that cannot be opened, rebuilt or written (the disk is full, the folder cannot
/// be written, another program holds it). Its text says what failed.
class SearchIndexError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/**
 * @brief The full-text index of the message texts of the chats that are not deleted, in a Xapian
 * database beside the store's data file (the folder `search-index`, private to the user).
 *
 * Texts are folded (TextFold: case, accents, compatibility forms) before Xapian splits them into
 * words; texts in Chinese, Japanese and Korean are indexed as single characters and pairs.
 * Messages are only appended and their texts never change, except that deleting a chat empties
 * them; so the index follows the store by message id: it remembers the last message it holds
 * (and that message's time, to recognise the store) and reads only those stored since, and it
 * drops the documents of every chat it finds deleted. A document's id counts down from the top
 * as the message ids count up, so that the newest matches come first and a search stops after
 * the first ones.
 *
 * The index is built again from nothing when it is missing, damaged, written by an older format,
 * or does not match the store (its last message is not in the store as it was: a restored or
 * older copy of the database, or another database).
 *
 * One object per open store (of()), shared by every thread; update() and find() take turns.
 * Neither runs on the store's thread in the program: both read the store through
 * StoreEngine::readOnAnyThread(), in short transactions.
 */
class SearchIndex
{
public:
    /// The index of @p store, opened at the first update(); the same object for every call with
    /// the same open store.
    [[nodiscard]] static std::shared_ptr<SearchIndex> of(const Store &store);

    /// The folder the index of the database in @p databaseFolder lives in.
    [[nodiscard]] static QString folderOf(const QString &databaseFolder);

    explicit SearchIndex(Store store);
    ~SearchIndex();
    SearchIndex(const SearchIndex &) = delete;
    SearchIndex &operator=(const SearchIndex &) = delete;

    /// Called while a long catch-up (a build) goes on, with how far it got in percent.
    using Progress = std::function<void(int percent)>;

    /// Brings the index up to the store: opens it (building it again when it does not match),
    /// drops the documents of deleted chats, and indexes the messages stored since it was last
    /// brought up. With more than a few thousand messages to index, @p progress hears how far it
    /// got. Stops early, with what it indexed so far kept, after stop(). Throws StoreError when
    /// the store cannot be read and SearchIndexError when the index cannot be written.
    void update(const Progress &progress = {});
    /// Makes a running update() stop soon, keeping what it did; the next update() goes on.
    void stop() { _stopping = true; }

    /// A message that a search found.
    struct Match {
        std::uint64_t sessionId;
        std::uint64_t messageId;
    };
    /// The messages that hold every word of @p query (each word also as the start of a longer
    /// one), newest first, at most @p limit, as of the last update(). Throws SearchIndexError.
    [[nodiscard]] std::vector<Match> find(const QString &query, std::size_t limit);

    /// How many documents the index holds (for tests and benchmarks).
    [[nodiscard]] std::uint64_t documentCount();
    /// How many times the index was built from nothing by this object (for tests).
    [[nodiscard]] int rebuilds() const { return _rebuilds; }

private:
    /// Opens the index, building it again when it is unusable or does not match the store.
    void _open();
    /// Removes the folder and starts an empty index.
    void _recreate();
    void _dropDeletedChats();
    void _indexNewMessages(const Progress &progress);
    void _commit();

    Store _store;
    QString _folder;
    std::mutex _turn;
    std::unique_ptr<Xapian::WritableDatabase> _db;
    std::uint64_t _lastId = 0;
    /// Deleted chats whose documents are known to be gone.
    std::unordered_set<std::uint64_t> _dropped;
    std::atomic<bool> _stopping = false;
    /// Reading or writing the index failed: it is built again at the next update().
    bool _damaged = false;
    int _rebuilds = 0;
};
