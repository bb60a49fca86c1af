#pragma once

#include "core/providers/provider_catalog.h"
#include "application/chat_records.h"
#include "application/month_spend.h"
#include "application/usage_records.h"
#include "core/pricing/model_price.h"
#include "core/pricing/price_book.h"
#include "application/prices.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

class ObjectBoxStore;

/// The chats, a row each for the sidebar, and what the month spent, read together.
struct LedgerOverview {
    /// Every stored session, deleted ones too, ascending id.
    QList<SessionRef> sessions;
    MonthSpend spend;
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

    /// Every session (with its newest message's time) and the spend of @p month, read from the
    /// usage totals, not the messages. The spend never throws: when it cannot be taken,
    /// `unknownBecause` says why and the last total is given.
    [[nodiscard]] LedgerOverview overview(const MonthWindow &month);
    /// The spend of @p month (as in overview()).
    [[nodiscard]] MonthSpend monthSpend(const MonthWindow &month);

    /// Builds the usage totals from the stored messages, a step at a time (for a database stored
    /// before they were kept): the overview, the spend and the usage figures read them.
    class TotalsBuild
    {
    public:
        ~TotalsBuild();
        TotalsBuild(const TotalsBuild &) = delete;
        TotalsBuild &operator=(const TotalsBuild &) = delete;
        /// Reads up to @p messages more messages; false once every message was read.
        bool step(std::size_t messages);
        /// 0 to 1.
        [[nodiscard]] double progress() const;
        /// Stores the totals built (messages stored meanwhile included); returns how many records.
        std::size_t finish();

    private:
        friend class ChatLedger;
        struct Work;
        explicit TotalsBuild(std::unique_ptr<Work> work);
        std::unique_ptr<Work> _work;
    };
    /// Whether the totals must be built before they can be read.
    [[nodiscard]] bool totalsNeedBuilding() const;
    [[nodiscard]] std::unique_ptr<TotalsBuild> buildTotals() const;

    /// How many messages a chat opens with, and how many more each read of earlier ones adds:
    /// many screens' worth, and little beside a chat kept going for years.
    static constexpr qsizetype messagePage = 100;

    /// The session @p sessionId, numbered @p opening, with its newest @p newest messages (back
    /// to the message @p reaching, when that one is older; one that cannot be read stands as a
    /// damaged record); the messages before them make its `earlier` figures. Read from a prompt
    /// on, with every version of each message read. Null when there is no such session.
    [[nodiscard]] OpenSessionRef open(std::uint64_t sessionId, std::uint64_t opening, qsizetype newest = messagePage,
                                      std::uint64_t reaching = 0) const;
    /// @p shown (as open() made it) with up to @p more of its earlier messages read before its
    /// own, back to @p reaching as in open(): the same opening. Null when the chat is gone.
    [[nodiscard]] OpenSessionRef withEarlier(const OpenSession &shown, qsizetype more, std::uint64_t reaching = 0) const;
    /// Every message of @p shown's chat in stored order: its own when it holds them all, else the
    /// earlier ones read before them.
    [[nodiscard]] QList<MessageRef> allMessages(const OpenSession &shown) const;
    /// The stored record of @p sessionId; null when there is none.
    [[nodiscard]] SessionRef session(std::uint64_t sessionId) const;
    /// Stores a new session titled "New Chat", asking as @p options say, and returns its id.
    std::uint64_t createSession(const QString &providerId, const QString &model, const RequestOptions &options = {});
    /// Gives @p sessionId @p options for its next requests; false when there is no such chat
    /// (or it was deleted).
    bool setSessionOptions(std::uint64_t sessionId, const RequestOptions &options);

    /// The stored presets, by name.
    [[nodiscard]] QList<PresetRecord> presets() const;
    /// Stores @p preset (a new one when its id is 0; the others stop being the default when it
    /// is) and returns its id.
    std::uint64_t savePreset(const PresetRecord &preset);
    void removePreset(std::uint64_t presetId);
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

    /// The provider rows the user added, and the built-in rows with what the user changed of
    /// them (their address, the fields their service refused), applied over @p builtIn: the
    /// catalog the registry serves. Removed rows are kept, marked `removed`.
    [[nodiscard]] QList<ProviderInfo> providerRows(const QList<ProviderInfo> &builtIn) const;
    /// Stores @p row under its identifier, replacing what was stored for it.
    void storeProviderRow(const ProviderInfo &row);

    /// What a price file would change: how many models it prices, and those whose price it would
    /// make more than ten times higher or lower than the one in force (to be confirmed first).
    struct PriceFileCheck {
        int models = 0;
        QStringList bigChanges;
    };
    /// Reads @p bytes as a price file and compares it with the prices in force; nothing is kept.
    /// Throws LedgerError saying why the file cannot be used.
    [[nodiscard]] PriceFileCheck checkPriceFile(const QByteArray &bytes) const;
    /// Keeps @p bytes (a price file that checkPriceFile() accepts) as the imported price data
    /// from @p origin and puts it in force; stored answers keep their prices.
    void importPriceFile(const QByteArray &bytes, const QString &origin);
    /// Puts the newest imported price data in force (at start); a stored file that no longer
    /// reads is left out with a warning.
    void loadImportedPrices();
    /// The origin of the imported price data in force and the day it was imported, if any.
    [[nodiscard]] std::optional<std::pair<QString, QDate>> importedPrices() const;
    /// Where prices are updated from, and whether that happens by itself once a week.
    struct PriceCheck {
        QString address;
        bool weekly = false;
    };
    [[nodiscard]] PriceCheck priceCheck() const;
    void savePriceCheck(const PriceCheck &check);
    /// Whether the weekly update is due at @p now: it is on, an address is set, and no price
    /// data was imported from that address in the 7 days before.
    [[nodiscard]] bool priceCheckDue(const QDateTime &now) const;

    /// The chat open last; 0 for none.
    [[nodiscard]] std::uint64_t lastOpenSession() const;
    /// Remembers @p sessionId as the chat open last.
    void rememberOpen(std::uint64_t sessionId);

    /// The usage totals that pass @p filter, by day and then chat, and the chats they name.
    [[nodiscard]] UsageReport usage(const UsageFilter &filter) const;
    /// The messages of the chats @p sessionIds (0 for messages without a chat) stamped on the
    /// local day @p day, in stored order, each text cut to its first @p textChars characters,
    /// with their chats from @p sessions. In parts, for a day of many messages: those stored from
    /// message @p fromId on, reading at most @p limit messages of each chat; @p next is where the
    /// next part starts, 0 once the day is read.
    [[nodiscard]] QList<UsageEntry> usageOfDay(std::int64_t day, const QList<std::uint64_t> &sessionIds,
                                               const QHash<std::uint64_t, SessionRef> &sessions,
                                               qsizetype textChars, std::uint64_t fromId = 0,
                                               qsizetype limit = std::numeric_limits<qsizetype>::max(),
                                               std::uint64_t *next = nullptr) const;

private:
    ObjectBoxStore &_store;
    /// The last month's spend taken, given with the cause when the next cannot be taken.
    MonthSpend _lastSpend;
    /// Why the last overview found a chat record damaged ("a stored record is damaged
    /// (ChatSession 3)"); empty when every chat could be read.
    QString _damagedChat;
    MonthSpend monthSpend(const MonthWindow &month, QHash<std::uint64_t, std::int64_t> *lastMessageMs);
    /// The messages of @p sessionId stored before @p belowId that open() and withEarlier() read
    /// (@p more of them, back to @p reaching), and the figures of those before them.
    struct EarlierRead {
        QList<MessageRef> messages;
        EarlierMessages earlier;
    };
    [[nodiscard]] EarlierRead readBefore(std::uint64_t sessionId, const QString &model, std::uint64_t belowId,
                                         qsizetype more, std::uint64_t reaching) const;
    /// The messages withEarlier() adds to @p shown, read back from its first one, and its earlier
    /// figures less theirs: the cost of a page, not of the chat.
    [[nodiscard]] EarlierRead readBack(const OpenSession &shown, qsizetype more, std::uint64_t reaching) const;
};
