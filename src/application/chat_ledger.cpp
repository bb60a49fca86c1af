#include "application/chat_ledger.h"

#include "application/store_failure.h"
#include "infrastructure/storage/chat_archive.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/session_tally.h"
#include "infrastructure/storage/user_prices.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcLedger, "vantor.ledger")

namespace {

/// The record of @p m, its texts taken from it (the entity is read for this alone).
MessageRecord recordOf(ChatMessageEntity &&m)
{
    return MessageRecord{.id = m.id,
                         .content = std::move(m.content),
                         .role = std::move(m.role),
                         .timestamp = m.timestamp,
                         .estimatedTokens = m.estimatedTokens,
                         .estimatedCost = m.estimatedCost,
                         .inputTokens = m.inputTokens,
                         .cachedInputTokens = m.cachedInputTokens,
                         .outputTokens = m.outputTokens,
                         .reasoningTokens = m.reasoningTokens,
                         .tokensEstimated = m.tokensEstimated,
                         .cost = m.cost,
                         .priceEntry = std::move(m.priceEntry),
                         .outcome = std::move(m.outcome),
                         .versionOf = m.versionOf,
                         .superseded = m.superseded,
                         .damaged = m.damaged};
}

ChatMessageEntity entityOf(const MessageRecord &r, std::uint64_t sessionId)
{
    ChatMessageEntity m(r.content, r.role, r.timestamp, r.estimatedTokens, r.estimatedCost);
    m.id = r.id;
    m.inputTokens = r.inputTokens;
    m.cachedInputTokens = r.cachedInputTokens;
    m.outputTokens = r.outputTokens;
    m.reasoningTokens = r.reasoningTokens;
    m.tokensEstimated = r.tokensEstimated;
    m.cost = r.cost;
    m.priceEntry = r.priceEntry;
    m.outcome = r.outcome;
    m.versionOf = r.versionOf;
    m.superseded = r.superseded;
    m.session.setTargetId(sessionId);
    return m;
}

void fillSession(SessionRecord &r, const ChatSessionEntity &s)
{
    r.id = s.id;
    r.title = s.title;
    r.createdAt = s.createdAt;
    r.selectedModel = s.selectedModel;
    r.selectedProvider = s.selectedProvider;
    r.deletedAt = s.deletedAt;
}

SessionRef sessionOf(const ChatSessionEntity &s, std::optional<std::int64_t> lastMessageMs = std::nullopt)
{
    auto record = std::make_shared<SessionRecord>();
    fillSession(*record, s);
    if (lastMessageMs)
        record->lastMessageAt = fromEpochMilliseconds(*lastMessageMs);
    return record;
}

QString causeOf(const StoreError &error)
{
    if (error.damagedEntity().isEmpty())
        return QString::fromUtf8(error.what());
    QString entity = error.damagedEntity();
    if (entity.endsWith(QLatin1String("Entity")))
        entity.chop(6);
    const QString what = entity == QLatin1String("ChatMessage") ? QStringLiteral("a stored message")
                                                                 : QStringLiteral("a stored record");
    return what + QLatin1String(" is damaged (") + entity + QLatin1Char(' ') + QString::number(error.damagedId())
        + QLatin1Char(')');
}

} // namespace

struct ChatLedger::Tallies {
    QHash<std::uint64_t, SessionTally> bySession;
    MonthSpend last;
};

ChatLedger::ChatLedger(ObjectBoxStore &store)
    : _store(store)
    , _tallies(std::make_unique<Tallies>())
{
}

ChatLedger::~ChatLedger() = default;

namespace {

/// The spend of @p month over the stored @p sessions, from the kept tallies where a session's
/// stored messages are as they were. With @p rows, also a record of each session. When a record
/// cannot be read, the spend is the last total with the cause, and @p rows are records without
/// their last message's time.
MonthSpend spendOver(QHash<std::uint64_t, SessionTally> &kept, MonthSpend &last,
                     const std::vector<std::shared_ptr<ChatSessionEntity>> &sessions, const MonthWindow &month,
                     QList<SessionRef> *rows)
{
    // Messages are only ever added to a session, and a change to a stored one (a replaced
    // version, a deleted chat's emptied text) keeps its time and its cost: a session whose stored
    // count is what it was keeps its month's spend, and only the sessions that gained messages
    // are read again, or all of them once a month begins.
    QHash<std::uint64_t, SessionTally> tallies;
    tallies.reserve(static_cast<qsizetype>(sessions.size()));
    MonthSpend spend{.month = month};
    try {
        for (const auto &session : sessions) {
            const auto known = kept.constFind(session->id);
            const bool current = known != kept.cend() && known->month.startMs == month.startMs
                && session->messages.storedCount() == known->messages;
            const SessionTally tally = current ? *known : tallyStoredMessages(*session, month);
            tallies.insert(session->id, tally);
            spend.dollars += tally.cost;
            spend.estimated = spend.estimated || tally.priceUnknown;
            if (rows)
                rows->append(sessionOf(*session, tally.lastMessageMs));
        }
        kept = std::move(tallies);
        last = spend;
    } catch (const StoreError &e) {
        // Fails closed: the budget blocks or warns with this cause instead of an old total.
        qCWarning(lcLedger, "%s", e.what());
        spend = last;
        spend.month = month;
        spend.unknownBecause = causeOf(e);
        if (rows) {
            rows->clear();
            for (const auto &session : sessions)
                rows->append(sessionOf(*session));
        }
    }
    return spend;
}

} // namespace

LedgerOverview ChatLedger::overview(const MonthWindow &month)
{
    const auto all = guardStore([&] { return _store.store().box<ChatSessionEntity>().getAll(); });
    LedgerOverview overview;
    overview.sessions.reserve(static_cast<qsizetype>(all.size()));
    overview.spend = spendOver(_tallies->bySession, _tallies->last, all, month, &overview.sessions);
    return overview;
}

MonthSpend ChatLedger::monthSpend(const MonthWindow &month)
{
    const auto all = guardStore([&] { return _store.store().box<ChatSessionEntity>().getAll(); });
    return spendOver(_tallies->bySession, _tallies->last, all, month, nullptr);
}

OpenSessionRef ChatLedger::open(std::uint64_t sessionId, std::uint64_t opening) const
{
    return guardStore([&]() -> OpenSessionRef {
        const auto session = _store.store().box<ChatSessionEntity>().get(sessionId);
        if (!session)
            return nullptr;
        // A message that cannot be read is shown as damaged; the others are shown as usual.
        session->messages.loadReplacingDamaged([](const StoreError &error) {
            auto standIn = std::make_shared<ChatMessageEntity>(QString(), QStringLiteral("damaged"));
            standIn->id = error.damagedId();
            standIn->damaged = true;
            return standIn;
        });
        auto open = std::make_shared<OpenSession>();
        fillSession(*open, *session);
        open->opening = opening;
        open->messages.reserve(static_cast<qsizetype>(session->messages.size()));
        for (const auto &message : session->messages)
            open->messages.append(std::make_shared<const MessageRecord>(recordOf(std::move(*message))));
        if (!open->messages.isEmpty())
            open->lastMessageAt = open->messages.constLast()->timestamp;
        return open;
    });
}

SessionRef ChatLedger::session(std::uint64_t sessionId) const
{
    return guardStore([&]() -> SessionRef {
        const auto session = _store.store().box<ChatSessionEntity>().get(sessionId);
        return session ? sessionOf(*session) : nullptr;
    });
}

std::uint64_t ChatLedger::createSession(const QString &providerId, const QString &model)
{
    return guardStore([&] {
        ChatSessionEntity session(model, providerId);
        return _store.store().box<ChatSessionEntity>().put(session);
    });
}

bool ChatLedger::renameSession(std::uint64_t sessionId, const QString &title)
{
    return guardStore([&] {
        auto box = _store.store().box<ChatSessionEntity>();
        const auto session = box.get(sessionId);
        if (!session)
            return false;
        session->title = title;
        box.put(*session);
        return true;
    });
}

void ChatLedger::titleUntitled(std::uint64_t sessionId, const QString &title)
{
    guardStore([&] {
        auto box = _store.store().box<ChatSessionEntity>();
        const auto stored = box.get(sessionId);
        const ChatSessionEntity untitled{QString(), QString()};
        if (!stored || stored->title != untitled.title || title.isEmpty())
            return;
        stored->title = title;
        box.put(*stored);
    });
}

void ChatLedger::deleteSession(std::uint64_t sessionId)
{
    guardStore([&] { ChatArchive::deleteSession(_store.store(), sessionId); });
}

MessageRef ChatLedger::storeMessage(std::uint64_t sessionId, MessageRecord message)
{
    // Only the message is written, never the session: what the caller holds of the session may
    // be older than its stored record (renamed meanwhile).
    return guardStore([&] {
        ChatMessageEntity entity = entityOf(message, sessionId);
        message.id = _store.store().box<ChatMessageEntity>().put(entity);
        return std::make_shared<const MessageRecord>(std::move(message));
    });
}

ChatLedger::Versions ChatLedger::storeVersion(std::uint64_t sessionId, const MessageRecord &replaced,
                                               MessageRecord replacement)
{
    MessageRecord earlier = replaced;
    const std::uint64_t first = replaced.versionOf != 0 ? replaced.versionOf : replaced.id;
    earlier.versionOf = first;
    earlier.superseded = true;
    replacement.versionOf = first;
    return guardStore([&] {
        ChatMessageEntity earlierEntity = entityOf(earlier, sessionId);
        ChatMessageEntity replacementEntity = entityOf(replacement, sessionId);
        const Store &store = _store.store();
        const auto box = store.box<ChatMessageEntity>();
        store.engine().write([&](StoreTransaction &txn) {
            box.putIn(txn, earlierEntity);
            box.putIn(txn, replacementEntity);
        });
        EntityBinding<ChatMessageEntity>::afterPut(store, replacementEntity);
        replacement.id = replacementEntity.id;
        return Versions{std::make_shared<const MessageRecord>(std::move(earlier)),
                        std::make_shared<const MessageRecord>(std::move(replacement))};
    });
}

PriceBook ChatLedger::priceBook() const
{
    return priceBookWith(userPrices());
}

QList<ModelPrice> ChatLedger::userPrices() const
{
    return guardStore([&] { return ::userPrices(_store); });
}

void ChatLedger::setUserPrice(const QString &providerId, const QString &model, double inputPerMillion,
                              double cachedInputPerMillion, double outputPerMillion)
{
    guardStore([&] {
        PriceOverrideEntity price(providerId, model, inputPerMillion, cachedInputPerMillion, outputPerMillion);
        _store.store().box<PriceOverrideEntity>().put(price);
    });
}

namespace {

/// The one settings record: the first stored (the lowest id), made when there is none.
std::shared_ptr<AppSettingsEntity> settingsRecord(const ObjectBoxStore &store, bool create)
{
    auto box = store.store().box<AppSettingsEntity>();
    auto all = box.getAll();
    if (!all.empty())
        return all.front();
    auto record = std::make_shared<AppSettingsEntity>();
    if (create)
        box.put(*record);
    return record;
}

} // namespace

BudgetSettings ChatLedger::budget()
{
    return guardStore([&] {
        const auto record = settingsRecord(_store, true);
        return BudgetSettings{.limit = record->budgetLimit, .blockOnLimit = record->blockOnLimit};
    });
}

void ChatLedger::saveBudget(const BudgetSettings &budget)
{
    guardStore([&] {
        // Another screen writes the same record: it is read right before it is written back.
        const auto record = settingsRecord(_store, false);
        record->budgetLimit = budget.limit;
        record->blockOnLimit = budget.blockOnLimit;
        _store.store().box<AppSettingsEntity>().put(*record);
    });
}

std::uint64_t ChatLedger::lastOpenSession() const
{
    return guardStore([&] { return settingsRecord(_store, false)->lastSessionId; });
}

void ChatLedger::rememberOpen(std::uint64_t sessionId)
{
    guardStore([&] {
        const auto record = settingsRecord(_store, false);
        if (record->lastSessionId == sessionId)
            return;
        record->lastSessionId = sessionId;
        _store.store().box<AppSettingsEntity>().put(*record);
    });
}

QList<UsageEntry> ChatLedger::usage(std::optional<std::int64_t> fromMicros, std::optional<std::int64_t> untilMicros,
                                    const std::optional<QString> &providerId) const
{
    return guardStore([&] {
        // Each session is read once, not once per message: a history holds far more messages
        // than sessions.
        QHash<std::uint64_t, SessionRef> sessions;
        for (const auto &session : _store.store().box<ChatSessionEntity>().getAll())
            sessions.insert(session->id, sessionOf(*session));
        auto messages = _store.store().box<ChatMessageEntity>().getAll();
        QList<UsageEntry> entries;
        entries.reserve(static_cast<qsizetype>(messages.size()));
        for (auto &message : messages) {
            // Each entity is let go once read, so the records do not stand beside all of them.
            const std::shared_ptr<ChatMessageEntity> read = std::exchange(message, nullptr);
            const std::int64_t at = read->timestamp.time_since_epoch().count();
            if ((fromMicros && at < *fromMicros) || (untilMicros && at >= *untilMicros))
                continue;
            const auto session = sessions.constFind(read->session.targetId());
            if (providerId && (session == sessions.cend() || (*session)->selectedProvider != *providerId))
                continue;
            entries.append(UsageEntry{std::make_shared<const MessageRecord>(recordOf(std::move(*read))),
                                      session == sessions.cend() ? nullptr : *session});
        }
        return entries;
    });
}
