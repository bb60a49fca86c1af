#include "application/chat_ledger.h"

#include "application/history_rule.h"
#include "application/store_failure.h"
#include "infrastructure/storage/chat_archive.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/usage_totals.h"
#include "infrastructure/storage/user_prices.h"
#include "infrastructure/storage/engine/box.h"
#include "infrastructure/storage/engine/store_transaction.h"

#include "core/pricing/cost_estimator.h"
#include "core/pricing/message_spend.h"
#include "core/pricing/price_table.h"

#include "core/time/local_day.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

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
                         .cacheWriteTokens = m.cacheWriteTokens,
                         .outputTokens = m.outputTokens,
                         .reasoningTokens = m.reasoningTokens,
                         .tokensEstimated = m.tokensEstimated,
                         .cost = m.cost,
                         .priceEntry = std::move(m.priceEntry),
                         .outcome = std::move(m.outcome),
                         .versionOf = m.versionOf,
                         .superseded = m.superseded,
                         .reasoning = std::move(m.reasoning),
                         .attachments = AttachmentList::fromJson(m.attachments),
                         .damaged = m.damaged};
}

ChatMessageEntity entityOf(const MessageRecord &r, std::uint64_t sessionId)
{
    ChatMessageEntity m(r.content, r.role, r.timestamp, r.estimatedTokens, r.estimatedCost);
    m.id = r.id;
    m.inputTokens = r.inputTokens;
    m.cachedInputTokens = r.cachedInputTokens;
    m.cacheWriteTokens = r.cacheWriteTokens;
    m.outputTokens = r.outputTokens;
    m.reasoningTokens = r.reasoningTokens;
    m.tokensEstimated = r.tokensEstimated;
    m.cost = r.cost;
    m.priceEntry = r.priceEntry;
    m.outcome = r.outcome;
    m.versionOf = r.versionOf;
    m.superseded = r.superseded;
    m.reasoning = r.reasoning;
    m.attachments = AttachmentList::toJson(r.attachments);
    m.session.setTargetId(sessionId);
    return m;
}

/// The options as the store keeps them (a session's or a preset's fields).
RequestOptions optionsOf(const QString &systemPrompt, std::optional<double> temperature,
                         std::optional<std::int64_t> maxOutputTokens, const QString &reasoningEffort)
{
    return RequestOptions{.systemPrompt = systemPrompt,
                          .temperature = temperature,
                          .maxOutputTokens = maxOutputTokens
                              ? std::optional<int>(int(std::clamp<std::int64_t>(*maxOutputTokens, 1, 1 << 30)))
                              : std::nullopt,
                          .reasoningEffort = reasoningEffort};
}

void fillSession(SessionRecord &r, const ChatSessionEntity &s)
{
    r.id = s.id;
    r.title = s.title;
    r.createdAt = s.createdAt;
    r.selectedModel = s.selectedModel;
    r.selectedProvider = s.selectedProvider;
    r.deletedAt = s.deletedAt;
    r.options = optionsOf(s.systemPrompt, s.temperature, s.maxOutputTokens, s.reasoningEffort);
}

void applyOptions(ChatSessionEntity &s, const RequestOptions &options)
{
    s.systemPrompt = options.systemPrompt;
    s.temperature = options.temperature;
    s.maxOutputTokens = options.maxOutputTokens ? std::optional<std::int64_t>(*options.maxOutputTokens) : std::nullopt;
    s.reasoningEffort = options.reasoningEffort;
}

PresetRecord presetOf(const PresetEntity &p)
{
    return PresetRecord{.id = p.id,
                        .name = p.name,
                        .provider = p.provider,
                        .model = p.model,
                        .options = optionsOf(p.systemPrompt, p.temperature, p.maxOutputTokens, p.reasoningEffort),
                        .isDefault = p.isDefault};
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

ChatLedger::ChatLedger(ObjectBoxStore &store)
    : _store(store)
{
}

ChatLedger::~ChatLedger() = default;

namespace {

UsageTotalRecord recordOf(const UsageTotalEntity &t)
{
    return UsageTotalRecord{.sessionId = t.sessionId,
                            .day = t.day,
                            .provider = t.provider,
                            .model = t.model,
                            .messages = t.messages,
                            .answers = t.answers,
                            .tokens = {.input = t.inputTokens,
                                       .cachedInput = t.cachedInputTokens,
                                       .output = t.outputTokens,
                                       .reasoning = t.reasoningTokens,
                                       .cacheWrite = t.cacheWriteTokens},
                            .estimatedTokens = t.estimatedTokens,
                            .cost = t.cost,
                            .estimatedCost = t.estimatedCost,
                            .priceUnknownMessages = t.priceUnknownMessages,
                            .lastMessageMs = t.lastMessageMs};
}

/// The spend of @p month from the usage totals, and with @p lastMessageMs the newest message's
/// time of each chat. When the totals cannot be read, the spend is @p last with the cause.
MonthSpend spendFromTotals(const ObjectBoxStore &store, const MonthWindow &month, MonthSpend &last,
                           QHash<std::uint64_t, std::int64_t> *lastMessageMs)
{
    LocalDays days;
    const std::int64_t first = days.dayOf(month.startMs);
    const std::int64_t lastDay = days.dayOf(month.endMs - 1);
    MonthSpend spend{.month = month};
    try {
        // A deleted chat keeps its totals: what was spent stays spent.
        QString impossible;
        UsageTotals::forEach(store.store(), [&](const UsageTotalEntity &t) {
            if (t.day >= first && t.day <= lastDay) {
                // A cost that is no number of 0 or more (NaN from a damaged figure, a negative
                // one) would let any spend pass the limit: it counts as damage.
                if (!MessageSpend::isValidDollars(t.cost) && impossible.isEmpty())
                    impossible = QStringLiteral("a stored cost is damaged (chat %1)").arg(t.sessionId);
                spend.dollars += t.cost;
                spend.estimated = spend.estimated || t.estimatedCost > 0.0 || t.priceUnknownMessages > 0;
            }
            if (lastMessageMs) {
                std::int64_t &newest = (*lastMessageMs)[t.sessionId];
                newest = std::max(newest, t.lastMessageMs);
            }
        });
        if (!impossible.isEmpty()) {
            spend = last;
            spend.month = month;
            spend.unknownBecause = impossible;
        } else {
            last = spend;
        }
    } catch (const StoreError &e) {
        // Fails closed: the budget blocks or warns with this cause instead of an old total.
        qCWarning(lcLedger, "%s", e.what());
        spend = last;
        spend.month = month;
        spend.unknownBecause = causeOf(e);
        if (lastMessageMs)
            lastMessageMs->clear();
    }
    return spend;
}

} // namespace

LedgerOverview ChatLedger::overview(const MonthWindow &month)
{
    // A chat record that cannot be read is left out of the list; the spend cannot be trusted
    // while it is damaged (its model prices its answers), so it fails closed as a damaged message
    // does, here and in every monthSpend() until a reading finds it whole.
    std::vector<std::shared_ptr<ChatSessionEntity>> all;
    QString damagedChat;
    guardStore([&] {
        const Store &store = _store.store();
        StoreTransaction txn = store.engine().read();
        txn.forEachRecord(
            Box<ChatSessionEntity>::entity(),
            [&](const RecordView &r) { all.push_back(EntityBinding<ChatSessionEntity>::fromFlatBuffer(store, r)); }, 0,
            [&](const StoreError &e) {
                qCWarning(lcLedger, "%s", e.what());
                if (damagedChat.isEmpty())
                    damagedChat = causeOf(e);
            });
    });
    _damagedChat = damagedChat;
    QHash<std::uint64_t, std::int64_t> lastMessageMs;
    LedgerOverview overview;
    overview.spend = monthSpend(month, &lastMessageMs);
    overview.sessions.reserve(static_cast<qsizetype>(all.size()));
    for (const auto &session : all) {
        const auto newest = lastMessageMs.constFind(session->id);
        overview.sessions.append(sessionOf(*session, newest != lastMessageMs.cend() && *newest > 0
                                                         ? std::optional(*newest)
                                                         : std::nullopt));
    }
    return overview;
}

MonthSpend ChatLedger::monthSpend(const MonthWindow &month)
{
    return monthSpend(month, nullptr);
}

MonthSpend ChatLedger::monthSpend(const MonthWindow &month, QHash<std::uint64_t, std::int64_t> *lastMessageMs)
{
    MonthSpend spend = spendFromTotals(_store, month, _lastSpend, lastMessageMs);
    if (spend.unknownBecause.isEmpty() && !_damagedChat.isEmpty())
        spend.unknownBecause = _damagedChat;
    return spend;
}

struct ChatLedger::TotalsBuild::Work {
    explicit Work(const Store &store) : rebuild(store) {}
    UsageTotals::Rebuild rebuild;
};

ChatLedger::TotalsBuild::TotalsBuild(std::unique_ptr<Work> work) : _work(std::move(work)) {}

ChatLedger::TotalsBuild::~TotalsBuild() = default;

bool ChatLedger::TotalsBuild::step(std::size_t messages)
{
    return guardStore([&] { return _work->rebuild.step(messages); });
}

double ChatLedger::TotalsBuild::progress() const
{
    return _work->rebuild.progress();
}

std::size_t ChatLedger::TotalsBuild::finish()
{
    return guardStore([&] { return _work->rebuild.finish(); });
}

bool ChatLedger::totalsNeedBuilding() const
{
    return guardStore([&] { return UsageTotals::checkBuilt(_store.store()); });
}

std::unique_ptr<ChatLedger::TotalsBuild> ChatLedger::buildTotals() const
{
    return guardStore([&] {
        return std::unique_ptr<TotalsBuild>(new TotalsBuild(std::make_unique<TotalsBuild::Work>(_store.store())));
    });
}

OpenSessionRef ChatLedger::open(std::uint64_t sessionId, std::uint64_t opening, qsizetype newest,
                                std::uint64_t reaching) const
{
    return guardStore([&]() -> OpenSessionRef {
        const auto session = _store.store().box<ChatSessionEntity>().get(sessionId);
        if (!session)
            return nullptr;
        auto open = std::make_shared<OpenSession>();
        fillSession(*open, *session);
        open->opening = opening;
        EarlierRead read = readBefore(sessionId, open->selectedModel, std::numeric_limits<std::uint64_t>::max(), newest, reaching);
        open->messages = std::move(read.messages);
        open->earlier = std::move(read.earlier);
        if (!open->messages.isEmpty())
            open->lastMessageAt = open->messages.constLast()->timestamp;
        return open;
    });
}

OpenSessionRef ChatLedger::withEarlier(const OpenSession &shown, qsizetype more, std::uint64_t reaching) const
{
    return guardStore([&]() -> OpenSessionRef {
        if (!_store.store().box<ChatSessionEntity>().get(shown.id))
            return nullptr;
        auto next = std::make_shared<OpenSession>(shown);
        if (shown.earlier.count == 0 || shown.messages.isEmpty())
            return next;
        EarlierRead read = readBack(shown, more, reaching);
        next->messages = std::move(read.messages) + shown.messages;
        next->earlier = std::move(read.earlier);
        return next;
    });
}

QList<MessageRef> ChatLedger::allMessages(const OpenSession &shown) const
{
    if (shown.earlier.count == 0 || shown.messages.isEmpty())
        return shown.messages;
    return guardStore([&] {
        EarlierRead read = readBefore(shown.id, shown.selectedModel, shown.messages.constFirst()->id,
                                      std::numeric_limits<qsizetype>::max(), 0);
        return std::move(read.messages) + shown.messages;
    });
}

namespace {

/// How many of the eight bytes of @p bits have their high bit set (no other bit set), counted by
/// a multiplication: the build targets processors without a popcount instruction.
qsizetype highBitsSet(std::uint64_t bits)
{
    return static_cast<qsizetype>(((bits >> 7) * 0x0101010101010101ULL) >> 56);
}

/// The length in UTF-16 code units of @p utf8 (valid UTF-8, as the store writes it), not decoded:
/// a unit for each character's first byte, two past the first plane (a surrogate pair). Eight
/// bytes at a time: a chat kept going for years holds hundreds of megabytes of text.
qsizetype utf16Length(std::span<const char> utf8)
{
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    qsizetype units = 0;
    std::size_t i = 0;
    for (; i + 8 <= utf8.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, utf8.data() + i, 8);
        if ((w & high) == 0) {
            units += 8; // ASCII
            continue;
        }
        const std::uint64_t continuation = w & ~(w << 1) & high; // 10xxxxxx
        const std::uint64_t fourByteLead = w & (w << 1) & (w << 2) & (w << 3) & high; // 1111xxxx
        units += 8 - highBitsSet(continuation) + highBitsSet(fourByteLead);
    }
    for (; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        units += (byte & 0xC0) != 0x80 ? 1 : 0;
        units += byte >= 0xF0 ? 1 : 0;
    }
    return units;
}

MessageRef damagedStandIn(std::uint64_t id)
{
    return std::make_shared<const MessageRecord>(
        MessageRecord{.id = id, .role = QStringLiteral("damaged"), .damaged = true});
}

} // namespace

ChatLedger::EarlierRead ChatLedger::readBack(const OpenSession &shown, qsizetype more, std::uint64_t reaching) const
{
    const Store &store = _store.store();
    const ModelEntity &entity = EntityBinding<ChatMessageEntity>::entity();
    const ModelProperty &bySession = entity.property(ChatMessageProperty::sessionId);
    StoreTransaction txn = store.engine().read();
    const std::vector<std::uint64_t> ids = txn.indexedIds(entity, bySession, shown.id);
    const std::uint64_t firstShown = shown.messages.constFirst()->id;
    auto boundary = static_cast<qsizetype>(std::lower_bound(ids.cbegin(), ids.cend(), firstShown) - ids.cbegin());
    // Messages are never taken out of a chat: anything else is read as open() reads.
    if (boundary != shown.earlier.count)
        return readBefore(shown.id, shown.selectedModel, firstShown, more, reaching);

    // From the newest of the earlier messages back, a batch per read, until the page holds
    // `more`, reaches `reaching`, starts at a prompt and holds the first version of each of its
    // messages (as open() chooses). What it reads is taken out of the figures.
    EarlierRead read{.earlier = shown.earlier};
    QList<MessageRef> newestFirst;
    std::uint64_t firstVersion = std::numeric_limits<std::uint64_t>::max();
    const auto enough = [&](const MessageRecord &oldest) {
        return newestFirst.size() >= more && (reaching == 0 || oldest.id <= reaching) && oldest.isPrompt()
            && firstVersion >= oldest.id;
    };
    constexpr qsizetype batch = 32;
    bool done = false;
    while (!done && boundary > 0) {
        const qsizetype from = std::max<qsizetype>(0, boundary - batch);
        QList<MessageRef> ascending;
        txn.forEachIndexed(
            entity, bySession, shown.id,
            [&](const RecordView &r) {
                ascending.append(std::make_shared<const MessageRecord>(
                    recordOf(std::move(*EntityBinding<ChatMessageEntity>::fromFlatBuffer(store, r)))));
            },
            [&](const StoreError &error) { ascending.append(damagedStandIn(error.damagedId())); }, ids[from], ids[boundary]);
        for (auto m = ascending.crbegin(); m != ascending.crend() && !done; ++m) {
            const MessageRecord &message = **m;
            newestFirst.append(*m);
            --boundary;
            if (message.versionOf != 0)
                firstVersion = std::min(firstVersion, message.versionOf);
            EarlierMessages &figures = read.earlier;
            --figures.count;
            figures.spend.remove(spendOf(message, shown.selectedModel));
            if (HistoryRule::isSent(message)) {
                figures.sentTextTokens -= CostEstimator::estimateTokens(message.content);
                // Listed in stored order: the newest earlier message's files are the last ones.
                figures.sentAttachments.resize(std::max<qsizetype>(0, figures.sentAttachments.size() - message.attachments.size()));
            }
            done = enough(message);
        }
    }
    // Every earlier message read: nothing is left over, not even a rounding of the sums.
    if (read.earlier.count == 0)
        read.earlier = {};
    read.messages.reserve(newestFirst.size());
    std::copy(newestFirst.crbegin(), newestFirst.crend(), std::back_inserter(read.messages));
    return read;
}

ChatLedger::EarlierRead ChatLedger::readBefore(std::uint64_t sessionId, const QString &model, std::uint64_t belowId,
                                               qsizetype more, std::uint64_t reaching) const
{
    namespace M = ChatMessageProperty;
    const Store &store = _store.store();
    const ModelEntity &entity = EntityBinding<ChatMessageEntity>::entity();
    const ModelProperty &bySession = entity.property(M::sessionId);
    StoreTransaction txn = store.engine().read();

    // First what each message is, without its texts (where the read starts depends on it), and
    // what it adds to the figures should it stay unread.
    struct Outline {
        std::uint64_t id = 0;
        std::uint64_t versionOf = 0;
        bool prompt = false;
        bool sent = false;
        std::int64_t textTokens = 0;
        QList<AttachmentRecord> attachments;
        MessageSpend spend;
    };
    std::vector<Outline> outlines;
    txn.forEachIndexed(
        entity, bySession, sessionId,
        [&](const RecordView &r) {
            MessageRecord figures{.role = r.string(M::role),
                                  .outcome = r.string(M::outcome),
                                  .superseded = r.boolean(M::superseded)};
            const std::span<const char> files = r.utf8(M::attachments);
            outlines.push_back(Outline{
                .id = r.id(),
                .versionOf = static_cast<std::uint64_t>(r.integer(M::versionOf)),
                .prompt = figures.isPrompt(),
                .sent = HistoryRule::isSent(figures),
                .textTokens = CostEstimator::estimateTokens(utf16Length(r.utf8(M::content))),
                .attachments = files.empty() ? QList<AttachmentRecord>()
                                             : AttachmentList::fromJson(QString::fromUtf8(files.data(), files.size())),
                .spend = MessageSpend::of({.cost = r.optionalReal(M::cost),
                                           .inputTokens = r.optionalInteger(M::inputTokens),
                                           .outputTokens = r.optionalInteger(M::outputTokens),
                                           .tokensEstimated = r.boolean(M::tokensEstimated),
                                           .estimatedCost = r.optionalReal(M::estimatedCost)},
                                          model)});
        },
        [&](const StoreError &error) { outlines.push_back(Outline{.id = error.damagedId()}); }, 0, belowId);

    // The newest `more`, back to `reaching`; then from a prompt on (an answer is read with what it
    // answers) and from the first version of every message read (its versions are one row).
    const auto count = static_cast<qsizetype>(outlines.size());
    const auto indexOf = [&](std::uint64_t id) {
        return static_cast<qsizetype>(std::lower_bound(outlines.cbegin(), outlines.cend(), id,
                                                       [](const Outline &o, std::uint64_t i) { return o.id < i; })
                                      - outlines.cbegin());
    };
    qsizetype start = more >= count ? 0 : count - more;
    if (reaching != 0)
        start = std::min(start, indexOf(reaching));
    std::vector<std::uint64_t> firstVersionFrom(static_cast<std::size_t>(count) + 1, std::numeric_limits<std::uint64_t>::max());
    for (qsizetype i = count - 1; i >= 0; --i) {
        const std::uint64_t first = outlines[i].versionOf != 0 ? outlines[i].versionOf : std::numeric_limits<std::uint64_t>::max();
        firstVersionFrom[i] = std::min(firstVersionFrom[i + 1], first);
    }
    for (qsizetype moved = start; start < count; start = moved) {
        while (moved > 0 && !outlines[moved].prompt)
            --moved;
        if (firstVersionFrom[moved] < outlines[moved].id)
            moved = std::min(moved, indexOf(firstVersionFrom[moved]));
        if (moved == start)
            break;
    }

    EarlierRead read;
    for (qsizetype i = 0; i < std::min(start, count); ++i) {
        const Outline &o = outlines[i];
        ++read.earlier.count;
        read.earlier.spend.add(o.spend);
        if (o.sent) {
            read.earlier.sentTextTokens += o.textTokens;
            read.earlier.sentAttachments += o.attachments;
        }
    }
    if (start < count) {
        read.messages.reserve(count - start);
        txn.forEachIndexed(
            entity, bySession, sessionId,
            [&](const RecordView &r) {
                read.messages.append(std::make_shared<const MessageRecord>(
                    recordOf(std::move(*EntityBinding<ChatMessageEntity>::fromFlatBuffer(store, r)))));
            },
            [&](const StoreError &error) { read.messages.append(damagedStandIn(error.damagedId())); }, outlines[start].id,
            belowId);
    }
    return read;
}

SessionRef ChatLedger::session(std::uint64_t sessionId) const
{
    return guardStore([&]() -> SessionRef {
        const auto session = _store.store().box<ChatSessionEntity>().get(sessionId);
        return session ? sessionOf(*session) : nullptr;
    });
}

std::uint64_t ChatLedger::createSession(const QString &providerId, const QString &model, const RequestOptions &options)
{
    return guardStore([&] {
        ChatSessionEntity session(model, providerId);
        applyOptions(session, options);
        return _store.store().box<ChatSessionEntity>().put(session);
    });
}

bool ChatLedger::setSessionOptions(std::uint64_t sessionId, const RequestOptions &options)
{
    return guardStore([&] {
        auto box = _store.store().box<ChatSessionEntity>();
        const auto session = box.get(sessionId);
        if (!session || session->deletedAt)
            return false;
        applyOptions(*session, options);
        box.put(*session);
        return true;
    });
}

QList<PresetRecord> ChatLedger::presets() const
{
    return guardStore([&] {
        QList<PresetRecord> presets;
        for (const auto &preset : _store.store().box<PresetEntity>().getAll())
            presets.append(presetOf(*preset));
        std::stable_sort(presets.begin(), presets.end(), [](const PresetRecord &a, const PresetRecord &b) {
            return a.name.localeAwareCompare(b.name) < 0;
        });
        return presets;
    });
}

std::uint64_t ChatLedger::savePreset(const PresetRecord &record)
{
    return guardStore([&] {
        const Store &store = _store.store();
        const auto box = store.box<PresetEntity>();
        PresetEntity preset;
        preset.id = record.id;
        preset.name = record.name.trimmed();
        preset.provider = record.provider;
        preset.model = record.model;
        preset.systemPrompt = record.options.systemPrompt;
        preset.temperature = record.options.temperature;
        preset.maxOutputTokens = record.options.maxOutputTokens
            ? std::optional<std::int64_t>(*record.options.maxOutputTokens) : std::nullopt;
        preset.reasoningEffort = record.options.reasoningEffort;
        preset.isDefault = record.isDefault;
        // One default at most: making this one the default makes the others plain.
        const auto others = box.getAll();
        store.engine().write([&](StoreTransaction &txn) {
            box.putIn(txn, preset);
            for (const auto &other : others) {
                if (record.isDefault && other->isDefault && other->id != preset.id) {
                    other->isDefault = false;
                    box.putIn(txn, *other);
                }
            }
        });
        return preset.id;
    });
}

void ChatLedger::removePreset(std::uint64_t presetId)
{
    guardStore([&] {
        const Store &store = _store.store();
        store.engine().write([&](StoreTransaction &txn) {
            txn.removeRecord(store.box<PresetEntity>().entity(), presetId);
        });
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

ChatLedger::PriceCheck ChatLedger::priceCheck() const
{
    return guardStore([&] {
        const auto record = settingsRecord(_store, false);
        return PriceCheck{.address = record->priceAddress, .weekly = record->checkPricesWeekly};
    });
}

void ChatLedger::savePriceCheck(const PriceCheck &check)
{
    guardStore([&] {
        const auto record = settingsRecord(_store, false);
        if (record->priceAddress == check.address && record->checkPricesWeekly == check.weekly)
            return;
        record->priceAddress = check.address;
        record->checkPricesWeekly = check.weekly;
        _store.store().box<AppSettingsEntity>().put(*record);
    });
}

bool ChatLedger::priceCheckDue(const QDateTime &now) const
{
    const PriceCheck check = priceCheck();
    if (!check.weekly || check.address.isEmpty())
        return false;
    // Only each file's origin and date are read: the files themselves (up to 16 MB each) are not
    // decoded for this, which runs at start and every few hours on the GUI thread.
    return guardStore([&] {
        namespace L = PriceListProperty;
        bool fetchedLately = false;
        StoreTransaction txn = _store.store().engine().read();
        txn.forEachRecord(_store.store().box<PriceListEntity>().entity(), [&](const RecordView &r) {
            const QDateTime at = toLocalQDateTime(fromEpochMilliseconds(r.integer(L::importedAt)));
            if (!fetchedLately && r.string(L::origin) == check.address && at.daysTo(now) < 7)
                fetchedLately = true;
        });
        return !fetchedLately;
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

UsageReport ChatLedger::usage(const UsageFilter &filter) const
{
    return guardStore([&] {
        UsageReport report;
        UsageTotals::forEach(_store.store(), [&](const UsageTotalEntity &t) {
            UsageTotalRecord total = recordOf(t);
            if (filter.admits(total))
                report.totals.append(std::move(total));
        });
        // By day, then by chat in the order chats were made; messages without a chat (which only
        // an older version could store) come last in their day.
        const auto order = [](const UsageTotalRecord &t) {
            return std::pair(t.day, t.sessionId != 0 ? t.sessionId : std::numeric_limits<std::uint64_t>::max());
        };
        std::sort(report.totals.begin(), report.totals.end(),
                  [&](const UsageTotalRecord &a, const UsageTotalRecord &b) { return order(a) < order(b); });
        // Chats are far fewer than messages; only those named are kept.
        QSet<std::uint64_t> named;
        for (const UsageTotalRecord &total : std::as_const(report.totals))
            named.insert(total.sessionId);
        for (const auto &session : _store.store().box<ChatSessionEntity>().getAll()) {
            if (named.contains(session->id))
                report.sessions.insert(session->id, sessionOf(*session));
        }
        return report;
    });
}

QList<UsageEntry> ChatLedger::usageOfDay(std::int64_t day, const QList<std::uint64_t> &sessionIds,
                                         const QHash<std::uint64_t, SessionRef> &sessions, qsizetype textChars,
                                         std::uint64_t fromId, qsizetype limit, std::uint64_t *next) const
{
    return guardStore([&] {
        namespace M = ChatMessageProperty;
        const auto [from, until] = LocalDays::boundsOf(day);
        const auto box = _store.store().box<ChatMessageEntity>();
        const ModelProperty &bySession = box.entity().property(M::sessionId);
        QList<UsageEntry> entries;
        StoreTransaction txn = _store.store().engine().read();
        // Of each chat, at most `limit` messages from `fromId` on are looked at; where one stops
        // short of its end, the part ends, so that the messages are read in stored order.
        std::uint64_t cut = std::numeric_limits<std::uint64_t>::max();
        for (const std::uint64_t sessionId : sessionIds) {
            const SessionRef session = sessions.value(sessionId);
            const auto take = [&](const RecordView &r) {
                const std::int64_t at = r.integer(M::timestamp);
                if (at < from || at >= until)
                    return;
                // Only the start of the text is decoded: a log row shows one line of it.
                const std::span<const char> text = r.utf8(M::content);
                auto record = std::make_shared<MessageRecord>();
                record->id = r.id();
                record->content = QString::fromUtf8(text.data(), std::min<qsizetype>(text.size(), textChars * 4)).left(textChars);
                record->role = r.string(M::role);
                record->timestamp = fromEpochMilliseconds(at);
                record->estimatedTokens = r.optionalInteger(M::estimatedTokens);
                record->estimatedCost = r.optionalReal(M::estimatedCost);
                record->inputTokens = r.optionalInteger(M::inputTokens);
                record->cachedInputTokens = r.optionalInteger(M::cachedInputTokens);
                record->cacheWriteTokens = r.optionalInteger(M::cacheWriteTokens);
                record->outputTokens = r.optionalInteger(M::outputTokens);
                record->reasoningTokens = r.optionalInteger(M::reasoningTokens);
                record->tokensEstimated = r.boolean(M::tokensEstimated);
                record->cost = r.optionalReal(M::cost);
                record->priceEntry = r.string(M::priceEntry);
                record->outcome = r.string(M::outcome);
                record->versionOf = static_cast<std::uint64_t>(r.integer(M::versionOf));
                record->superseded = r.boolean(M::superseded);
                entries.append(UsageEntry{std::move(record), session});
            };
            if (sessionId != 0) {
                const std::vector<std::uint64_t> ids = txn.indexedIds(box.entity(), bySession, sessionId);
                const auto first = std::lower_bound(ids.cbegin(), ids.cend(), fromId);
                const qsizetype window = std::min<qsizetype>(limit, ids.cend() - first);
                std::uint64_t below = std::numeric_limits<std::uint64_t>::max();
                if (first + window != ids.cend())
                    cut = std::min(cut, below = *(first + window));
                txn.forEachIndexed(box.entity(), bySession, sessionId, take, {}, fromId, below);
            } else {
                // Messages without a chat are not in the index: they are rare, and only found by a walk.
                txn.forEachRecord(box.entity(), [&](const RecordView &r) {
                    if (r.integer(M::sessionId) == 0)
                        take(r);
                }, fromId);
            }
        }
        std::sort(entries.begin(), entries.end(),
                  [](const UsageEntry &a, const UsageEntry &b) { return a.message->id < b.message->id; });
        entries.removeIf([cut](const UsageEntry &entry) { return entry.message->id >= cut; });
        if (next)
            *next = cut == std::numeric_limits<std::uint64_t>::max() ? 0 : cut;
        return entries;
    });
}

namespace {

QStringList lines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

QList<ProviderInfo> ChatLedger::providerRows(const QList<ProviderInfo> &builtIn) const
{
    return guardStore([&] {
        QList<ProviderInfo> rows = builtIn;
        for (const auto &record : _store.store().box<ProviderEntity>().getAll()) {
            auto row = std::find_if(rows.begin(), rows.end(), [&](const ProviderInfo &r) { return r.id == record->providerId; });
            if (row != rows.end() && row->builtIn) {
                // A built-in row keeps its identity; the user changes only where it is reached.
                if (!record->address.isEmpty())
                    row->address = QUrl(record->address);
                row->leftOutParameters = lines(record->leftOutParameters);
                row->imageModels = lines(record->imageModels);
                row->textModels = lines(record->textModels);
                continue;
            }
            const std::optional<ProviderKind> kind = providerKindFromName(record->kind);
            if (!kind || record->providerId.isEmpty())
                continue; // written by a newer version: not a row this one can serve
            ProviderInfo info;
            info.id = record->providerId;
            info.displayName = record->displayName;
            info.shortName = record->displayName;
            info.icon = QStringLiteral("dns");
            info.kind = *kind;
            info.fallbackModels = lines(record->models);
            info.defaultAddress = QUrl(record->address);
            info.address = info.defaultAddress;
            info.needsKey = record->needsKey;
            info.markedLocal = record->markedLocal;
            info.leftOutParameters = lines(record->leftOutParameters);
            info.imageModels = lines(record->imageModels);
            info.textModels = lines(record->textModels);
            info.removed = record->removedAt.has_value();
            if (row != rows.end())
                *row = std::move(info);
            else
                rows.append(std::move(info));
        }
        return rows;
    });
}

void ChatLedger::storeProviderRow(const ProviderInfo &row)
{
    guardStore([&] {
        auto box = _store.store().box<ProviderEntity>();
        ProviderEntity record;
        for (const auto &stored : box.getAll()) {
            if (stored->providerId == row.id) {
                record = *stored;
                break;
            }
        }
        record.providerId = row.id;
        record.kind = providerKindName(row.kind);
        record.leftOutParameters = row.leftOutParameters.join(QLatin1Char('\n'));
        record.imageModels = row.imageModels.join(QLatin1Char('\n'));
        record.textModels = row.textModels.join(QLatin1Char('\n'));
        if (row.builtIn) {
            // Only a changed address is kept: a default follows the build.
            record.address = row.address == row.defaultAddress ? QString() : row.address.toString();
        } else {
            record.displayName = row.displayName;
            record.address = row.address.toString();
            record.models = row.fallbackModels.join(QLatin1Char('\n'));
            record.needsKey = row.needsKey;
            record.markedLocal = row.markedLocal;
            if (row.removed && !record.removedAt)
                record.removedAt = currentDateTime();
            else if (!row.removed)
                record.removedAt.reset();
        }
        box.put(record);
    });
}

namespace {

QString importedOrigin(const QString &origin, const DateTime &at)
{
    return PriceTable::importedOrigin(origin, toLocalQDateTime(at).date());
}

PriceTable readPriceFile(const QByteArray &bytes)
{
    try {
        return PriceTable::read(bytes);
    } catch (const std::runtime_error &e) {
        throw LedgerError(std::string("The price file cannot be used: ") + e.what());
    }
}

} // namespace

ChatLedger::PriceFileCheck ChatLedger::checkPriceFile(const QByteArray &bytes) const
{
    const PriceTable candidate = readPriceFile(bytes);
    PriceFileCheck check{.models = int(candidate.entries().size()), .bigChanges = {}};
    const PriceBook inForce = priceBook();
    for (const ModelPrice &entry : candidate.entries()) {
        const std::optional<ModelPrice> now = inForce.find(entry.provider, entry.model);
        if (!now || now->local || now->userSet)
            continue;
        if (now->changesTenfold(entry))
            check.bigChanges.append(entry.model);
    }
    return check;
}

void ChatLedger::importPriceFile(const QByteArray &bytes, const QString &origin)
{
    PriceTable table = readPriceFile(bytes);
    PriceListEntity record;
    record.origin = origin;
    record.content = QString::fromUtf8(bytes);
    guardStore([&] { keepPriceList(_store.store(), record); });
    PriceTable::setImported(std::move(table), importedOrigin(origin, record.importedAt));
}

void ChatLedger::loadImportedPrices()
{
    const auto newest = guardStore([&]() -> std::shared_ptr<PriceListEntity> {
        auto all = _store.store().box<PriceListEntity>().getAll();
        return all.empty() ? nullptr : all.back();
    });
    if (!newest) {
        PriceTable::setImported(std::nullopt);
        return;
    }
    try {
        PriceTable::setImported(PriceTable::read(newest->content.toUtf8(), toLocalQDateTime(newest->importedAt).date()),
                                importedOrigin(newest->origin, newest->importedAt));
    } catch (const std::runtime_error &e) {
        qCWarning(lcLedger, "the imported price data no longer reads; the shipped prices are used: %s", e.what());
        PriceTable::setImported(std::nullopt);
    }
}

std::optional<std::pair<QString, QDate>> ChatLedger::importedPrices() const
{
    return guardStore([&]() -> std::optional<std::pair<QString, QDate>> {
        auto all = _store.store().box<PriceListEntity>().getAll();
        if (all.empty())
            return std::nullopt;
        return std::pair{all.back()->origin, toLocalQDateTime(all.back()->importedAt).date()};
    });
}
