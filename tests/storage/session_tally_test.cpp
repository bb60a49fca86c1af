#include "core/pricing/cost_estimator.h"
#include "infrastructure/storage/objectbox_entities.h"
#include "infrastructure/storage/session_tally.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <ctime>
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

} // namespace

class SessionTallyTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    Store open() { return Store::open(_dir.path(), getObjectBoxModel()); }

private Q_SLOTS:
    void initTestCase()
    {
        // Months are local: the test runs in a zone with both clock changes.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    // A session's tally counts and prices only its own stored messages, absent costs as 0; the
    // count alone comes from the index.
    void sessionTallyCountsAndPricesItsStoredMessages()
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

        const auto read = store.box<ChatSessionEntity>().get(first.id);
        QCOMPARE(read->messages.storedCount(), std::size_t(3));
        const SessionTally tally = tallyStoredMessages(*read, thisMonth());
        QCOMPARE(tally.messages, std::size_t(3));
        QCOMPARE(tally.cost, 0.75);
        QCOMPARE(tallyStoredMessages(*store.box<ChatSessionEntity>().get(second.id), thisMonth()).cost, 2.0);

        // Added but not yet stored: not counted. A session never stored has nothing stored.
        read->messages.add(message(1.0));
        QCOMPARE(read->messages.storedCount(), std::size_t(3));
        QCOMPARE(tallyStoredMessages(*read, thisMonth()).cost, 0.75);
        const ChatSessionEntity unsaved(QStringLiteral("gpt-4o"), QStringLiteral("openai"));
        QCOMPARE(unsaved.messages.storedCount(), std::size_t(0));
        QCOMPARE(tallyStoredMessages(unsaved, thisMonth()).messages, std::size_t(0));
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

        const auto read = store.box<ChatSessionEntity>().get(session.id);
        const SessionTally march = tallyStoredMessages(*read, MonthWindow::containing(berlin(2026, 3, 15)));
        QCOMPARE(march.messages, std::size_t(6));
        QCOMPARE(march.cost, 7.0);
        QVERIFY(!march.priceUnknown);
        QCOMPARE(tallyStoredMessages(*read, MonthWindow::containing(berlin(2026, 10, 1))).cost, 8.0);

        // An answer with counts and no known price counts at the fixed table, and says so.
        auto counted = std::make_shared<ChatMessageEntity>(QStringLiteral("m"), QStringLiteral("assistant"),
                                                           fromQDateTime(berlin(2026, 3, 20)));
        counted->inputTokens = 1000;
        counted->outputTokens = 1000;
        counted->session.setTargetId(session.id);
        store.box<ChatMessageEntity>().put(*counted);
        const SessionTally withCounts = tallyStoredMessages(*read, MonthWindow::containing(berlin(2026, 3, 15)));
        QCOMPARE(withCounts.cost, 7.0 + CostEstimator::estimateCost(1000, QStringLiteral("no-such-model"), 1000));
        QVERIFY(withCounts.priceUnknown);
    }
};

QTEST_GUILESS_MAIN(SessionTallyTest)
#include "session_tally_test.moc"
