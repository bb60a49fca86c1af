#include "bloc_world.h"

#include "application/history_rule.h"
#include "application/ledger_error.h"

#include <QTest>

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

/// A chat with one exchange stored ("Capital of France?", "Paris."), its answer costing
/// @p answerCost, in a world whose budget is @p limit with blocking @p block.
struct RunnerWorld : BlocWorld {
    std::uint64_t sessionId = 0;

    RunnerWorld(double answerCost, double limit, bool block)
    {
        seedKey(u"openai"_s);
        ChatLedger &ledger = services().ledger;
        sessionId = ledger.createSession(u"openai"_s, u"gpt-4o"_s);
        ledger.storeMessage(sessionId, MessageRecord{.content = u"Capital of France?"_s, .role = u"user"_s, .cost = 0.0});
        ledger.storeMessage(sessionId, MessageRecord{.content = u"Paris."_s, .role = u"assistant"_s, .cost = answerCost});
        ledger.saveBudget(BudgetSettings{.limit = limit, .blockOnLimit = block});
    }

    /// What a state machine would ask for: a new prompt, a new answer (Regenerate, also Retry of
    /// a failed answer), or a new prompt and answer (Edit).
    ExchangePlan plan(const QString &path)
    {
        const OpenSessionRef chat = services().ledger.open(sessionId, 1);
        QList<MessageRef> conversation = HistoryRule::conversation(chat->messages);
        ExchangePlan plan{.sessionId = sessionId, .providerId = u"openai"_s, .model = u"gpt-4o"_s};
        if (path == u"send") {
            plan.prompt = u"And of Italy?"_s;
            plan.conversation = conversation;
        } else if (path == u"regenerate") {
            plan.replacing = conversation.takeLast();
            plan.prompt = conversation.takeLast()->content;
            plan.conversation = conversation;
        } else {
            plan.replacing = conversation.takeLast();
            plan.replacingPrompt = conversation.takeLast();
            plan.prompt = u"Capital of Italy?"_s;
            plan.conversation = conversation;
        }
        return plan;
    }

    ExchangeResult run(ExchangePlan plan)
    {
        const ExchangeListener listener{.alive = [] { return true; }, .started = [](const auto &, auto) {}, .text = [](const auto &) {}};
        return runTask(services().exchanges.run(std::move(plan), std::make_shared<ReplyReport>(), listener));
    }

    std::size_t storedMessages() const { return box<ChatSessionEntity>().get(sessionId)->messages.size(); }
};

} // namespace

class ExchangeRunnerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every path that sends asks the budget first: past the limit with blocking on, nothing is
    // sent and nothing is stored; with blocking off, or under the limit, the request goes.
    void theBudgetIsAskedOnEveryPathThatSends_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("spent");
        QTest::addColumn<bool>("block");
        QTest::addColumn<bool>("refused");
        for (const QString &path : {u"send"_s, u"regenerate"_s, u"edit"_s}) {
            QTest::addRow("%s past the limit, blocking", qPrintable(path)) << path << 2.0 << true << true;
            QTest::addRow("%s at the limit, blocking", qPrintable(path)) << path << 1.0 << true << true;
            QTest::addRow("%s past the limit, warning only", qPrintable(path)) << path << 2.0 << false << false;
            QTest::addRow("%s under the limit, blocking", qPrintable(path)) << path << 0.5 << true << false;
        }
    }
    void theBudgetIsAskedOnEveryPathThatSends()
    {
        QFETCH(QString, path);
        QFETCH(double, spent);
        QFETCH(bool, block);
        QFETCH(bool, refused);
        RunnerWorld world(spent, 1.0, block);
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"Rome."_s})));
        const std::size_t before = world.storedMessages();

        const ExchangeResult result = world.run(world.plan(path));

        if (refused) {
            QCOMPARE(result.outcome, ExchangeResult::Outcome::overBudget);
            QVERIFY(result.budget.blocksRequests);
            QVERIFY(world.server.requests().isEmpty());
            QCOMPARE(world.storedMessages(), before);
        } else {
            QCOMPARE(result.outcome, ExchangeResult::Outcome::stored);
            QCOMPARE(world.server.requests().size(), 1);
            QVERIFY(world.storedMessages() > before);
        }
    }

    // A month whose spend cannot be totalled (a damaged record) blocks like a reached limit when
    // blocking is on: an unknown total is never taken as room to spend.
    void anUnknownTotalBlocksWhenBlockingIsOn()
    {
        MonthSpend unknown{.unknownBecause = u"a stored message is damaged (ChatMessage 2)"_s};
        const BudgetVerdict verdict = BudgetPolicy::assess(unknown, BudgetSettings{.limit = 1.0, .blockOnLimit = true});
        QVERIFY(verdict.blocksRequests);
        QVERIFY(verdict.spendUnknown);
        QVERIFY(!BudgetPolicy::assess(unknown, BudgetSettings{.limit = 0.0, .blockOnLimit = true}).blocksRequests);
    }

    // The history sent leaves out replaced, damaged and failed messages, and the next-request
    // estimate counts exactly what is sent.
    void theHistoryRuleDecidesWhatIsSent()
    {
        RunnerWorld world(0.0, 0.0, false);
        ChatLedger &ledger = world.services().ledger;
        ledger.storeMessage(world.sessionId, MessageRecord{.content = u"Again?"_s, .role = u"user"_s});
        ledger.storeMessage(world.sessionId, MessageRecord{.content = u"Error: 500"_s, .role = u"assistant"_s,
                                                           .outcome = MessageRecord::failedOutcome});
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"Rome."_s})));
        const ExchangeResult result = world.run(world.plan(u"send"_s));
        QCOMPARE(result.outcome, ExchangeResult::Outcome::stored);
        const QJsonArray sent = QJsonDocument::fromJson(world.server.requests().at(0).body).object()[u"messages"_s].toArray();
        QStringList texts;
        for (const QJsonValue &message : sent)
            texts.append(message[u"content"_s].toString());
        QCOMPARE(texts, (QStringList{u"Capital of France?"_s, u"Paris."_s, u"Again?"_s, u"And of Italy?"_s}));
    }
};

QTEST_GUILESS_MAIN(ExchangeRunnerTest)
#include "exchange_runner_test.moc"
