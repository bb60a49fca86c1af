#include "screen_harness.h"

#include "app_main.h"
#include "warning_log.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextDocument>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

void collect(QObject *object, const QString &name, QList<QObject *> &found)
{
    if (object->objectName() == name && !found.contains(object))
        found.append(object);
    for (QObject *child : object->children())
        collect(child, name, found);
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }
}

bool shown(const QObject *object)
{
    return object->property("visible").toBool();
}

/// The text a person reads in a text item (for Markdown: the rendering, not the source), one
/// line per paragraph or line of code.
QString plainText(QObject *textEdit)
{
    return textEdit->property("textDocument").value<QQuickTextDocument *>()->textDocument()->toPlainText();
}

/// The chat screen in a window of its own, over a running root.
struct Screen {
    ScreenHarness world;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    QObject *page = nullptr;

    explicit Screen(const QStringList &providers = {})
        : world(providers)
    {
        world.loadSettings();
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Vantor\n"
                          "ApplicationWindow { width: 1000; height: 700; visible: true; color: Theme.pageBackground;"
                          " font.family: Theme.fontFamily; Material.theme: Material.Dark;"
                          " Material.accent: Theme.primary; Material.primary: Theme.primary;"
                          " ChatScreen { anchors.fill: parent } }",
                          QUrl(u"qrc:/Vantor/ChatScreenProbe.qml"_s));
        QObject *root = component.create();
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        window = qobject_cast<QQuickWindow *>(root);
        page = find(u"chatScreen"_s);
        if (!QTest::qWaitForWindowExposed(window))
            qFatal("the window was not shown");
    }

    ~Screen() { delete window; }

    QList<QObject *> all(const QString &name) const
    {
        QList<QObject *> found;
        collect(window, name, found);
        QQuickItem *top = window->contentItem();
        while (top->parentItem())
            top = top->parentItem();
        collect(top, name, found);
        return found;
    }

    /// The one shown object named @p name, or else the first of that name.
    QObject *find(const QString &name) const
    {
        const QList<QObject *> found = all(name);
        for (QObject *object : found) {
            if (shown(object))
                return object;
        }
        return found.value(0);
    }

    QQuickItem *item(const QString &name) const { return qobject_cast<QQuickItem *>(find(name)); }

    void click(QQuickItem *target)
    {
        QVERIFY(target && target->isVisible());
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }
    void click(const QString &name) { click(item(name)); }

    void type(const QString &field, const QString &text, bool enter)
    {
        item(field)->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        if (enter)
            QTest::keyClick(window, Qt::Key_Return);
    }

    /// The sidebar rows, in list order.
    QList<QQuickItem *> rows() const
    {
        QList<QQuickItem *> rows;
        for (QObject *row : all(u"sessionRow"_s)) {
            if (shown(row))
                rows.append(qobject_cast<QQuickItem *>(row));
        }
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return rows;
    }

    QList<QQuickItem *> bubbles() const
    {
        QList<QQuickItem *> bubbles;
        for (QObject *bubble : all(u"messageBubble"_s)) {
            if (shown(bubble))
                bubbles.append(qobject_cast<QQuickItem *>(bubble));
        }
        std::sort(bubbles.begin(), bubbles.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return bubbles;
    }

    void select(std::uint64_t id)
    {
        world.app->chatBloc().add(SelectSession(id));
        QVERIFY(waitUntil([&] { return shown(find(u"messageList"_s)); }));
    }

    /// Saves what the window shows as @p name.png when VANTOR_SCREENSHOT_DIR names a folder.
    void screenshot(const QString &name) const
    {
        const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QVERIFY(window->grabWindow().save(dir + u'/' + name + u".png"_s));
    }
};

QString text(QObject *object)
{
    return object->property("text").toString();
}

QObject *inside(QObject *parent, const QString &name)
{
    QList<QObject *> found;
    collect(parent, name, found);
    return found.value(0);
}

/// What a bubble's body shows, one text per drawn block.
QStringList bodyBlocks(QObject *bubble)
{
    QList<QObject *> found;
    collect(bubble, u"body"_s, found);
    QStringList texts;
    for (QObject *block : std::as_const(found))
        texts.append(plainText(block));
    return texts;
}

const QString markdownAnswer = u"Here is a **loop**:\n\n"
                               "```cpp\nfor (int i = 0; i < 3; ++i)\n    print(i);\n```\n\n"
                               "| Model | Price |\n|---|---|\n| gpt-4o | $5 |\n| gemini | $1 |\n\n"
                               "- first\n- second\n"_s;

} // namespace

class ChatScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        prepareApplication();
        vantor::test::WarningLog::install();
    }

    void init() { vantor::test::WarningLog::clear(); }

    void cleanup() { QVERIFY2(vantor::test::WarningLog::isEmpty(), qPrintable(vantor::test::WarningLog::text())); }

    void newChatWithoutProviders()
    {
        Screen screen;
        QCOMPARE(text(screen.find(u"noSessionHint"_s)), u"Select or start a new chat"_s);
        screen.click(u"newChatButton"_s);
        QObject *dialog = screen.find(u"newChatDialog"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), u"No Providers Configured"_s);
        QCOMPARE(text(screen.find(u"noProvidersText"_s)), u"Please add an API key in Settings first."_s);
        QVERIFY(!shown(screen.find(u"providerBox"_s)));
        QVERIFY(!shown(screen.find(u"startButton"_s)));
        QCOMPARE(text(screen.find(u"okButton"_s)), u"OK"_s);
        screen.screenshot(u"new-chat-no-providers"_s);
        screen.click(u"okButton"_s);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(screen.world.sessions().getAll().empty());
    }

    // With only a Gemini key the dialog offers GEMINI and its first model; Start makes the chat.
    void newChatWithOnlyGemini()
    {
        Screen screen({u"gemini"_s});
        const QStringList models = screen.world.app->settingsBloc().state().availableModels.value(u"gemini"_s);
        QVERIFY(!models.isEmpty());
        screen.click(u"newChatButton"_s);
        QObject *dialog = screen.find(u"newChatDialog"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), u"Start New Chat"_s);
        QObject *providerBox = screen.find(u"providerBox"_s);
        QCOMPARE(providerBox->property("count").toInt(), 1);
        QCOMPARE(providerBox->property("displayText").toString(), u"GEMINI"_s);
        QObject *modelBox = screen.find(u"modelBox"_s);
        QCOMPARE(modelBox->property("count").toInt(), models.size());
        QCOMPARE(modelBox->property("displayText").toString(), models.constFirst());
        QCOMPARE(text(screen.find(u"cancelButton"_s)), u"Cancel"_s);
        QVERIFY(screen.item(u"startButton"_s)->isEnabled());
        screen.screenshot(u"new-chat-dialog"_s);

        screen.click(u"startButton"_s);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(waitUntil([&] { return shown(screen.find(u"messageField"_s)); }));
        const auto sessions = screen.world.sessions().getAll();
        QCOMPARE(sessions.size(), std::size_t(1));
        QCOMPARE(sessions[0]->selectedProvider, u"gemini"_s);
        QCOMPARE(sessions[0]->selectedModel, models.constFirst());
        QTRY_COMPARE(screen.rows().size(), 1);
        QCOMPARE(text(inside(screen.rows()[0], u"sessionTitle"_s)), u"New Chat"_s);
        QVERIFY(!shown(screen.find(u"noSessionHint"_s)));
    }

    // Blank input stays; a message is sent as typed; the answer shows a thinking indicator,
    // grows with a cursor, and is then drawn stored with its tokens and cost.
    void sendingShowsTheAnswerAsItStreams()
    {
        Screen screen({u"openai"_s});
        screen.world.app->chatBloc().add(NewSession(u"openai"_s, u"gpt-4o"_s));
        QVERIFY(waitUntil([&] { return shown(screen.find(u"messageField"_s)); }));
        QObject *field = screen.find(u"messageField"_s);
        QCOMPARE(field->property("placeholderText").toString(), u"Type a message..."_s);

        screen.type(u"messageField"_s, u"   "_s, true);
        QCOMPARE(text(field), u"   "_s);
        QTest::qWait(50);
        QVERIFY(screen.bubbles().isEmpty());
        field->setProperty("text", QString());

        screen.world.holdReply();
        screen.type(u"messageField"_s, u" Show me "_s, true);
        QCOMPARE(text(field), QString());
        QTRY_COMPARE(screen.bubbles().size(), 2);
        QQuickItem *prompt = screen.bubbles()[0];
        QCOMPARE(text(inside(prompt, u"author"_s)), u"You"_s);
        QVERIFY(text(inside(prompt, u"meta"_s)).startsWith(u"\u00b7 "_s));
        QCOMPARE(plainText(inside(prompt, u"body"_s)), u"Show me"_s);
        QQuickItem *answer = screen.bubbles()[1];
        QCOMPARE(text(inside(answer, u"author"_s)), u"Vantor"_s);
        QVERIFY(!shown(inside(answer, u"meta"_s)));
        QVERIFY(shown(inside(answer, u"thinkingIndicator"_s)));
        QVERIFY(!shown(inside(answer, u"bodyFrame"_s)));

        // While it grows, it is drawn block by block, the last one ending in the cursor.
        QVERIFY(screen.world.sendPiece(u"Here is a **lo"_s));
        QTRY_COMPARE(bodyBlocks(answer), QStringList{u"Here is a **lo \u2588"_s});
        QVERIFY(!shown(inside(answer, u"thinkingIndicator"_s)));
        QVERIFY(screen.world.sendPiece(markdownAnswer.mid(14)));
        QTRY_COMPARE(bodyBlocks(answer).size(), 4);
        QCOMPARE(bodyBlocks(answer).constFirst(), u"Here is a loop:"_s);
        QCOMPARE(bodyBlocks(answer).constLast(), u"first\nsecond \u2588"_s);

        screen.world.endReply();
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        QTRY_COMPARE(screen.bubbles().size(), 2);
        answer = screen.bubbles()[1];
        QTRY_COMPARE(bodyBlocks(answer).size(), 1);
        const QString rendered = bodyBlocks(answer).constFirst();
        QVERIFY2(rendered.startsWith(u"Here is a loop:"_s), qPrintable(rendered));
        QVERIFY2(rendered.contains(u"for (int i = 0; i < 3; ++i)\n    print(i);"_s), qPrintable(rendered));
        QVERIFY(rendered.endsWith(u"second"_s));
        const auto stored = screen.world.sessions().getAll()[0]->messages.at(1);
        QCOMPARE(text(inside(answer, u"meta"_s)),
                 u"\u00b7 %1 tokens ($%2)"_s.arg(*stored->estimatedTokens).arg(*stored->estimatedCost, 0, 'f', 6));
        QVERIFY(shown(inside(answer, u"meta"_s)));
        screen.screenshot(u"chat-markdown-answer"_s);
    }

    void budgetBannerAndBlock()
    {
        Screen screen;
        screen.world.storeSession({2.0, std::nullopt});
        const auto id = screen.world.storeSession({6.5});
        screen.world.storeBudget(10.0, true);
        screen.world.app->chatBloc().add(LoadSessions{});
        screen.select(id);
        QObject *banner = screen.find(u"budgetBanner"_s);
        QTRY_VERIFY(shown(banner));
        QCOMPARE(text(screen.find(u"bannerText"_s)), u"Approaching budget limit! ($8.5000 / $10.0)"_s);
        QCOMPARE(banner->property("color").value<QColor>(), QColor::fromRgba(0xE6FF9800));
        QCOMPARE(text(screen.find(u"sessionCost"_s)), u"$6.50000"_s);
        QVERIFY(shown(screen.find(u"messageField"_s)));

        screen.world.app->settingsBloc().add(UpdateBudget(8.5, false));
        QTRY_COMPARE(text(screen.find(u"bannerText"_s)), u"Budget limit exceeded! ($8.5000 / $8.5)"_s);
        QCOMPARE(banner->property("color").value<QColor>(), QColor::fromRgba(0xE6F44336));
        QVERIFY(shown(screen.find(u"messageField"_s)));

        screen.item(u"messageField"_s)->setProperty("text", u"kept"_s);
        screen.world.app->settingsBloc().add(UpdateBudget(8.5, true));
        QTRY_VERIFY(shown(screen.find(u"inputBlockedText"_s)));
        QCOMPARE(text(screen.find(u"inputBlockedText"_s)), u"Input blocked: Budget limit reached."_s);
        QVERIFY(!shown(screen.find(u"messageField"_s)));
        screen.screenshot(u"budget-banner"_s);

        screen.world.app->settingsBloc().add(UpdateBudget(0.0, true));
        QTRY_VERIFY(!shown(banner));
        QTRY_VERIFY(shown(screen.find(u"messageField"_s)));
        QCOMPARE(text(screen.find(u"messageField"_s)), u"kept"_s);
    }

    // Only the selected, expanded row can be renamed; a blank title and Enter keep the dialog open.
    void renameKeepsTheDialogForBlankTitles()
    {
        Screen screen;
        ChatSessionEntity untitled(u"gpt-4o"_s, u"openai"_s, QString());
        screen.world.sessions().put(untitled);
        ChatSessionEntity named(u"gpt-4o"_s, u"openai"_s, u"Old name"_s);
        const auto id = screen.world.sessions().put(named);
        screen.world.app->chatBloc().add(LoadSessions{});
        screen.select(id);
        QTRY_COMPARE(screen.rows().size(), 2);
        QCOMPARE(text(inside(screen.rows()[0], u"sessionTitle"_s)), u"Untitled Chat"_s);
        QVERIFY(!shown(inside(screen.rows()[0], u"renameButton"_s)));
        QTRY_VERIFY(shown(inside(screen.rows()[1], u"renameButton"_s)));

        screen.click(qobject_cast<QQuickItem *>(inside(screen.rows()[1], u"renameButton"_s)));
        QObject *dialog = screen.find(u"renameDialog"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), u"Rename Chat"_s);
        QObject *field = screen.find(u"renameField"_s);
        QCOMPARE(text(field), u"Old name"_s);
        QVERIFY(field->property("activeFocus").toBool());

        field->setProperty("text", u"   "_s);
        screen.click(qobject_cast<QQuickItem *>(inside(dialog, u"renameButton"_s)));
        field->setProperty("text", u"  New name "_s);
        screen.type(u"renameField"_s, QString(), true);
        QTest::qWait(100);
        QVERIFY(dialog->property("visible").toBool());
        QCOMPARE(screen.world.sessions().get(id)->title, u"Old name"_s);

        screen.click(qobject_cast<QQuickItem *>(inside(dialog, u"renameButton"_s)));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_COMPARE(text(inside(screen.rows()[1], u"sessionTitle"_s)), u"New name"_s);
        QCOMPARE(screen.world.sessions().get(id)->title, u"New name"_s);
    }

    // The sidebar narrows step by step; collapsed it shows icons with tooltips and no titles,
    // cost or rename, and its rows and settings entry still work.
    void sidebarCollapses()
    {
        Screen screen;
        ChatSessionEntity untitled(u"gpt-4o"_s, u"openai"_s, QString());
        const auto id = screen.world.sessions().put(untitled);
        screen.world.app->chatBloc().add(LoadSessions{});
        QTRY_COMPARE(screen.rows().size(), 1);
        QQuickItem *sidebar = screen.item(u"sidebar"_s);
        QCOMPARE(sidebar->width(), 260.0);
        QObject *toggle = screen.find(u"sidebarToggle"_s);
        QCOMPARE(toggle->property("tip").toString(), u"Collapse Sidebar"_s);
        QCOMPARE(screen.find(u"newChatButton"_s)->property("text").toString(), u"New Chat"_s);

        QList<qreal> widths;
        connect(sidebar, &QQuickItem::widthChanged, this, [&] { widths.append(sidebar->width()); });
        screen.click(u"sidebarToggle"_s);
        QTRY_COMPARE(sidebar->width(), 72.0);
        QVERIFY2(widths.size() > 3, "the width was not animated");
        QVERIFY(std::is_sorted(widths.rbegin(), widths.rend()));

        QCOMPARE(toggle->property("tip").toString(), u"Expand Sidebar"_s);
        QVERIFY(!shown(screen.find(u"sidebarLogo"_s)));
        QVERIFY(!shown(screen.find(u"sessionCostPanel"_s)));
        QVERIFY(!shown(screen.find(u"newChatButton"_s)));
        QCOMPARE(screen.find(u"newChatIcon"_s)->property("tip").toString(), u"New Chat"_s);
        QCOMPARE(screen.find(u"settingsIcon"_s)->property("tip").toString(), u"Settings"_s);
        QQuickItem *row = screen.rows()[0];
        QVERIFY(!shown(inside(row, u"sessionTitle"_s)));
        QVERIFY(!shown(inside(row, u"renameButton"_s)));
        QCOMPARE(inside(row, u"sessionIcon"_s)->property("tip").toString(), u"Untitled Chat"_s);

        screen.click(qobject_cast<QQuickItem *>(inside(row, u"sessionIcon"_s)));
        QTRY_VERIFY(shown(screen.find(u"messageList"_s)));
        QCOMPARE(screen.world.app->chatBloc().state().currentSession->id, id);
        QVERIFY(!shown(inside(row, u"renameButton"_s)));

        QSignalSpy openSettings(screen.page, SIGNAL(openSettings()));
        screen.click(u"settingsIcon"_s);
        QCOMPARE(openSettings.size(), 1);
        screen.click(u"sidebarToggle"_s);
        QTRY_COMPARE(sidebar->width(), 260.0);
        screen.click(u"settingsEntry"_s);
        QCOMPARE(openSettings.size(), 2);
    }

    // A long chat opens at its end and follows the answer as it streams; scrolled up, nothing
    // moves and "Jump to latest" brings the end back. The send button is Stop meanwhile: the
    // server sees the connection close and the partial answer is stored, marked stopped.
    void theListFollowsAndStopEndsTheAnswer()
    {
        Screen screen({u"openai"_s});
        const auto id = screen.world.storeSession(QList<std::optional<double>>(80, 0.001));
        screen.world.app->chatBloc().add(LoadSessions{});
        screen.select(id);
        QQuickItem *list = screen.item(u"messageList"_s);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTRY_VERIFY(screen.find(u"messageField"_s)->property("activeFocus").toBool());

        screen.world.holdReply();
        screen.type(u"messageField"_s, u"more"_s, true);
        QVERIFY(screen.world.sendPiece(u"line\n\n"_s.repeated(40)));
        QTRY_COMPARE(list->property("count").toInt(), 82);
        QTRY_VERIFY(list->property("atYEnd").toBool());

        // The user drags the text down to read further up.
        const QPoint top = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
        QTest::mousePress(screen.window, Qt::LeftButton, {}, top);
        for (int step = 1; step <= 20; ++step)
            QTest::mouseMove(screen.window, top + QPoint(0, step * 20), 10);
        QTest::mouseRelease(screen.window, Qt::LeftButton, {}, top + QPoint(0, 400), 10);
        QTRY_VERIFY(!list->property("atYEnd").toBool());
        QTRY_VERIFY(!list->property("moving").toBool());
        QVERIFY(!list->property("following").toBool());
        const qreal readingAt = list->property("contentY").toReal();
        QVERIFY(screen.world.sendPiece(u"and more\n\n"_s.repeated(20)));
        QTest::qWait(100);
        QCOMPARE(list->property("contentY").toReal(), readingAt);
        QVERIFY(shown(screen.find(u"jumpToLatest"_s)));

        QCOMPARE(screen.find(u"sendButton"_s)->property("tip").toString(), u"Stop"_s);
        const int closed = screen.world.server.closedCount();
        screen.click(u"sendButton"_s);
        QTRY_VERIFY(screen.world.server.closedCount() > closed);
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        QCOMPARE(screen.find(u"sendButton"_s)->property("tip").toString(), u"Send"_s);
        const auto stored = screen.world.sessions().get(id);
        QCOMPARE(stored->messages.size(), std::size_t(82));
        QCOMPARE(stored->messages.at(81)->outcome, ChatMessageEntity::stoppedOutcome);
        QVERIFY(stored->messages.at(81)->content.startsWith(u"line"_s));

        screen.click(u"jumpToLatest"_s);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTRY_VERIFY(!shown(screen.find(u"jumpToLatest"_s)));
        QTRY_VERIFY(shown(inside(screen.bubbles().constLast(), u"stoppedMark"_s)));
        screen.screenshot(u"chat-stopped-answer"_s);
    }

    // Shift+Enter starts a line, Enter sends; a pasted text keeps its line breaks and is sent and
    // stored exactly, a megabyte included.
    void multiLineInputIsSentExactly()
    {
        Screen screen({u"openai"_s});
        screen.world.app->chatBloc().add(NewSession(u"openai"_s, u"gpt-4o"_s));
        QVERIFY(waitUntil([&] { return shown(screen.find(u"messageField"_s)); }));
        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"ok"_s})));
        screen.type(u"messageField"_s, u"first"_s, false);
        QTest::keyClick(screen.window, Qt::Key_Return, Qt::ShiftModifier);
        screen.type(u"messageField"_s, u"second"_s, true);
        QTRY_VERIFY(screen.world.app->chatBloc().state().currentSession->messages.size() == 2);
        const auto current = screen.world.app->chatBloc().state().currentSession;
        QCOMPARE(current->messages.at(0)->content, u"first\nsecond"_s);

        QString pasted;
        for (int i = 0; pasted.size() < 1024 * 1024; ++i)
            pasted += u"    code line %1 {\n"_s.arg(i);
        QGuiApplication::clipboard()->setText(pasted);
        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"ok"_s})));
        screen.item(u"messageField"_s)->forceActiveFocus();
        QTest::keySequence(screen.window, QKeySequence::Paste);
        QCOMPARE(text(screen.find(u"messageField"_s)), pasted);
        QTest::keyClick(screen.window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(current->messages.size() == 4, 20000);
        QCOMPARE(screen.world.sessions().get(current->id)->messages.at(2)->content, pasted);
        const QJsonArray sent =
            QJsonDocument::fromJson(screen.world.server.requests().constLast().body).object()[u"messages"_s].toArray();
        QCOMPARE(sent.last()[u"content"_s].toString(), pasted);
    }

    // A 401 is drawn as an error with "Retry"; retrying asks again without it, and the bubble
    // flips between the two versions. Copy puts the Markdown source on the clipboard.
    void aFailureIsAnErrorThatCanBeRetried()
    {
        Screen screen({u"openai"_s});
        screen.world.app->chatBloc().add(NewSession(u"openai"_s, u"gpt-4o"_s));
        QVERIFY(waitUntil([&] { return shown(screen.find(u"messageField"_s)); }));
        screen.world.server.enqueue(ScriptedReply::json(401, "Unauthorized", "{\"error\":{}}"));
        screen.type(u"messageField"_s, u"hello"_s, true);
        QTRY_VERIFY(screen.bubbles().size() == 2 && shown(inside(screen.bubbles()[1], u"errorFrame"_s)));
        QQuickItem *failed = screen.bubbles()[1];
        QVERIFY(!shown(inside(failed, u"meta"_s)));
        QCOMPARE(text(inside(failed, u"regenerateButton"_s)), u"Retry"_s);
        QVERIFY(shown(inside(screen.bubbles()[0], u"editButton"_s)));
        screen.screenshot(u"chat-failed-answer"_s);

        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"**Hi** there"_s})));
        screen.click(qobject_cast<QQuickItem *>(inside(failed, u"regenerateButton"_s)));
        QTRY_COMPARE(screen.world.server.requests().size(), 2);
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        const QJsonArray sent =
            QJsonDocument::fromJson(screen.world.server.requests().at(1).body).object()[u"messages"_s].toArray();
        QCOMPARE(sent.size(), 1);
        QTRY_COMPARE(screen.bubbles().size(), 2);
        QQuickItem *answer = screen.bubbles()[1];
        QTRY_COMPARE(text(inside(answer, u"versionLabel"_s)), u"2/2"_s);
        QVERIFY(!shown(inside(answer, u"errorFrame"_s)));
        QCOMPARE(text(inside(answer, u"regenerateButton"_s)), u"Regenerate"_s);
        screen.screenshot(u"chat-answer-versions"_s);
        screen.click(qobject_cast<QQuickItem *>(inside(answer, u"copyButton"_s)));
        QCOMPARE(QGuiApplication::clipboard()->text(), u"**Hi** there"_s);

        screen.click(qobject_cast<QQuickItem *>(inside(answer, u"previousVersion"_s)));
        QTRY_COMPARE(text(inside(screen.bubbles()[1], u"versionLabel"_s)), u"1/2"_s);
        QVERIFY(shown(inside(screen.bubbles()[1], u"errorFrame"_s)));
    }

    // With the chat's key gone the text stays and the notice says why, with a way to Settings;
    // Ctrl+N opens the new-chat dialog, which without keys offers Settings too.
    void aMissingKeyIsSaid()
    {
        Screen screen;
        const auto id = screen.world.storeSession({});
        screen.world.app->chatBloc().add(LoadSessions{});
        screen.select(id);
        screen.type(u"messageField"_s, u"keep me"_s, true);
        QTRY_COMPARE(text(screen.find(u"chatNotice"_s)), u"No API key for OpenAI"_s);
        QCOMPARE(text(screen.find(u"messageField"_s)), u"keep me"_s);
        QSignalSpy openSettings(screen.page, SIGNAL(openSettings()));
        screen.click(u"noticeSettingsButton"_s);
        QCOMPARE(openSettings.size(), 1);
        QVERIFY(screen.world.server.requests().isEmpty());

        QTest::keySequence(screen.window, QKeySequence(u"Ctrl+N"_s));
        QObject *dialog = screen.find(u"newChatDialog"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        screen.click(u"dialogSettingsButton"_s);
        QCOMPARE(openSettings.size(), 2);
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

QTEST_MAIN(ChatScreenTest)
#include "chat_screen_test.moc"
