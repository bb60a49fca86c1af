#pragma once

#include "application/chat_records.h"
#include "application/month_spend.h"
#include "core/pricing/model_price.h"
#include "core/pricing/price_book.h"
#include "application/prices.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class ObjectBoxStore;

/// The chats, a row each for the sidebar, and what the month spent, read together.
struct LedgerOverview {
    /// Every stored session, deleted ones too, ascending id.
    QList<SessionRef> sessions;
    MonthSpend spend;
};

/// One row of the usage figures: a stored message and the session it belongs to.
struct UsageEntry {
    MessageRef message;
    /// Null for a message whose session is gone.
    SessionRef session;
};

/**
 * @brief The only code that reads and writes chats for the state machines: sessions, messages,
 * versions, tombstones, the settings record and the user's prices.
 *
 * It hands out plain values (records) and takes them back; nothing it returns can reach the
 * store. Every failure of the store comes out as a LedgerError.
 */
class ChatLedger
{
public:
    explicit ChatLedger(ObjectBoxStore &store);
    ~ChatLedger();
    ChatLedger(const ChatLedger &) = delete;
    ChatLedger &operator=(const ChatLedger &) = delete;

    /// Every session and the spend of @p month. The spend never throws: when it cannot be taken,
    /// `unknownBecause` says why and the last total is given.
    [[nodiscard]] LedgerOverview overview(const MonthWindow &month);
    /// The spend of @p month (as in overview()).
    [[nodiscard]] MonthSpend monthSpend(const MonthWindow &month);

    /// The session @p sessionId with its messages (one that cannot be read stands as a damaged
    /// record), numbered @p opening; null when there is none.
    [[nodiscard]] OpenSessionRef open(std::uint64_t sessionId, std::uint64_t opening) const;
    /// The stored record of @p sessionId; null when there is none.
    [[nodiscard]] SessionRef session(std::uint64_t sessionId) const;
    /// Stores a new session titled "New Chat" and returns its id.
    std::uint64_t createSession(const QString &providerId, const QString &model);
    /// Gives @p sessionId the title @p title; false when there is no such session.
    bool renameSession(std::uint64_t sessionId, const QString &title);
    /// Gives @p sessionId the title @p title while it still has the default one.
    void titleUntitled(std::uint64_t sessionId, const QString &title);
    /// Deletes a chat for good: its title and texts go, its costs stay (a tombstone).
    void deleteSession(std::uint64_t sessionId);

    /// Stores @p message as the newest of @p sessionId; returns it with its id.
    MessageRef storeMessage(std::uint64_t sessionId, MessageRecord message);
    /// What storeVersion() stored.
    struct Versions {
        MessageRef replaced;
        MessageRef replacement;
    };
    /// Stores @p replacement as the newest version of @p replaced, which is kept, marked as an
    /// earlier version: both or neither.
    Versions storeVersion(std::uint64_t sessionId, const MessageRecord &replaced, MessageRecord replacement);

    /// The prices answers are costed at now.
    [[nodiscard]] PriceBook priceBook() const;
    /// The prices the user set, oldest first.
    [[nodiscard]] QList<ModelPrice> userPrices() const;
    /// Stores a price the user set; answers from then on are costed at it.
    void setUserPrice(const QString &providerId, const QString &model, double inputPerMillion,
                      double cachedInputPerMillion, double outputPerMillion);

    /// The budget, from the settings record (made on first use).
    [[nodiscard]] BudgetSettings budget();
    void saveBudget(const BudgetSettings &budget);
    /// The chat open last; 0 for none.
    [[nodiscard]] std::uint64_t lastOpenSession() const;
    /// Remembers @p sessionId as the chat open last.
    void rememberOpen(std::uint64_t sessionId);

    /// Every stored message stamped in [@p fromMicros, @p untilMicros) (either bound absent for
    /// none) whose session is @p providerId's when that is given, in stored order.
    [[nodiscard]] QList<UsageEntry> usage(std::optional<std::int64_t> fromMicros, std::optional<std::int64_t> untilMicros,
                                          const std::optional<QString> &providerId) const;

private:
    struct Tallies;

    ObjectBoxStore &_store;
    /// What each session's stored messages added up to when last read, and the last total.
    std::unique_ptr<Tallies> _tallies;
};
