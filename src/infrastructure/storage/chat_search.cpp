#include "infrastructure/storage/chat_search.h"

#include "core/text/text_fold.h"
#include "infrastructure/storage/engine/box.h"
#include "infrastructure/storage/objectbox_entities.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr qsizetype snippetContext = 40;

/// The words of @p query, split where it has white space.
QStringList wordsOf(const QString &query)
{
    return query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

/// The folded UTF-8 of @p text.
QByteArray foldedUtf8(std::span<const char> text)
{
    QByteArray out;
    TextFold::appendFoldedUtf8(text, out);
    return out;
}

} // namespace

ChatSearch::ChatSearch(Store store)
    : _store(std::move(store))
    , _index(SearchIndex::of(_store))
{
}

std::vector<ChatSearch::Match> ChatSearch::find(const QString &query, std::size_t limit) const
{
    std::vector<QByteArray> words;
    for (const QString &word : wordsOf(query)) {
        const QByteArray utf8 = word.toUtf8();
        if (QByteArray w = foldedUtf8(std::span<const char>(utf8.constData(), static_cast<std::size_t>(utf8.size())));
            !w.isEmpty())
            words.push_back(std::move(w));
    }
    if (words.empty())
        return {};

    std::vector<Match> matches;
    {
        StoreTransaction txn = _store.engine().readOnAnyThread();
        txn.forEachRecord(Box<ChatSessionEntity>::entity(), [&](const RecordView &r) {
            if (matches.size() == limit || r.has(ChatSessionProperty::deletedAt))
                return;
            const QByteArray title = foldedUtf8(r.utf8(ChatSessionProperty::title));
            if (std::all_of(words.begin(), words.end(), [&](const QByteArray &w) { return title.contains(w); }))
                matches.push_back({r.id(), 0});
        });
    }
    _index->update();
    if (matches.size() < limit) {
        std::vector<Match> inTexts;
        try {
            inTexts = _index->find(query, limit - matches.size());
        } catch (const SearchIndexError &) {
            // A damaged index is built again, once.
            _index->update();
            inTexts = _index->find(query, limit - matches.size());
        }
        matches.insert(matches.end(), inTexts.begin(), inTexts.end());
    }
    return matches;
}

std::vector<SearchHit> ChatSearch::hits(const std::vector<Match> &matches, const QString &query) const
{
    const auto sessions = _store.box<ChatSessionEntity>();
    const auto messages = _store.box<ChatMessageEntity>();
    std::vector<SearchHit> result;
    result.reserve(matches.size());
    for (const Match &match : matches) {
        const auto session = sessions.get(match.sessionId);
        if (!session || session->deletedAt)
            continue;
        SearchHit hit{.sessionId = session->id, .messageId = match.messageId, .title = session->title,
                      .time = session->createdAt};
        QString text = session->title;
        if (match.messageId != 0) {
            const auto message = messages.get(match.messageId);
            if (!message)
                continue;
            hit.time = message->timestamp;
            text = message->content;
        }
        cutSnippet(text, query, hit);
        result.push_back(std::move(hit));
    }
    return result;
}

std::vector<SearchHit> ChatSearch::search(const QString &query, std::size_t limit) const
{
    return hits(find(query, limit), query);
}

void ChatSearch::cutSnippet(const QString &text, const QString &query, SearchHit &hit)
{
    std::optional<TextFold::Span> match = TextFold::find(text, query);
    for (const QString &word : wordsOf(query)) {
        if (match)
            break;
        match = TextFold::find(text, word);
    }
    const qsizetype start = match ? match->start : 0;
    const qsizetype end = match ? match->start + match->length : 0;
    const qsizetype from = std::max<qsizetype>(0, start - snippetContext);
    const qsizetype to = std::min(text.size(), end + snippetContext);
    QString snippet = text.mid(from, to - from);
    snippet.replace(u'\n', u' ');
    const bool cutBefore = from > 0;
    hit.snippet = (cutBefore ? QStringLiteral("…") : QString()) + snippet + (to < text.size() ? QStringLiteral("…") : QString());
    hit.matchStart = start - from + (cutBefore ? 1 : 0);
    hit.matchLength = end - start;
}
