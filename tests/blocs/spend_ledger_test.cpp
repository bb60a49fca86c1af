#include "bloc_world.h"

#include "core/pricing/price_table.h"
#include "core/pricing/cost_estimator.h"
#include "presentation/blocs/chat_bloc.h"
#include "presentation/blocs/usage_bloc.h"

#include <QSignalSpy>
#include <QTest>

using namespace vantor::test;

namespace {

/// An OpenAI stream of "Hi" that ends with the service's usage chunk.
const QByteArray streamWithUsage(R"(data: {"choices":[{"index":0,"delta":{"content":"Hi"}}],"usage":null})"
                                 "\n\n"
                                 R"(data: {"choices":[],"usage":{"prompt_tokens":1200,"completion_tokens":300,)"
                                 R"("prompt_tokens_details":{"cached_tokens":1024},"completion_tokens_details":{"reasoning_tokens":256}}})"
                                 "\n\ndata: [DONE]\n\n");

struct LedgerWorld : BlocWorld {
    ChatBloc chat{services()};
    UsageBloc usage{services().ledger};

    /// Loads the sessions and waits for the new total.
    const ChatState &loadSessions()
    {
        QSignalSpy spy(&chat, &BlocBase::stateChanged);
        chat.add(LoadSessions{});
        waitUntil([&] { return !spy.isEmpty(); });
        return chat.state();
    }

    const UsageState &loadUsage()
    {
        QSignalSpy spy(&usage, &BlocBase::stateChanged);
        usage.add(LoadUsage{});
        waitUntil([&] { return spy.size() == 2; });
        return usage.state();
    }

    /// Stores a message of @p session straight into the store, as an earlier run left it.
    void storeMessage(std::uint64_t session, const QDateTime &at, std::optional<double> cost,
                      std::optional<double> estimatedCost = std::nullopt)
    {
        ChatMessageEntity message(QStringLiteral("earlier"), QStringLiteral("assistant"), fromQDateTime(at),
                                  std::nullopt, estimatedCost);
        message.cost = cost;
        message.session.setTargetId(session);
        box<ChatMessageEntity>().put(message);
    }
};

/// What the usage figures say, to compare before and after a change.
struct UsageFigures {
    double total = 0.0;
    double reported = 0.0;
    double estimated = 0.0;
    TokenUsage tokens;
    qsizetype items = 0;

    explicit UsageFigures(const UsageState &state)
        : reported(state.reportedCost)
        , estimated(state.estimatedCost)
        , tokens(state.tokens)
        , items(state.messageCount)
    {
        for (const auto &[provider, cost] : state.costByProvider)
            total += cost;
    }
    friend bool operator==(const UsageFigures &, const UsageFigures &) = default;
};

} // namespace

class SpendLedgerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The budget holds the current local month only: a full earlier month no longer blocks, and
    // messages stored after the last load are counted at the next one.
    void theBudgetTotalIsTheCurrentMonth()
    {
        LedgerWorld world;
        ChatSessionEntity session(QStringLiteral("gpt-4.1"), QStringLiteral("openai"));
        const auto id = world.box<ChatSessionEntity>().put(session);
        const QDateTime now = QDateTime::currentDateTime();
        const MonthWindow month = MonthWindow::containing(now);
        world.storeMessage(id, QDateTime::fromMSecsSinceEpoch(month.startMs - 1), 100.0);
        world.storeMessage(id, QDateTime::fromMSecsSinceEpoch(month.startMs), 1.5);
        const ChatState &reported = world.loadSessions();
        QCOMPARE(reported.totalSpend, 1.5);
        QVERIFY(!reported.spendEstimated);
        world.storeMessage(id, now, std::nullopt, 0.25); // an answer stored before costs were kept

        const ChatState &first = world.loadSessions();
        QCOMPARE(first.totalSpend, 1.75);
        QCOMPARE(first.month.startMs, month.startMs);
        QVERIFY(first.spendEstimated); // the old answer's cost is an estimate, and the month says so

        // An answer with counts whose model has no known price counts at the fixed table.
        ChatSessionEntity own(QStringLiteral("my-own-model"), QStringLiteral("openai"));
        const auto ownId = world.box<ChatSessionEntity>().put(own);
        ChatMessageEntity counted(QStringLiteral("a"), QStringLiteral("assistant"));
        counted.inputTokens = 2000;
        counted.outputTokens = 500;
        counted.session.setTargetId(ownId);
        world.box<ChatMessageEntity>().put(counted);
        world.storeMessage(id, now, 2.0);

        const ChatState &second = world.loadSessions();
        QCOMPARE(second.totalSpend, 1.75 + 2.0 + CostEstimator::estimateCost(2000, QStringLiteral("my-own-model"), 500));
        QVERIFY(second.spendEstimated);
    }

    // Replacing an answer keeps the replaced version counted, and deleting a chat keeps its
    // counts and costs: neither lowers the month's spend or the usage figures.
    void replacedAnswersAndDeletedChatsStaySpent()
    {
        LedgerWorld world;
        world.seedKey(QStringLiteral("openai"));
        world.chat.add(NewSession(QStringLiteral("openai"), QStringLiteral("gpt-4.1")));
        QVERIFY(waitUntil([&] { return world.chat.state().currentSession != nullptr; }));
        const auto session = world.chat.state().currentSession;
        world.server.enqueue(ScriptedReply::eventStream(streamWithUsage));
        world.chat.add(SendMessage(QStringLiteral("hello"), QStringLiteral("openai"), QStringLiteral("gpt-4.1")));
        QVERIFY(waitUntil([&] { return world.chat.state().currentSession->messages.size() == 2 && !world.chat.state().isStreaming; }));

        const double spent = world.loadSessions().totalSpend;
        const auto price = PriceTable::shipped().find(QStringLiteral("gpt-4.1"));
        QVERIFY(price);
        QCOMPARE(spent, price->costOf(TokenUsage{1200, 1024, 300, 256}));
        const UsageFigures before(world.loadUsage());
        QCOMPARE(before.reported, spent);
        QCOMPARE(before.tokens, (TokenUsage{1200, 1024, 300, 256}));

        // A new version replaces the answer: the old one is kept, marked, and still counts.
        auto stored = world.box<ChatSessionEntity>().get(session->id);
        auto answer = stored->messages.at(1);
        answer->superseded = true;
        world.box<ChatMessageEntity>().put(*answer);
        ChatMessageEntity version(QStringLiteral("Hello again"), QStringLiteral("assistant"));
        version.versionOf = answer->id;
        version.cost = 0.5;
        version.inputTokens = 10;
        version.outputTokens = 3;
        version.session.setTargetId(session->id);
        world.box<ChatMessageEntity>().put(version);
        QCOMPARE(world.loadSessions().totalSpend, spent + 0.5);
        UsageFigures replaced(world.loadUsage());
        QCOMPARE(replaced.reported, before.reported + 0.5);
        QCOMPARE(replaced.tokens, (TokenUsage{1210, 1024, 303, 256}));

        // The chat is deleted: its record stays as a tombstone, its texts emptied.
        stored = world.box<ChatSessionEntity>().get(session->id);
        stored->title.clear();
        stored->deletedAt = currentDateTime();
        world.box<ChatSessionEntity>().put(*stored);
        for (const auto &message : stored->messages) {
            message->content.clear();
            world.box<ChatMessageEntity>().put(*message);
        }
        QCOMPARE(world.loadSessions().totalSpend, spent + 0.5);
        QCOMPARE(UsageFigures(world.loadUsage()), replaced);
        QCOMPARE(world.usage.state().costBySession.value(session->id), spent + 0.5);
    }

    // A price the user sets is stored, listed with the sessions, and costs the next answer.
    void aPriceSetByTheUserIsStoredAndListed()
    {
        LedgerWorld world;
        world.chat.add(SetModelPrice(QStringLiteral("openai"), QStringLiteral("my-own-model"), 1.0, 0.5, 4.0));
        QVERIFY(waitUntil([&] { return !world.chat.state().userPrices.isEmpty(); }));
        const ModelPrice &mine = world.chat.state().userPrices.constFirst();
        QCOMPARE(mine.model, QStringLiteral("my-own-model"));
        QVERIFY(mine.userSet);
        QCOMPARE(mine.base, (PriceRate{1.0, 0.5, 4.0}));
        QCOMPARE(world.box<PriceOverrideEntity>().getAll().size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(SpendLedgerTest)
#include "spend_ledger_test.moc"
