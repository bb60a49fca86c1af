/*
 * Drives the usage screen end to end: a test stores chat sessions and messages in the database,
 * opens the screen, and compares the texts, bar sizes, colours and model values that come out.
 * UsageWorld holds the helpers for storing, opening, clicking and reading back, and the test class
 * holds the checks. Data runs from stored entities through the usage bloc's state to the screen
 * model and the QML items. Messages have to be stored before the screen opens, or be followed by
 * something that loads again, because the screen keeps its last loaded figures. Loading is
 * asynchronous, so the helpers wait for the bloc to finish before anything is read.
 */
#include "screen_harness.h"

#include "app_main.h"
#include "warning_log.h"

#include "infrastructure/storage/objectbox_entities.h"
#include "presentation/blocs/usage_bloc.h"
#include "presentation/screens/usage/usage_screen_model.h"
#include "presentation/formatting/usage_text.h"
#include "presentation/theme/theme.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

// A local time in 2026, the year all stored messages share; noon by default, which keeps a message
// well away from the day's edges unless a test gives an hour.
QDateTime local(int month, int day, int hour = 12)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, 0));
}

/// Stored sessions and messages, and the usage screen over them.
struct UsageWorld : ScreenHarness {
    // Stores a session and returns its id, which message() takes to link a message to it. The
    // entity takes the model first and the provider second, the reverse of the parameters here.
    std::uint64_t session(const QString &provider, const QString &model)
    {
        ChatSessionEntity entity(model, provider);
        return box<ChatSessionEntity>().put(entity);
    }

    /// An answer stored with its text-length estimate only (as before counts were kept), or a
    /// prompt when @p role says so.
    void message(std::uint64_t sessionId, const QDateTime &at, std::optional<double> cost,
                 std::optional<std::int64_t> tokens = std::nullopt, const QString &content = u"hello"_s,
                 const QString &role = u"assistant"_s)
    {
        // Tokens and cost stay optional down to the stored row, so an absent figure remains
        // distinct from a stored zero.
        ChatMessageEntity entity(content, role, fromQDateTime(at), tokens, cost);
        // The link is made by id alone, so no session object is needed. An id of 0 means no target
        // in ObjectBox and leaves the message without a session.
        entity.session.setTargetId(sessionId);
        box<ChatMessageEntity>().put(entity);
    }

    /// Shows the screen and waits for the load its first opening starts.
    void open()
    {
        // Aborts instead of going on, since everything read afterwards depends on items of a
        // screen that is showing.
        if (!show(u"UsageHistoryScreen"_s, 1200, 1600))
            qFatal("the usage screen did not show");
        waitLoaded();
    }

    // Needs both conditions: the bloc no longer loading, and the body item present, as the QML may
    // follow the state a little later. A timeout only warns; the test runs on, and cleanup()
    // rejects a warning log that is not empty.
    void waitLoaded() const
    {
        if (!waitUntil([this] { return !app->usageBloc().state().isLoading && find(u"usageBody"_s); }))
            qWarning("the usage figures did not finish loading");
    }

    /// Sends what a control sends and waits for the load to end.
    void clickAndLoad(QQuickItem *item)
    {
        // The spy must exist before the click so that no state change is missed. Right after the
        // click isLoading can still be false from the previous load, so waiting on it alone could
        // end too early; two changes, into loading and out of it, show that a new load has run.
        QSignalSpy spy(&app->usageBloc(), &BlocBase::stateChanged);
        click(item);
        if (!waitUntil([&] { return spy.size() >= 2 && !app->usageBloc().state().isLoading; }))
            qWarning("no load followed the click");
        waitLoaded();
    }

    // Gives a marker text for an item that is not found, so a comparison fails with a readable
    // message instead of dereferencing null.
    [[nodiscard]] QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : u"<hidden>"_s;
    }

    // Looks for the value label inside the given card only, because every card names its label
    // "value". The card has to be on screen, as the result is dereferenced without a check.
    [[nodiscard]] QString cardValue(const QString &card) const { return find(find(card), u"value"_s)->property("text").toString(); }

    /// The texts of every visible label below the item named @p name, in tree order.
    [[nodiscard]] QStringList texts(const QString &name) const
    {
        QStringList out;
        collect(find(name), out);
        return out;
    }

    // Walks depth first, adding an item's own text before those of its children. An invisible item
    // ends the walk for its whole subtree. The type is checked by class name because QQuickText is
    // not part of Qt's public C++ API.
    static void collect(QQuickItem *item, QStringList &out)
    {
        if (!item || !item->isVisible())
            return;
        if (item->inherits("QQuickText"))
            out.append(item->property("text").toString());
        for (QQuickItem *child : item->childItems())
            collect(child, out);
    }

    // Reads a list from the screen model through its property name; the result is null if the
    // property does not hold a ShareListModel.
    [[nodiscard]] ShareListModel *list(const char *name) const { return model()->property(name).value<ShareListModel *>(); }

    // Found by type among the screen item's descendants, so the screen must have been opened
    // first.
    [[nodiscard]] QObject *model() const { return find(u"usageHistoryScreen"_s)->findChild<UsageScreenModel *>(); }
};

} // namespace

// Qt Test runs the private slots as test functions, apart from initTestCase, init and cleanup,
// which it calls around them. Each test builds a UsageWorld of its own, and the exact counts it
// checks rely on that world starting without messages.
class UsageScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Set before any date is converted, so that local days and the hours shown in the log do
        // not depend on the machine's time zone.
        qputenv("TZ", "Europe/Berlin");
        // German writes a decimal comma and other month names, so expected texts such as
        // "$10,000.00" and "Mar 9" would fail if formatting followed the default locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // dates stay English
        prepareApplication();
        WarningLog::install();
    }

    // Drops what an earlier test logged, so that cleanup() judges one test at a time.
    void init() { WarningLog::clear(); }

    // Runs after every test function and makes a logged warning a failure, even where the test's
    // own comparisons passed.
    void cleanup() { QVERIFY2(WarningLog::isEmpty(), qPrintable(WarningLog::text())); }

    void withNoMessagesOnlyTheTotalsAndTheLogTitleShow()
    {
        UsageWorld world;
        world.open();
        QCOMPARE(world.cardValue(u"totalCostCard"_s), u"$0.00"_s);
        QCOMPARE(world.cardValue(u"totalTokensCard"_s), u"0"_s);
        QCOMPARE(world.cardValue(u"totalAnswersCard"_s), u"0"_s);
        QVERIFY(!world.find(u"providerChart"_s));
        QVERIFY(!world.find(u"modelChart"_s));
        QVERIFY(!world.find(u"dailyChart"_s));
        // Comparing the whole list proves that no row or pager text is visible, not merely that
        // the title is there.
        QCOMPARE(world.texts(u"detailedLog"_s), QStringList{ u"Detailed Log"_s });
        QCOMPARE(world.text(u"itemsFound"_s), u"0 answers"_s);
        QCOMPARE(world.text(u"dateChip"_s), u"All Time"_s);
        QCOMPARE(world.text(u"providerChip"_s), u"All Providers"_s);
        QVERIFY(!world.find(u"clearFilters"_s));
    }

    void figuresChartsAndLog()
    {
        UsageWorld world;
        const auto gpt = world.session(u"openai"_s, u"gpt-4o"_s);
        const auto flash = world.session(u"gemini"_s, u"gemini-1.5-flash"_s);
        world.message(gpt, local(3, 9, 6), 0.0, 4, u"the prompt"_s, u"user"_s); // billed with its answer
        world.message(gpt, local(3, 9, 7), 0.0000124, 10, u"first line\nsecond line"_s);
        world.message(flash, local(3, 10), 0.035, 25);
        world.message(gpt, local(3, 10), 0.01, std::nullopt);
        world.open();

        // The three answers cost 0.0000124 + 0.035 + 0.01 = 0.0450124, shown as $0.05. Their
        // tokens are 10 + 25 = 35: the prompt's 4 stay out, and the answer without a count adds
        // nothing.
        QCOMPARE(world.cardValue(u"totalCostCard"_s), u"$0.05"_s);
        QCOMPARE(ScreenHarness::find(world.find(u"totalCostCard"_s), u"caption"_s)->property("text").toString(),
                 u"Total Cost (estimated)"_s);
        QCOMPARE(world.cardValue(u"totalTokensCard"_s), u"35"_s);
        QCOMPARE(world.cardValue(u"totalAnswersCard"_s), u"3"_s);
        QCOMPARE(world.text(u"itemsFound"_s), u"3 answers"_s);
        // The percentages come from the unrounded costs: 0.0100124 / 0.0450124 is 22.2%, whereas
        // the rounded $0.01 and $0.04 would give 20%. openai stands first although it costs less,
        // so this chart is not sorted by cost.
        QCOMPARE(world.texts(u"providerChart"_s), (QStringList{u"Cost by Provider"_s, u"openai"_s, u"$0.01"_s, u"22.2%"_s,
                                                               u"gemini"_s, u"$0.04"_s, u"77.8%"_s}));

        // Segments in proportion to the exact costs, not to whole cents.
        auto *shares = world.list("providerShares");
        QCOMPARE(shares->weightAt(0), 0.0000124 + 0.01);
        QCOMPARE(shares->weightAt(1), 0.035);
        QCOMPARE(world.model()->property("providerTotal").toDouble(), 0.0000124 + 0.01 + 0.035);
        QCOMPARE(shares->colourAt(1), Theme::green());

        // One bar per day with a cost, the costliest as high as the plot, the axis dated.
        QQuickItem *plot = world.find(u"dailyPlot"_s);
        const QList<QQuickItem *> bars = ScreenHarness::findAll(plot, u"dayBar"_s);
        QCOMPARE(bars.size(), 2);
        // Mar 9 cost 0.0000124 against 0.045 on Mar 10, about 0.03% of the plot's height, so the
        // bar is raised to the minimum of one pixel.
        QCOMPARE(bars[0]->height(), 1.0); // too small to measure, still there to see and point at
        QCOMPARE(bars[1]->height(), plot->height());
        QCOMPARE(bars[1]->property("color").value<QColor>(), Theme::indigo());
        QCOMPARE(world.text(u"axisTop"_s), u"$0.05"_s);
        QStringList ticks;
        for (QQuickItem *label : ScreenHarness::findAll(plot, u"tickLabel"_s))
            ticks.append(label->property("text").toString());
        QCOMPARE(ticks, (QStringList{u"Mar 9"_s, u"Mar 10"_s}));
        // Each bar tells its figure when pointed at and to a screen reader.
        QCOMPARE(bars[1]->property("value").toString(), u"Mar 10: $0.05"_s);

        // The log: the answers, oldest first, one line each, English dates whatever the locale,
        // and how each cost was reached (answers stored without counts are estimates).
        QCOMPARE(world.texts(u"detailedLog"_s),
                 (QStringList{ u"Detailed Log"_s, u"first line second line"_s, u"openai · gpt-4o · Mar 9, 07:00"_s,
                               u"$0.000012"_s, u"estimated"_s, u"hello"_s, u"gemini · gemini-1.5-flash · Mar 10, 12:00"_s,
                               u"$0.04"_s, u"estimated"_s, u"hello"_s, u"openai · gpt-4o · Mar 10, 12:00"_s,
                               u"$0.01"_s, u"estimated"_s }));
    }

    // Days stand at their dates: a day without a cost is a gap, not a closed-up neighbour.
    void dailyBarsStandAtTheirDates()
    {
        UsageWorld world;
        const auto gpt = world.session(u"openai"_s, u"gpt-4o"_s);
        world.message(gpt, local(1, 1), 0.5);
        world.message(gpt, local(1, 2), 1.0);
        world.message(gpt, local(1, 31), 2.0);
        world.open();
        QQuickItem *plot = world.find(u"dailyPlot"_s);
        const QList<QQuickItem *> bars = ScreenHarness::findAll(plot, u"dayBar"_s);
        QCOMPARE(bars.size(), 3);
        const auto centre = [](QQuickItem *bar) { return bar->x() + bar->width() / 2; };
        // Jan 1 to Jan 31 spans 31 equal slots, and a bar is centred in its slot: day n has its
        // centre at n - 0.5 slots, so Jan 2 is at 1.5 and Jan 31 at 30.5.
        const double day = plot->width() / 31;
        QVERIFY(qAbs(centre(bars[0]) - day / 2) < 0.01);
        QVERIFY(qAbs(centre(bars[1]) - day * 1.5) < 0.01);
        QVERIFY(qAbs(centre(bars[2]) - day * 30.5) < 0.01);
        QVERIFY(bars[0]->width() < day);
        QStringList ticks;
        for (QQuickItem *label : ScreenHarness::findAll(plot, u"tickLabel"_s))
            ticks.append(label->property("text").toString());
        // Over a month the labels stand a week apart and start from the first day; Jan 31 has a
        // bar but no label.
        QCOMPARE(ticks, (QStringList{u"Jan 1"_s, u"Jan 8"_s, u"Jan 15"_s, u"Jan 22"_s, u"Jan 29"_s}));
        QCOMPARE(world.text(u"axisTop"_s), u"$2.00"_s);
    }

    // The chat chart names the costliest chats, costliest first, and gathers the rest as "Other";
    // every entry has a colour of its own.
    void chatsShowTheCostliestAndOther()
    {
        UsageWorld world;
        for (int i = 1; i <= 10; ++i) {
            // Built here rather than with session(), which sets no title, because the chart names
            // the chats by title.
            ChatSessionEntity chat(u"gpt-4o"_s, u"openai"_s, u"chat %1"_s.arg(i));
            world.message(world.box<ChatSessionEntity>().put(chat), local(3, 1), i * 1000.0);
        }
        world.open();
        auto *chats = world.list("chatShares");
        // Eight named chats and "Other". Chats 10 down to 3 are named; chats 1 and 2 are gathered
        // into 1000 + 2000 = 3000.
        QCOMPARE(chats->rowCount(), 9);
        // The legend is the chart's title followed by three texts per entry, so entry k, counted
        // from 0, starts at 1 + 3k: chat 3 is entry 7 at 22, and "Other" is entry 8 at 25. The
        // whole is 55,000, which makes chat 10 18.2%.
        QStringList legend = world.texts(u"chatChart"_s);
        QCOMPARE(legend.mid(1, 3), (QStringList{u"chat 10"_s, u"$10,000.00"_s, u"18.2%"_s}));
        QCOMPARE(legend.mid(22, 3), (QStringList{u"chat 3"_s, u"$3,000.00"_s, u"5.5%"_s}));
        QCOMPARE(legend.mid(25, 3), (QStringList{u"Other"_s, u"$3,000.00"_s, u"5.5%"_s}));
        QCOMPARE(chats->colourAt(8), Theme::chartOther());
        QSet<QRgb> colours;
        for (int i = 0; i < chats->rowCount(); ++i)
            colours.insert(chats->colourAt(i).rgba());
        QCOMPARE(colours.size(), 9);
        QCOMPARE(world.cardValue(u"totalCostCard"_s), u"$55,000.00"_s);
    }

    // With a total of zero the shares must still read 0.0% rather than the result of a division by
    // zero, and seven models must still get seven distinct colours.
    void zeroCostsAndManyModels()
    {
        UsageWorld world;
        for (int i = 1; i <= 6; ++i)
            world.message(world.session(u"openai"_s, u"model-%1"_s.arg(i)), local(3, i), std::optional(0.0));
        // Has neither a session nor a cost, yet still counts as an answer: it gets an entry and a
        // log row under "unknown".
        world.message(0, local(3, 6), std::nullopt); // its session is gone
        world.open();

        QStringList legend = world.texts(u"modelChart"_s);
        QCOMPARE(legend.size(), 1 + 7 * 3);
        // Index 0 is the title and 1 the first name, so the amounts stand at 2, 5, 8 and so on,
        // each followed by its percentage. The seventh name is at 1 + 3 * 6 = 19.
        for (int i = 2; i < legend.size(); i += 3)
            QCOMPARE(legend.mid(i, 2), (QStringList{u"$0.00"_s, u"0.0%"_s}));
        QCOMPARE(legend[19], u"unknown"_s);
        auto *models = world.list("modelShares");
        QSet<QRgb> colours;
        for (int i = 0; i < models->rowCount(); ++i)
            colours.insert(models->colourAt(i).rgba());
        QCOMPARE(colours.size(), 7);
        QCOMPARE(world.model()->property("modelTotal").toDouble(), 0.0);
        // The one-pixel minimum is for costs above zero only; a day that cost nothing has no
        // height.
        for (QQuickItem *bar : ScreenHarness::findAll(world.find(u"dailyChart"_s), u"dayBar"_s))
            QCOMPARE(bar->height(), 0.0);
        QVERIFY(world.texts(u"detailedLog"_s).contains(u"unknown · unknown · Mar 6, 12:00"_s));
    }

    // Five answers surround the range Jan 5 to Jan 7: one the day before, one on each day within
    // it, and one at midnight just after it. Each step changes one filter and checks that the
    // other still holds.
    void filtersKeepEachOtherAndClear()
    {
        UsageWorld world;
        const auto gpt = world.session(u"openai"_s, u"gpt-4o"_s);
        const auto flash = world.session(u"gemini"_s, u"gemini-1.5-flash"_s);
        world.message(gpt, local(1, 4), 0.5);
        world.message(gpt, local(1, 5, 9), 0.25);
        world.message(flash, local(1, 6), 0.125);
        world.message(gpt, local(1, 7, 23), 1.0); // late on the last chosen day: counted
        world.message(gpt, local(1, 8, 0), 2.0);
        world.open();
        QCOMPARE(world.text(u"itemsFound"_s), u"5 answers"_s);

        // Cancelling the picker sends nothing.
        QSignalSpy spy(&world.app->usageBloc(), &BlocBase::stateChanged);
        world.click(world.find(u"dateChip"_s));
        QTRY_VERIFY(world.find(u"pickerCancel"_s));
        world.click(world.find(u"pickerCancel"_s));
        QTRY_VERIFY(!world.find(u"monthGrid"_s));
        QCOMPARE(spy.size(), 0);

        // The picker starts on this month, which is its last; Jan 5 to Jan 7 keeps the provider.
        world.click(world.find(u"dateChip"_s));
        QTRY_VERIFY(world.find(u"monthGrid"_s));
        world.click(world.find(u"nextMonth"_s));
        // The picker counts months from 0 and QDate from 1, hence the - 1. The month is unchanged
        // after the click on next.
        QCOMPARE(world.find(u"monthGrid"_s)->property("month").toInt(), QDate::currentDate().month() - 1);
        // Steps back month by month until January 2026, which is month 0 of the picker.
        while (world.find(u"monthGrid"_s)->property("year").toInt() > 2026 || world.find(u"monthGrid"_s)->property("month").toInt() > 0)
            world.click(world.find(u"previousMonth"_s));
        QCOMPARE(world.text(u"pickerMonth"_s), u"January 2026"_s);
        // The first click sets the start of the range and the second its end; nothing is loaded
        // until Apply is pressed.
        world.click(world.find(u"day5"_s));
        world.click(world.find(u"day7"_s));
        QCOMPARE(world.text(u"pickerRange"_s), u"Jan 5 - Jan 7"_s);
        world.clickAndLoad(world.find(u"pickerApply"_s));
        QTRY_VERIFY(!world.find(u"monthGrid"_s));
        QCOMPARE(world.text(u"dateChip"_s), u"Jan 5 - Jan 7"_s);
        QCOMPARE(world.text(u"itemsFound"_s), u"3 answers"_s);
        QCOMPARE(*world.app->usageBloc().state().start, QDate(2026, 1, 5).startOfDay());
        // The end is held as the start of the last day, yet the answer at 23:00 on Jan 7 counts
        // and the one at 00:00 on Jan 8 does not. The bound therefore stands for the whole day,
        // not for that instant.
        QCOMPARE(*world.app->usageBloc().state().end, QDate(2026, 1, 7).startOfDay());
        QVERIFY(world.find(u"clearFilters"_s));

        // OpenAI keeps the range; "All Providers" drops only the provider.
        world.click(world.find(u"providerChip"_s));
        QTRY_VERIFY(world.find(u"providerOpenai"_s));
        world.clickAndLoad(world.find(u"providerOpenai"_s));
        QCOMPARE(world.text(u"providerChip"_s), u"OPENAI"_s);
        QCOMPARE(world.text(u"dateChip"_s), u"Jan 5 - Jan 7"_s);
        // Within the range openai has the answers of Jan 5 and Jan 7; the one on Jan 6 is
        // gemini's.
        QCOMPARE(world.text(u"itemsFound"_s), u"2 answers"_s);
        world.click(world.find(u"providerChip"_s));
        QTRY_VERIFY(world.find(u"providerOpenai"_s));
        // The menu is opened again to see that its check mark follows the filter in force, and is
        // on one of the two entries only.
        QVERIFY(world.find(u"providerOpenai"_s)->property("checked").toBool());
        QVERIFY(!world.find(u"providerAll"_s)->property("checked").toBool());
        world.clickAndLoad(world.find(u"providerAll"_s));
        QCOMPARE(world.text(u"providerChip"_s), u"All Providers"_s);
        QCOMPARE(world.text(u"dateChip"_s), u"Jan 5 - Jan 7"_s);
        QVERIFY(!world.app->usageBloc().state().provider);
        QCOMPARE(world.text(u"itemsFound"_s), u"3 answers"_s);
        world.click(world.find(u"providerChip"_s));
        QTRY_VERIFY(world.find(u"providerAll"_s));
        QVERIFY(world.find(u"providerAll"_s)->property("checked").toBool());
        QVERIFY(!world.find(u"providerOpenai"_s)->property("checked").toBool());
        // Closes the menu without choosing, so the provider stays unset and the menu does not
        // cover the next click.
        QTest::keyClick(world.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!world.find(u"providerAll"_s));

        // Clear Filters asks for everything.
        world.clickAndLoad(world.find(u"clearFilters"_s));
        QCOMPARE(world.text(u"dateChip"_s), u"All Time"_s);
        QCOMPARE(world.text(u"itemsFound"_s), u"5 answers"_s);
        QVERIFY(!world.find(u"clearFilters"_s));
    }

    // A filter leaves every entry its colour; the log reads Markdown as plain words.
    void coloursStayWithTheirEntriesAndTitlesArePlain()
    {
        UsageWorld world;
        const auto gpt = world.session(u"openai"_s, u"gpt-4o"_s);
        const auto flash = world.session(u"gemini"_s, u"gemini-1.5-flash"_s);
        // Covers a heading, a paragraph break, bold, code and a link: the marks and the link's
        // target disappear, the words stay, and the break becomes a single space.
        world.message(gpt, local(3, 9), 0.5, 10, u"# Plan\n\nUse **bold**, `code` and [a link](https://example.org)"_s);
        world.message(flash, local(3, 9), 0.25);
        world.open();
        QCOMPARE(world.list("providerShares")->colourAt(1), Theme::green());
        QCOMPARE(world.list("modelShares")->colourAt(1), Theme::green());
        QVERIFY(world.texts(u"detailedLog"_s).contains(u"Plan Use bold, code and a link"_s));

        world.click(world.find(u"providerChip"_s));
        QTRY_VERIFY(world.find(u"providerGemini"_s));
        world.clickAndLoad(world.find(u"providerGemini"_s));
        // gemini was row 1 and is now the only row, at 0. It stays green, so a colour belongs to
        // the entry and not to its position in the filtered list.
        QCOMPARE(world.list("providerShares")->rowCount(), 1);
        QCOMPARE(world.list("providerShares")->colourAt(0), Theme::green());
        QCOMPARE(world.list("modelShares")->colourAt(0), Theme::green());
    }

    // A long log shows a page of 100 rows and pages through the rest, oldest first.
    void theLogPagesThroughALongHistory()
    {
        UsageWorld world;
        const auto chat = world.session(u"openai"_s, u"gpt-4o"_s);
        // Ten messages a day from 08:00 to 17:00: i = 0 is Mar 1, 08:00 and i = 149 is Mar 15,
        // 17:00. No two share a time, so the order of the log is fully determined and the number
        // in the text gives the row.
        for (int i = 0; i < 150; ++i)
            world.message(chat, local(3, 1 + i / 10, i % 10 + 8), 0.001, std::nullopt, u"message %1"_s.arg(i));
        world.open();
        QCOMPARE(world.text(u"logRange"_s), u"1\u2013100 of 150"_s);
        QQuickItem *next = world.find(u"nextLogPage"_s);
        QQuickItem *previous = world.find(u"previousLogPage"_s);
        // On the first page only the way forward is open, on the last only the way back.
        QVERIFY(next->isEnabled() && !previous->isEnabled());
        QCOMPARE(world.find(u"logRows"_s)->property("count").toInt(), 100);

        // The pager stands below the fold of the page: pressed as the keyboard presses it.
        QVERIFY(QMetaObject::invokeMethod(next, "clicked"));
        QTRY_COMPARE(world.text(u"logRange"_s), u"101\u2013150 of 150"_s);
        QCOMPARE(world.find(u"logRows"_s)->property("count").toInt(), 50);
        QVERIFY(!next->isEnabled() && previous->isEnabled());
        const QStringList shown = world.texts(u"detailedLog"_s);
        // contains() compares whole texts, so these are exact rows: the second page begins with
        // message 100, and message 99 has stayed on the first.
        QVERIFY2(shown.contains(u"message 100"_s) && shown.contains(u"message 149"_s) && !shown.contains(u"message 99"_s),
                 qPrintable(shown.join(u" | "_s)));

        QVERIFY(QMetaObject::invokeMethod(previous, "clicked"));
        QTRY_COMPARE(world.text(u"logRange"_s), u"1\u2013100 of 150"_s);
    }

    void openingLoadsOnceAndReloadPicksUpNewMessages()
    {
        UsageWorld world;
        // The bloc comes into being with the first opening of the screen, not with the
        // application.
        QVERIFY(!world.app->hasUsageBloc());
        world.open();
        QVERIFY(world.app->hasUsageBloc());
        // Stored after the load has ended, so the figures on screen do not include it yet.
        world.message(world.session(u"gemini"_s, u"gemini-1.5-pro"_s), local(2, 1), 0.5);

        // A second opening shows the last loaded state and sends nothing.
        QSignalSpy spy(&world.app->usageBloc(), &BlocBase::stateChanged);
        QQuickItem *pages = world.find(u"pages"_s);
        // Pushes a second copy of the screen by evaluating QML in the page stack's own context,
        // where push() resolves to the stack's method.
        QQmlExpression push(qmlContext(pages), pages, u"push(\"qrc:/Vantor/screens/usage/UsageHistoryScreen.qml\")"_s);
        push.evaluate();
        QVERIFY(!push.hasError());
        QTRY_COMPARE(pages->property("depth").toInt(), 2);
        QTRY_VERIFY(!pages->property("busy").toBool());
        // A signal that must not come cannot be waited for, so the event loop gets some time in
        // which a wrongly started load would show itself.
        QTest::qWait(100);
        QCOMPARE(spy.size(), 0);
        // Still the figure from before the message was stored, which shows that the second opening
        // reused the loaded state.
        QCOMPARE(world.text(u"itemsFound"_s), u"0 answers"_s);

        // Reload is what fetches the new message; a single answer also takes the singular form.
        world.clickAndLoad(world.find(u"reloadButton"_s));
        QCOMPARE(world.text(u"itemsFound"_s), u"1 answer"_s);
    }
};

// Supplies main() with the application object the tests run in. As the Q_OBJECT class is defined
// in a .cpp file, its moc output has to be included after the class, or its meta-object code would
// be missing.
QTEST_MAIN(UsageScreenTest)
#include "usage_screen_test.moc"
