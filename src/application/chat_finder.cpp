#include "application/chat_finder.h"

#include "application/store_failure.h"
#include "infrastructure/storage/chat_search.h"

struct ChatFinder::Scan {
    std::vector<ChatSearch::Match> matches;
    QString error;
};

namespace {

/// Runs @p work; the text of the store's or the index's error it throws, empty when none.
template<class F>
QString failureOf(F &&work)
{
    try {
        work();
    } catch (const StoreError &e) {
        return QString::fromUtf8(e.what());
    } catch (const SearchIndexError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

ChatFinder::ChatFinder(const Store &store)
    : _search(std::make_unique<ChatSearch>(store))
{
}

ChatFinder::~ChatFinder() = default;

ChatFinder::ChatFinder(const ChatFinder &other)
    : _search(std::make_unique<ChatSearch>(*other._search))
{
}

std::shared_ptr<const ChatFinder::Scan> ChatFinder::scan(const QString &query, std::size_t limit) const
{
    auto scan = std::make_shared<Scan>();
    scan->error = failureOf([&] { scan->matches = _search->find(query, limit); });
    return scan;
}

QString ChatFinder::failure(const Scan &scan)
{
    return scan.error;
}

std::vector<SearchHit> ChatFinder::hits(const Scan &scan, const QString &query) const
{
    return guardStore([&] { return _search->hits(scan.matches, query); });
}

QString ChatFinder::updateIndex(const std::function<void(int)> &progress) const
{
    return failureOf([&] { _search->updateIndex(progress); });
}

void ChatFinder::stopIndexing() const
{
    _search->stopIndexing();
}
