#include "screen_harness.h"

#include "core/pricing/price_table.h"
#include "core/pricing/cost_estimator.h"
#include "infrastructure/storage/objectbox_entities.h"
#include "presentation/archive/archive_actions.h"
#include "presentation/blocs/chat_bloc.h"
#include "presentation/blocs/settings_bloc.h"
#include "presentation/blocs/usage_bloc.h"
#include "presentation/formatting/display_text.h"
#include "presentation/screens/usage/usage_screen_model.h"

#include <QAccessible>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace {

/// What an export that says its outcome later (@p done) said, once @p start has started it.
template<typename Object, typename Signal>
QString outcomeOf(Object *object, Signal done, const std::function<void()> &start)
{
    QSignalSpy said(object, done);
    start();
    if (said.isEmpty() && !said.wait(10000))
        return QStringLiteral("(nothing said within 10 s)");
    return said.first().first().toString();
}

} // namespace

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

QString text(const QQuickItem *item)
{
    return item ? item->property("text").toString() : u"(not shown)"_s;
}

/// A chat of @p model with one answer of @p cost (and counts) stored now.
std::uint64_t storeChat(ScreenHarness &world, const QString &model, std::optional<double> cost)
{
    ChatSessionEntity session(model, u"openai"_s, u"Plans"_s);
    auto prompt = std::make_shared<ChatMessageEntity>(u"What next?"_s, u"user"_s);
    prompt->cost = 0.0;
    session.messages.add(prompt);
    auto answer = std::make_shared<ChatMessageEntity>(u"This."_s, u"assistant"_s);
    answer->inputTokens = 1000;
    answer->cachedInputTokens = 200;
    answer->outputTokens = 400;
    answer->reasoningTokens = 100;
    answer->cost = cost;
    session.messages.add(answer);
    return world.sessions().put(session);
}

} // namespace

class MoneyScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The cost panel shows the month so far and its projection; a chat without a known price
    // shows only its priced part and says what is left out, and the text being typed shows what
    // sending it would cost.
    void chatShowsTheMonthAndTheNextRequest()
    {
        ScreenHarness world;
        world.loadSettings();
        const auto priced = storeChat(world, u"gpt-4.1"_s, 1.25);
        const auto unpriced = storeChat(world, u"my-own-model"_s, std::nullopt);
        const double estimate = CostEstimator::estimateCost(1000, u"my-own-model"_s, 400);
        world.storeBudget(1.25 + estimate + 1e-7, false); // the next request's few tokens pass it
        QVERIFY(world.show(u"ChatScreen"_s));
        world.app->chatBloc().add(SelectSession(unpriced));
        QVERIFY(waitUntil([&] { return world.find(u"messageField"_s) != nullptr; }));

        QTRY_COMPARE(text(world.find(u"monthSpend"_s)),
                     u"This month: %1 (estimated)"_s.arg(DisplayText::money(1.25 + estimate)));
        QVERIFY(text(world.find(u"monthProjection"_s)).startsWith(u"Month-end at this pace: $"_s));
        // The prompt cost nothing; the answer has no price: no figure is claimed for it.
        QCOMPARE(text(world.find(u"sessionCost"_s)), u"$0.00"_s);
        QCOMPARE(text(world.find(u"unpricedText"_s)), u"1 answer: price unknown"_s);
        QVERIFY(world.find(u"setPriceButton"_s));

        // A priced chat shows its figure, reported, and nothing left out.
        world.app->chatBloc().add(SelectSession(priced));
        QTRY_COMPARE(text(world.find(u"sessionCost"_s)), u"$1.25"_s);
        QCOMPARE(text(world.find(u"sessionCostCaption"_s)), u"Session Cost"_s);
        QVERIFY(!world.find(u"unpricedText"_s));
        world.app->chatBloc().add(SelectSession(unpriced));
        QTRY_VERIFY(world.find(u"unpricedText"_s));

        QVERIFY(!world.find(u"nextRequestCost"_s)); // nothing typed
        world.type(world.find(u"messageField"_s), u"hello"_s);
        QTRY_VERIFY(world.find(u"nextRequestCost"_s));
        // The history sent again (prompt and answer) and the draft.
        const std::int64_t tokens = CostEstimator::estimateTokens(u"What next?"_s) + CostEstimator::estimateTokens(u"This."_s)
            + CostEstimator::estimateTokens(u"hello"_s);
        QCOMPARE(text(world.find(u"nextRequestCost"_s)),
                 u"Next request: about %1 input tokens with the chat so far, price unknown - would take this month past "
                 "the budget limit"_s.arg(tokens));
    }

    // A price typed into the card is stored as the user's and shown as theirs; a figure that
    // is not a number stores nothing and says why.
    void pricesCardSetsAPrice()
    {
        ScreenHarness world;
        world.loadSettings();
        storeChat(world, u"my-own-model"_s, std::nullopt);
        QVERIFY(world.show(u"SettingsScreen"_s, 1200, 1600));
        QTRY_VERIFY(world.find(u"priceRow_my-own-model"_s));
        QCOMPARE(text(world.find(u"priceText_my-own-model"_s)), u"price unknown"_s);

        world.type(world.find(u"inputPrice_my-own-model"_s), u"abc"_s);
        world.type(world.find(u"outputPrice_my-own-model"_s), u"4"_s);
        world.click(world.find(u"setPriceButton_my-own-model"_s));
        QTRY_COMPARE(text(world.find(u"messageText"_s)), u"Enter each price as a number from 0 to 10000 (dollars per 1M tokens)."_s);
        QVERIFY(world.box<PriceOverrideEntity>().getAll().empty());

        world.type(world.find(u"inputPrice_my-own-model"_s), u"1.5"_s);
        world.click(world.find(u"setPriceButton_my-own-model"_s));
        QTRY_COMPARE(world.box<PriceOverrideEntity>().getAll().size(), std::size_t(1));
        const auto stored = world.box<PriceOverrideEntity>().getAll().front();
        QCOMPARE(stored->model, u"my-own-model"_s);
        QCOMPARE(stored->inputPerMillion, 1.5);
        QCOMPARE(stored->cachedInputPerMillion, 1.5); // no cached price: the input price
        QCOMPARE(stored->outputPerMillion, 4.0);
        QTRY_COMPARE(text(world.find(u"priceOrigin_my-own-model"_s)), u"set by you"_s);
    }

    // Price data updated from a file: its prices are shown with their origin, the card says
    // where the data in force comes from; a file that changes a price tenfold asks first, and
    // one that does not read changes nothing and says why.
    void pricesAreUpdatedFromAFile()
    {
        QTemporaryDir dir;
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            return file.fileName();
        };
        ScreenHarness world;
        world.loadSettings();
        storeChat(world, u"my-own-model"_s, std::nullopt);
        QVERIFY(world.show(u"SettingsScreen"_s, 1200, 1600));
        QTRY_VERIFY(world.find(u"priceRow_my-own-model"_s));
        QVERIFY(text(world.find(u"pricesOrigin"_s)).startsWith(u"Prices shipped with Vantor, checked "_s));

        world.type(world.find(u"priceAddressField"_s), write(u"broken.json"_s, "{\"my-own-model\": "));
        world.click(world.find(u"updatePricesButton"_s));
        QTRY_VERIFY(text(world.find(u"priceImportOutcome"_s)).startsWith(u"The price file cannot be used: "_s));
        QVERIFY(world.box<PriceListEntity>().getAll().empty());

        const QString good = write(u"prices.json"_s, R"({"my-own-model": {"litellm_provider": "openai", "mode": "chat",
            "input_cost_per_token": 1e-06, "output_cost_per_token": 2e-06}})");
        world.type(world.find(u"priceAddressField"_s), good);
        world.click(world.find(u"updatePricesButton"_s));
        QTRY_COMPARE(text(world.find(u"priceImportOutcome"_s)), u"Prices updated: 1 model from prices.json"_s);
        const QString imported = u"from prices.json, imported "_s + QDate::currentDate().toString(Qt::ISODate);
        QTRY_COMPARE(text(world.find(u"priceOrigin_my-own-model"_s)), imported);
        QCOMPARE(text(world.find(u"pricesOrigin"_s)), u"Prices "_s + imported);

        world.type(world.find(u"priceAddressField"_s), write(u"tenfold.json"_s, R"({"my-own-model": {"litellm_provider": "openai",
            "mode": "chat", "input_cost_per_token": 5e-05, "output_cost_per_token": 2e-06}})"));
        world.click(world.find(u"updatePricesButton"_s));
        QTRY_COMPARE(text(world.find(u"priceImportQuestion"_s)),
                     u"This file changes the price of my-own-model more than ten times. Keep it?"_s);
        QCOMPARE(world.box<PriceListEntity>().getAll().size(), std::size_t(1));
        world.click(world.find(u"confirmPricesButton"_s));
        QTRY_COMPARE(world.box<PriceListEntity>().getAll().size(), std::size_t(2));
        QTRY_VERIFY(!world.find(u"priceImportQuestion"_s));
        PriceTable::setImported(std::nullopt);
    }

    // "Check weekly" turns on only with an https address, which it keeps for the next start.
    void checkWeeklyKeepsItsAddress()
    {
        ScreenHarness world;
        world.loadSettings();
        QVERIFY(world.show(u"SettingsScreen"_s, 1200, 1600));
        QTRY_VERIFY(world.find(u"checkPricesWeekly"_s));
        world.click(world.find(u"checkPricesWeekly"_s));
        QTRY_COMPARE(text(world.find(u"priceImportOutcome"_s)), u"Enter the https address of a price file to check it weekly"_s);
        QVERIFY(!world.find(u"checkPricesWeekly"_s)->property("checked").toBool());

        world.type(world.find(u"priceAddressField"_s), u"https://127.0.0.1:1/prices.json"_s);
        world.click(world.find(u"checkPricesWeekly"_s));
        QTRY_VERIFY(world.box<AppSettingsEntity>().getAll().front()->checkPricesWeekly);
        QCOMPARE(world.box<AppSettingsEntity>().getAll().front()->priceAddress, u"https://127.0.0.1:1/prices.json"_s);
        QVERIFY(world.find(u"checkPricesWeekly"_s)->property("checked").toBool());
    }

    // Prices checked more than 60 days ago are said where costs are shown; the usage screen's
    // "Update prices" goes back to Settings with the price file's address field focused.
    void stalePricesAreSaidWithTheWayToUpdateThem()
    {
        ScreenHarness world;
        world.loadSettings();
        storeChat(world, u"gpt-4.1"_s, 1.25);
        const QDate checked = QDate::currentDate().addDays(-61);
        PriceTable::setImported(PriceTable::fromJson(u"{\"asOf\": \"%1\", \"models\": [{\"provider\": \"openai\","
                                                     " \"match\": \"gpt-4.1\", \"input\": 2, \"output\": 8}]}"_s
                                                         .arg(checked.toString(Qt::ISODate)).toUtf8()),
                                u"from old.json, imported 2026-11-04"_s);
        const auto restore = qScopeGuard([] { PriceTable::setImported(std::nullopt); });
        QVERIFY(world.show(u"SettingsScreen"_s, 1200, 700));
        QTRY_VERIFY(world.find(u"usageHistoryCard"_s));
        QCOMPARE(text(world.find(u"pricesOrigin"_s)),
                 u"Prices from old.json, imported 2026-11-04: more than 60 days old, update them"_s);

        // Scrolled to the end, where the usage history card is in view and the Prices card is not.
        const auto openUsage = [&] {
            auto *scrolled = world.find(u"settingsBody"_s)->property("contentItem").value<QQuickItem *>();
            scrolled->setProperty("contentY", scrolled->property("contentHeight").toReal() - scrolled->height());
            world.click(world.find(u"usageHistoryCard"_s));
            return QTest::qWaitFor([&] {
                return world.find(u"pages"_s)->property("depth").toInt() == 2
                    && !world.find(u"pages"_s)->property("busy").toBool();
            });
        };
        QVERIFY(openUsage());
        QCOMPARE(text(world.find(u"pricesAsOf"_s)),
                 u"Prices as of %1: more than 60 days old, costs may be off"_s.arg(checked.toString(Qt::ISODate)));
        world.click(world.find(u"usageUpdatePricesButton"_s));
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = world.find(u"priceAddressField"_s)) && field->hasActiveFocus());
        QCOMPARE(world.find(u"pages"_s)->property("depth").toInt(), 1);
        auto *body = world.find(u"settingsBody"_s);
        const QRectF shown = body->mapRectToScene(QRectF(0, 0, body->width(), body->height()));
        QTRY_VERIFY(shown.contains(field->mapRectToScene(QRectF(0, 0, field->width(), field->height()))));

        PriceTable::setImported(std::nullopt);
        QTRY_VERIFY(!world.find(u"pages"_s)->property("busy").toBool());
        QVERIFY(openUsage());
        QCOMPARE(text(world.find(u"pricesAsOf"_s)), UsageScreenModel::pricesAsOf());
        QVERIFY(!world.find(u"usageUpdatePricesButton"_s)); // the shipped table is fresh
    }

    // "Set price" beside a chat's unpriced answers opens Settings at that model's prices, its
    // first field focused and in view; the fields keep their labels once filled and name their
    // model to a screen reader.
    void setPriceOpensTheModelsRow()
    {
        ScreenHarness world;
        world.loadSettings();
        for (int i = 0; i < 6; ++i) // rows above it, so the page must scroll to it
            storeChat(world, u"model-%1"_s.arg(i), std::nullopt);
        const auto unpriced = storeChat(world, u"my-own-model"_s, std::nullopt);
        QVERIFY(world.show(u"ChatScreen"_s, 1200, 700));
        world.app->chatBloc().add(SelectSession(unpriced));
        QTRY_VERIFY(world.find(u"setPriceButton"_s));
        world.click(world.find(u"setPriceButton"_s));

        QTRY_VERIFY(world.find(u"settingsScreen"_s));
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = world.find(u"inputPrice_my-own-model"_s)) && field->hasActiveFocus());
        auto *body = world.find(u"settingsBody"_s);
        QVERIFY(body);
        const QRectF shown = body->mapRectToScene(QRectF(0, 0, body->width(), body->height()));
        QTRY_VERIFY2(shown.contains(field->mapRectToScene(QRectF(0, 0, field->width(), field->height()))),
                     "the model's price field is not in view");

        world.type(field, u"2.5"_s);
        const auto labels = ScreenHarness::findAll(world.find(u"priceRow_my-own-model"_s), QString());
        const bool labelled = std::any_of(labels.begin(), labels.end(), [](QQuickItem *item) {
            return item->isVisible() && item->property("text").toString() == u"Input"_s;
        });
        QVERIFY2(labelled, "the filled field lost its label");
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(field);
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Name), u"Input price of my-own-model, dollars per 1M tokens"_s);
    }

    // The usage screen splits reported from estimated cost, adds up the tokens, charts cost by
    // chat, dates its prices and exports one CSV line per answer.
    void usageShowsTheSplitAndExports()
    {
        ScreenHarness world;
        storeChat(world, u"gpt-4.1"_s, 1.25);
        storeChat(world, u"my-own-model"_s, std::nullopt);
        QVERIFY(world.show(u"UsageHistoryScreen"_s));
        QTRY_VERIFY(world.find(u"usageBody"_s) && !world.app->usageBloc().state().isLoading);

        const double estimate = CostEstimator::estimateCost(1000, u"my-own-model"_s, 400);
        QCOMPARE(text(world.find(u"costSplit"_s)), u"$1.25 reported \u00b7 %1 estimated"_s.arg(DisplayText::money(estimate)));
        QCOMPARE(text(world.find(u"tokenSplit"_s)), u"2,000 input (400 cached) \u00b7 800 output (200 reasoning) tokens"_s);
        // One token total, the same tokens as the split: cached and reasoning ones are inside it.
        QCOMPARE(text(ScreenHarness::find(world.find(u"totalTokensCard"_s), u"value"_s)), u"2,800"_s);
        QCOMPARE(text(ScreenHarness::find(world.find(u"totalCostCard"_s), u"caption"_s)), u"Total Cost (partly estimated)"_s);
        QCOMPARE(text(world.find(u"pricesAsOf"_s)),
                 u"Prices as of "_s + PriceTable::shipped().asOf().toString(Qt::ISODate));
        QVERIFY(world.find(u"chatChart"_s));

        auto *usage = world.window->findChild<UsageScreenModel *>();
        QVERIFY(usage);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"usage.csv"_s);
        const auto csv = [usage](const QString &to) {
            return outcomeOf(usage, &UsageScreenModel::csvExported, [&] { usage->exportCsv(QUrl::fromLocalFile(to)); });
        };
        QCOMPARE(csv(path), u"Exported 2 answers to "_s + path);
        QCOMPARE(usage->exportPercent(), -1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count("\r\n"), 3);
        const QString blocked = dir.filePath(u"no/such/folder/usage.csv"_s);
        QVERIFY(csv(blocked).startsWith(u"Could not write "_s + blocked));
    }

    // An export of many chats lets the window draw and answer while it runs: it says how far it
    // is, the event loop turns between its slices, and a second export is not started meanwhile.
    void aLongExportLetsTheWindowRun()
    {
        ScreenHarness world;
        const QString text = u"A long answer, over and over. "_s.repeated(1000);
        for (int i = 0; i < 300; ++i) {
            ChatSessionEntity session(u"gpt-4.1"_s, u"openai"_s, u"Chat %1"_s.arg(i));
            session.messages.add(std::make_shared<ChatMessageEntity>(text, u"assistant"_s));
            world.sessions().put(session);
        }
        ArchiveActions *archive = world.app->archive();
        QTemporaryDir dir;
        QList<int> percents;
        connect(archive, &ArchiveActions::exportPercentChanged, this, [&] { percents.append(archive->exportPercent()); });
        int turns = 0;
        QTimer loop;
        connect(&loop, &QTimer::timeout, this, [&] { ++turns; });
        loop.start(0);
        const QString path = dir.filePath(u"all.jsonl"_s);
        const QString said = outcomeOf(archive, &ArchiveActions::allExported, [&] {
            archive->exportAll(QUrl::fromLocalFile(path));
            archive->exportAll(QUrl::fromLocalFile(dir.filePath(u"second.jsonl"_s))); // not started
        });
        loop.stop();
        QCOMPARE(said, u"Exported 300 chats to "_s + path + u"."_s);
        QVERIFY(!QFile::exists(dir.filePath(u"second.jsonl"_s)));
        QVERIFY2(std::any_of(percents.cbegin(), percents.cend(), [](int p) { return p > 0 && p < 100; }),
                 qPrintable(u"progress said: %1"_s.arg(percents.size())));
        QCOMPARE(percents.constLast(), -1);
        QVERIFY(turns > 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 300);
    }

    // Every export the window writes holds chats, as the database does: owner-only under umask
    // 022, also where it replaces a file that others could read.
    void exportsAreOwnerOnly()
    {
        ScreenHarness world;
        const std::uint64_t chat = storeChat(world, u"gpt-4.1"_s, 0.5);
        QVERIFY(world.show(u"UsageHistoryScreen"_s));
        QTRY_VERIFY(world.find(u"usageBody"_s) && !world.app->usageBloc().state().isLoading);
        auto *usage = world.window->findChild<UsageScreenModel *>();
        QVERIFY(usage);
        ArchiveActions *archive = world.app->archive();

        QTemporaryDir dir;
        const mode_t before = ::umask(022);
        const auto restoreMask = qScopeGuard([&] { ::umask(before); });
        const QString replaced = dir.filePath(u"chat.md"_s);
        QFile old(replaced);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ReadOther));
        const QList<std::pair<QString, std::function<QString(const QUrl &)>>> exports{
            {u"all.jsonl"_s, [&](const QUrl &file) {
                 return outcomeOf(archive, &ArchiveActions::allExported, [&] { archive->exportAll(file); });
             }},
            {u"chat.md"_s, [&](const QUrl &file) { return archive->exportChat(qint64(chat), file, u"markdown"_s); }},
            {u"chat.json"_s, [&](const QUrl &file) { return archive->exportChat(qint64(chat), file, u"json"_s); }},
            {u"usage.csv"_s, [&](const QUrl &file) {
                 return outcomeOf(usage, &UsageScreenModel::csvExported, [&] { usage->exportCsv(file); });
             }},
        };
        for (const auto &[name, write] : exports) {
            const QString path = dir.filePath(name);
            const QString said = write(QUrl::fromLocalFile(path));
            QVERIFY2(said.startsWith(u"Exported "_s), qPrintable(said));
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            QVERIFY2((st.st_mode & 0777) == 0600, qPrintable(name + u" is "_s + QString::number(st.st_mode & 0777, 8)));
        }
    }
};

QTEST_MAIN(MoneyScreensTest)
#include "money_screens_test.moc"
