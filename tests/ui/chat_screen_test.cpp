/*
 * Drives the chat page in a real window against a scripted server and checks what is drawn, stored
 * and sent. Screen composes a small QML window over a ScreenHarness. The tests then act through
 * mouse and key events or by adding events to the blocs, and look items up by objectName. Results
 * arrive through the event loop, so checks on them poll, and a server reply has to be queued or
 * held before the action that asks for it. Items are often looked up again after a change, since a
 * list may show a message in another delegate. Logged warnings are cleared before a test and fail
 * it afterwards.
 */
#include "core/providers/chat_models.h"
#include "screen_harness.h"

#include "app_main.h"
#include "warning_log.h"

#include "presentation/formatting/display_text.h"
#include "presentation/screens/chat/message_list_model.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextDocument>
#include <QTextLayout>
#include <QGlyphRun>
#include <QRawFont>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QMimeData>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

// Walks two trees at once, the QObject children and the visual child items, because a Qt Quick
// item's visual parent need not be its QObject parent. Matches are appended depth first, a parent
// before its descendants. The list passed in is not cleared, so a caller that searches twice into
// the same list clears it first. The object must not be null.
void collect(QObject *object, const QString &name, QList<QObject *> &found)
{
    // An object reachable both as a QObject child and as a visual child is visited twice; the
    // contains check lists it once, which keeps counts such as "three code pieces" right.
    if (object->objectName() == name && !found.contains(object))
        found.append(object);
    for (QObject *child : object->children())
        collect(child, name, found);
    // Delegates made by a view are reached here: they hang below the view's content item visually,
    // whatever their QObject parent is.
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }
}

// For a Quick item the visible property is the effective one, so an item under a hidden parent
// reads as not shown. An object without such a property gives an invalid variant and so false.
// Null is not accepted: where an item may be missing, callers test the pointer first, as
// hasVersions does.
bool shown(const QObject *object)
{
    return object->property("visible").toBool();
}



/// The text a person reads in a text item (for Markdown: the rendering, not the source), one
/// line per paragraph or line of code.
QString plainText(QObject *textEdit)
{
    // Works on items with a textDocument property, such as a TextEdit or TextArea. On another item
    // the pointer read from the variant is null and the call would crash, so callers pass items
    // named "body".
    return textEdit->property("textDocument").value<QQuickTextDocument *>()->textDocument()->toPlainText();
}

/// The chat screen in a window of its own, over a running root.
struct Screen {
    // Declared before the engine because members are destroyed in reverse order: the blocs, the
    // stores and the server outlive the QML objects bound to them.
    ScreenHarness world;
    // Has to outlive the window, whose objects live in this engine; the destructor body deletes
    // the window before any member goes.
    QQmlApplicationEngine engine;
    // Owned here and deleted in the destructor. It is the root of the searches in all().
    QQuickWindow *window = nullptr;
    // The chat page itself, kept for spying on signals it declares in QML. It belongs to the
    // window's object tree and goes with it.
    QObject *page = nullptr;

    /// The chat screen alone, or as the window shows it: the first page of a stack that opens
    /// the settings page over it.
    enum class Layout { alone, stacked };

    /// @p modelList: the services' reply to the model list, when not their fallback.
    explicit Screen(const QStringList &providers = {}, Layout layout = Layout::alone, const QByteArray &modelList = {})
        : world(providers)
    {
        // Queued before the settings are loaded, since loading them is what asks the service for
        // its models. Queued later, the list would be left waiting for some other request.
        if (!modelList.isEmpty())
            world.server.enqueue(ScriptedReply::json(200, "OK", modelList));
        // Done before the page is created, so the keys and models are in the state when the QML
        // first reads it. newChatWithOnlyGemini relies on this and reads availableModels straight
        // after construction.
        world.loadSettings();
        // Lets "import Vantor" in the source below resolve to the module inside the program's
        // resources.
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&engine);
        // Alone, the page fills the window and openSettings goes nowhere unless a test spies on
        // it. Stacked, that signal pushes the settings page, so the depth of "pages" goes from 1
        // to 2 and Esc has two pages to choose between.
        const QByteArray chat = layout == Layout::alone
            ? "ChatScreen { anchors.fill: parent }"
            : "StackView { id: pages; objectName: \"pages\"; anchors.fill: parent;"
              " initialItem: ChatScreen { onOpenSettings: pages.push(settingsPage) }"
              " Component { id: settingsPage; SettingsScreen {} } }";
        // The source is given as data, so the component is ready without waiting for a load and
        // can be created on the next line. The address passed with it is the base for relative
        // references and the name shown in error messages.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Vantor\n"
                          "ApplicationWindow { width: 1000; height: 700; visible: true; color: Theme.pageBackground;"
                          " font.family: Theme.fontFamily; Material.theme: Material.Dark;"
                          " Material.accent: Theme.primary; Material.primary: Theme.primary; "
                              + chat + " }",
                          QUrl(u"qrc:/Vantor/ChatScreenProbe.qml"_s));
        // A QML error yields a null root. Ending the run with the component's message is clearer
        // than letting each later lookup crash, as a check that merely returned would leave a
        // half-built Screen to the test.
        QObject *root = component.create();
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        // Has to be set before the first find(), which starts its search at the window.
        window = qobject_cast<QQuickWindow *>(root);
        page = find(u"chatScreen"_s);
        // Synthetic clicks, focus and window grabs depend on the window being on screen, so
        // construction ends only once it is exposed.
        if (!QTest::qWaitForWindowExposed(window))
            qFatal("the window was not shown");
    }

    // create() hands its root to the caller, so nothing else deletes the window. Deleting it here
    // takes down the QML tree while the engine and the world still exist.
    ~Screen() { delete window; }

    // Gives the objects of that name in the window, hidden ones included and in tree order, not in
    // screen order. Callers filter with shown() and sort by position where the order matters.
    QList<QObject *> all(const QString &name) const
    {
        QList<QObject *> found;
        collect(window, name, found);
        // Climbs from the content item to the topmost visual ancestor and searches again from
        // there, so items placed beside the page's content, such as those of an open popup, are
        // found too. Objects met in both searches are listed once.
        QQuickItem *top = window->contentItem();
        while (top->parentItem())
            top = top->parentItem();
        collect(top, name, found);
        return found;
    }

    /// The one shown object named @p name, or else the first of that name.
    QObject *find(const QString &name) const
    {
        // One name can belong to several objects, for instance a button in a sidebar row and one
        // in a dialog. The shown one wins, so that click() and type() act on what a user could
        // reach.
        const QList<QObject *> found = all(name);
        for (QObject *object : found) {
            if (shown(object))
                return object;
        }
        // With nothing shown, a hidden match is still returned so that tests can check that it is
        // hidden. An empty list gives null, as value() does not assert on a bad index.
        return found.value(0);
    }

    // Null both when nothing has that name and when the object is no visual item, as with a
    // Dialog, which is a popup object; those are read through find() instead.
    QQuickItem *item(const QString &name) const { return qobject_cast<QQuickItem *>(find(name)); }

    // Clicks the centre of the item in window coordinates: an item 40 by 20 placed at (100, 200)
    // is clicked at (120, 210). The event goes to the window, so whatever lies on top there
    // receives it, as with a real mouse.
    void click(QQuickItem *target)
    {
        // A failed check in a helper returns from the helper only. The test is marked failed but
        // runs on, so a later line may report a second, resulting failure.
        QVERIFY(target && target->isVisible());
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }
    void click(const QString &name) { click(item(name)); }

    // Gives the field the focus and sends one key click per character. The characters go through
    // Latin-1, so text in other scripts is set through the property instead. Existing text is not
    // cleared: typing "x" after "o3" leaves "o3x". With an empty text and enter set, this just
    // presses Return in the field.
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
        // Holds the rows the view has made, which in a long list can be fewer than the chats there
        // are. A test that needs a certain row polls for it or scrolls to it.
        QList<QQuickItem *> rows;
        for (QObject *row : all(u"sessionRow"_s)) {
            if (shown(row))
                rows.append(qobject_cast<QQuickItem *>(row));
        }
        // The order in which delegates are found says nothing about the order on screen, so the
        // vertical position decides. The rows share one parent, so their y values compare
        // directly.
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return rows;
    }

    // Like rows(), for the chat: the made and shown bubbles from top to bottom. In a two-message
    // chat index 0 is the prompt and index 1 the answer; constLast() is the newest message when
    // the list stands at its end. Pointers are best fetched anew after a change of the list.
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

    // Opens a stored chat through the bloc and waits until the message list shows. With another
    // chat already open the list is visible from the start and the wait ends at once, so tests
    // that switch chats also wait for the new content. Chats written straight to the store need
    // LoadSessions first.
    void select(std::uint64_t id)
    {
        world.app->chatBloc().add(SelectSession(id));
        QVERIFY(waitUntil([&] { return shown(find(u"messageList"_s)); }));
    }

    /// Saves what the window shows as @p name.png when VANTOR_SCREENSHOT_DIR names a folder.
    void screenshot(const QString &name) const
    {
        // Without the variable nothing is grabbed or written, so ordinary runs leave no pictures
        // behind. The checks of the tests do not depend on the files.
        const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QVERIFY(window->grabWindow().save(dir + u'/' + name + u".png"_s));
    }
};

/// The text of @p object; "(none)" when there is no such object, so a missing one fails its check.
QString text(QObject *object)
{
    return object ? object->property("text").toString() : u"(none)"_s;
}

// First match in depth-first order, the parent itself included and hidden objects not skipped, or
// null. The parent must not be null. It narrows a name that occurs many times, such as "body" or
// "renameButton", to one bubble, row or dialog.
QObject *inside(QObject *parent, const QString &name)
{
    QList<QObject *> found;
    collect(parent, name, found);
    return found.value(0);
}

// A label that is absent and one that is hidden both count as "one version only", so the tests do
// not care how the bubble leaves it out.
bool hasVersions(QObject *bubble)
{
    const QObject *label = inside(bubble, u"versionLabel"_s);
    return label && shown(label);
}

/// What a bubble's body shows, one text per block its list holds (not the blocks it keeps
/// aside for reuse).
QStringList bodyBlocks(QObject *bubble)
{
    // Reads the blocks in list order. A bubble without a block list gives an empty result, and a
    // block that holds no "body" text, such as a table, adds nothing: the sample answer below
    // gives a prose, a code and two list entries.
    QStringList texts;
    QObject *blocks = inside(bubble, u"markdownBlocks"_s);
    if (!blocks)
        return texts;
    // The count is the model's, but a row whose delegate has not been made gives a null item and
    // is skipped. The result can therefore be shorter than the count, which the test of a very
    // long answer uses to see how many blocks exist.
    for (int row = 0; row < blocks->property("count").toInt(); ++row) {
        QQuickItem *block = nullptr;
        // The list's C++ class is not public, so the method is called by name. The return and
        // argument types have to match its signature exactly, or the call fails and the pointer
        // stays null.
        QMetaObject::invokeMethod(blocks, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, block), Q_ARG(int, row));
        QList<QObject *> found;
        if (block)
            collect(block, u"body"_s, found);
        for (QObject *text : std::as_const(found))
            texts.append(plainText(text));
    }
    return texts;
}

// One answer with prose, a fenced code block, a table and a list. The streaming test cuts it after
// 14 characters, in the middle of the bold word, so a change to its beginning has to be matched
// there.
const QString markdownAnswer = u"Here is a **loop**:\n\n"
                               "```cpp\nfor (int i = 0; i < 3; ++i)\n    print(i);\n```\n\n"
                               "| Model | Price |\n|---|---|\n| gpt-4o | $5 |\n| gemini | $1 |\n\n"
                               "- first\n- second\n"_s;

/// Records every address something asks the desktop to open.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    // While an object of this class lives, http, https and mailto addresses opened through
    // QDesktopServices come to open() instead of starting a browser. The slot is found by name, so
    // renaming it would break this without a compile error.
    OpenedUrls()
    {
        for (const QString &scheme : {u"http"_s, u"https"_s, u"mailto"_s})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // The handlers are registered for the whole process and hold a plain pointer, so they are
    // removed before the object goes.
    ~OpenedUrls() override
    {
        for (const QString &scheme : {u"http"_s, u"https"_s, u"mailto"_s})
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // In the order they were opened. The link test expects it to stay empty.
    QList<QUrl> urls;

public Q_SLOTS:
    // QDesktopServices calls this through the meta-object system, which is why it has to be a slot
    // taking one QUrl.
    void open(const QUrl &url) { urls.append(url); }
};

/// Stores and opens a session holding one assistant message with @p markdown.
QQuickItem *showAnswer(Screen &screen, const QString &markdown)
{
    // Writes the chat to the store directly, so no request is made. LoadSessions then makes the
    // bloc read it, and the wait for exactly one bubble makes sure the new chat is drawn. Returns
    // null when that takes too long, so callers verify the pointer before using it.
    ChatSessionEntity session(u"gpt-4o"_s, u"openai"_s, u"Answer"_s);
    session.messages.add(std::make_shared<ChatMessageEntity>(markdown, u"assistant"_s, currentDateTime(), 10, 0.001));
    const auto id = screen.world.sessions().put(session);
    screen.world.app->chatBloc().add(LoadSessions{});
    screen.select(id);
    if (!waitUntil([&] { return screen.bubbles().size() == 1; }))
        return nullptr;
    return screen.bubbles().constFirst();
}

// Sends one wheel event to the centre of an item. Angles are in eighths of a degree, 120 to a
// notch, and negative values move towards the end or the right. Pixels stand for a touchpad's
// motion. The event is handled before the function returns, but a view may animate the scroll, so
// callers poll for its effect.
void wheel(QQuickWindow *window, QQuickItem *over, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           QPoint pixels = {})
{
    const QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
    QWheelEvent event(at, window->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(window, &event);
}

/// Opens a new OpenAI chat in @p screen and sends "hello", which fails with a 401; returns the
/// failed answer's bubble.
QQuickItem *failedFirstAnswer(Screen &screen)
{
    // Needs a Screen built with an OpenAI key, or the message would be refused before any request.
    // The reply is queued before Return is pressed. The size is tested before index 1 is read, so
    // the wait can start while there are no bubbles yet. Null means one of the waits ran out.
    screen.world.app->chatBloc().add(NewSession(u"openai"_s, u"gpt-4o"_s));
    if (!waitUntil([&] { return shown(screen.find(u"messageField"_s)); }))
        return nullptr;
    screen.world.server.enqueue(ScriptedReply::json(401, "Unauthorized", "{\"error\":{}}"));
    screen.type(u"messageField"_s, u"hello"_s, true);
    if (!waitUntil([&] { return screen.bubbles().size() == 2 && shown(inside(screen.bubbles()[1], u"errorFrame"_s)); }))
        return nullptr;
    return screen.bubbles()[1];
}

} // namespace

// The test case Qt Test runs: initTestCase() once, then each test slot between init() and
// cleanup(). A test builds its own Screen, so stores, server and window do not carry over. The
// clipboard is shared by the process, so tests that read it set or clear it first, or copy a text
// that differs from what was there.
class ChatScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both calls come before the first Screen exists: the application is prepared once for the
    // run, and the log has to be installed before a warning can be caught.
    void initTestCase()
    {
        prepareApplication();
        vantor::test::WarningLog::install();
    }

    // Warnings logged between two tests would otherwise be charged to the next one.
    void init() { vantor::test::WarningLog::clear(); }

    // Runs after each test, passed or not. A warning left in the log fails the test even when its
    // own checks held, which catches QML binding errors that change nothing visible. The text of
    // the log is the failure message.
    void cleanup() { QVERIFY2(vantor::test::WarningLog::isEmpty(), qPrintable(vantor::test::WarningLog::text())); }

    // With no key the dialog explains itself and offers OK, not Start. It must close without
    // leaving a chat in the store.
    void newChatWithoutProviders()
    {
        Screen screen;
        QCOMPARE(text(screen.find(u"noSessionHint"_s)), u"Select or start a new chat"_s);
        screen.click(u"newChatButton"_s);
        QObject *dialog = screen.find(u"newChatDialog"_s);
        // A popup's "opened" turns true when its opening transition has ended, while "visible"
        // stays true until the closing one has. The tests therefore wait for "opened" before
        // clicking and for "visible" to be false after closing.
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

    // The first start, with nothing to chat with, greets and leads to Settings; a provider that
    // can be used (a key, or a local server that needs none) ends the greeting, and so does a
    // chat once started, even after it is deleted.
    void welcomeOnFirstStart()
    {
        {
            // The braces end this Screen before the next one is made, so each case starts from a
            // fresh store and window.
            Screen screen({}, Screen::Layout::stacked);
            QTRY_VERIFY(shown(screen.find(u"welcome"_s)));
            QVERIFY(!shown(screen.find(u"noSessionHint"_s)));
            QCOMPARE(text(screen.find(u"welcomeTitle"_s)), u"Welcome to Vantor"_s);
            screen.screenshot(u"welcome"_s);
            QQuickItem *pages = screen.item(u"pages"_s);
            screen.click(u"welcomeAddProvider"_s);
            // Depth 2 means the settings page was pushed on top. The stack is busy while the pages
            // slide, so its content is checked after that.
            QTRY_COMPARE(pages->property("depth").toInt(), 2);
            QTRY_VERIFY(!pages->property("busy").toBool());
            QVERIFY(shown(screen.find(u"settingsBody"_s)));
        }
        {
            Screen screen({u"openai"_s});
            QTRY_VERIFY(shown(screen.find(u"noSessionHint"_s)));
            QVERIFY(!shown(screen.find(u"welcome"_s)));
        }
        {
            Screen screen;
            QTRY_VERIFY(shown(screen.find(u"welcome"_s)));
            // A server of the user's own, added with an empty key. It counts as usable, so the
            // greeting ends while the page is open, without a restart.
            ProviderDraft local{.displayName = u"Ollama"_s, .address = u"http://localhost:11434/v1"_s,
                                .models = {u"llama3.2"_s}};
            screen.world.app->settingsBloc().add(AddProvider(local, QString()));
            QTRY_VERIFY(shown(screen.find(u"noSessionHint"_s)));
            QVERIFY(!shown(screen.find(u"welcome"_s)));
        }
        {
            Screen screen;
            QTRY_VERIFY(shown(screen.find(u"welcome"_s)));
            // Written to the store behind the bloc's back, so the page learns of it through the
            // LoadSessions that follows.
            const auto id = screen.world.storeSession({0.001});
            screen.world.app->chatBloc().add(LoadSessions{});
            QTRY_VERIFY(!shown(screen.find(u"welcome"_s)));
            screen.world.app->chatBloc().add(DeleteSession(id));
            // Deleting marks the record with a date and keeps it, so get() still finds it here. It
            // is this kept record that separates a user who has chatted before from a first start.
            QTRY_VERIFY(screen.world.sessions().get(id)->deletedAt);
            screen.world.app->chatBloc().add(LoadSessions{});
            // The deleted chat is gone from the sidebar, yet the plain hint shows and not the
            // greeting.
            QTRY_VERIFY(screen.rows().isEmpty());
            QVERIFY(shown(screen.find(u"noSessionHint"_s)));
            QVERIFY(!shown(screen.find(u"welcome"_s)));
        }
    }

    // An answer in many scripts draws every character from some face (none as glyph 0, the
    // empty box); its Arabic and Hebrew paragraphs stand at the right and start there, and so
    // does a prompt typed in Arabic.
    void everyScriptReadable()
    {
        struct Paragraph {
            QString text;
            bool rightToLeft;
        };
        // The order matters below: index 0 and index 2 are set into the message field as the
        // left-to-right and right-to-left samples, and the last entry is the one whose emoji are
        // counted.
        const QList<Paragraph> paragraphs{{u"Latin text, with **bold** words"_s, false},
                                          {u"中文的段落，还有日本語のかなと한국어"_s, false},
                                          {u"مرحبا بالعالم، هذا نص عربي قصير"_s, true},
                                          {u"שלום עולם, זה טקסט בעברית"_s, true},
                                          {u"Кириллица: съешь же ещё этих булок"_s, false},
                                          {u"Ελληνικά: ξεσκεπάζω την ψυχοφθόρα"_s, false},
                                          {u"Emoji 😀🎉👍🏽 and ✅"_s, false}};
        QStringList markdown;
        for (const Paragraph &paragraph : paragraphs)
            markdown.append(paragraph.text);
        Screen screen({u"openai"_s});
        QQuickItem *bubble = showAnswer(screen, markdown.join(u"\n\n"_s));
        QVERIFY(bubble);
        QObject *blocks = inside(bubble, u"markdownBlocks"_s);
        // The paragraphs are joined by blank lines, so each becomes a block of its own and row n
        // of the list is entry n above.
        QTRY_COMPARE(blocks->property("count").toInt(), int(paragraphs.size()));
        QSet<QString> faces;
        for (int row = 0; row < paragraphs.size(); ++row) {
            QQuickItem *block = nullptr;
            QMetaObject::invokeMethod(blocks, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, block), Q_ARG(int, row));
            auto *body = qobject_cast<QQuickItem *>(inside(block, u"body"_s));
            QVERIFY(body);
            const QString shown = plainText(body);
            // Laid out in the paragraph's own font, as it draws it.
            QTextLayout layout(shown, body->property("font").value<QFont>());
            // glyphRuns() gives nothing until the text has been laid out. One line without a set
            // width takes the whole paragraph, so a single pass covers its characters.
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            QVERIFY(!runs.isEmpty());
            // The last paragraph has five emoji code points: a face, a party popper, a thumb, its
            // skin tone and a check mark. The tone has to merge with the thumb, so four glyphs are
            // expected. Five would mean the tone was drawn as a separate patch.
            qsizetype emoji = 0;
            for (const QGlyphRun &run : runs) {
                faces.insert(run.rawFont().familyName());
                if (run.rawFont().familyName() == u"Noto Color Emoji"_s)
                    emoji += run.glyphIndexes().size();
                // Glyph 0 is what a font draws for a character it lacks, so a single one means the
                // fallback found no face for some character. The message names the text and the
                // face.
                QVERIFY2(!run.glyphIndexes().contains(0),
                         qPrintable(shown + u" has a missing glyph in "_s + run.rawFont().familyName()));
            }
            // One colour picture each, the skin tone joined to its hand: both from one face.
            if (row == paragraphs.size() - 1)
                QCOMPARE(emoji, 4);
            const bool right = paragraphs[row].rightToLeft;
            // The effective alignment is what the text's direction leads to, unlike the set one.
            // Its QML values equal the Qt::Alignment flags, so the integer converts directly.
            QCOMPARE(Qt::Alignment(body->property("effectiveHorizontalAlignment").toInt()),
                     right ? Qt::AlignRight : Qt::AlignLeft);
            // The first character is drawn at the paragraph's start: the right end for Arabic.
            QRectF first;
            // The rectangle at position 0 is where the cursor stands before the first character.
            // In a body 600 wide, an x of 590 is a right-to-left start and an x of 0 a
            // left-to-right one.
            QMetaObject::invokeMethod(body, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0));
            QVERIFY2((first.x() > body->width() / 2) == right, qPrintable(shown));
        }
        QTest::qWait(300);
        screen.screenshot(u"scripts"_s);

        QQuickItem *field = screen.item(u"messageField"_s);
        // Set as a property because type() sends Latin-1 characters only. The Latin text
        // afterwards checks that the field turns back and does not stay right-aligned.
        field->setProperty("text", paragraphs[2].text);
        QTRY_COMPARE(Qt::Alignment(field->property("effectiveHorizontalAlignment").toInt()), Qt::AlignRight);
        field->setProperty("text", paragraphs[0].text);
        QTRY_COMPARE(Qt::Alignment(field->property("effectiveHorizontalAlignment").toInt()), Qt::AlignLeft);
    }

    // The model picker offers the chat models of a long list, newest family first, each with its
    // price; the wheel reaches its end, typing narrows it, and the model chosen is preselected
    // the next time.
    void modelPicker()
    {
        // The reply lists 26 ids in no useful order, mixing chat models with speech, image and
        // embedding ones, so both the filter and the sorting have work to do.
        Screen screen({u"openai"_s}, Screen::Layout::alone,
                      R"({"data":[{"id":"gpt-4-0613"},{"id":"whisper-1"},{"id":"gpt-4o-realtime-preview"},)"
                      R"({"id":"gpt-image-1"},{"id":"tts-1"},{"id":"text-embedding-3-small"},{"id":"o3"},)"
                      R"({"id":"gpt-3.5-turbo"},{"id":"gpt-4o-mini"},{"id":"gpt-4o"},{"id":"o4-mini"},{"id":"o1"},)"
                      R"({"id":"gpt-4.1"},{"id":"gpt-4.1-mini"},{"id":"gpt-4.1-nano"},{"id":"gpt-5"},{"id":"gpt-5-mini"},)"
                      R"({"id":"gpt-5-nano"},{"id":"gpt-5.1"},{"id":"gpt-5.2"},{"id":"gpt-5.4"},{"id":"gpt-5.4-mini"},)"
                      R"({"id":"gpt-6-sol"},{"id":"gpt-6-luna"},{"id":"gpt-4o-2024-05-13"},{"id":"gpt-4.5-preview"}]})");
        screen.click(u"newChatButton"_s);
        QObject *dialog = screen.find(u"newChatDialog"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *modelBox = screen.item(u"modelBox"_s);
        // Five of the 26 are left out: whisper-1, gpt-4o-realtime-preview, gpt-image-1, tts-1 and
        // text-embedding-3-small.
        QCOMPARE(modelBox->property("count").toInt(), 21);
        // The preselected model is the first in the box's own order, not in the reply's: gpt-6-sol
        // comes before gpt-6-luna there, and gpt-4-0613 before both.
        QCOMPARE(modelBox->property("displayText").toString(), u"gpt-6-luna"_s);

        screen.click(modelBox);
        // Looked up only after the click, since the list belongs to the popup and need not exist
        // before it opens.
        auto *list = qobject_cast<QQuickItem *>(screen.find(u"modelList"_s));
        QVERIFY(list);
        // A height above zero means the popup has been laid out. Without it the comparison of
        // content and view height below would prove nothing.
        QTRY_VERIFY(list->property("count").toInt() == 21 && list->height() > 0);
        QTRY_VERIFY(modelBox->property("popup").value<QObject *>()->property("opened").toBool());
        screen.screenshot(u"model-picker"_s);
        QCOMPARE(text(screen.find(u"modelFamily"_s)), u"GPT-6"_s);
        // Read from the box's own choices, as rows further down the popup may have no delegate to
        // read a price from.
        QMap<QString, QString> prices;
        for (const QVariant &choice : modelBox->property("choices").toList())
            prices.insert(choice.toMap().value(u"model"_s).toString(), choice.toMap().value(u"price"_s).toString());
        QCOMPARE(prices.value(u"gpt-6-luna"_s), u"$0.10 in / $0.50 out per 1M tokens"_s);
        // A model without a known price says so and is not shown as free.
        QCOMPARE(prices.value(u"gpt-4.5-preview"_s), u"price unknown"_s);
        QCOMPARE(text(screen.find(u"modelPrice"_s)), prices.value(u"gpt-6-luna"_s));

        // The list is taller than its popup: the wheel scrolls it to the end.
        QVERIFY(list->property("contentHeight").toDouble() > list->height());
        // Within one pixel of the end, as positions are fractional.
        const auto atEnd = [list] {
            return list->property("contentY").toDouble() + list->height()
                >= list->property("contentHeight").toDouble() - 1;
        };
        // At most 40 notches, so a list that does not scroll fails the check below and does not
        // loop for ever.
        for (int turn = 0; turn < 40 && !atEnd(); ++turn)
            wheel(screen.window, list, QPoint(0, -120));
        QVERIFY(atEnd());

        // Typing narrows the list; Return takes its first model.
        screen.type(u"modelSearch"_s, u"o3"_s, false);
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QCOMPARE(text(screen.find(u"modelFamily"_s)), u"o-series"_s);
        // The search now reads "o3x", which matches nothing. Backspace takes it back to "o3", so
        // the same single model has to return.
        screen.type(u"modelSearch"_s, u"x"_s, false);
        QTRY_VERIFY(shown(screen.find(u"noModelMatches"_s)));
        QTest::keyClick(screen.window, Qt::Key_Backspace);
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QTest::keyClick(screen.window, Qt::Key_Return);
        // A closed popup may have dropped its list or only hidden it; both count as closed.
        QTRY_VERIFY(!screen.find(u"modelList"_s) || !shown(screen.find(u"modelList"_s)));
        QCOMPARE(modelBox->property("displayText").toString(), u"o3"_s);

        screen.click(u"startButton"_s);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_COMPARE(screen.world.sessions().getAll().size(), std::size_t(1));
        screen.click(u"newChatButton"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The last model used wins over the newest one that was preselected the first time.
        QCOMPARE(modelBox->property("displayText").toString(), u"o3"_s);
    }

    // With only a Gemini key the dialog offers GEMINI and its first model; Start makes the chat.
    void newChatWithOnlyGemini()
    {
        Screen screen({u"gemini"_s});
        // The fallback list, read from the state with no wait because the Screen's constructor has
        // loaded the settings. An empty list would make the comparisons below pass for nothing,
        // hence the check.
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
        // The expected model is worked out with the same ordering function the picker is checked
        // against, so the test holds when the fallback list changes.
        const QString newest = ChatModels::ordered(u"gemini"_s, models).constFirst().id;
        QCOMPARE(modelBox->property("displayText").toString(), newest);
        QCOMPARE(text(screen.find(u"cancelButton"_s)), u"Cancel"_s);
        QVERIFY(screen.item(u"startButton"_s)->isEnabled());
        screen.screenshot(u"new-chat-dialog"_s);

        screen.click(u"startButton"_s);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(waitUntil([&] { return shown(screen.find(u"messageField"_s)); }));
        const auto sessions = screen.world.sessions().getAll();
        QCOMPARE(sessions.size(), std::size_t(1));
        // The dialog shows the provider as GEMINI, but the chat is stored with the lower-case id.
        QCOMPARE(sessions[0]->selectedProvider, u"gemini"_s);
        QCOMPARE(sessions[0]->selectedModel, newest);
        QTRY_COMPARE(screen.rows().size(), 1);
        QCOMPARE(text(inside(screen.rows()[0], u"sessionTitle"_s)), u"New Chat"_s);
        QVERIFY(!shown(screen.find(u"noSessionHint"_s)));
    }

    // Model names from the service are shown as the plain text they are: a list holding markup
    // opens in the Model box, each name drawn as typed, and the one picked starts the chat.
    void modelNamesWithMarkupArePlainText()
    {
        Screen screen({u"openai"_s});
        // An image, a bold tag, an entity and a link: a text item that guessed its format would
        // draw each of them as something other than the name.
        const QStringList names{u"gpt-4o-<img src=x>"_s, u"gpt-4o-<b>b</b>"_s,
                                u"gpt-4o-&amp; <a href=\"https://example.org\">link</a>"_s};
        QJsonArray data;
        for (const QString &name : names)
            data.append(QJsonObject{{u"id"_s, name}});
        // The constructor has already loaded the fallback list. This reply answers the second
        // LoadSettings, and the wait ends when its first name is in the state.
        screen.world.server.enqueue(ScriptedReply::json(200, "OK", QJsonDocument(QJsonObject{{u"data"_s, data}}).toJson()));
        screen.world.app->settingsBloc().add(LoadSettings{});
        QVERIFY(waitUntil([&] {
            return screen.world.app->settingsBloc().state().availableModels.value(u"openai"_s).contains(names.at(0));
        }));
        screen.click(u"newChatButton"_s);
        QObject *dialog = screen.find(u"newChatDialog"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *modelBox = screen.item(u"modelBox"_s);
        screen.click(modelBox);
        QObject *popup = modelBox->property("popup").value<QObject *>();
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::qWait(100); // drawn
        QTRY_COMPARE(screen.all(u"modelChoice"_s).size(), names.size());
        QStringList shownNames;
        for (QObject *choice : screen.all(u"modelChoice"_s)) {
            const QObject *name = inside(choice, u"modelName"_s);
            QVERIFY(name);
            // The text property returns the source string whatever the format is, so comparing
            // names would not notice markup being rendered. The format itself has to be checked,
            // for the name, the family and the price alike.
            for (const QString &text : {u"modelName"_s, u"modelFamily"_s, u"modelPrice"_s})
                QCOMPARE(inside(choice, text)->property("textFormat").toInt(), int(Qt::PlainText));
            shownNames.append(name->property("text").toString());
        }
        // The delegates are found in no promised order, so both lists are sorted before they are
        // compared.
        QStringList sorted = shownNames, expected = names;
        sorted.sort();
        expected.sort();
        QCOMPARE(sorted, expected);
        // The popup opens with its first entry current, so one Down reaches the second, and Return
        // takes index 1. The stored chat must carry that name with its markup untouched.
        QTest::keyClick(screen.window, Qt::Key_Down);
        QTest::keyClick(screen.window, Qt::Key_Return);
        const QStringList offered = shownNames; // in the order shown
        QTRY_COMPARE(modelBox->property("displayText").toString(), offered.at(1));
        QTRY_VERIFY(!popup->property("visible").toBool());
        screen.click(u"startButton"_s);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_COMPARE(screen.world.sessions().getAll().size(), std::size_t(1));
        QCOMPARE(screen.world.sessions().getAll().at(0)->selectedModel, offered.at(1));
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

        // Return on blanks must leave the text in the field. A sent message would have emptied it.
        screen.type(u"messageField"_s, u"   "_s, true);
        QCOMPARE(text(field), u"   "_s);
        // That nothing happens cannot be polled for, so the test gives a wrongly sent message 50
        // ms to appear before it looks.
        QTest::qWait(50);
        QVERIFY(screen.bubbles().isEmpty());
        field->setProperty("text", QString());

        // Held before sending, so the server answers this request piece by piece as the test says
        // and the half-finished states can be looked at.
        screen.world.holdReply();
        screen.type(u"messageField"_s, u" Show me "_s, true);
        QCOMPARE(text(field), QString());
        QTRY_COMPARE(screen.bubbles().size(), 2);
        QQuickItem *prompt = screen.bubbles()[0];
        QCOMPARE(text(inside(prompt, u"author"_s)), u"You"_s);
        QVERIFY(text(inside(prompt, u"meta"_s)).startsWith(u"\u00b7 "_s));
        // The message was typed with a space on either side; the drawn body has none, since
        // rendering Markdown drops them.
        QCOMPARE(plainText(inside(prompt, u"body"_s)), u"Show me"_s);
        QQuickItem *answer = screen.bubbles()[1];
        QCOMPARE(text(inside(answer, u"author"_s)), u"Vantor"_s);
        QVERIFY(!shown(inside(answer, u"meta"_s)));
        QVERIFY(shown(inside(answer, u"thinkingIndicator"_s)));
        // Until the first text arrives the bubble holds the indicator in place of an empty body.
        QVERIFY(!shown(inside(answer, u"bodyFrame"_s)));

        // It is drawn block by block (a list item is a block), the last one ending in the cursor.
        QVERIFY(screen.world.sendPiece(u"Here is a **lo"_s));
        // The bold marker is still open at this point, so its asterisks are shown as typed until
        // the closing pair arrives.
        QTRY_COMPARE(bodyBlocks(answer), QStringList{u"Here is a **lo \u2588"_s});
        QVERIFY(!shown(inside(answer, u"thinkingIndicator"_s)));
        // "Here is a **lo" is 14 characters long, so the second piece goes on with "op**". The two
        // together have to render as the whole answer would.
        QVERIFY(screen.world.sendPiece(markdownAnswer.mid(14)));
        const QString code = u"for (int i = 0; i < 3; ++i)\n    print(i);"_s;
        // The table adds no text here, as its cells are not "body" items, and is checked by its
        // first cell on the next line. The cursor has moved to the last block, the second list
        // item.
        QTRY_COMPARE(bodyBlocks(answer), (QStringList{u"Here is a loop:"_s, code, u"first"_s, u"second \u2588"_s}));
        QCOMPARE(inside(answer, u"tableCell"_s)->property("modelData").toString(), u"Model"_s);

        screen.world.endReply();
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        QTRY_COMPARE(screen.bubbles().size(), 2);
        // Fetched again because the stored answer takes the streamed one's place in the list.
        answer = screen.bubbles()[1];
        QTRY_COMPARE(bodyBlocks(answer), (QStringList{u"Here is a loop:"_s, code, u"first"_s, u"second"_s}));
        // The header shows what the budget counts for the answer, not its text-length estimate.
        const auto stored = screen.world.sessions().getAll()[0]->messages.at(1);
        // The same rule the budget uses gives the expected figure, so the header and the budget
        // cannot drift apart. When that figure is itself an estimate, the header has to say so.
        const MessageSpend spend = spendOf(*stored, u"gpt-4o"_s);
        const QString meta = text(inside(answer, u"meta"_s));
        QVERIFY2(meta.endsWith(DisplayText::money(spend.dollars) + (spend.estimated ? u" (estimated)"_s : QString())),
                 qPrintable(meta));
        QVERIFY2(meta.contains(DisplayText::count(stored->outputTokens.value_or(-1)) + u" output"_s), qPrintable(meta));
        QVERIFY(shown(inside(answer, u"meta"_s)));
        screen.screenshot(u"chat-markdown-answer"_s);
    }

    // Files come by paste (a screenshot) and by a drop on the chat, wait as chips (one removed,
    // a binary one refused with the reason), go with the prompt, and show in its bubble: a
    // thumbnail that opens full size from the keyboard, Esc closing it.
    void attachmentsArePastedDroppedSentAndShown()
    {
        // Follows files from the clipboard and a drop through the waiting chips, the request and
        // the drawn bubble, then asks the same prompt again.
        Screen screen({u"openai"_s});
        screen.world.app->chatBloc().add(NewSession(u"openai"_s, u"gpt-4o"_s));
        QVERIFY(waitUntil([&] { return shown(screen.find(u"messageField"_s)); }));
        // The names of the chips waiting at the input. A sent message shows its files as chips of
        // the same name, but those cannot be removed, so the "removable" property keeps the two
        // apart and the list is empty after sending.
        const auto chips = [&] {
            QStringList names;
            for (QObject *chip : screen.all(u"attachmentChip"_s)) {
                if (shown(chip) && chip->property("removable").toBool())
                    names.append(text(inside(chip, u"attachmentName"_s)));
            }
            return names;
        };

        QImage shot(300, 200, QImage::Format_RGB32);
        shot.fill(Qt::darkCyan);
        QGuiApplication::clipboard()->setImage(shot);
        screen.item(u"messageField"_s)->forceActiveFocus();
        // The platform's own paste shortcut, sent as a key to the focused field, so the field's
        // handling of it is tested and not just the model's.
        QTest::keySequence(screen.window, QKeySequence::Paste);
        QTRY_COMPARE(chips(), QStringList{u"Pasted image.png"_s});
        QCOMPARE(text(screen.find(u"messageField"_s)), QString()); // the image did not paste as text

        QTemporaryDir files;
        // Returns a value, so QVERIFY cannot be used inside it; a file that cannot be written ends
        // the run.
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile file(files.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                qFatal("could not write a test file");
            return QUrl::fromLocalFile(file.fileName());
        };
        // blob.txt has a text file's suffix and binary content, so judging by the name would let
        // it in. Its literal is split after \x7f because the E would be read as another hex digit,
        // and the length of 10 is given because the bytes contain zeros.
        const QList<QUrl> dropped{write(u"server.log"_s, "ERROR disk full\n"), write(u"notes.md"_s, "# Notes\n"),
                                  write(u"blob.txt"_s, QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10))};
        QMimeData mime;
        mime.setUrls(dropped);
        const QPointF middle(screen.window->width() / 2.0, screen.window->height() / 2.0);
        // A drop is a sequence: the item under the pointer accepts the enter event and only then
        // gets the move and the drop. Without the enter the drop would reach nobody. The events
        // are handled at once, so the mime data can live on the stack.
        QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(screen.window, &enter);
        QDragMoveEvent move(middle.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(screen.window, &move);
        QDropEvent drop(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(screen.window, &drop);
        // The dropped files line up after the pasted one in the order given, and refusing one does
        // not hold back the others.
        QTRY_COMPARE(chips(), (QStringList{u"Pasted image.png"_s, u"server.log"_s, u"notes.md"_s}));
        QTRY_VERIFY(text(screen.find(u"attachmentProblem"_s)).startsWith(u"blob.txt is neither an image"_s));

        QQuickItem *notes = nullptr;
        for (QObject *chip : screen.all(u"attachmentChip"_s)) {
            if (shown(chip) && text(inside(chip, u"attachmentName"_s)) == u"notes.md"_s)
                notes = qobject_cast<QQuickItem *>(chip);
        }
        QVERIFY(notes);
        // Searched inside this one chip, since the other chips have a button of the same name.
        screen.click(qobject_cast<QQuickItem *>(inside(notes, u"removeAttachment"_s)));
        QTRY_COMPARE(chips(), (QStringList{u"Pasted image.png"_s, u"server.log"_s}));

        screen.screenshot(u"chat-attachment-chips"_s);

        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"A cyan screen."_s})));
        screen.type(u"messageField"_s, u"What is this?"_s, true);
        QTRY_COMPARE(screen.bubbles().size(), 2);
        QTRY_VERIFY(chips().isEmpty());
        QVERIFY(!shown(screen.find(u"attachmentProblem"_s))); // the refusal was before this prompt
        // Walks the recorded requests and keeps the content of the last one that carries messages.
        // Content sent as a plain string gives an empty array, so a size of 2 also shows that the
        // message went out in parts.
        const auto sentParts = [&] {
            QJsonArray parts;
            for (const auto &request : screen.world.server.requests()) {
                const QJsonArray messages = QJsonDocument::fromJson(request.body).object().value(u"messages"_s).toArray();
                if (!messages.isEmpty())
                    parts = messages.at(0).toObject().value(u"content"_s).toArray();
            }
            return parts;
        };
        QTRY_COMPARE(sentParts().size(), 2);
        const QJsonArray parts = sentParts();
        // The text file travels inside the prompt's text, fenced under its name; the image is a
        // part of its own after it.
        QVERIFY(parts.at(0).toObject().value(u"text"_s).toString().contains(u"```server.log\nERROR disk full"_s));
        QCOMPARE(parts.at(1).toObject().value(u"type"_s).toString(), u"image_url"_s);

        QQuickItem *prompt = screen.bubbles()[0];
        QVERIFY(shown(inside(prompt, u"messageAttachments"_s)));
        QObject *thumbnail = inside(prompt, u"attachmentThumbnail"_s);
        QTRY_COMPARE(thumbnail->property("status").toInt(), 1); // Image.Ready
        // The chip is three parents above its thumbnail. The name check on the next line reports a
        // changed layout before the chip is used.
        auto *chip = qobject_cast<QQuickItem *>(thumbnail->parent()->parent()->parent());
        QCOMPARE(chip->objectName(), u"attachmentChip"_s);
        auto *name = qobject_cast<QQuickItem *>(inside(chip, u"attachmentName"_s));
        QCOMPARE(text(name), u"Pasted image.png"_s);
        // A width of at least the implicit one means the name is not cut short.
        QVERIFY(name->width() >= name->implicitWidth() && name->width() > 0); // drawn whole
        chip->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(screen.window, Qt::Key_Return);
        QTRY_VERIFY(screen.find(u"imageViewer"_s)->property("opened").toBool());
        QTRY_COMPARE(screen.find(u"viewerImage"_s)->property("status").toInt(), 1);
        // The viewer loads the picture in its full 300 by 200 pixels and does not enlarge the
        // thumbnail.
        QCOMPARE(screen.find(u"viewerImage"_s)->property("sourceSize").toSize(), QSize(300, 200));
        QTest::keyClick(screen.window, Qt::Key_Escape);
        QTRY_VERIFY(!screen.find(u"imageViewer"_s)->property("visible").toBool());
        screen.screenshot(u"chat-attachments"_s);

        // Asked again, the prompt goes with its files.
        const qsizetype asked = screen.world.server.requests().size();
        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"Cyan."_s})));
        // The first answer has to be finished before Regenerate is added, or the two exchanges
        // would overlap.
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        screen.world.app->chatBloc().add(Regenerate(screen.world.app->chatBloc().state().currentSession->id));
        // Waits for a request beyond those counted before, as sentParts() would otherwise still be
        // reading the first prompt's parts.
        QTRY_VERIFY(screen.world.server.requests().size() > asked);
        QTRY_COMPARE(sentParts().size(), 2);

        // Files copied in a file manager paste as themselves, even where pixels come with them.
        auto *copied = new QMimeData;
        // Both forms are on the clipboard at once, as some file managers offer them. One chip with
        // the file's name shows that the address won and the pixels were not added as a second
        // attachment. The clipboard takes ownership of this object, hence the plain new.
        copied->setUrls({dropped[0]});
        copied->setImageData(shot);
        QGuiApplication::clipboard()->setMimeData(copied);
        screen.item(u"messageField"_s)->forceActiveFocus();
        QTest::keySequence(screen.window, QKeySequence::Paste);
        QTRY_COMPARE(chips(), QStringList{u"server.log"_s});
    }

    // A chat's settings: instructions and an effort for a reasoning model (which takes no
    // temperature), kept with the chat, saved as a preset, and a new chat started from it. Its
    // thinking streams open above the answer, folds when the answer starts, opens from the keyboard.
    void chatSettingsPresetsAndThinking()
    {
        Screen screen({u"openai"_s});
        screen.world.app->chatBloc().add(NewSession(u"openai"_s, u"o3"_s));
        QVERIFY(waitUntil([&] { return shown(screen.find(u"messageField"_s)); }));
        screen.click(u"chatSettingsButton"_s);
        QTRY_VERIFY(shown(screen.find(u"instructionsField"_s)));
        // o3 is a reasoning model, so the dialog trades the temperature for the effort. The fields
        // are hidden, not disabled.
        QVERIFY(!shown(screen.find(u"temperatureField"_s)));
        QVERIFY(shown(screen.find(u"effortBox"_s)));
        screen.type(u"instructionsField"_s, u"Answer in German."_s, false);
        screen.find(u"effortBox"_s)->setProperty("currentIndex", 3);
        // Not a number, so Save reports the field by name and the dialog stays open. Clearing it
        // afterwards leaves the length unset, and the same Save goes through.
        screen.type(u"longestAnswerField"_s, u"many"_s, false);
        screen.click(u"chatOptionsSave"_s);
        QTRY_VERIFY(text(screen.find(u"chatOptionsError"_s)).startsWith(u"Longest answer: a whole number"_s));
        screen.find(u"longestAnswerField"_s)->setProperty("text", QString());
        screen.click(u"chatOptionsSave"_s);
        // The chat stored last. Here that is the one just changed; after the preset has started a
        // second chat, the same call reads that one.
        const auto stored = [&] { return screen.world.sessions().getAll().back(); };
        QTRY_COMPARE(stored()->systemPrompt, u"Answer in German."_s);
        QCOMPARE(stored()->reasoningEffort, u"high"_s);
        QTRY_VERIFY(!shown(screen.find(u"chatOptionsDialog"_s)));

        // Opened a second time so that the fields are filled from the stored chat and not from
        // what was typed before.
        screen.click(u"chatSettingsButton"_s);
        QTRY_VERIFY(shown(screen.find(u"saveAsPresetButton"_s)));
        QTRY_COMPARE(text(screen.find(u"instructionsField"_s)), u"Answer in German."_s);
        QCOMPARE(screen.find(u"effortBox"_s)->property("currentIndex").toInt(), 3);
        QTest::qWait(300); // the dialog's opening animation
        screen.screenshot(u"chat-settings"_s);
        screen.type(u"presetNameField"_s, u"German"_s, false);
        screen.click(u"saveAsPresetButton"_s);
        QTRY_COMPARE(screen.world.box<PresetEntity>().getAll().size(), std::size_t(1));
        QTRY_VERIFY(!shown(screen.find(u"chatOptionsDialog"_s)));

        screen.click(u"newChatButton"_s);
        QTRY_VERIFY(shown(screen.find(u"presetBox"_s)));
        // One Down leaves the entry for "no preset" and reaches the only preset there is.
        screen.item(u"presetBox"_s)->forceActiveFocus();
        QTest::keyClick(screen.window, Qt::Key_Down);
        QTRY_COMPARE(screen.find(u"presetBox"_s)->property("displayText").toString(), u"German"_s);
        screen.click(u"startButton"_s);
        QTRY_COMPARE(screen.world.sessions().getAll().size(), std::size_t(2));
        // The new chat takes the model, the instructions and the effort from the preset; none of
        // them was entered in this dialog.
        QCOMPARE(stored()->selectedModel, u"o3"_s);
        QCOMPARE(stored()->systemPrompt, u"Answer in German."_s);
        QCOMPARE(stored()->reasoningEffort, u"high"_s);
        QTRY_VERIFY(shown(screen.find(u"messageField"_s)));

        screen.world.holdReply();
        screen.type(u"messageField"_s, u"Why?"_s, true);
        QTRY_COMPARE(screen.bubbles().size(), 2);
        // Repeated until it succeeds, because the request may not have reached the server yet. The
        // piece is a complete server-sent event, closed by its blank line, with reasoning and no
        // answer text.
        QVERIFY(waitUntil([&] {
            return screen.world.server.sendOnHeldReply(
                "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"Hmm, let me see.\"}}]}\n\n");
        }));
        // The answer's bubble and a part of it, found again each time (a bubble may be made anew).
        const auto part = [&](const QString &name) -> QObject * {
            const QList<QQuickItem *> bubbles = screen.bubbles();
            return bubbles.size() < 2 ? nullptr : inside(bubbles[1], name);
        };
        // Checks for null before visibility, as a part can be missing for a moment while the
        // bubble is being remade.
        const auto partShown = [&](const QString &name) { return part(name) && shown(part(name)); };
        QTRY_VERIFY(partShown(u"thinkingText"_s));
        QCOMPARE(part(u"thinkingSection"_s)->property("text").toString(), u"Hmm, let me see."_s);
        QVERIFY(!partShown(u"thinkingIndicator"_s)); // the thinking itself stands in for it
        QVERIFY(screen.world.sendPiece(u"Weil."_s));
        QTRY_VERIFY(!partShown(u"thinkingText"_s)); // folded once the answer starts
        QVERIFY(partShown(u"thinkingToggle"_s));
        qobject_cast<QQuickItem *>(part(u"thinkingToggle"_s))->forceActiveFocus();
        // Opened with Space on the focused toggle, so the section can be used without a mouse. The
        // choice has to hold although the answer is still streaming.
        QTest::keyClick(screen.window, Qt::Key_Space);
        QTRY_VERIFY(partShown(u"thinkingText"_s));
        screen.screenshot(u"chat-thinking"_s);
        screen.world.endReply();
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        const auto reply = stored()->messages.at(1);
        // The thinking is stored beside the answer and not in front of it.
        QCOMPARE(reply->content, u"Weil."_s);
        QCOMPARE(reply->reasoning, u"Hmm, let me see."_s);
        const QJsonObject sent = QJsonDocument::fromJson(screen.world.server.requests().constLast().body).object();
        QCOMPARE(sent[u"reasoning_effort"_s].toString(), u"high"_s);
    }

    // A code block wider than the message scrolls sideways on its own: the prose above it stays
    // where it is. Copy puts the block's exact text on the clipboard.
    void codeBlockScrollsAloneAndCopies()
    {
        Screen screen;
        // Holds what a copy taken from the rendering could lose or change: comparison signs,
        // quotes, a tab and spaces at a line's end. The 400 letters make the last line wider than
        // any message.
        const QString code = u"if (a < b && c > d) {\n\tcall(\"x\");   \n}\n// "_s + QString(400, u'w');
        QQuickItem *answer = showAnswer(screen, u"Some prose before the code.\n\n```cpp\n"_s + code + u"\n```\n"_s);
        QVERIFY(answer);
        QTRY_COMPARE(bodyBlocks(answer).size(), 2);
        QObject *blocks = inside(answer, u"markdownBlocks"_s);
        // The block list is as high as its content once it has settled. The positions noted below
        // would still shift before that.
        QTRY_COMPARE(blocks->property("height").toReal(), blocks->property("contentHeight").toReal());
        auto *prose = qobject_cast<QQuickItem *>(inside(answer, u"body"_s));
        auto *scroll = qobject_cast<QQuickItem *>(inside(answer, u"codeScroll"_s));
        QVERIFY(scroll->property("contentWidth").toReal() > scroll->width());
        QVERIFY(scroll->width() < answer->width());
        const QPointF proseAt = prose->mapToScene(QPointF());
        const QPointF scrollAt = scroll->mapToScene(QPointF());

        // Turned over the code, this must move the code's own content and leave the prose, the
        // code's frame and the message list where they are.
        wheel(screen.window, scroll, QPoint(-360, 0));
        QTRY_VERIFY(scroll->property("contentX").toReal() > 0);
        QCOMPARE(prose->mapToScene(QPointF()), proseAt);
        QCOMPARE(scroll->mapToScene(QPointF()), scrollAt);
        QCOMPARE(screen.find(u"messageList"_s)->property("contentX").toReal(), 0.0);

        // An ordinary mouse: Shift with the wheel; a touchpad: sideways motion in pixels; and the
        // bar under the code can be dragged. A plain wheel leaves the code where it is.
        const auto sideways = [&] { return scroll->property("contentX").toReal(); };
        qreal before = sideways();
        wheel(screen.window, scroll, QPoint(0, -240), Qt::ShiftModifier);
        QTRY_VERIFY(sideways() > before);
        before = sideways();
        // A touchpad reports pixels and may give no angle at all, so a handler that read only the
        // angle would do nothing here.
        wheel(screen.window, scroll, QPoint(0, 0), Qt::NoModifier, QPoint(-60, 0));
        QTRY_VERIFY(sideways() > before);
        before = sideways();
        // A plain wheel belongs to the message list. If the code took it, reading past a code
        // block would stop there.
        wheel(screen.window, scroll, QPoint(0, -120));
        QTest::qWait(50);
        QCOMPARE(sideways(), before);
        auto *grip = qobject_cast<QQuickItem *>(inside(answer, u"sideScrollGrip"_s));
        QVERIFY(grip && grip->isVisible());
        auto *bar = grip->parentItem();
        // Presses the middle of the bar and drags 50 pixels to the left in steps of 10. The code
        // was scrolled to the right just before, so there is room for it to move back.
        const QPoint barAt = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2)).toPoint();
        QTest::mousePress(screen.window, Qt::LeftButton, {}, barAt);
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(screen.window, barAt - QPoint(step * 10, 0), 10);
        QTest::mouseRelease(screen.window, Qt::LeftButton, {}, barAt - QPoint(50, 0), 10);
        QTRY_VERIFY(sideways() < before);

        // Emptied so that an earlier copy cannot pass for this one.
        QGuiApplication::clipboard()->clear();
        QObject *copy = inside(answer, u"copyCodeButton"_s);
        QCOMPARE(text(copy), u"Copy"_s);
        QCOMPARE(text(inside(answer, u"codeLanguage"_s)), u"cpp"_s);
        screen.click(qobject_cast<QQuickItem *>(copy));
        QCOMPARE(QGuiApplication::clipboard()->text(), code);
        QCOMPARE(text(copy), u"Copied"_s);
        // The label returns to "Copy" by itself within three seconds, so a second copy can be told
        // from the first.
        QTRY_COMPARE_WITH_TIMEOUT(text(copy), u"Copy"_s, 3000);
    }

    // A code block long enough to be drawn in pieces scrolls sideways as one: every piece as wide
    // as the longest line, wherever it is, and moved together; the bar only under the last.
    void aLongCodeBlockScrollsAsOne()
    {
        Screen screen;
        // Seventy lines, enough for three pieces, with the one wide line at index 65, near the
        // end. The pieces before it have only short lines of their own and must still scroll as
        // far.
        QStringList lines;
        for (int i = 0; i < 70; ++i)
            lines.append(i == 65 ? u"// "_s + QString(300, u'w') : u"x%1 = %1;"_s.arg(i));
        QQuickItem *answer = showAnswer(screen, u"```python\n"_s + lines.join(u'\n') + u"\n```\n"_s);
        QVERIFY(answer);
        QTRY_COMPARE(bodyBlocks(answer).size(), 3);
        QObject *blocks = inside(answer, u"markdownBlocks"_s);
        QTRY_COMPARE(blocks->property("height").toReal(), blocks->property("contentHeight").toReal());
        QTRY_VERIFY(screen.find(u"messageList"_s)->property("atYEnd").toBool());
        QList<QObject *> pieces;
        collect(answer, u"codeScroll"_s, pieces);
        // By height in the window, as the pieces sit in different blocks and their own y values do
        // not compare.
        std::sort(pieces.begin(), pieces.end(), [](QObject *a, QObject *b) {
            return qobject_cast<QQuickItem *>(a)->mapToScene(QPointF()).y() < qobject_cast<QQuickItem *>(b)->mapToScene(QPointF()).y();
        });
        QCOMPARE(pieces.size(), 3);
        // The wide line sets this. The other pieces may differ by less than 8 pixels, though their
        // own lines would need far less.
        const qreal width = pieces.last()->property("contentWidth").toReal();
        QVERIFY(width > qobject_cast<QQuickItem *>(pieces.first())->width());
        for (QObject *piece : std::as_const(pieces))
            QVERIFY(std::abs(piece->property("contentWidth").toReal() - width) < 8);

        // The list shows the end of the block: the wheel turns over its last piece.
        wheel(screen.window, qobject_cast<QQuickItem *>(pieces.last()), QPoint(-360, 0));
        QTRY_VERIFY(pieces.last()->property("contentX").toReal() > 0);
        // Turning the wheel over one piece moves the others to the very same offset; otherwise the
        // lines would no longer stand under each other.
        for (QObject *piece : std::as_const(pieces))
            QCOMPARE(piece->property("contentX").toReal(), pieces.last()->property("contentX").toReal());
        QList<QObject *> bars;
        collect(answer, u"sideScrollBar"_s, bars);
        // Each piece may have a bar, but one is shown. Three would look like three separate
        // blocks.
        QCOMPARE(std::count_if(bars.begin(), bars.end(), shown), 1);
    }

    // The bubble of a message scrolled out of view is used again for another: the other's code
    // starts unscrolled.
    void aReusedBubbleStartsItsCodeUnscrolled()
    {
        Screen screen;
        // Forty messages of one wide code block each, more than fit the view, so scrolling to the
        // start has to put bubbles to use for other messages.
        ChatSessionEntity session(u"gpt-4o"_s, u"openai"_s, u"Wide code"_s);
        for (int i = 0; i < 40; ++i)
            session.messages.add(std::make_shared<ChatMessageEntity>(u"```python\nx%1 = 1  # "_s.arg(i) + QString(300, u'w') + u"\n```\n"_s,
                                                                     u"assistant"_s, currentDateTime(), 10, 0.001));
        const auto id = screen.world.sessions().put(session);
        screen.world.app->chatBloc().add(LoadSessions{});
        screen.select(id);
        auto *list = screen.item(u"messageList"_s);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTRY_VERIFY(!screen.bubbles().isEmpty());
        QTest::qWait(100);
        // The code blocks in view (a bubble kept for reuse stays where it was, out of view).
        const auto scrolls = [&] {
            // Compares each bubble's rectangle with the list's view. shown() alone would not do,
            // since a bubble kept for reuse can still count as visible.
            QList<QObject *> found;
            for (QQuickItem *bubble : screen.bubbles()) {
                const QRectF at = bubble->mapRectToItem(list, QRectF(0, 0, bubble->width(), bubble->height()));
                if (at.bottom() > 0 && at.top() < list->height())
                    collect(bubble, u"codeScroll"_s, found);
            }
            return found;
        };
        // Scrolls the code in view directly. These are the bubbles that may come back with another
        // message.
        for (QObject *scroll : scrolls())
            scroll->setProperty("contentX", 120.0);
        // Turned off first, as a list that follows its end would go back there instead of staying
        // at the start.
        list->setProperty("following", false);
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTRY_VERIFY(list->property("atYBeginning").toBool());
        QTest::qWait(100);
        // Without a code block in view the loop below would check nothing and pass.
        QVERIFY(!scrolls().isEmpty());
        for (QObject *scroll : scrolls())
            QCOMPARE(scroll->property("contentX").toReal(), 0.0);
    }

    // A very long answer makes only the blocks near the view: it opens at its end, shows its start
    // when scrolled there, and holds still while read. A shorter one is drawn whole, and the
    // estimate a long one is placed by comes near what the drawn blocks measure.
    void aVeryLongAnswerIsMadeWhereItIsSeen()
    {
        // A paragraph for each number and a code block after those ending in 50: 60 paragraphs
        // give 61 blocks, 3000 give 3030.
        const auto answerOf = [](int paragraphs) {
            QString markdown;
            for (int i = 0; i < paragraphs; ++i) {
                markdown += u"Paragraph %1: the words a long answer is made of, and then some more of them.\n\n"_s.arg(i);
                if (i % 100 == 50)
                    markdown += u"```cpp\nint x = %1;\nreturn x;\n```\n\n"_s.arg(i);
            }
            return markdown;
        };
        {
            Screen screen;
            QQuickItem *answer = showAnswer(screen, answerOf(60));
            QVERIFY(answer);
            QObject *blocks = inside(answer, u"markdownBlocks"_s);
            // bodyBlocks() skips blocks that are not made, so the full count shows that the short
            // answer is drawn whole.
            QTRY_COMPARE(bodyBlocks(answer).size(), 61);
            QTRY_VERIFY(std::abs(blocks->property("contentHeight").toReal() - blocks->property("height").toReal()) < 1);
            const qreal drawn = blocks->property("contentHeight").toReal();
            const qreal estimated = blocks->property("model").value<QObject *>()->property("estimatedHeight").toReal();
            // The model's estimate may be off by less than a quarter of what was drawn: for 4000
            // pixels it has to lie between 3000 and 5000. A long answer's scroll position rests on
            // it.
            QVERIFY2(std::abs(estimated - drawn) < 0.25 * drawn, qPrintable(u"%1 estimated, %2 drawn"_s.arg(estimated).arg(drawn)));
        }
        Screen screen;
        QQuickItem *answer = showAnswer(screen, answerOf(3000));
        QVERIFY(answer);
        auto *list = screen.item(u"messageList"_s);
        // Finds a block by the start of its text among those that lie in the list's view. Blocks
        // made just outside the view do not count, so a hit means a reader can see it.
        const auto shownBlock = [&](const QString &start) -> QQuickItem * {
            QList<QObject *> found;
            collect(answer, u"body"_s, found);
            for (QObject *block : std::as_const(found)) {
                auto *item = qobject_cast<QQuickItem *>(block);
                const QRectF at = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
                if (item->isVisible() && at.bottom() > 0 && at.top() < list->height() && plainText(block).startsWith(start))
                    return item;
            }
            return nullptr;
        };
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTRY_VERIFY(shownBlock(u"Paragraph 2999:"_s));
        // Fewer than 150 of the 3030 blocks exist, both at the end and, below, after the jump to
        // the start.
        QVERIFY(bodyBlocks(answer).size() < 150);

        list->setProperty("following", false);
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTRY_VERIFY(shownBlock(u"Paragraph 0:"_s));
        QVERIFY(bodyBlocks(answer).size() < 150);
        QQuickItem *first = shownBlock(u"Paragraph 0:"_s);
        // Blocks near the view are still being made and measured for a moment. The paragraph being
        // read must not move by a pixel meanwhile.
        const QPointF at = first->mapToScene(QPointF());
        QTest::qWait(200);
        QCOMPARE(first->mapToScene(QPointF()), at);
    }

    // A long chat opens at its end with its newest messages; reading back up reads the ones
    // before as they near, and what is in view stays where it is while they come, also when
    // the list stands at its very start (the scroll bar dragged to the top).
    void aLongChatIsReadOnAsItIsReadBack()
    {
        Screen screen;
        ChatSessionEntity session(u"gpt-4o"_s, u"openai"_s, u"Years"_s);
        constexpr int stored = 1000;
        // Even numbers are prompts and odd ones answers, and the text carries the number, so a row
        // can be told by its content after the indices have shifted.
        for (int i = 0; i < stored; ++i)
            session.messages.add(std::make_shared<ChatMessageEntity>(u"Message %1"_s.arg(i), i % 2 ? u"assistant"_s : u"user"_s,
                                                                     currentDateTime(), 3, 0.0));
        const auto id = screen.world.sessions().put(session);
        screen.world.app->chatBloc().add(LoadSessions{});
        screen.select(id);
        auto *list = screen.item(u"messageList"_s);
        auto *rows = list->property("model").value<QAbstractItemModel *>();
        const auto count = [&] { return list->property("count").toInt(); };
        // Read from the model and not from a bubble, as rows out of view need not have one.
        const auto textAt = [&](int row) { return rows->data(rows->index(row, 0), MessageListModel::ContentRole).toString(); };
        QTRY_VERIFY(count() > 0 && list->property("atYEnd").toBool());
        // Only the newest part has been read when the chat opens, and it ends with the last
        // message.
        QVERIFY(count() < stored);
        QCOMPARE(textAt(count() - 1), u"Message 999"_s);

        list->setProperty("following", false);
        // The bubble at the upper edge of the view: half way across and one pixel below the edge,
        // to avoid the line between two. The layout is forced first, because after a jump the
        // bubbles are not placed until the next frame. Null when the point falls in a gap.
        const auto topBubble = [&] {
            QMetaObject::invokeMethod(list, "forceLayout");
            QQuickItem *top = nullptr;
            QMetaObject::invokeMethod(list, "itemAt", Q_RETURN_ARG(QQuickItem *, top), Q_ARG(qreal, list->width() / 2),
                                      Q_ARG(qreal, list->property("contentY").toReal() + 1));
            return top;
        };
        int reads = 0;
        // Goes on while the model has earlier messages. The bound of 1000 steps turns a list that
        // stops reading into a failure and not an endless loop.
        for (int step = 0; step < 1000 && rows->property("hasEarlier").toBool(); ++step) {
            const int before = count();
            // The first two reads happen while scrolling up by 300 pixels at a time. The third is
            // set off from the very start of the list, where new rows are put in directly above
            // the view.
            if (reads == 2)
                QMetaObject::invokeMethod(list, "positionViewAtBeginning");
            else
                list->setProperty("contentY", list->property("contentY").toReal() - 300);
            QQuickItem *top = topBubble();
            QVERIFY(top);
            // Row, text and height in the window are noted before the event loop runs, since the
            // earlier messages may be put in during the wait below.
            const int row = top->property("index").toInt();
            const QString text = textAt(row);
            const qreal at = top->mapToScene({0, 0}).y();
            QTest::qWait(20);
            // Nothing was read in this step, so there is no shift to check.
            if (count() == before)
                continue;
            ++reads;
            // The rows read came before it: the message it showed is still there, where it was.
            QMetaObject::invokeMethod(list, "forceLayout");
            // Rows added in front push the old ones down: row 3 in a list that grew from 100 to
            // 150 is now row 53.
            const int now = row + count() - before;
            QCOMPARE(textAt(now), text);
            QQuickItem *same = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, same), Q_ARG(int, now));
            QVERIFY(same);
            // Within one pixel of where it stood. A larger jump would make the reader lose the
            // line.
            QVERIFY2(std::abs(same->mapToScene({0, 0}).y() - at) < 1,
                     qPrintable(u"%1 moved from %2 to %3"_s.arg(text).arg(at).arg(same->mapToScene({0, 0}).y())));
        }
        QVERIFY(reads >= 2);
        QCOMPARE(count(), stored);
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        // While the start is being laid out there may be no bubble at that point. The -1 keeps the
        // wait going without touching a null pointer.
        QTRY_COMPARE(topBubble() ? topBubble()->property("index").toInt() : -1, 0);
        QCOMPARE(textAt(0), u"Message 0"_s);
    }

    // The actions under a long answer stand below its last block in every frame, at the end and
    // after reading back up: the answer is placed by estimates, and its closing table lays
    // itself out only once made, taller than estimated.
    void theActionsStandBelowALongAnswer()
    {
        Screen screen;
        screen.window->resize(QSize(1200, 800));
        QString answer;
        // Four hundred paragraphs, so that the answer is placed by estimates, then a table whose
        // last column wraps. The table grows once it is made, which is when the actions could be
        // drawn over it.
        for (int i = 0; i < 400; ++i)
            answer += u"Paragraph %1: the words a long answer is made of, and then some more of them.\n\n"_s.arg(i);
        answer += u"| Structure | Insert | Lookup | Notes |\n|:--|:-:|:-:|--:|\n"_s;
        for (int row = 0; row < 12; ++row)
            answer += u"| sorted vector %1 | O(n) | O(log n) | cache friendly, with a note long enough to wrap in its column "
                      "twice over, and then a little more |\n"_s.arg(row);
        ChatSessionEntity session(u"gpt-4o"_s, u"openai"_s, u"Long table"_s);
        session.messages.add(std::make_shared<ChatMessageEntity>(u"Compare them"_s, u"user"_s, currentDateTime(), 3, 0.0));
        session.messages.add(std::make_shared<ChatMessageEntity>(answer, u"assistant"_s, currentDateTime(), 10, 0.001));
        const auto id = screen.world.sessions().put(session);
        screen.world.app->chatBloc().add(LoadSessions{});

        auto *list = screen.item(u"messageList"_s);
        QQuickItem *answerBubble = nullptr;
        QQuickItem *actions = nullptr;
        QQuickItem *blocks = nullptr;
        // The lowest point a block of the answer is drawn at, and the top of its actions, in the
        // window; a list that clips draws nothing below its own bottom.
        QStringList overlaps;
        // Notes an overlap and does not fail on the spot: it runs inside a signal handler, where a
        // failing check would return from the handler only. The test looks at the collected list
        // afterwards, and the phase tells when it happened.
        const auto check = [&](const QString &when) {
            if (!answerBubble || !answerBubble->isVisible() || !actions->isVisible())
                return;
            qreal lowest = -1;
            // The block list's content item holds the made blocks as children. Those without a
            // height or hidden ones draw nothing and are left out.
            for (QQuickItem *block : blocks->property("contentItem").value<QQuickItem *>()->childItems()) {
                if (block->isVisible() && block->height() > 0)
                    lowest = std::max(lowest, block->mapToScene(QPointF(0, block->height())).y());
            }
            // A clipping list cuts its blocks at its own bottom, so what would reach further does
            // not cover the actions.
            if (blocks->clip())
                lowest = std::min(lowest, blocks->mapToScene(QPointF(0, blocks->height())).y());
            const qreal top = actions->mapToScene(QPointF()).y();
            // Half a pixel is allowed for rounding. A block ending at 500.4 with the actions at
            // 500 passes, one ending at 501 does not.
            if (lowest > top + 0.5)
                overlaps << u"%1: a block reaches %2, the actions start at %3"_s.arg(when).arg(lowest).arg(top);
        };
        QString phase = u"opening"_s;
        // Sent for each frame before it is rendered, so an overlap that lasts a single frame is
        // seen too. It is connected before the chat is opened, so the first frames are included.
        // Until the answer's bubble appears, the handler looks for it; afterwards it only checks.
        QObject::connect(screen.window, &QQuickWindow::afterAnimating, screen.window, [&] {
            if (!answerBubble) {
                const QList<QQuickItem *> shownBubbles = screen.bubbles();
                // The chat's first frame may show the prompt alone, so the last bubble counts as
                // the answer only when its text starts like it.
                if (shownBubbles.isEmpty() || !inside(shownBubbles.constLast(), u"bodyFrame"_s)->property("markdown").toString().startsWith(u"Paragraph"_s))
                    return;
                answerBubble = shownBubbles.constLast();
                actions = qobject_cast<QQuickItem *>(inside(answerBubble, u"messageActions"_s));
                blocks = qobject_cast<QQuickItem *>(inside(answerBubble, u"markdownBlocks"_s));
            }
            check(phase);
        });
        screen.select(id);
        QTRY_VERIFY(answerBubble);
        QVERIFY(answerBubble->property("isStreaming").toBool() == false);
        QVERIFY(shown(inside(actions, u"regenerateButton"_s)));
        QTRY_VERIFY(list->property("atYEnd").toBool());
        // The table is drawn, in view, above the actions.
        QTRY_VERIFY(shown(screen.find(u"tableCell"_s)));
        // Half a second more of frames, in which late layout of the table would show up in the
        // list.
        QTest::qWait(500);
        check(u"at the end"_s);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(u'\n')));

        // Read back a few screens and come down to the end again.
        phase = u"reading back"_s;
        list->setProperty("following", false);
        for (int step = 0; step < 8; ++step) {
            // Eight steps of 300 pixels take the table out of view, so coming back makes the list
            // place the end once more.
            list->setProperty("contentY", list->property("contentY").toReal() - 300);
            QTest::qWait(30);
        }
        phase = u"back at the end"_s;
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTest::qWait(300);
        check(u"at the end again"_s);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(u'\n')));
    }

    // A link opens nothing on a click, shows its address while hovered, and copies it from its
    // menu. The whole message copies as its Markdown.
    void linksAreInertAndShowTheirAddress()
    {
        Screen screen;
        OpenedUrls opened;
        const QString markdown = u"[docs](https://example.com/docs?a=1&b=2)"_s;
        QQuickItem *answer = showAnswer(screen, markdown);
        QVERIFY(answer);
        auto *body = qobject_cast<QQuickItem *>(inside(answer, u"body"_s));
        QTRY_VERIFY(body && body->height() > 0);
        // Eight pixels in from the left lies on the word "docs", which starts the message.
        const QPoint onLink = body->mapToScene(QPointF(8, body->height() / 2)).toPoint();

        QTest::mouseMove(screen.window, onLink);
        QTRY_COMPARE(body->property("hoveredLink").toString(), u"https://example.com/docs?a=1&b=2"_s);
        // Underlined under its whole text while hovered, and only then.
        QList<QObject *> lines;
        collect(body, u"linkUnderline"_s, lines);
        QCOMPARE(lines.size(), 1);
        // The underline has to be as wide as the word in the body's own font, give or take three
        // pixels, and not as wide as the message.
        const qreal wordWidth = QFontMetricsF(body->property("font").value<QFont>()).horizontalAdvance(u"docs"_s);
        QVERIFY2(std::abs(lines.first()->property("width").toReal() - wordWidth) < 3,
                 qPrintable(QString::number(lines.first()->property("width").toReal())));
        QObject *tip = inside(answer, u"linkToolTip"_s);
        QTRY_VERIFY(tip->property("visible").toBool());
        QCOMPARE(text(tip), u"https://example.com/docs?a=1&b=2"_s);
        // Above the link inside the message, not centred on the message's left edge (over the
        // sidebar beside it).
        QCOMPARE(tip->property("parent").value<QQuickItem *>(), body);
        QVERIFY2(tip->property("x").toReal() >= 0, qPrintable(QString::number(tip->property("x").toReal())));
        QVERIFY(tip->property("y").toReal() < body->height() / 2);
        // The handlers of OpenedUrls would have recorded an attempt to open the address; the short
        // wait leaves time for one.
        QTest::mouseClick(screen.window, Qt::LeftButton, {}, onLink);
        QTest::qWait(50);
        QVERIFY(opened.urls.isEmpty());

        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(screen.window, Qt::RightButton, {}, onLink);
        QObject *menu = inside(answer, u"linkMenu"_s);
        QTRY_VERIFY(menu->property("opened").toBool());
        QObject *item = screen.find(u"copyLinkItem"_s);
        QCOMPARE(text(item), u"Copy link"_s);
        // Sets off the menu item through its signal, which runs its handler without depending on
        // where the menu was placed.
        QMetaObject::invokeMethod(item, "triggered");
        QCOMPARE(QGuiApplication::clipboard()->text(), u"https://example.com/docs?a=1&b=2"_s);
        QVERIFY(opened.urls.isEmpty());
        QMetaObject::invokeMethod(menu, "close");
        // Close to the right edge there is no text, so the link is no longer hovered and its
        // underline has to go.
        QTest::mouseMove(screen.window, body->mapToScene(QPointF(body->width() - 4, body->height() / 2)).toPoint());
        QTRY_COMPARE(body->property("hoveredLink").toString(), QString());
        // collect() appends, so the underline found earlier would still be in the list.
        lines.clear();
        collect(body, u"linkUnderline"_s, lines);
        QVERIFY(lines.isEmpty());

        QObject *copyMessage = inside(answer, u"copyButton"_s);
        QCOMPARE(text(copyMessage), u"Copy"_s);
        QMetaObject::invokeMethod(copyMessage, "clicked");
        QCOMPARE(QGuiApplication::clipboard()->text(), markdown);
    }

    // In a wide window the messages keep a reading width, centred, and the input lines up with them.
    void messagesKeepAReadingWidth()
    {
        Screen screen;
        // Has a heading, emphasis, a link, a code block, a table, a quote and a nested task list,
        // so the pictures taken at both sizes show how each looks.
        const QString answer =
            u"## Merging two sorted lists\n\nWalk both lists with one index each and take the smaller head; "
            "it runs in *O(n + m)* and keeps equal items in order (see [the docs](https://docs.python.org/3/library/heapq.html)).\n\n"
            "```python\ndef merge(a, b):\n    \"\"\"Merge two sorted lists.\"\"\"\n    result, i, j = [], 0, 0\n"
            "    while i < len(a) and j < len(b):\n        if a[i] <= b[j]:\n            result.append(a[i]); i += 1\n"
            "        else:\n            result.append(b[j]); j += 1\n    return result + a[i:] + b[j:]  # the rest\n```\n\n"
            "| Approach | Time | Extra space |\n|:--|:-:|--:|\n| two indices | O(n + m) | O(n + m) |\n"
            "| `heapq.merge` | O(n + m) | O(1) |\n| sort the concatenation | O((n + m) log(n + m)) | O(n + m) |\n\n"
            "> For many lists at once, `heapq.merge(*lists)` keeps only one head per list.\n\n"
            "- [x] handles empty lists\n- [ ] handles iterators\n  - use `next()` with a default\n"_s;
        QQuickItem *bubble = showAnswer(screen, answer);
        QVERIFY(bubble);
        for (const QSize size : {QSize(1200, 800), QSize(1920, 1080)}) {
            screen.window->resize(size);
            auto *list = screen.item(u"messageList"_s);
            auto *strip = screen.item(u"inputStrip"_s);
            // The bubble takes the list's width up to 860 pixels. The wait covers the layout after
            // the resize.
            QTRY_COMPARE(bubble->width(), std::min(list->width(), 860.0));
            const qreal left = bubble->mapToScene(QPointF()).x() - list->mapToScene(QPointF()).x();
            // Centred on a whole pixel: a list 940 wide leaves 40 on the left, and one 941 wide
            // leaves 40.5, which rounds to 41.
            QCOMPARE(left, std::round((list->width() - bubble->width()) / 2));
            QCOMPARE(strip->mapToScene(QPointF()).x(), bubble->mapToScene(QPointF()).x());
            QCOMPARE(strip->width(), bubble->width());
            QTest::qWait(100);
            screen.screenshot(u"chat-markdown-%1"_s.arg(size.width()));
        }
    }

    // The two chats cost 2.0 and 6.5, together 8.50, and the message without a cost adds nothing.
    // The limit is then moved around that sum: 10 is close, 8.5 is reached, and 0 means no limit.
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
        QCOMPARE(text(screen.find(u"bannerText"_s)), u"Approaching budget limit! ($8.50 / $10.00)"_s);
        QCOMPARE(banner->property("color").value<QColor>(), QColor::fromRgba(0xE6BC7000));
        // The sidebar shows the open chat's share, while the banner counts both chats.
        QCOMPARE(text(screen.find(u"sessionCost"_s)), u"$6.50"_s);
        QVERIFY(shown(screen.find(u"messageField"_s)));

        // Spending equal to the limit already counts as exceeded. Blocking is off, so the banner
        // changes and the field stays.
        screen.world.app->settingsBloc().add(UpdateBudget(8.5, false));
        QTRY_COMPARE(text(screen.find(u"bannerText"_s)), u"Budget limit exceeded! ($8.50 / $8.50)"_s);
        QCOMPARE(banner->property("color").value<QColor>(), QColor::fromRgba(0xE6F33A2C));
        QVERIFY(shown(screen.find(u"messageField"_s)));

        // Left in the field while it is hidden, and looked for again at the end: the block must
        // not cost the user a draft.
        screen.item(u"messageField"_s)->setProperty("text", u"kept"_s);
        screen.world.app->settingsBloc().add(UpdateBudget(8.5, true));
        QTRY_VERIFY(shown(screen.find(u"inputBlockedText"_s)));
        QCOMPARE(text(screen.find(u"inputBlockedText"_s)), u"Input blocked: Budget limit reached."_s);
        QVERIFY(!shown(screen.find(u"messageField"_s)));
        screen.screenshot(u"budget-banner"_s);
        // Written with SIGNAL() because the signal is declared in QML and has no C++ member to
        // point to.
        QSignalSpy openSettings(screen.page, SIGNAL(openSettings(QString)));
        screen.click(u"changeLimitButton"_s);
        QCOMPARE(openSettings.size(), 1);

        // Blocking is still switched on here, but with a limit of 0 there is nothing to exceed.
        screen.world.app->settingsBloc().add(UpdateBudget(0.0, true));
        QTRY_VERIFY(!shown(banner));
        QTRY_VERIFY(shown(screen.find(u"messageField"_s)));
        QCOMPARE(text(screen.find(u"messageField"_s)), u"kept"_s);
    }

    // Only the selected, expanded row can be renamed; a blank title and Enter keep the dialog open.
    void renameKeepsTheDialogForBlankTitles()
    {
        Screen screen;
        // An empty title is stored as it is; "Untitled Chat" exists only in what the sidebar
        // draws.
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
        // The dialog's button has the same name as the one in the row, so it is looked up inside
        // the dialog.
        screen.click(qobject_cast<QQuickItem *>(inside(dialog, u"renameButton"_s)));
        field->setProperty("text", u"  New name "_s);
        // No characters are typed; this focuses the field and presses Return. The title in it is
        // valid, yet the dialog stays open and the store keeps the old name, as only the button
        // renames.
        screen.type(u"renameField"_s, QString(), true);
        QTest::qWait(100);
        QVERIFY(dialog->property("visible").toBool());
        QCOMPARE(screen.world.sessions().get(id)->title, u"Old name"_s);

        screen.click(qobject_cast<QQuickItem *>(inside(dialog, u"renameButton"_s)));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // The spaces around the name are gone both in the row and in the store.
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
        // Records each width on the way, as the end value alone would not tell an animation from a
        // jump.
        connect(sidebar, &QQuickItem::widthChanged, this, [&] { widths.append(sidebar->width()); });
        screen.click(u"sidebarToggle"_s);
        QTRY_COMPARE(sidebar->width(), 72.0);
        QVERIFY2(widths.size() > 3, "the width was not animated");
        // Sorted when read backwards, so the width went down from step to step and did not swing
        // back.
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
        // The collapsed row is labelled with the first letter of the title as shown, here the U of
        // "Untitled Chat", although the stored title is empty.
        QCOMPARE(text(inside(row, u"sessionInitial"_s)), u"U"_s); // told apart by their titles' letters
        QVERIFY(!shown(inside(row, u"selectedMark"_s)));

        // Selected, the collapsed row is marked beyond its icon's brightness.
        screen.click(qobject_cast<QQuickItem *>(inside(row, u"sessionIcon"_s)));
        QTRY_VERIFY(shown(screen.find(u"messageList"_s)));
        QCOMPARE(screen.world.app->chatBloc().state().currentSession->id, id);
        // The chat is now selected, which in the wide sidebar would bring up its rename button.
        // Collapsed, it stays hidden.
        QVERIFY(!shown(inside(row, u"renameButton"_s)));
        QVERIFY(shown(inside(row, u"selectedMark"_s)));

        QSignalSpy openSettings(screen.page, SIGNAL(openSettings(QString)));
        screen.click(u"settingsIcon"_s);
        QCOMPARE(openSettings.size(), 1);
        screen.click(u"sidebarToggle"_s);
        QTRY_COMPARE(sidebar->width(), 260.0);
        screen.click(u"settingsEntry"_s);
        // The spy has counted one signal from the collapsed icon and one from the full entry.
        QCOMPARE(openSettings.size(), 2);
    }

    // With more chats than the sidebar shows: the open one is kept in view, Tab and the arrow
    // keys only reach rows the user can see, and the order is by creation or by last activity.
    void theSidebarKeepsItsRowsInView()
    {
        Screen screen({u"openai"_s});
        QList<std::uint64_t> ids;
        for (int i = 0; i < 30; ++i)
            ids.append(screen.world.storeSession({0.001}));
        screen.world.app->chatBloc().add(LoadSessions{});
        QTRY_VERIFY(screen.rows().size() > 3);
        QQuickItem *list = screen.item(u"sessionList"_s);
        // The row has to lie wholly inside the list, with half a pixel allowed for rounding at
        // both edges.
        const auto inView = [&](QQuickItem *row) {
            const QRectF r = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
            return r.top() >= -0.5 && r.bottom() <= list->height() + 0.5;
        };
        // Null while the view has no delegate for that chat, so a check asks for the row and its
        // position together and polls until both hold.
        const auto rowOf = [&](std::uint64_t id) -> QQuickItem * {
            for (QQuickItem *row : screen.rows()) {
                if (row->property("sessionId").toULongLong() == id)
                    return row;
            }
            return nullptr;
        };

        // Opened from elsewhere (a search result, say): its row comes into view.
        for (const std::uint64_t id : {ids.first(), ids.last(), ids.at(15)}) {
            // The first, the last and a middle one, so the list has to scroll both ways.
            screen.select(id);
            QTRY_VERIFY(rowOf(id) && inView(rowOf(id)));
        }

        // Tab walks the rows, each in view as it is reached; the arrows move between rows.
        QQuickItem *first = screen.rows().constFirst();
        list->setProperty("contentY", 0);
        first = screen.rows().constFirst();
        first->forceActiveFocus(Qt::TabFocusReason);
        for (int step = 0; step < 25; ++step) {
            QTest::keyClick(screen.window, Qt::Key_Tab);
            QQuickItem *focused = screen.window->activeFocusItem();
            // Tab also stops at other controls, and after the last row it leaves the list; those
            // stops are passed over.
            if (focused && focused->objectName() == u"sessionRow"_s)
                QTRY_VERIFY2(inView(focused), qPrintable(u"Tab stop %1 is out of view"_s.arg(step)));
        }
        first = screen.rows().constFirst();
        first->forceActiveFocus(Qt::TabFocusReason);
        const int startRow = first->property("index").toInt();
        for (int step = 1; step <= 20; ++step) {
            QTest::keyClick(screen.window, Qt::Key_Down);
            QQuickItem *focused = screen.window->activeFocusItem();
            QVERIFY(focused && focused->objectName() == u"sessionRow"_s);
            // One key press moves exactly one row, also across the edge of the view where the next
            // row has to be scrolled in first. After 20 steps down, one step up ends on the start
            // row plus 19.
            QCOMPARE(focused->property("index").toInt(), startRow + step);
            QTRY_VERIFY(inView(focused));
        }
        QTest::keyClick(screen.window, Qt::Key_Up);
        QCOMPARE(screen.window->activeFocusItem()->property("index").toInt(), startRow + 19);

        // By last activity: a chat that gets a message stands first.
        const auto firstRowId = [&] {
            // A list view's start is its originY, which need not be 0 once rows have been added or
            // moved. Going there makes the first chat's row exist before it is read.
            list->setProperty("contentY", list->property("originY"));
            return screen.rows().constFirst()->property("sessionId").toULongLong();
        };
        const std::uint64_t createdFirst = firstRowId();
        screen.click(u"sortButton"_s);
        QTRY_COMPARE(screen.find(u"sortButton"_s)->property("tip").toString(), u"Sort by creation"_s);
        // A chat that does not already stand first, or moving it to the top would show nothing.
        const std::uint64_t old = ids.at(3) == createdFirst ? ids.at(4) : ids.at(3);
        screen.select(old);
        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"ok"_s})));
        screen.type(u"messageField"_s, u"again"_s, true);
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        QTRY_COMPARE(firstRowId(), old);
        screen.click(u"sortButton"_s);
        // Sorting by creation again brings back the earlier first row, so the new message changed
        // the order of one view and not the chats' creation.
        QTRY_COMPARE(firstRowId(), createdFirst);
    }

    // A long chat opens at its end and follows the answer as it streams; scrolled up, nothing
    // moves and "Jump to latest" brings the end back. The send button is Stop meanwhile: the
    // server sees the connection close and the partial answer is stored, marked stopped.
    void theListFollowsAndStopEndsTheAnswer()
    {
        Screen screen({u"openai"_s});
        // Eighty messages, far more than fit the view; the prompt and its answer make it 82.
        const auto id = screen.world.storeSession(QList<std::optional<double>>(80, 0.001));
        screen.world.app->chatBloc().add(LoadSessions{});
        screen.select(id);
        QQuickItem *list = screen.item(u"messageList"_s);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        // The field has the focus as soon as a chat opens, without a click.
        QTRY_VERIFY(screen.find(u"messageField"_s)->property("activeFocus").toBool());

        screen.world.holdReply();
        screen.type(u"messageField"_s, u"more"_s, true);
        QVERIFY(screen.world.sendPiece(u"line\n\n"_s.repeated(40)));
        QTRY_COMPARE(list->property("count").toInt(), 82);
        QTRY_VERIFY(list->property("atYEnd").toBool());

        // The user drags the text down to read further up.
        const QPoint top = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
        // Holds the left button and moves down by 400 pixels in steps of 20, as a finger would.
        // That scrolls the text back and has to end the following.
        QTest::mousePress(screen.window, Qt::LeftButton, {}, top);
        for (int step = 1; step <= 20; ++step)
            QTest::mouseMove(screen.window, top + QPoint(0, step * 20), 10);
        QTest::mouseRelease(screen.window, Qt::LeftButton, {}, top + QPoint(0, 400), 10);
        QTRY_VERIFY(!list->property("atYEnd").toBool());
        // A drag can run on after the release. The position noted below is final only once the
        // list has stopped moving.
        QTRY_VERIFY(!list->property("moving").toBool());
        QVERIFY(!list->property("following").toBool());
        const qreal readingAt = list->property("contentY").toReal();
        QVERIFY(screen.world.sendPiece(u"and more\n\n"_s.repeated(20)));
        QTest::qWait(100);
        // The new text made the answer longer below the view, and the reader's position did not
        // change at all.
        QCOMPARE(list->property("contentY").toReal(), readingAt);
        QVERIFY(shown(screen.find(u"jumpToLatest"_s)));

        QCOMPARE(screen.find(u"sendButton"_s)->property("tip").toString(), u"Stop"_s);
        // Noted before the click, as the server may have seen other connections close already.
        const int closed = screen.world.server.closedCount();
        screen.click(u"sendButton"_s);
        QTRY_VERIFY(screen.world.server.closedCount() > closed);
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        QCOMPARE(screen.find(u"sendButton"_s)->property("tip").toString(), u"Send"_s);
        const auto stored = screen.world.sessions().get(id);
        QCOMPARE(stored->messages.size(), std::size_t(82));
        // Index 81 is the answer to the prompt at index 80. It is stored with the text that had
        // arrived and marked as stopped, not as failed.
        QCOMPARE(stored->messages.at(81)->outcome, ChatMessageEntity::stoppedOutcome);
        QVERIFY(stored->messages.at(81)->content.startsWith(u"line"_s));

        screen.click(u"jumpToLatest"_s);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTRY_VERIFY(!shown(screen.find(u"jumpToLatest"_s)));
        QTRY_VERIFY(shown(inside(screen.bubbles().constLast(), u"stoppedMark"_s)));
        screen.screenshot(u"chat-stopped-answer"_s);
    }

    // Esc belongs to the page in front: over a streaming answer it leaves the settings page and
    // the answer goes on; on the chat screen itself it stops the answer.
    void escLeavesSettingsWithoutStoppingTheAnswer()
    {
        Screen screen({u"openai"_s}, Screen::Layout::stacked);
        const auto id = screen.world.storeSession({0.001});
        screen.world.app->chatBloc().add(LoadSessions{});
        screen.select(id);
        screen.world.holdReply();
        screen.type(u"messageField"_s, u"more"_s, true);
        QVERIFY(screen.world.sendPiece(u"so far"_s));
        // The state is read anew through this reference at each check, so it shows the bloc as it
        // is at that moment.
        const ChatBloc &chat = screen.world.app->chatBloc();
        QTRY_COMPARE(chat.state().partialResponse, u"so far"_s);

        QQuickItem *pages = screen.item(u"pages"_s);
        screen.click(u"settingsEntry"_s);
        QTRY_COMPARE(pages->property("depth").toInt(), 2);
        // Esc is pressed only after the page has slid in, so it is clear which page is in front
        // when the key arrives. The same holds after the way back.
        QTRY_VERIFY(!pages->property("busy").toBool());
        QTest::keyClick(screen.window, Qt::Key_Escape);
        QTRY_COMPARE(pages->property("depth").toInt(), 1);
        // Leaving the settings used up the key press; the answer behind them still streams.
        QVERIFY(chat.state().isStreaming);

        QTRY_VERIFY(!pages->property("busy").toBool());
        QTest::keyClick(screen.window, Qt::Key_Escape);
        QTRY_VERIFY(!chat.state().isStreaming);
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
        // Shift+Return put a line break into the prompt and did not send it; otherwise the chat
        // would hold "first" and "second" as two prompts.
        QCOMPARE(current->messages.at(0)->content, u"first\nsecond"_s);

        QString pasted;
        // Adds whole lines until the text has at least 1,048,576 characters. Each starts with four
        // spaces and the text ends in a line break, so trimming of any kind would show in the
        // comparisons.
        for (int i = 0; pasted.size() < 1024 * 1024; ++i)
            pasted += u"    code line %1 {\n"_s.arg(i);
        QGuiApplication::clipboard()->setText(pasted);
        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"ok"_s})));
        screen.item(u"messageField"_s)->forceActiveFocus();
        QTest::keySequence(screen.window, QKeySequence::Paste);
        // Compared without waiting, as the paste is handled while the key event is being
        // delivered.
        QCOMPARE(text(screen.find(u"messageField"_s)), pasted);
        QTest::keyClick(screen.window, Qt::Key_Return);
        // Two messages from before and two now. Laying out and sending this much text takes longer
        // than the default wait allows for.
        QTRY_VERIFY_WITH_TIMEOUT(screen.world.app->chatBloc().state().currentSession->messages.size() == 4, 20000);
        // Index 2 is the pasted prompt, after the first prompt and its answer. The store and,
        // below, the request must both hold it unchanged.
        QCOMPARE(screen.world.sessions().get(current->id)->messages.at(2)->content, pasted);
        const QJsonArray sent =
            QJsonDocument::fromJson(screen.world.server.requests().constLast().body).object()[u"messages"_s].toArray();
        QCOMPARE(sent.last()[u"content"_s].toString(), pasted);
    }

    // The input strip: a click anywhere on it starts typing (the field is one line in a taller
    // strip, and the style's undrawn scroll bars took clicks on its lower half); a prompt sent
    // while reading further up brings the list to its end; a prompt keeps its line breaks.
    void theInputStripTakesClicksAndShowsWhatWasSent()
    {
        Screen screen({u"openai"_s});
        const auto id = screen.world.storeSession(QList<std::optional<double>>(40, 0.001));
        screen.world.app->chatBloc().add(LoadSessions{});
        screen.select(id);
        QQuickItem *list = screen.item(u"messageList"_s);
        QQuickItem *field = screen.item(u"messageField"_s);
        QQuickItem *strip = screen.item(u"inputStrip"_s);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        // Over the chat: what it talks to.
        QVERIFY(shown(screen.find(u"chatHeader"_s)));
        QCOMPARE(text(screen.find(u"chatModel"_s)), u"OpenAI \u00b7 gpt-4o"_s);

        // Moves the focus to the list first, so that the field can have gained it only through
        // this click. The point is relative to the item given and is turned into window
        // coordinates.
        const auto clickAt = [&](QQuickItem *on, QPointF at) {
            list->forceActiveFocus();
            QVERIFY(!field->hasActiveFocus());
            QTest::mouseClick(screen.window, Qt::LeftButton, {}, on->mapToScene(at).toPoint());
            QTRY_VERIFY(field->hasActiveFocus());
        };
        // Three places a click could miss: the field's lower edge, its right edge, where a scroll
        // bar would sit, and the strip below the field.
        clickAt(field, {field->width() / 2, field->height() - 3});
        clickAt(field, {field->width() - 6, field->height() / 2});
        clickAt(strip, {strip->width() / 3, strip->height() - 4});

        // Read further up, then send.
        list->setProperty("contentY", 0);
        // A notch upwards over the list, as a user reading back would turn it, so that the list no
        // longer stands at its end when the prompt goes out.
        wheel(screen.window, list, {0, 120});
        QTRY_VERIFY(!list->property("atYEnd").toBool());
        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"ok"_s})));
        screen.type(u"messageField"_s, u"first"_s, false);
        QTest::keyClick(screen.window, Qt::Key_Return, Qt::ShiftModifier);
        screen.type(u"messageField"_s, u"second"_s, true);
        QTRY_COMPARE(list->property("count").toInt(), 42);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        const QList<QQuickItem *> bubbles = screen.bubbles();
        QVERIFY(bubbles.size() >= 2);
        // The answer is the last bubble, so the prompt is the one before it.
        const QStringList prompt = bodyBlocks(bubbles.at(bubbles.size() - 2));
        QCOMPARE(prompt.size(), 1);
        // The rendered text may break a line inside a paragraph with a line separator character.
        // It is turned into a plain line break so that the comparison is about the break and not
        // its kind.
        QCOMPARE(QString(prompt.constFirst()).replace(QChar::LineSeparator, u'\n'), u"first\nsecond"_s);
    }

    // Stop, Regenerate, Esc, Edit and Retry in one chat: what the list draws afterwards is what
    // the same chat draws when it is opened afresh, nothing of an earlier answer left over it.
    void aSequenceOfAnswersLeavesNothingDrawnBehind()
    {
        Screen screen({u"openai"_s});
        screen.world.app->chatBloc().add(NewSession(u"openai"_s, u"gpt-4o"_s));
        QVERIFY(waitUntil([&] { return shown(screen.find(u"messageField"_s)); }));
        const ChatBloc &chat = screen.world.app->chatBloc();
        const auto paragraphs = [](const QString &word, int count) {
            QString text;
            for (int i = 0; i < count; ++i)
                text += u"%1 paragraph %2: %3\n\n"_s.arg(word).arg(i).arg(u"words of the answer "_s.repeated(12));
            return text;
        };
        const auto lastBubble = [&] { return screen.bubbles().constLast(); };
        // Besides waiting for the end of the exchange, this leaves 300 ms for animations and late
        // layout, so that the pictures show a state at rest.
        const auto settle = [&] {
            QTRY_VERIFY(!chat.state().isStreaming);
            QTest::qWait(300);
        };

        // An answer stopped with the button.
        screen.world.holdReply();
        screen.type(u"messageField"_s, u"tell me"_s, true);
        QVERIFY(screen.world.sendPiece(paragraphs(u"Stopped"_s, 30)));
        QTRY_VERIFY(chat.state().partialResponse.size() > 1000);
        // Gives the partial answer time to be drawn, as only something drawn could be left behind
        // when it is cut off.
        QTest::qWait(250);
        screen.click(u"sendButton"_s);
        settle();
        screen.screenshot(u"sequence-1-stopped"_s);

        // Regenerated, then stopped with Esc.
        screen.world.holdReply();
        screen.click(qobject_cast<QQuickItem *>(inside(lastBubble(), u"regenerateButton"_s)));
        QVERIFY(screen.world.sendPiece(paragraphs(u"Escaped"_s, 12)));
        QTRY_VERIFY(chat.state().partialResponse.size() > 500);
        QTest::qWait(250);
        QTest::keyClick(screen.window, Qt::Key_Escape);
        settle();
        screen.screenshot(u"sequence-2-escaped"_s);

        // The prompt edited: a short answer that fails, then retried.
        QQuickItem *list = screen.item(u"messageList"_s);
        // The prompt has scrolled far out of view above the long answer, so the list goes to its
        // start before the edit button is clicked.
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTRY_VERIFY(list->property("atYBeginning").toBool());
        QQuickItem *prompt = screen.bubbles().constFirst();
        screen.click(qobject_cast<QQuickItem *>(inside(prompt, u"editButton"_s)));
        QTRY_VERIFY(screen.find(u"editPromptDialog"_s)->property("opened").toBool());
        screen.find(u"editPromptField"_s)->setProperty("text", u"tell me again"_s);
        screen.world.server.enqueue(ScriptedReply::json(500, "Internal Server Error", "{\"error\":{}}"));
        screen.click(u"editSendButton"_s);
        QTRY_VERIFY(!screen.find(u"editPromptDialog"_s)->property("visible").toBool());
        QTRY_VERIFY(shown(inside(lastBubble(), u"errorFrame"_s)));
        settle();
        screen.screenshot(u"sequence-3-edited"_s);
        // The retry uses the same button as a regeneration, and here it is answered with a short
        // text that works. Where the long answers stood, most of the area must now be empty.
        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"Retried and **done**."_s})));
        screen.click(qobject_cast<QQuickItem *>(inside(lastBubble(), u"regenerateButton"_s)));
        QTRY_VERIFY(!shown(inside(lastBubble(), u"errorFrame"_s)));
        settle();
        screen.screenshot(u"sequence-4-retried"_s);

        // Taken before the chat is left: this is the picture that grew out of the whole sequence.
        const QImage drawn = screen.window->grabWindow();
        const auto id = chat.state().currentSession->id;
        const auto other = screen.world.storeSession({0.001});
        screen.world.app->chatBloc().add(LoadSessions{});
        screen.select(other);
        // The other chat has one message, so a single bubble shows that the switch took place and
        // the first chat will be built afresh on return.
        QTRY_COMPARE(screen.bubbles().size(), 1);
        screen.select(id);
        QTRY_VERIFY(screen.item(u"messageList"_s)->property("atYEnd").toBool());
        QTest::qWait(300);
        screen.screenshot(u"sequence-5-reopened"_s);
        // Only the message list is compared, since the sidebar has gained a chat in the meantime.
        const QRect area = list->mapRectToScene(QRectF(0, 0, list->width(), list->height())).toRect();
        // Pixel for pixel, so any rest of an earlier answer shows up even if the items themselves
        // report the right state.
        QCOMPARE(drawn.copy(area), screen.window->grabWindow().copy(area));
    }

    // The chat screen's keys work wherever the focus is, a selectable answer included.
    void shortcutsWorkAfterAClickIntoAnAnswer()
    {
        Screen screen({u"openai"_s});
        QQuickItem *bubble = showAnswer(screen, u"Some **answer** text to click into."_s);
        QVERIFY(bubble);
        QQuickItem *body = qobject_cast<QQuickItem *>(inside(bubble, u"body"_s));
        QVERIFY(body);
        // Puts the focus into the answer's text before each shortcut, because the shortcut before
        // it has moved the focus elsewhere. A selectable text handles keys itself, which is what
        // could swallow the shortcut.
        const auto clickIntoAnswer = [&] {
            QTest::mouseClick(screen.window, Qt::LeftButton, {}, body->mapToScene(QPointF(20, body->height() / 2)).toPoint());
            QTRY_VERIFY(body->hasActiveFocus());
        };

        clickIntoAnswer();
        QTest::keyClick(screen.window, Qt::Key_L, Qt::ControlModifier);
        QTRY_VERIFY(screen.item(u"messageField"_s)->hasActiveFocus());

        clickIntoAnswer();
        QTest::keyClick(screen.window, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(screen.find(u"newChatDialog"_s)->property("opened").toBool());
        QTest::keyClick(screen.window, Qt::Key_Escape);
        QTRY_VERIFY(!screen.find(u"newChatDialog"_s)->property("visible").toBool());

        clickIntoAnswer();
        QSignalSpy openSettings(screen.page, SIGNAL(openSettings(QString)));
        QTest::keyClick(screen.window, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(openSettings.size(), 1);

        clickIntoAnswer();
        QTest::keyClick(screen.window, Qt::Key_F, Qt::ControlModifier);
        // The field may not exist until the search is opened, so the pointer is tested within the
        // wait.
        QTRY_VERIFY(screen.item(u"searchField"_s) && screen.item(u"searchField"_s)->hasActiveFocus());
    }

    // A 401 is drawn as an error with "Retry"; retrying asks again without it. The failed try is
    // no version of the answer: it stays where it happened, and the answer is its first version.
    // Copy puts the Markdown source on the clipboard.
    void aFailureIsAnErrorThatCanBeRetried()
    {
        Screen screen({u"openai"_s});
        QQuickItem *failed = failedFirstAnswer(screen);
        QVERIFY(failed);
        QVERIFY(!shown(inside(failed, u"meta"_s)));
        QCOMPARE(text(inside(failed, u"regenerateButton"_s)), u"Retry"_s);
        QVERIFY(shown(inside(screen.bubbles()[0], u"editButton"_s)));
        screen.screenshot(u"chat-failed-answer"_s);

        // The retry fails too, with another status, so that two failed tries in a row are covered:
        // a prompt and two errors make three bubbles.
        screen.world.server.enqueue(ScriptedReply::json(500, "Internal Server Error", "{\"error\":{}}"));
        screen.click(qobject_cast<QQuickItem *>(inside(failed, u"regenerateButton"_s)));
        QTRY_COMPARE(screen.world.server.requests().size(), 2);
        QTRY_COMPARE(screen.bubbles().size(), 3);
        QTRY_VERIFY(shown(inside(screen.bubbles()[2], u"errorFrame"_s)));

        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"**Hi** there"_s})));
        screen.click(qobject_cast<QQuickItem *>(inside(screen.bubbles()[2], u"regenerateButton"_s)));
        QTRY_COMPARE(screen.world.server.requests().size(), 3);
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        const QJsonArray sent =
            QJsonDocument::fromJson(screen.world.server.requests().at(2).body).object()[u"messages"_s].toArray();
        // The third request carries the prompt alone; the two failures are shown to the user but
        // not sent as earlier answers.
        QCOMPARE(sent.size(), 1);
        QTRY_COMPARE(screen.bubbles().size(), 4);
        QQuickItem *answer = screen.bubbles()[3];
        QVERIFY(!shown(inside(answer, u"errorFrame"_s)));
        QVERIFY(!hasVersions(answer));
        QCOMPARE(text(inside(answer, u"regenerateButton"_s)), u"Regenerate"_s);
        // Both failures stay visible as errors but lose their button, so that asking again is
        // possible only from the newest answer.
        for (int tried : {1, 2}) {
            QVERIFY(shown(inside(screen.bubbles()[tried], u"errorFrame"_s)));
            QVERIFY(!shown(inside(screen.bubbles()[tried], u"regenerateButton"_s)));
        }
        screen.click(qobject_cast<QQuickItem *>(inside(answer, u"copyButton"_s)));
        QCOMPARE(QGuiApplication::clipboard()->text(), u"**Hi** there"_s);

        // A second answer to the same prompt is a version of the first.
        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"Hello again"_s})));
        screen.click(qobject_cast<QQuickItem *>(inside(answer, u"regenerateButton"_s)));
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        // The failed tries do not count: two answers make "2/2", not "4/4".
        QTRY_COMPARE(text(inside(screen.bubbles().constLast(), u"versionLabel"_s)), u"2/2"_s);
        screen.screenshot(u"chat-answer-versions"_s);
        screen.click(qobject_cast<QQuickItem *>(inside(screen.bubbles().constLast(), u"previousVersion"_s)));
        QTRY_COMPARE(text(inside(screen.bubbles().constLast(), u"versionLabel"_s)), u"1/2"_s);
        // Going back shows the first real answer and does not stop at an error.
        QCOMPARE(bodyBlocks(screen.bubbles().constLast()), QStringList{u"Hi there"_s});
    }

    // Each answer belongs to the prompt version it answered: flipping an edited prompt shows the
    // answer to the version shown.
    void anEditedPromptKeepsItsOwnAnswers()
    {
        Screen screen({u"openai"_s});
        screen.world.app->chatBloc().add(NewSession(u"openai"_s, u"gpt-4o"_s));
        QVERIFY(waitUntil([&] { return shown(screen.find(u"messageField"_s)); }));
        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"Answer to the first"_s})));
        screen.type(u"messageField"_s, u"first"_s, true);
        QTRY_COMPARE(screen.bubbles().size(), 2);
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);

        screen.click(qobject_cast<QQuickItem *>(inside(screen.bubbles()[0], u"editButton"_s)));
        QTRY_VERIFY(screen.find(u"editPromptDialog"_s)->property("opened").toBool());
        screen.find(u"editPromptField"_s)->setProperty("text", u"second"_s);
        screen.world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"Answer to the second"_s})));
        screen.click(u"editSendButton"_s);
        QTRY_VERIFY(!screen.world.app->chatBloc().state().isStreaming);
        QTRY_VERIFY(!screen.find(u"editPromptDialog"_s)->property("visible").toBool());
        // The edit made a second version of the prompt in the same place, so the chat still has
        // two bubbles.
        QTRY_COMPARE(text(inside(screen.bubbles()[0], u"versionLabel"_s)), u"2/2"_s);
        QTRY_COMPARE(bodyBlocks(screen.bubbles()[1]), QStringList{u"Answer to the second"_s});
        // The new answer is the first one to the new prompt. It would read "2/2" if answers were
        // counted across prompt versions.
        QVERIFY(!hasVersions(screen.bubbles()[1]));

        // Flipping the prompt has to change the bubble below it as well, in both directions and
        // without a new request being queued.
        screen.click(qobject_cast<QQuickItem *>(inside(screen.bubbles()[0], u"previousVersion"_s)));
        QTRY_COMPARE(text(inside(screen.bubbles()[0], u"versionLabel"_s)), u"1/2"_s);
        QTRY_COMPARE(bodyBlocks(screen.bubbles()[1]), QStringList{u"Answer to the first"_s});
        screen.click(qobject_cast<QQuickItem *>(inside(screen.bubbles()[0], u"nextVersion"_s)));
        QTRY_COMPARE(bodyBlocks(screen.bubbles()[1]), QStringList{u"Answer to the second"_s});
    }

    // At the limit with blocking on, the buttons under a message still show, but "Retry" sends
    // nothing: the exchange is refused where requests are made, and the notice says why.
    void aRetryPastTheBlockingLimitIsRefused()
    {
        Screen screen({u"openai"_s});
        QQuickItem *failed = failedFirstAnswer(screen);
        QVERIFY(failed);

        // The cost comes from another chat. 6.5 is above the limit of 5, so the block concerns the
        // open chat although that chat itself holds only a failed answer.
        screen.world.storeSession({6.5});
        screen.world.app->settingsBloc().add(UpdateBudget(5.0, true));
        screen.world.app->chatBloc().add(LoadSessions{});
        QTRY_VERIFY(shown(screen.find(u"inputBlockedText"_s)));
        // Fetched again, as reloading the chats may have given the message another bubble.
        failed = screen.bubbles()[1];
        QCOMPARE(text(inside(failed, u"regenerateButton"_s)), u"Retry"_s);
        const qsizetype requestsBefore = screen.world.server.requests().size();
        screen.click(qobject_cast<QQuickItem *>(inside(failed, u"regenerateButton"_s)));
        QTRY_VERIFY(text(screen.find(u"chatNotice"_s)).startsWith(u"Not sent: the monthly budget limit is reached."_s));
        // Leaves a wrongly sent request time to arrive before the count is compared.
        QTest::qWait(200);
        QCOMPARE(screen.world.server.requests().size(), requestsBefore);
        QCOMPARE(screen.bubbles().size(), 2);
        QCOMPARE(text(screen.find(u"messageField"_s)), QString()); // the old prompt is not put back in the input
    }

    // With the chat's key gone the text stays and the notice says why, with a way to Settings;
    // Ctrl+N opens the new-chat dialog, which without keys offers Settings too.
    void aMissingKeyIsSaid()
    {
        Screen screen;
        // A chat without messages, stored while no key exists, as if the key had been removed
        // after the chat was made.
        const auto id = screen.world.storeSession({});
        screen.world.app->chatBloc().add(LoadSessions{});
        screen.select(id);
        screen.type(u"messageField"_s, u"keep me"_s, true);
        QTRY_COMPARE(text(screen.find(u"chatNotice"_s)), u"No API key for OpenAI"_s);
        // A refused message must stay in the field; a sent one would have emptied it.
        QCOMPARE(text(screen.find(u"messageField"_s)), u"keep me"_s);
        QSignalSpy openSettings(screen.page, SIGNAL(openSettings(QString)));
        screen.click(u"noticeSettingsButton"_s);
        QCOMPARE(openSettings.size(), 1);
        // The missing key is noticed before a request is made, so the server has seen none.
        QVERIFY(screen.world.server.requests().isEmpty());

        QTest::keySequence(screen.window, QKeySequence(u"Ctrl+N"_s));
        QObject *dialog = screen.find(u"newChatDialog"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        screen.click(u"dialogSettingsButton"_s);
        // The spy has counted the notice's button and now the dialog's, which also closes the
        // dialog on the way.
        QCOMPARE(openSettings.size(), 2);
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

// Supplies main() and the application object and runs the class above. The generated file included
// after it is needed because classes with Q_OBJECT are defined in this source file and not in a
// header.
QTEST_MAIN(ChatScreenTest)
#include "chat_screen_test.moc"
