/*
 * Checks how Bloc queues and runs its events, using a small machine whose state is a list of
 * strings, so the order in which handlers ran can be read from the log. A test adds events, lets
 * waitUntil turn the event loop until the expected entries or signals are there, then compares.
 * One handler suspends on a gate the test opens, one queues more events and one throws, which
 * covers interleaving, ordering and failure.
 */
#include "presentation/blocs/bloc.h"

#include "coro_test.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace vantor::test;

namespace {

struct TestEvent {
    virtual ~TestEvent() = default;
};
struct Append : TestEvent {
    static constexpr const char *name = "Append";
    explicit Append(QString t) : text(std::move(t)) {}
    QString text;
};
struct WaitThenAppend : TestEvent {
    static constexpr const char *name = "WaitThenAppend";
    explicit WaitThenAppend(QString t) : text(std::move(t)) {}
    QString text;
};
struct AddTwo : TestEvent {
    static constexpr const char *name = "AddTwo";
};
struct Boom : TestEvent {
    static constexpr const char *name = "Boom";
};
// TestBloc registers no handler for this event, which is what the failure test relies on; adding
// one would remove the expected log message.
struct Unhandled : TestEvent {
    static constexpr const char *name = "Unhandled";
};

struct TestState {
    QStringList log;
};

class TestBloc : public Bloc<TestState, TestEvent>
{
public:
    TestBloc()
        : Bloc(QStringLiteral("TestBloc"), TestState{})
    {
        on(&TestBloc::_onAppend);
        on(&TestBloc::_onWaitThenAppend);
        on(&TestBloc::_onAddTwo);
        on(&TestBloc::_onBoom);
    }

    /// WaitThenAppend waits until the test opens this gate.
    void openGate() { Q_EMIT gateOpened.stateChanged(); }
    // A bare BlocBase serves as the gate because the test needs nothing but its signal. The signal
    // is not remembered, so opening the gate before a handler waits on it has no effect.
    BlocBase gateOpened{QStringLiteral("gate")};

private:
    void append(const QString &text)
    {
        // The copy is taken from the current state at each call, so a handler resuming after a
        // wait keeps what others logged meanwhile.
        TestState next = state();
        next.log.append(text);
        emitState(next);
    }
    QCoro::Task<> _onAppend(const Append &event)
    {
        append(event.text);
        co_return;
    }
    QCoro::Task<> _onWaitThenAppend(const WaitThenAppend &event)
    {
        append(event.text + QStringLiteral(":start"));
        co_await qCoro(&gateOpened, &BlocBase::stateChanged);
        append(event.text + QStringLiteral(":end"));
    }
    QCoro::Task<> _onAddTwo(const AddTwo &)
    {
        // Both events are queued before "first" is logged, yet run after it, because add() does
        // not call handlers.
        add(Append(QStringLiteral("second")));
        add(Append(QStringLiteral("third")));
        append(QStringLiteral("first"));
        co_return;
    }
    QCoro::Task<> _onBoom(const Boom &)
    {
        append(QStringLiteral("before"));
        // The unreachable co_return below makes this function a coroutine, so the exception is
        // held by the returned task and does not leave the call itself.
        throw std::runtime_error("kaboom");
        co_return;
    }
};

} // namespace

class BlocTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversThroughTheEventLoopInOrder()
    {
        TestBloc bloc;
        bloc.add(Append(QStringLiteral("a")));
        bloc.add(Append(QStringLiteral("b")));
        QVERIFY(bloc.state().log.isEmpty()); // nothing runs inside add()
        QVERIFY(waitUntil([&] { return bloc.state().log.size() == 2; }));
        QCOMPARE(bloc.state().log, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    void handlersRunSideBySide()
    {
        TestBloc bloc;
        bloc.add(WaitThenAppend(QStringLiteral("slow")));
        bloc.add(Append(QStringLiteral("quick")));
        QVERIFY(waitUntil([&] { return bloc.state().log.size() == 2; }));
        QCOMPARE(bloc.state().log, (QStringList{QStringLiteral("slow:start"), QStringLiteral("quick")}));
        // By now "slow:start" is logged, so the handler is already waiting on the gate.
        bloc.openGate();
        QVERIFY(waitUntil([&] { return bloc.state().log.size() == 3; }));
        QCOMPARE(bloc.state().log.last(), QStringLiteral("slow:end"));
    }

    void eventsAddedByAHandlerFollowItsStep()
    {
        TestBloc bloc;
        bloc.add(AddTwo{});
        QVERIFY(waitUntil([&] { return bloc.state().log.size() == 3; }));
        QCOMPARE(bloc.state().log,
                 (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    }

    void everyEmissionReachesListeners()
    {
        TestBloc bloc;
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        for (int i = 0; i < 3; ++i)
            bloc.add(Append(QStringLiteral("same")));
        QVERIFY(waitUntil([&] { return spy.size() == 3; }));
    }

    void failureIsReportedOnceAndStateStays()
    {
        TestBloc bloc;
        // Expected messages are declared before the events run; QTest also fails the test if one
        // never appears.
        QTest::ignoreMessage(QtCriticalMsg, "TestBloc: Boom failed: kaboom");
        QTest::ignoreMessage(QtCriticalMsg, "TestBloc: Unhandled failed: no handler registered");
        bloc.add(Boom{});
        bloc.add(Unhandled{});
        bloc.add(Append(QStringLiteral("after")));
        QVERIFY(waitUntil([&] { return bloc.state().log.size() == 2; }));
        // The state emitted before the throw stays; nothing is rolled back or added by the failure.
        QCOMPARE(bloc.state().log, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    }
};

QTEST_GUILESS_MAIN(BlocTest)
#include "bloc_test.moc"
