#include "bloc_world.h"

#include "presentation/blocs/usage_bloc.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace vantor::test;

namespace {

/// Local date-time in the test's time zone.
QDateTime local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

struct UsageWorld : BlocWorld {
    UsageBloc bloc{services().ledger};

    std::uint64_t session(const QString &provider, const QString &model)
    {
        ChatSessionEntity entity(model, provider);
        return box<ChatSessionEntity>().put(entity);
    }

    /// An answer, or a prompt when @p role says so.
    void message(std::uint64_t sessionId, const QDateTime &at, std::optional<double> cost,
                 const QString &content = QStringLiteral("m"), const QString &role = QStringLiteral("assistant"))
    {
        ChatMessageEntity entity(content, role, fromQDateTime(at), std::nullopt, cost);
        entity.session.setTargetId(sessionId);
        box<ChatMessageEntity>().put(entity);
    }

    const UsageState &load(LoadUsage event = {})
    {
        bloc.add(std::move(event));
        // loading, then loaded
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        waitUntil([&] { return spy.size() == 2; });
        return bloc.state();
    }

    QStringList contents() const
    {
        QStringList out;
        const UsageState &state = bloc.state();
        for (const UsageEntry &entry : state.log->rows(0, state.log->size()))
            out.append(entry.message->content);
        return out;
    }
};

QList<std::pair<QString, double>> entries(const CostMap &map)
{
    return {map.begin(), map.end()};
}

} // namespace

class UsageBlocTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A zone with daylight saving, so local days of 23 and 25 hours are part of the test.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void emptyStoreGivesEmptyFigures()
    {
        UsageWorld world;
        const UsageState &state = world.load();
        QCOMPARE(state.messageCount, 0);
        QCOMPARE(state.log->size(), 0);
        QVERIFY(state.costByProvider.isEmpty() && state.costByModel.isEmpty() && state.dailyCost.isEmpty());
        QVERIFY(!state.error && !state.isLoading);
    }

    void sumsByProviderModelAndDay()
    {
        UsageWorld world;
        const auto gemini = world.session(QStringLiteral("gemini"), QStringLiteral("gemini-1.5-flash"));
        const auto openai = world.session(QStringLiteral("openai"), QStringLiteral("gpt-4o"));
        world.message(gemini, local(2026, 1, 5, 23, 59), 0.25);
        world.message(openai, local(2026, 1, 6, 0, 1), 1.0);
        world.message(0, local(2026, 1, 6, 9), 0.5);          // no session
        world.message(openai, local(2026, 1, 6, 10), std::nullopt); // no cost: counts 0
        world.message(4242, local(2026, 1, 7, 10), 2.0);       // its session is gone

        const UsageState &state = world.load();
        QCOMPARE(state.messageCount, 5);
        QCOMPARE(state.log->size(), 5);
        // Keys come in the order met, by day and then by chat (messages without one last).
        using Entries = QList<std::pair<QString, double>>;
        QCOMPARE(entries(state.costByProvider),
                 (Entries{{QStringLiteral("gemini"), 0.25}, {QStringLiteral("openai"), 1.0}, {QStringLiteral("unknown"), 2.5}}));
        QCOMPARE(entries(state.costByModel), (Entries{{QStringLiteral("gemini-1.5-flash"), 0.25},
                                                      {QStringLiteral("gpt-4o"), 1.0},
                                                      {QStringLiteral("unknown"), 2.5}}));
        // 23:59 and 00:01 fall on two local days
        QCOMPARE(entries(state.dailyCost), (Entries{{QStringLiteral("2026-01-05"), 0.25},
                                                    {QStringLiteral("2026-01-06"), 1.5},
                                                    {QStringLiteral("2026-01-07"), 2.0}}));
    }

    void providerFilterAndItsRemoval()
    {
        UsageWorld world;
        const auto gemini = world.session(QStringLiteral("gemini"), QStringLiteral("gemini-1.5-pro"));
        const auto openai = world.session(QStringLiteral("openai"), QStringLiteral("gpt-4o"));
        world.message(gemini, local(2026, 2, 1), 1.0, QStringLiteral("g"));
        world.message(openai, local(2026, 2, 2), 2.0, QStringLiteral("o"));
        world.message(0, local(2026, 2, 3), 3.0, QStringLiteral("none"));

        world.load(LoadUsage(std::nullopt, std::nullopt, QStringLiteral("openai")));
        QCOMPARE(world.contents(), QStringList{QStringLiteral("o")});
        QCOMPARE(world.bloc.state().provider, std::optional<QString>(QStringLiteral("openai")));

        world.load();
        QCOMPARE(world.contents(), (QStringList{QStringLiteral("g"), QStringLiteral("o"), QStringLiteral("none")}));
        QVERIFY(!world.bloc.state().provider);
    }

    void chosenRangeCountsWholeLocalDays_data()
    {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<QStringList>("counted");
        // Berlin moves its clocks forward on 29 March 2026 and back on 25 October 2026.
        QTest::newRow("Mar 29 - Mar 31, spring change") << local(2026, 3, 29, 0) << local(2026, 3, 31, 0)
                                                        << QStringList{QStringLiteral("29 00:00"), QStringLiteral("29 noon"),
                                                                       QStringLiteral("31 23:59:59.999")};
        QTest::newRow("one day") << local(2026, 3, 31, 0) << local(2026, 3, 31, 0)
                                 << QStringList{QStringLiteral("31 23:59:59.999")};
        QTest::newRow("Oct 25 alone, autumn change") << local(2026, 10, 25, 0) << local(2026, 10, 25, 0)
                                                     << QStringList{QStringLiteral("Oct 25 23:30")};
    }
    void chosenRangeCountsWholeLocalDays()
    {
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        QFETCH(QStringList, counted);
        UsageWorld world;
        const auto session = world.session(QStringLiteral("openai"), QStringLiteral("gpt-4o"));
        world.message(session, local(2026, 3, 28, 23, 59, 59, 999), 1.0, QStringLiteral("28 23:59:59.999"));
        world.message(session, local(2026, 3, 29, 0), 1.0, QStringLiteral("29 00:00"));
        world.message(session, local(2026, 3, 29, 12), 1.0, QStringLiteral("29 noon"));
        world.message(session, local(2026, 3, 31, 23, 59, 59, 999), 1.0, QStringLiteral("31 23:59:59.999"));
        world.message(session, local(2026, 4, 1, 0), 1.0, QStringLiteral("Apr 1 00:00"));
        world.message(session, local(2026, 10, 25, 23, 30), 1.0, QStringLiteral("Oct 25 23:30"));
        world.message(session, local(2026, 10, 26, 0, 30), 1.0, QStringLiteral("Oct 26 00:30"));

        const UsageState &state = world.load(LoadUsage(first, last, std::nullopt));
        QCOMPARE(world.contents(), counted);
        QCOMPARE(state.start, std::optional<QDateTime>(first)); // the state shows the chosen days
        QCOMPARE(state.end, std::optional<QDateTime>(last));
    }

    void mapsAddUpToTheSameTotal()
    {
        UsageWorld world;
        const auto a = world.session(QStringLiteral("openai"), QStringLiteral("gpt-4o"));
        const auto b = world.session(QStringLiteral("gemini"), QStringLiteral("gemini-1.5-pro"));
        for (int i = 0; i < 200; ++i)
            world.message(i % 3 ? a : b, local(2026, 5, 1 + i % 28, i % 24), 0.000123 * (i + 1));
        const UsageState &state = world.load();
        auto total = [](const CostMap &map) {
            double sum = 0;
            for (const auto &[key, cost] : map)
                sum += cost;
            return sum;
        };
        QVERIFY(qAbs(total(state.costByProvider) - total(state.costByModel)) < 1e-12);
        QVERIFY(qAbs(total(state.costByProvider) - total(state.dailyCost)) < 1e-12);
    }

    // The log reads a page at a time, oldest first, across days, whatever page size is asked;
    // it lists the answers, each prompt being billed as part of its answer.
    void logPagesThroughEveryCountedAnswer()
    {
        UsageWorld world;
        const auto a = world.session(QStringLiteral("openai"), QStringLiteral("gpt-4o"));
        const auto b = world.session(QStringLiteral("gemini"), QStringLiteral("gemini-1.5-pro"));
        QStringList stored;
        for (int i = 0; i < 40; ++i) {
            stored.append(QString::number(i));
            world.message(i % 2 ? a : b, local(2026, 6, 1 + i / 7, 8 + i % 7), 0.0, QStringLiteral("prompt"),
                          QStringLiteral("user"));
            world.message(i % 2 ? a : b, local(2026, 6, 1 + i / 7, 8 + i % 7, 1), 0.01, stored.last());
        }
        const UsageState &state = world.load();
        QCOMPARE(state.messageCount, 80);
        QCOMPARE(state.answerCount, 40);
        for (const qsizetype page : {1, 3, 7, 40, 100}) {
            QStringList read;
            for (qsizetype offset = 0; offset < state.log->size(); offset += page) {
                const QList<UsageEntry> rows = state.log->rows(offset, page);
                QCOMPARE(rows.size(), std::min(page, state.log->size() - offset));
                for (const UsageEntry &entry : rows)
                    read.append(entry.message->content);
            }
            QCOMPARE(read, stored);
        }
        QVERIFY(state.log->rows(40, 10).isEmpty());
    }

    // A day of many answers is read in parts (as the CSV reads it): the same answers, in stored
    // order, whatever the part's size, however its chats' messages interleave, and none of the
    // days around it.
    void aDayIsReadInPartsInStoredOrder()
    {
        UsageWorld world;
        const std::uint64_t chats[] = {world.session(QStringLiteral("openai"), QStringLiteral("gpt-4o")),
                                       world.session(QStringLiteral("gemini"), QStringLiteral("gemini-1.5-pro")),
                                       world.session(QStringLiteral("openai"), QStringLiteral("gpt-4o-mini"))};
        QStringList stored;
        for (int i = 0; i < 60; ++i) {
            // Days 1, 2 and 3; on day 2 the chats take turns irregularly.
            const int day = i < 10 ? 1 : i < 50 ? 2 : 3;
            const std::uint64_t chat = chats[(i * 7 + i / 3) % 3];
            if (i % 4 == 0)
                world.message(chat, local(2026, 6, day, 8, i % 60), 0.0, QStringLiteral("prompt"), QStringLiteral("user"));
            world.message(chat, local(2026, 6, day, 9, i % 60), 0.01, QString::number(i));
            if (day == 2)
                stored.append(QString::number(i));
        }
        const UsageState &state = world.load();
        QCOMPARE(state.log->dayCount(), 3);
        for (const qsizetype messages : {1, 2, 3, 5, 1000}) {
            QStringList parts;
            std::uint64_t from = 0;
            int reads = 0;
            do {
                const UsageLog::DayPart part = state.log->answersOfDay(1, from, messages);
                for (const UsageEntry &entry : part.answers)
                    parts.append(entry.message->content);
                QVERIFY(part.next == 0 || part.next > from);
                from = part.next;
            } while (from != 0 && ++reads < 500);
            QCOMPARE(parts, stored);
        }
    }
};

QTEST_GUILESS_MAIN(UsageBlocTest)
#include "usage_bloc_test.moc"
