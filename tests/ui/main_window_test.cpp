#include "app_main.h"
#include "warning_log.h"
#include "coro_test.h"
#include "vantor_app.h"

#include "infrastructure/storage/engine/store_transaction.h"
#include "infrastructure/storage/objectbox_entities.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/usage_totals.h"

#include <QDir>

#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QQuickItem *child(QObject *parent, const QString &name)
{
    return parent->findChild<QQuickItem *>(name);
}

QQuickItem *currentPage(QQuickItem *pages)
{
    return pages->property("currentItem").value<QQuickItem *>();
}

void waitUntil(const QElapsedTimer &clock, qint64 ms)
{
    if (clock.elapsed() < ms)
        QTest::qWait(int(ms - clock.elapsed()));
}

} // namespace

/// Notes the time of every signal connected to `mark`.
class Stopwatch : public QObject
{
    Q_OBJECT

public:
    Stopwatch() { clock.start(); }
    QElapsedTimer clock;
    QList<qint64> marks;

public Q_SLOTS:
    void mark() { marks.append(clock.elapsed()); }
};

/// The window as the program shows it: the real Main.qml, started the way the program starts it.
class MainWindowTest : public QObject
{
    Q_OBJECT

    /// Starts the application in @p engine and returns its shown window (null on failure).
    static QQuickWindow *start(QQmlApplicationEngine &engine)
    {
        vantor::test::runTask(startApplication(engine));
        if (engine.rootObjects().size() != 1)
            return nullptr;
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareApplication();
        vantor::test::WarningLog::install();
    }

    void init() { vantor::test::WarningLog::clear(); }

    void cleanup() { QVERIFY2(vantor::test::WarningLog::isEmpty(), qPrintable(vantor::test::WarningLog::text())); }

    void splashFadesInThenGivesWayToChat()
    {
        Stopwatch watch;
        QQmlApplicationEngine engine;
        QQuickWindow *window = start(engine);
        QVERIFY(window);
        const qint64 shown = watch.clock.elapsed();
        QCOMPARE(window->title(), u"Vantor"_s);
        // The tooltip every control shares (a chat's title among its texts) shows plain text.
        QQuickItem *pagesItem = child(window, u"pages"_s);
        QVERIFY(pagesItem);
        QQmlExpression tooltipFormat(qmlContext(pagesItem), pagesItem,
                                     u"ToolTip.toolTip.contentItem.textFormat === Text.PlainText"_s);
        QCOMPARE(tooltipFormat.evaluate().toBool(), true);

        QQuickItem *pages = child(window, u"pages"_s);
        QVERIFY(pages);
        QCOMPARE(pages->property("depth").toInt(), 1);
        QPointer<QQuickItem> splash = currentPage(pages);
        QVERIFY(splash);
        QCOMPARE(splash->objectName(), u"splashScreen"_s);
        QCOMPARE(child(splash, u"splashLogo"_s)->width(), 300.0);
        QVERIFY(child(splash, u"splashLogo"_s)->height() > 0);
        connect(pages, SIGNAL(currentItemChanged()), &watch, SLOT(mark()));

        // The content fades in on an ease-in curve over 1.5 s. The fade starts after the clock,
        // so at any moment it is at most as far as the clock: never ahead of a straight line,
        // under a third half way through (a straight line would be near a half), and fully
        // visible once 1.5 s have passed since it started.
        QQuickItem *content = child(splash, u"splashContent"_s);
        QVERIFY(content);
        QVERIFY(content->opacity() < 0.1);
        QList<std::pair<qint64, qreal>> fade;
        connect(content, &QQuickItem::opacityChanged, this,
            [&] { fade.append({ watch.clock.elapsed(), content->opacity() }); });
        waitUntil(watch.clock, shown + 1600);
        QCOMPARE(content->opacity(), 1.0);
        QVERIFY2(fade.size() > 3, "the fade was not animated");
        for (const auto &[at, opacity] : std::as_const(fade)) {
            const qreal bound = at <= 750 ? 0.33 : at / 1500.0 + 0.02;
            QVERIFY2(opacity <= bound, qPrintable(u"opacity %1 at %2 ms"_s.arg(opacity).arg(at)));
        }

        // The chat screen replaces the splash once, three seconds after it appeared; when the
        // fade is over the splash is gone and the stack holds the chat screen alone.
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(pages)->objectName(), u"chatScreen"_s, 5000);
        QCOMPARE(watch.marks.size(), 1);
        QVERIFY2(watch.marks.constFirst() >= 3000, qPrintable(u"replaced after %1 ms"_s.arg(watch.marks.constFirst())));
        QQuickItem *chat = currentPage(pages);
        QTRY_VERIFY(!pages->property("busy").toBool());
        QTRY_VERIFY(splash.isNull());
        QCOMPARE(pages->property("depth").toInt(), 1);
        QCOMPARE(chat->opacity(), 1.0);
        QCOMPARE(child(chat, u"noSessionHint"_s)->property("text").toString(), u"Select or start a new chat"_s);

        // No way back: popping the only page leaves it in place.
        QQmlExpression pop(qmlContext(pages), pages, u"pop()"_s);
        pop.evaluate();
        QVERIFY(!pop.hasError());
        QCOMPARE(pages->property("depth").toInt(), 1);
        QCOMPARE(currentPage(pages), chat);
        QCOMPARE(watch.marks.size(), 1);
    }

    // A database stored before the usage totals were kept has them built at the first start, on
    // the splash, before the chat screen reads them: its month's spend is there at once.
    void totalsOfAnOlderDatabaseAreBuiltBeforeTheChatScreen()
    {
        {
            const QString directory = ObjectBoxStore::defaultDirectory();
            QVERIFY(QDir().mkpath(directory));
            const Store store = Store::open(directory, getObjectBoxModel());
            ChatSessionEntity session(u"gpt-4o"_s, u"openai"_s, u"Older chat"_s);
            for (int i = 0; i < 9000; ++i) {
                auto answer = std::make_shared<ChatMessageEntity>(u"a"_s, u"assistant"_s);
                answer->cost = 0.001;
                session.messages.add(answer);
            }
            store.box<ChatSessionEntity>().put(session);
            // As an older version left it: no totals, and no mark that they were built.
            store.engine().write([](StoreTransaction &txn) {
                std::vector<std::uint64_t> ids;
                txn.forEachRecord(Box<UsageTotalEntity>::entity(), [&](const RecordView &r) { ids.push_back(r.id()); });
                for (const auto id : ids)
                    txn.removeRecord(Box<UsageTotalEntity>::entity(), id);
            });
            auto settings = store.box<AppSettingsEntity>().getAll();
            for (const auto &record : settings) {
                record->usageTotalsVersion = 0;
                store.box<AppSettingsEntity>().put(*record);
            }
            QVERIFY(UsageTotals::checkBuilt(store));
        }
        {
            QQmlApplicationEngine engine;
            QQuickWindow *window = start(engine);
            QVERIFY(window);
            QQuickItem *pages = child(window, u"pages"_s);
            QTRY_COMPARE_WITH_TIMEOUT(currentPage(pages)->objectName(), u"chatScreen"_s, 8000);
            VantorApp *root = VantorApp::create(&engine, nullptr);
            QVERIFY(root && !root->preparing());
            QVERIFY(!UsageTotals::checkBuilt(root->store().store()));
            QTRY_VERIFY(qAbs(root->chatBloc().state().monthSpend().dollars - 9.0) < 1e-9);
        }
        // The program has ended (its search index with it): the next test starts afresh.
        QVERIFY(QDir(ObjectBoxStore::defaultDirectory()).removeRecursively());
    }

    void closingBeforeTheSplashEndsDoesNothing()
    {
        QElapsedTimer clock;
        clock.start();
        QQmlApplicationEngine engine;
        QPointer<QQuickWindow> window = start(engine);
        QVERIFY(window);
        QPointer<QQuickItem> splash = currentPage(child(window, u"pages"_s));
        QVERIFY(splash);

        waitUntil(clock, 1000);
        delete window;
        QVERIFY(splash.isNull());
        // Past the moment the splash would have moved on: nothing is shown, nothing fails.
        waitUntil(clock, 3500);
        QVERIFY(engine.rootObjects().isEmpty());
    }

    void textsAndIconsUseTheBundledTypefaces()
    {
        QCOMPARE(QFontInfo(QGuiApplication::font()).family(), u"Inter"_s);

        // An icon is one glyph of the icon font, found by its ligature name: a name drawn as
        // letters would be several glyphs wide.
        QQmlApplicationEngine engine;
        QVERIFY(start(engine));
        QQmlComponent component(&engine);
        component.setData("import Vantor\nIcon { size: 24 }", QUrl(u"qrc:/Vantor/IconProbe.qml"_s));
        for (const char *name : { "settings", "add", "edit", "send", "chat_bubble_outline" }) {
            std::unique_ptr<QObject> icon(component.createWithInitialProperties({ { u"name"_s, QString::fromLatin1(name) } }));
            QVERIFY2(icon, qPrintable(component.errorString()));
            const qreal width = icon->property("implicitWidth").toReal();
            QVERIFY2(width > 12 && width < 30, qPrintable(u"%1 is %2 wide"_s.arg(QLatin1String(name)).arg(width)));
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
