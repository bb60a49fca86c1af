#include "core/pricing/cost_estimator.h"
#include "infrastructure/storage/chat_archive.h"
#include "infrastructure/storage/objectbox_entities.h"
#include "infrastructure/storage/engine/store_transaction.h"
#include "infrastructure/storage/usage_totals.h"
#include "core/utils/month_window.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

namespace {

MonthWindow thisMonth()
{
    return MonthWindow::containing(QDateTime::currentDateTime());
}

QDateTime berlin(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone("Europe/Berlin"));
}

/// What the kept totals say of @p month (and of one chat when @p sessionId is given).
struct Tally {
    std::int64_t messages = 0;
    double cost = 0.0;
    bool priceUnknown = false;
};

Tally tally(const Store &store, const MonthWindow &month, std::optional<std::uint64_t> sessionId = std::nullopt)
{
    LocalDays days;
    const std::int64_t first = days.dayOf(month.startMs);
    const std::int64_t last = days.dayOf(month.endMs - 1);
    Tally t;
    UsageTotals::forEach(store, [&](const UsageTotalEntity &total) {
        if (total.day < first || total.day > last || (sessionId && total.sessionId != *sessionId))
            return;
        t.messages += total.messages;
        t.cost += total.cost;
        t.priceUnknown = t.priceUnknown || total.priceUnknownMessages > 0;
    });
    return t;
}

/// Every total as one comparable line, ordered by chat and day.
QStringList described(const Store &store)
{
    QStringList lines;
    UsageTotals::forEach(store, [&](const UsageTotalEntity &t) {
        lines.append(QStringLiteral("%1/%2 %3 %4: %5 msgs (%15 answers) %6/%7/%8/%9 tok %10 est $%11 ($%12 est) %13 unknown, last %14")
                         .arg(t.sessionId)
                         .arg(t.day)
                         .arg(t.provider, t.model)
                         .arg(t.messages)
                         .arg(t.inputTokens)
                         .arg(t.cachedInputTokens)
                         .arg(t.outputTokens)
                         .arg(t.reasoningTokens)
                         .arg(t.estimatedTokens)
                         .arg(t.cost, 0, 'f', 9)
                         .arg(t.estimatedCost, 0, 'f', 9)
                         .arg(t.priceUnknownMessages)
                         .arg(t.lastMessageMs)
                         .arg(t.answers));
    });
    lines.sort();
    return lines;
}

std::shared_ptr<ChatMessageEntity> answerAt(const QDateTime &when, double cost)
{
    auto m = std::make_shared<ChatMessageEntity>(QStringLiteral("a"), QStringLiteral("assistant"), fromQDateTime(when),
                                                 7, std::nullopt);
    m->cost = cost;
    m->inputTokens = 100;
    m->cachedInputTokens = 20;
    m->outputTokens = 30;
    m->reasoningTokens = 10;
    return m;
}

} // namespace

class UsageTotalsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    Store open() { return Store::open(_dir->path(), getObjectBoxModel()); }

private Q_SLOTS:
    void initTestCase()
    {
        // Months are local: the test runs in a zone with both clock changes.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    // A chat's totals count and price only its own stored messages, absent costs as 0.
    void totalsCountAndPriceEachChatsStoredMessages()
    {
        const Store store = open();
        const auto message = [](std::optional<double> cost) {
            return std::make_shared<ChatMessageEntity>(QStringLiteral("m"), QStringLiteral("user"), currentDateTime(),
                                                       std::nullopt, cost);
        };
        ChatSessionEntity first(QStringLiteral("gpt-4o"), QStringLiteral("openai"));
        first.messages.add(message(0.25));
        first.messages.add(message(std::nullopt));
        first.messages.add(message(0.5));
        ChatSessionEntity second(QStringLiteral("gemini-pro"), QStringLiteral("gemini"));
        second.messages.add(message(2.0));
        store.box<ChatSessionEntity>().put(first);
        store.box<ChatSessionEntity>().put(second);
        auto orphan = message(8.0);
        store.box<ChatMessageEntity>().put(*orphan);

        const Tally firstTally = tally(store, thisMonth(), first.id);
        QCOMPARE(firstTally.messages, 3);
        QCOMPARE(firstTally.cost, 0.75);
        QCOMPARE(tally(store, thisMonth(), second.id).cost, 2.0);
        // A message without a chat is totalled under chat 0, as "unknown".
        QCOMPARE(tally(store, thisMonth(), 0).cost, 8.0);
        const QStringList lines = described(store);
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("0/")) && line.contains(QLatin1String(" unknown unknown:"));
        }));

        // Added but not yet stored: not counted.
        const auto read = store.box<ChatSessionEntity>().get(first.id);
        read->messages.add(message(1.0));
        QCOMPARE(tally(store, thisMonth(), first.id).cost, 0.75);
    }

    // A month's spend takes the messages from its first to its last millisecond in local time,
    // across the spring and the autumn clock change, and each by the spend rule.
    void monthSpendTakesTheMessagesOfTheLocalMonth()
    {
        const Store store = open();
        ChatSessionEntity session(QStringLiteral("no-such-model"), QStringLiteral("openai"));
        const auto at = [&](const QDateTime &when, std::optional<double> cost, std::optional<double> estimated) {
            auto m = std::make_shared<ChatMessageEntity>(QStringLiteral("m"), QStringLiteral("assistant"),
                                                         fromQDateTime(when), std::nullopt, estimated);
            m->cost = cost;
            session.messages.add(m);
        };
        at(berlin(2026, 2, 28, 23, 59, 59, 999), 100.0, std::nullopt); // February
        at(berlin(2026, 3, 1), 1.0, 50.0);                              // first ms: cost wins
        at(berlin(2026, 3, 29, 3, 30), std::nullopt, 2.0);              // after the spring change: old record
        at(berlin(2026, 3, 31, 23, 59, 59, 999), 4.0, std::nullopt);    // last ms
        at(berlin(2026, 4, 1), 200.0, std::nullopt);                    // April
        at(berlin(2026, 10, 25, 2, 30), 8.0, std::nullopt);             // in the hour that repeats
        store.box<ChatSessionEntity>().put(session);

        const Tally march = tally(store, MonthWindow::containing(berlin(2026, 3, 15)));
        QCOMPARE(march.messages, 3);
        QCOMPARE(march.cost, 7.0);
        QVERIFY(!march.priceUnknown);
        QCOMPARE(tally(store, MonthWindow::containing(berlin(2026, 10, 1))).cost, 8.0);

        // An answer with counts and no known price counts at the fixed table, and says so.
        auto counted = std::make_shared<ChatMessageEntity>(QStringLiteral("m"), QStringLiteral("assistant"),
                                                           fromQDateTime(berlin(2026, 3, 20)));
        counted->inputTokens = 1000;
        counted->outputTokens = 1000;
        counted->session.setTargetId(session.id);
        store.box<ChatMessageEntity>().put(*counted);
        const Tally withCounts = tally(store, MonthWindow::containing(berlin(2026, 3, 15)));
        QCOMPARE(withCounts.cost, 7.0 + CostEstimator::estimateCost(1000, QStringLiteral("no-such-model"), 1000));
        QVERIFY(withCounts.priceUnknown);
    }

    // Whatever is stored, and however, the kept totals are what building them from the messages
    // gives: new messages, a replaced version stored again, a deleted chat's emptied texts, and a
    // stored message whose cost, day or chat changed.
    void keptTotalsMatchTotalsBuiltFromTheMessages()
    {
        const Store store = open();
        ChatSessionEntity openai(QStringLiteral("gpt-4o"), QStringLiteral("openai"));
        openai.messages.add(answerAt(berlin(2026, 3, 1, 10), 0.5));
        openai.messages.add(answerAt(berlin(2026, 3, 1, 23, 59), 0.25));
        openai.messages.add(answerAt(berlin(2026, 3, 2, 0, 1), 1.0));
        openai.messages.add(std::make_shared<ChatMessageEntity>(QStringLiteral("q"), QStringLiteral("user"),
                                                                fromQDateTime(berlin(2026, 3, 1, 9)), 1, std::nullopt));
        store.box<ChatSessionEntity>().put(openai);
        ChatSessionEntity gemini(QStringLiteral("no-such-model"), QStringLiteral("gemini"));
        auto counted = answerAt(berlin(2026, 3, 2, 9), 0.0);
        counted->cost.reset(); // no known price: counted at the fixed table
        gemini.messages.add(counted);
        store.box<ChatSessionEntity>().put(gemini);

        const auto messages = store.box<ChatMessageEntity>();
        auto replaced = messages.get(openai.messages.at(0)->id);
        replaced->superseded = true;
        replaced->versionOf = replaced->id;
        messages.put(*replaced); // stored again as it was: nothing moves
        auto moved = messages.get(openai.messages.at(1)->id);
        moved->timestamp = fromQDateTime(berlin(2026, 3, 5, 12));
        moved->cost = 0.125;
        messages.put(*moved);
        auto rehomed = messages.get(openai.messages.at(2)->id);
        rehomed->session.setTargetId(gemini.id);
        messages.put(*rehomed);
        QVERIFY(ChatArchive::deleteSession(store, gemini.id));

        const QStringList kept = described(store);
        QCOMPARE(kept.size(), 3); // openai: Mar 1, Mar 5; gemini: Mar 2 (two answers); no emptied day
        QVERIFY2(kept.filter(QStringLiteral("2 msgs (1 answers)")).size() == 1, qPrintable(kept.join(u'\n')));
        UsageTotals::Rebuild rebuild(store);
        while (rebuild.step(1)) {
        }
        QCOMPARE(rebuild.progress(), 1.0);
        rebuild.finish();
        QCOMPARE(described(store), kept);
        QCOMPARE(tally(store, MonthWindow::containing(berlin(2026, 3, 15))).messages, 5);
    }

    // A database stored before the totals were kept has them built once; a rebuild takes in
    // the messages stored while it ran.
    void totalsAreBuiltOnceForAnOlderDatabase()
    {
        const Store store = open();
        QVERIFY(!UsageTotals::checkBuilt(store)); // nothing stored: nothing to build
        ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"));
        for (int i = 0; i < 5; ++i)
            session.messages.add(answerAt(berlin(2026, 3, 1 + i), 1.0));
        store.box<ChatSessionEntity>().put(session);
        // As an older version left it: messages, no totals.
        store.engine().write([&](StoreTransaction &txn) {
            std::vector<std::uint64_t> ids;
            txn.forEachRecord(Box<UsageTotalEntity>::entity(), [&](const RecordView &r) { ids.push_back(r.id()); });
            for (const auto id : ids)
                QVERIFY(txn.removeRecord(Box<UsageTotalEntity>::entity(), id));
        });
        QVERIFY(described(store).isEmpty());
        // As an older version left it: the settings record without the totals' version.
        auto settings = store.box<AppSettingsEntity>().getAll().front();
        settings->usageTotalsVersion = 0;
        store.box<AppSettingsEntity>().put(*settings);
        QVERIFY(UsageTotals::checkBuilt(store));

        UsageTotals::Rebuild rebuild(store);
        QVERIFY(rebuild.step(2));
        QCOMPARE(rebuild.progress(), 0.4);
        store.box<ChatMessageEntity>().put(*answerAt(berlin(2026, 3, 31), 2.0)); // stored meanwhile
        while (rebuild.step(2)) {
        }
        QCOMPARE(rebuild.finish(), std::size_t(6));
        QVERIFY(!UsageTotals::checkBuilt(store));
        QCOMPARE(tally(store, MonthWindow::containing(berlin(2026, 3, 15))).cost, 7.0);
        // The settings record keeps its budget.
        QCOMPARE(store.box<AppSettingsEntity>().getAll().size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(UsageTotalsTest)
#include "usage_totals_test.moc"
