#include "application/chat_finder.h"

#include "application/store_failure.h"
#include "infrastructure/storage/chat_search.h"

struct ChatFinder::Scan {
    std::shared_ptr<const ChatSearch::Corpus> corpus;
    std::vector<ChatSearch::Match> matches;
    QString error;
};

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
    try {
        scan->corpus = ChatSearch::fold(_search->collect());
    } catch (const StoreError &e) {
        scan->error = QString::fromUtf8(e.what());
        return scan;
    }
    scan->matches = ChatSearch::find(*scan->corpus, query, limit);
    return scan;
}

QString ChatFinder::failure(const Scan &scan)
{
    return scan.error;
}

void ChatFinder::adopt(const Scan &scan)
{
    if (scan.corpus)
        _search->adopt(scan.corpus);
}

std::vector<SearchHit> ChatFinder::hits(const Scan &scan, const QString &query) const
{
    return guardStore([&] { return _search->hits(scan.matches, query); });
}
