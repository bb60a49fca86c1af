#include "infrastructure/storage/chat_search.h"

#include "infrastructure/storage/objectbox_entities.h"
#include "core/text/text_fold.h"
#include "infrastructure/storage/engine/box.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <string.h>

namespace {

constexpr qsizetype snippetContext = 40;

void appendEntry(ChatSearch::Texts &texts, std::uint64_t sessionId, std::uint64_t messageId,
                 std::span<const char> utf8)
{
    texts.entries.push_back({sessionId, messageId, texts.text.size()});
    TextFold::appendFoldedUtf8(utf8, texts.text);
    texts.text += '\0';
}

/// The indexes of the entries of @p texts that hold @p needle, in order.
std::vector<std::size_t> entriesHolding(const ChatSearch::Texts &texts, const QByteArray &needle)
{
    std::vector<std::size_t> found;
    const char *text = texts.text.constData();
    const auto size = static_cast<std::size_t>(texts.text.size());
    std::size_t from = 0;
    while (from < size) {
        const void *at = ::memmem(text + from, size - from, needle.constData(), static_cast<std::size_t>(needle.size()));
        if (!at)
            break;
        const auto offset = static_cast<qsizetype>(static_cast<const char *>(at) - text);
        const auto next = std::upper_bound(texts.entries.begin(), texts.entries.end(), offset,
                                           [](qsizetype o, const ChatSearch::Texts::Entry &e) { return o < e.start; });
        found.push_back(static_cast<std::size_t>(next - texts.entries.begin()) - 1);
        // One match per text: go on with the next one.
        from = next == texts.entries.end() ? size : static_cast<std::size_t>(next->start);
    }
    return found;
}

} // namespace

ChatSearch::Update ChatSearch::collect() const
{
    StoreTransaction txn = _store.engine().readOnAnyThread();
    namespace S = ChatSessionProperty;
    namespace M = ChatMessageProperty;

    // Titles are few and change (renamed, deleted): they are read every time.
    Update update;
    QSet<std::uint64_t> deleted;
    txn.forEachRecord(Box<ChatSessionEntity>::entity(), [&](const RecordView &r) {
        if (r.has(S::deletedAt))
            deleted.insert(r.id());
        else
            appendEntry(update.fresh.titles, r.id(), 0, r.utf8(S::title));
    });
    update.fresh.deletedSessions = deleted.size();

    // Messages are only added; a deleted chat's texts are dropped by reading them all again.
    if (_corpus && _corpus->deletedSessions == update.fresh.deletedSessions)
        update.base = _corpus;
    update.fresh.lastMessageId = update.base ? update.base->lastMessageId : 0;
    if (!update.base) {
        // Room for every text at once: growing by copying 40 MB step by step costs more than the read.
        const ModelEntity &messages = Box<ChatMessageEntity>::entity();
        update.unfolded.entries.reserve(txn.recordCount(messages));
        update.unfolded.text.reserve(static_cast<qsizetype>(txn.recordCount(messages)) * 512);
    }
    txn.forEachRecord(
        Box<ChatMessageEntity>::entity(),
        [&](const RecordView &r) {
            const auto session = static_cast<std::uint64_t>(r.integer(M::sessionId));
            if (!deleted.contains(session)) {
                const std::span<const char> text = r.utf8(M::content);
                update.unfolded.entries.push_back({session, r.id(), update.unfolded.text.size()});
                update.unfolded.text.append(text.data(), static_cast<qsizetype>(text.size()));
                update.unfolded.text += '\0';
            }
            update.fresh.lastMessageId = r.id();
        },
        update.fresh.lastMessageId + 1);
    return update;
}

std::shared_ptr<const ChatSearch::Corpus> ChatSearch::fold(Update update)
{
    auto corpus = std::make_shared<Corpus>(std::move(update.fresh));
    if (update.unfolded.entries.empty() && update.base) {
        corpus->messages = update.base->messages;
        return corpus;
    }
    auto messages = update.base ? std::make_shared<Texts>(*update.base->messages) : std::make_shared<Texts>();
    const Texts &raw = update.unfolded;
    messages->text.reserve(messages->text.size() + raw.text.size());
    for (std::size_t i = 0; i < raw.entries.size(); ++i) {
        const qsizetype from = raw.entries[i].start;
        const qsizetype to = (i + 1 < raw.entries.size() ? raw.entries[i + 1].start : raw.text.size()) - 1;
        appendEntry(*messages, raw.entries[i].sessionId, raw.entries[i].messageId,
                    std::span<const char>(raw.text.constData() + from, static_cast<std::size_t>(to - from)));
    }
    corpus->messages = std::move(messages);
    return corpus;
}

std::shared_ptr<const ChatSearch::Corpus> ChatSearch::snapshot()
{
    adopt(fold(collect()));
    return _corpus;
}

std::vector<ChatSearch::Match> ChatSearch::find(const Corpus &corpus, const QString &query, std::size_t limit)
{
    QByteArray needle;
    const QByteArray utf8 = query.trimmed().toUtf8();
    TextFold::appendFoldedUtf8(std::span<const char>(utf8.constData(), static_cast<std::size_t>(utf8.size())), needle);
    if (needle.isEmpty())
        return {};

    std::vector<Match> matches;
    for (const std::size_t i : entriesHolding(corpus.titles, needle)) {
        if (matches.size() == limit)
            return matches;
        matches.push_back({corpus.titles.entries[i].sessionId, 0});
    }
    const std::vector<std::size_t> inMessages = entriesHolding(*corpus.messages, needle);
    for (auto it = inMessages.rbegin(); it != inMessages.rend() && matches.size() < limit; ++it) {
        const auto &e = corpus.messages->entries[*it];
        matches.push_back({e.sessionId, e.messageId});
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
        if (hit.matchLength > 0)
            result.push_back(std::move(hit));
    }
    return result;
}

std::vector<SearchHit> ChatSearch::search(const QString &query, std::size_t limit)
{
    const auto corpus = snapshot();
    return hits(find(*corpus, query, limit), query);
}

void ChatSearch::cutSnippet(const QString &text, const QString &query, SearchHit &hit)
{
    const std::optional<TextFold::Span> match = TextFold::find(text, query);
    if (!match)
        return;
    const qsizetype start = match->start;
    const qsizetype end = match->start + match->length;
    const qsizetype from = std::max<qsizetype>(0, start - snippetContext);
    const qsizetype to = std::min(text.size(), end + snippetContext);
    QString snippet = text.mid(from, to - from);
    snippet.replace(u'\n', u' ');
    const bool cutBefore = from > 0;
    hit.snippet = (cutBefore ? QStringLiteral("…") : QString()) + snippet + (to < text.size() ? QStringLiteral("…") : QString());
    hit.matchStart = start - from + (cutBefore ? 1 : 0);
    hit.matchLength = end - start;
}
