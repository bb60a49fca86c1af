#include "bloc_world.h"

#include "core/providers/provider_catalog.h"
#include "infrastructure/storage/objectbox_entities.h"

#include "presentation/theme/theme.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <functional>

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

const QString answer = u"Here is a **loop** in C++:\n\n"
                       "```cpp\nfor (int i = 0; i < 3; ++i) {\n    std::cout << i << '\\n';\n}\n```\n\n"
                       "| Provider | Model | Price per 1M tokens |\n|---|---|---|\n"
                       "| OpenAI | gpt-4o | $5.00 |\n| Gemini | gemini-1.5-flash | $0.35 |\n\n"
                       "Steps:\n\n1. Pick a provider\n2. Start a chat\n   - ask a question\n   - ~~wait~~ read the answer\n"_s;

/// Runs @p program to its end (at most @p timeoutMs) and returns its standard output.
QByteArray run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env, int timeoutMs = 20000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput().trimmed();
}

/// An image of more than a handful of colours: something was drawn.
bool drawn(const QString &path)
{
    const QImage image(path);
    if (image.isNull())
        return false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() > 20;
}

} // namespace

/// The real program in a real X display with the real keyring: a scripted user starts a chat
/// with the key saved earlier and reads the answer of the loopback model server.
class ChatEndToEndTest : public QObject
{
    Q_OBJECT

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString windowId;

    QByteArray xdotool(const QStringList &arguments) { return run(u"xdotool"_s, arguments, env); }

    // The window is 1200 by 800 at the display's origin (there is no window manager), so the
    // controls are at fixed places: "New Chat" in the sidebar, "Start" in the centred dialog,
    // the message field along the bottom.
    void clickAt(int x, int y)
    {
        xdotool({u"mousemove"_s, u"--window"_s, windowId, QString::number(x), QString::number(y)});
        QTest::qWait(150);
        xdotool({u"click"_s, u"1"_s});
    }

    QString screenshot(const QString &dir, const QString &name)
    {
        const QString path = dir + u'/' + name + u".png"_s;
        run(u"import"_s, {u"-window"_s, u"root"_s, path}, env);
        return path;
    }

    /// The AT-SPI objects of the running program (python3-pyatspi), or only the focused one.
    QJsonArray accessibleTree(bool focusedOnly = false)
    {
        QStringList arguments{QStringLiteral(VANTOR_ATSPI_TREE), u"Vantor"_s};
        if (focusedOnly)
            arguments << u"--focused"_s;
        return QJsonDocument::fromJson(run(u"/usr/bin/python3"_s, arguments, env, 60000)).array();
    }

    QProcess xvfb;
    QProcess program;
    QTemporaryDir home;
    SecureStorageService keys;

    /// Saves a key, starts a display of its own and the program in it, talking to @p server,
    /// and waits for its window. With @p accessibility the program serves AT-SPI.
    void launch(TestHttpServer &server, bool accessibility)
    {
        // Under scripts/test (which starts a private keyring and says so) a missing keyring is a
        // failure; run on its own, without one, the test can only be skipped.
        const bool keyringPromised = env.contains(u"VANTOR_TEST_KEYRING"_s);
        if (env.value(u"DBUS_SESSION_BUS_ADDRESS"_s).isEmpty()) {
            if (keyringPromised)
                QFAIL("the private keyring session has no D-Bus address");
            QSKIP("needs the private keyring session that scripts/test provides");
        }

        // The key goes into the real credential store through the program's own key service.
        try {
            runTask(keys.saveApiKey(u"openai"_s, u"sk-e2e-not-a-real-key"_s));
        } catch (const std::exception &failure) {
            const QString why = u"no Secret Service: "_s + QString::fromUtf8(failure.what());
            if (keyringPromised)
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }

        // A display of its own: Xvfb tells on the given descriptor which number it took. It must
        // not reset when its last client leaves (as X servers do by default): during a reset a
        // new client cannot connect, and the probe below, xdotool and the accessibility bus come
        // and go. It is used once it answers; one that does not is replaced, a few times at most.
        QString display;
        for (int attempt = 0; attempt < 3 && display.isEmpty(); ++attempt) {
            if (xvfb.state() != QProcess::NotRunning) {
                xvfb.kill();
                xvfb.waitForFinished();
            }
            xvfb.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1200x800x24"_s, u"-nolisten"_s, u"tcp"_s, u"-noreset"_s});
            QVERIFY(xvfb.waitForStarted());
            QVERIFY(waitUntil([&] { return xvfb.canReadLine(); }));
            const QString number = u":"_s + QString::fromLatin1(xvfb.readLine().trimmed());
            const bool answers = waitUntil([&] {
                QProcess probe;
                probe.start(u"xdpyinfo"_s, {u"-display"_s, number});
                return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
            }, std::chrono::seconds(10));
            if (answers)
                display = number;
        }
        QVERIFY2(!display.isEmpty(), "no Xvfb display answered");
        env.insert(u"DISPLAY"_s, display);

        QProcessEnvironment programEnv = env;
        programEnv.insert(u"HOME"_s, home.path());
        programEnv.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        programEnv.remove(u"XDG_CONFIG_HOME"_s);
        programEnv.remove(u"XDG_DATA_HOME"_s);
        if (!qmlImportPath.isEmpty())
            programEnv.insert(u"QML_IMPORT_PATH"_s, qmlImportPath);
        if (accessibility) {
            // The first look starts the accessibility bus, which the program then joins.
            accessibleTree();
            programEnv.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        }
        program.setProcessEnvironment(programEnv);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList providerUrls;
        for (const ProviderInfo &info : providerCatalog())
            providerUrls << u"--provider-url"_s << info.id + u'=' + server.url().toString();
        program.start(QStringLiteral(VANTOR_E2E_HOST), providerUrls);
        QVERIFY(program.waitForStarted());

        QVERIFY(waitUntil([&] {
            windowId = QString::fromLatin1(xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Vantor$"_s}).split('\n').value(0));
            return !windowId.isEmpty();
        }, std::chrono::seconds(30)));
        launched = true;
    }

    bool launched = false;
    /// QML modules the program finds before Qt's own (QML_IMPORT_PATH), when set.
    QString qmlImportPath;

    /// Clicks the middle of what AT-SPI places at @p node's extents, with @p button.
    void clickNode(const QJsonObject &node, int button = 1)
    {
        const QJsonArray box = node[u"extents"_s].toArray();
        xdotool({u"mousemove"_s, QString::number(box[0].toInt() + box[2].toInt() / 2),
                 QString::number(box[1].toInt() + box[3].toInt() / 2)});
        QTest::qWait(150);
        xdotool({u"click"_s, QString::number(button)});
    }

    /// Whether the program is still running: it has not died on what was just done.
    bool alive() { return program.state() == QProcess::Running; }

    /// What a screen reader calls @p node: its name, or for a password field (whose name the
    /// bridge withholds) its description, which is its hint.
    static QString spokenName(const QJsonObject &node)
    {
        const QString name = node[u"name"_s].toString().trimmed();
        return name.isEmpty() && node[u"role"_s].toString() == u"password text"_s ? node[u"description"_s].toString() : name;
    }

    /// The AT-SPI roles of what a user operates.
    const QStringList controlRoles{u"push button"_s, u"toggle button"_s, u"check box"_s, u"radio button"_s,
                                   u"combo box"_s, u"text"_s, u"entry"_s, u"password text"_s, u"menu item"_s,
                                   u"check menu item"_s, u"radio menu item"_s, u"list item"_s, u"link"_s,
                                   u"spin button"_s, u"slider"_s};

    // Keys go where the pointer is: there is no window manager to give the window the focus.
    void key(const QString &name) { xdotool({u"key"_s, name}); }

    /// The object that has the keyboard focus, as AT-SPI tells it.
    QJsonObject focused()
    {
        const QJsonArray nodes = accessibleTree(true);
        return nodes.isEmpty() ? QJsonObject() : nodes.last().toObject(); // the window is focused too
    }

    /// The stops of the Tab walks that showed no focus ring.
    QStringList ringless;

    /// Whether the focus ring stands around @p node: pixels of the ring's colour on its edge.
    bool ringAround(const QJsonObject &node)
    {
        const QJsonArray box = node[u"extents"_s].toArray();
        QTemporaryDir dir;
        const QImage image(screenshot(dir.path(), u"ring"_s));
        const QRect edge = QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()).adjusted(-8, -8, 8, 8);
        const QColor ring = Theme::focusRing();
        int hits = 0;
        for (int y = edge.top(); y <= edge.bottom(); ++y) {
            for (int x = edge.left(); x <= edge.right(); ++x) {
                if (!image.valid(x, y) || (y > edge.top() + 12 && y < edge.bottom() - 12 && x > edge.left() + 12 && x < edge.right() - 12))
                    continue;
                const QColor pixel = image.pixelColor(x, y);
                hits += qAbs(pixel.red() - ring.red()) + qAbs(pixel.green() - ring.green()) + qAbs(pixel.blue() - ring.blue()) < 40;
            }
        }
        return hits >= 20;
    }

    /// Presses Tab @p count times; the names of the stops, each checked for a visible ring.
    QStringList tabWalk(int count)
    {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            key(u"Tab"_s);
            // Under load the bridge may report the move late: wait for a control to hold it.
            QJsonObject node;
            for (int attempt = 0; attempt < 20 && !controlRoles.contains(node[u"role"_s].toString()); ++attempt) {
                QTest::qWait(200);
                node = focused();
            }
            names.append(spokenName(node));
            if (!ringAround(node))
                ringless.append(names.last());
        }
        return names;
    }

    /// Matches the objects named @p name.
    static std::function<bool(const QJsonObject &)> named(const QString &name)
    {
        return [name](const QJsonObject &node) { return node[u"name"_s].toString() == name; };
    }

    /// Starts the program with the accessibility bridge against @p server (its first reply the
    /// model list) and waits until the chat screen shows @p control; the pointer is then in the
    /// window, where typed keys go.
    void launchToChatScreen(TestHttpServer &server, const QString &control = u"New Chat"_s)
    {
        launch(server, true);
        if (!launched)
            return;
        QVERIFY(waitUntil([&] { return server.requests().size() == 1; }, std::chrono::seconds(15)));
        QVERIFY2(!waitForShown(named(control), std::chrono::seconds(30)).isEmpty(),
                 "the chat screen never appeared in the accessibility tree");
        clickAt(900, 300); // an empty spot of the chat area
    }

    /// launchToChatScreen, then a new chat started from the keyboard (its message field then has
    /// the focus).
    void openANewChat(TestHttpServer &server)
    {
        launchToChatScreen(server);
        if (!launched || QTest::currentTestFailed())
            return;
        QVERIFY(press(u"New Chat"_s, 600));
        QVERIFY(press(u"Start"_s, 600));
    }

    /// Waits (at most @p timeout) until an object the screen shows matches @p matches; that object.

    QJsonObject waitForShown(const std::function<bool(const QJsonObject &)> &matches,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20), bool showing = true)
    {
        QJsonObject found;
        waitUntil([&] {
            for (const QJsonValue &value : accessibleTree()) {
                const QJsonObject node = value.toObject();
                if ((!showing || node[u"states"_s].toArray().contains(u"showing"_s)) && matches(node)) {
                    found = node;
                    return true;
                }
            }
            return false;
        }, timeout);
        return found;
    }

    /// Tabs (at most 30 times) until the control named @p name has the focus.
    bool tabTo(const QString &name)
    {
        for (int i = 0; i < 30; ++i) {
            if (focused().value(u"name"_s).toString() == name)
                return true;
            key(u"Tab"_s);
            QTest::qWait(200);
        }
        return false;
    }

    /// The focusable controls on the screen that a screen reader would meet without a name, as
    /// "role at x,y"; in @p tree, or in the program's tree now.
    QStringList unnamedControls(QJsonArray tree = {})
    {
        if (tree.isEmpty())
            tree = accessibleTree();
        QStringList unnamed;
        for (const QJsonValue &value : tree) {
            const QJsonObject node = value.toObject();
            const QJsonArray states = node[u"states"_s].toArray();
            if (controlRoles.contains(node[u"role"_s].toString()) && states.contains(u"focusable"_s)
                && states.contains(u"showing"_s) && spokenName(node).isEmpty()) {
                const QJsonArray box = node[u"extents"_s].toArray();
                unnamed.append(node[u"role"_s].toString() + u" at "_s + QString::number(box[0].toInt()) + u',' +
                               QString::number(box[1].toInt()));
            }
        }
        return unnamed;
    }

    /// Carries out the AT-SPI "Press" action of the showing control named @p name, as a screen
    /// reader's activate command does; whether exactly one such control took it.
    bool pressByScreenReader(const QString &name)
    {
        const QStringList arguments{QStringLiteral(VANTOR_ATSPI_TREE), u"Vantor"_s, u"--press"_s, name};
        // The accessibility bus may not answer a busy program at once: a press that found
        // nothing to press is tried again (a pressed toggle takes another name, so it is not
        // pressed twice).
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (QJsonDocument::fromJson(run(u"/usr/bin/python3"_s, arguments, env, 60000)).array().size() == 1)
                return true;
            QTest::qWait(1000);
        }
        return false;
    }

    /// Tabs to the control named @p name and presses it with Space, then lets it settle.
    bool press(const QString &name, int settleMs)
    {
        if (!tabTo(name))
            return false;
        key(u"space"_s);
        QTest::qWait(settleMs);
        return true;
    }

private Q_SLOTS:
    void cleanup()
    {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(5000))
                program.kill();
            program.waitForFinished();
        }
        // Wholly ended before the next test starts its own: an X server that ends late removes
        // the socket of the next one that took the same display number.
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            if (!xvfb.waitForFinished(5000))
                xvfb.kill();
            xvfb.waitForFinished();
        }
        try {
            runTask(keys.deleteApiKey(u"openai"_s));
        } catch (const std::exception &) {
            // No keyring: the test was skipped before it saved anything.
        }
    }

    void userStartsAChatAndReadsTheAnswer()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(ScriptedReply::json(200, "OK", R"({"data":[{"id":"gpt-4o"},{"id":"gpt-4o-mini"}]})"));
        const QByteArray events = openAiEvents(answer.split(u'\n').join(u"\n\u0001"_s).split(u'\u0001'));
        QList<qsizetype> cuts;
        for (qsizetype at = 0; (at = events.indexOf("\n\ndata:", at + 1)) > 0;)
            cuts.append(at + 2);
        ScriptedReply stream = ScriptedReply::eventStream(events, cuts);
        stream.pause = std::chrono::milliseconds(120);
        server.enqueue(stream);

        QTemporaryDir shotDir;
        const QString shots = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR", shotDir.path());
        launch(server, false);
        if (!launched)
            return;

        QTest::qWait(1600); // the splash has faded in
        const QString splash = screenshot(shots, u"splash"_s);

        // The chat screen follows the splash; its first build loads the settings and the models.
        QVERIFY(waitUntil([&] { return server.requests().size() == 1; }, std::chrono::seconds(15)));
        QTest::qWait(800);
        clickAt(130, 100); // "New Chat"
        QTest::qWait(800);
        const QString dialog = screenshot(shots, u"new-chat-dialog"_s);
        clickAt(760, 527); // "Start"
        QTest::qWait(800);

        clickAt(700, 768); // the message field
        xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"Show me a loop, a table and a list"_s});
        xdotool({u"key"_s, u"Return"_s});
        QVERIFY(waitUntil([&] { return server.requests().size() == 2; }, std::chrono::seconds(15)));
        QTest::qWait(1200); // part of the answer is in
        screenshot(shots, u"chat-streaming"_s);
        QVERIFY(waitUntil([&] { return server.connectionCount() == server.closedCount(); }, std::chrono::seconds(20)));
        QTest::qWait(1000);
        const QString chat = screenshot(shots, u"chat-markdown-answer"_s);

        for (const QString &path : {splash, dialog, chat})
            QVERIFY2(drawn(path), qPrintable(path));

        const QJsonObject request = QJsonDocument::fromJson(server.requests().at(1).body).object();
        QCOMPARE(server.requests().at(1).path, QByteArray("/v1/chat/completions"));
        QCOMPARE(request[u"model"_s].toString(), u"gpt-4o"_s);
        QCOMPARE(request[u"messages"_s].toArray().last()[u"content"_s].toString(), u"Show me a loop, a table and a list"_s);

        // What the program stored, read once it has ended.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        auto store = runTask(openStore(home.path() + u"/Documents/vantor_data"_s));
        const auto sessions = store->box<ChatSessionEntity>().getAll();
        QCOMPARE(sessions.size(), std::size_t(1));
        QCOMPARE(sessions[0]->selectedProvider, u"openai"_s);
        QCOMPARE(sessions[0]->messages.size(), std::size_t(2));
        QCOMPARE(sessions[0]->messages.at(1)->content, answer);
    }

    // The program as a screen reader and a keyboard user meet it: every control that takes the
    // focus has a name, the answer's words are in the accessibility tree, Tab walks the chat
    // screen and the settings page in reading order with a visible ring, and the keyboard alone
    // starts a chat, sends a message and opens and leaves Settings.
    void screenReaderAndKeyboardReachEverything()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(ScriptedReply::json(200, "OK", R"({"data":[{"id":"gpt-4o"}]})"));
        server.enqueue(ScriptedReply::eventStream(openAiEvents({u"Use a **for** loop."_s}), {}));
        QTemporaryDir shotDir;
        const QString shots = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR", shotDir.path());
        launch(server, true);
        if (!launched)
            return;
        QVERIFY(waitUntil([&] { return server.requests().size() == 1; }, std::chrono::seconds(15)));
        QVERIFY2(waitUntil([&] {
            for (const QJsonValue &node : accessibleTree())
                if (node[u"name"_s].toString() == u"Collapse Sidebar"_s)
                    return true;
            return false;
        }, std::chrono::seconds(30)), "the chat screen never appeared in the accessibility tree");
        clickAt(900, 300); // an empty spot of the chat area

        // The chat screen without a session: the sidebar's controls, in order.
        QCOMPARE(tabWalk(5), (QStringList{u"Collapse Sidebar"_s, u"New Chat"_s, u"Search chats"_s, u"Sort by last activity"_s,
                                          u"Settings"_s}));

        // New Chat from the keyboard; the dialog keeps Tab inside and starts with Space.
        QVERIFY(press(u"New Chat"_s, 600));
        screenshot(shots, u"dialog-scrim"_s);
        QCOMPARE(unnamedControls(), QStringList());
        QVERIFY(press(u"Start"_s, 600));
        QCOMPARE(focused().value(u"name"_s).toString(), u"Message"_s); // the new chat's field, ready

        QVERIFY(tabTo(u"Message"_s));
        xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"How do I loop?"_s});
        key(u"Return"_s);
        QVERIFY(waitUntil([&] { return server.requests().size() == 2; }, std::chrono::seconds(15)));
        QVERIFY(waitUntil([&] { return server.connectionCount() == server.closedCount(); }, std::chrono::seconds(20)));
        QTest::qWait(800);

        const QJsonArray tree = accessibleTree();
        QVERIFY2(!tree.isEmpty(), "the program is not in the AT-SPI tree");
        QCOMPARE(unnamedControls(tree), QStringList());
        bool answerFound = false;
        for (const QJsonValue &value : tree) {
            const QJsonObject node = value.toObject();
            answerFound = answerFound || node[u"text"_s].toString().contains(u"Use a for loop."_s)
                          || node[u"name"_s].toString().contains(u"Use a for loop."_s)
                          || node[u"description"_s].toString().contains(u"Use a for loop."_s);
        }
        QVERIFY2(answerFound, "the answer's text is not in the accessibility tree");

        // Settings with the keyboard only; its stops in reading order, each once; Esc leaves.
        QVERIFY(press(u"Settings"_s, 1200));
        QCOMPARE(unnamedControls(), QStringList()); // the key, limit and price fields among them
        const QStringList stops = tabWalk(32);
        QStringList expected{u"Back"_s, u"Enter API Key"_s, u"Save"_s, u"Enter API Key"_s, u"Limit (USD)"_s,
                             u"Update"_s, u"Hard Limit Enforcement"_s, u"Usage History"_s, u"GitHub"_s, u"Website"_s};
        qsizetype at = -1;
        for (const QString &name : expected) {
            const qsizetype next = stops.indexOf(name, at + 1);
            QVERIFY2(next > at, qPrintable(name + u" is missing or out of order in: "_s + stops.join(u" | "_s)));
            at = next;
        }
        QVERIFY(tabTo(u"Update"_s));
        screenshot(shots, u"focus-ring"_s);

        // The date picker of the usage page, opened and closed with keys.
        QVERIFY(press(u"Usage History"_s, 1200));
        QVERIFY(press(u"Date range: All Time"_s, 800));
        screenshot(shots, u"date-picker"_s);
        key(u"Escape"_s);
        QTest::qWait(400);
        key(u"Escape"_s); // the usage page
        QTest::qWait(800);
        key(u"Escape"_s); // the settings page
        QTest::qWait(800);
        QVERIFY(tabTo(u"New Chat"_s));
        QVERIFY2(ringless.isEmpty(), qPrintable(u"no focus ring around: "_s + ringless.join(u" | "_s)));
    }

    // A screen reader's activate command (AT-SPI's "Press") works the buttons of the daily loop,
    // with no key and no click: the sidebar's toggle, New Chat, Start, Send and Stop.
    void screenReaderPressesTheButtons()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(ScriptedReply::json(200, "OK", R"({"data":[{"id":"gpt-4o"}]})"));
        QStringList words;
        for (int i = 0; i < 200; ++i)
            words.append(u"word "_s);
        const QByteArray events = openAiEvents(words);
        QList<qsizetype> cuts;
        for (qsizetype at = 0; (at = events.indexOf("\n\ndata:", at + 1)) > 0;)
            cuts.append(at + 2);
        ScriptedReply slow = ScriptedReply::eventStream(events, cuts);
        slow.pause = std::chrono::milliseconds(100); // 20 s in all: Stop comes long before the end
        server.enqueue(slow);
        launchToChatScreen(server, u"Collapse Sidebar"_s);
        if (!launched || QTest::currentTestFailed())
            return;

        QVERIFY(pressByScreenReader(u"Collapse Sidebar"_s));
        QVERIFY2(!waitForShown(named(u"Expand Sidebar"_s)).isEmpty(), "Press did not collapse the sidebar");
        QVERIFY(pressByScreenReader(u"Expand Sidebar"_s));
        QVERIFY2(!waitForShown(named(u"New Chat"_s)).isEmpty(), "Press did not expand the sidebar");

        QVERIFY(pressByScreenReader(u"New Chat"_s));
        QVERIFY2(!waitForShown(named(u"Start"_s)).isEmpty(), "Press did not open the new-chat dialog");
        QVERIFY(pressByScreenReader(u"Start"_s));
        QVERIFY2(waitUntil([&] { return focused().value(u"name"_s).toString() == u"Message"_s; }),
                 "Press did not start the chat");

        xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"Count slowly"_s});
        QVERIFY(pressByScreenReader(u"Send message"_s));
        QVERIFY2(waitUntil([&] { return server.requests().size() == 2; }, std::chrono::seconds(15)), "Press did not send");
        QVERIFY2(!waitForShown(named(u"Stop"_s)).isEmpty(), "no Stop while the answer streams");
        QVERIFY(pressByScreenReader(u"Stop"_s));
        QVERIFY2(waitUntil([&] { return server.connectionCount() == server.closedCount(); }, std::chrono::seconds(5)),
                 "Press did not stop the answer");
        QVERIFY(alive());
    }

    // Each save dialog, opened as the user opens it (a chat's menu, Settings, the usage page):
    // it shows and closes with Esc, and the program lives on. With a module of Qt's own dialog
    // failing to load (one that is not QML stands first on the import path), the same three
    // actions say why no dialog can be shown, and the program lives on.
    void userOpensEverySaveDialog_data()
    {
        QTest::addColumn<bool>("moduleBroken");
        QTest::newRow("the modules installed") << false;
        QTest::newRow("a module failing to load") << true;
    }
    void userOpensEverySaveDialog()
    {
        QFETCH(bool, moduleBroken);
        if (moduleBroken)
            qmlImportPath = QStringLiteral(VANTOR_BROKEN_QML_MODULE);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(ScriptedReply::json(200, "OK", R"({"data":[{"id":"gpt-4o"}]})"));
        openANewChat(server);
        if (!launched || QTest::currentTestFailed())
            return;

        const QString missing = u"The save dialog cannot be shown"_s;
        const auto says = [](const QString &words) {
            return [words](const QJsonObject &node) {
                return node[u"name"_s].toString().contains(words) || node[u"text"_s].toString().contains(words);
            };
        };
        // Opened by @p open: the dialog shows and Esc closes it, or the reason shows.
        // With @p reasonOffScreen, the reason stands in a label below the button pressed, which
        // may be scrolled to the window's edge: found in the tree, on the screen or not.
        const auto dialogOpensAndCloses = [&](const QString &where, bool reasonOffScreen = false) {
            if (moduleBroken) {
                const auto reason = [&](const QJsonObject &node) {
                    return says(missing)(node) && (!reasonOffScreen || node[u"role"_s].toString() == u"label"_s);
                };
                QVERIFY2(!waitForShown(reason, std::chrono::seconds(20), !reasonOffScreen).isEmpty(),
                         qPrintable(where + u": no reason given"_s));
                QVERIFY2(alive(), qPrintable(where + u": the program died"_s));
                return;
            }
            // Qt's own dialog lists the folder and has its Cancel button.
            QVERIFY2(!waitForShown(named(u"Cancel"_s)).isEmpty(), qPrintable(where + u": no dialog shown"_s));
            QVERIFY2(alive(), qPrintable(where + u": the program died"_s));
            key(u"Escape"_s);
            QVERIFY2(waitUntil([&] { return waitForShown(named(u"Cancel"_s), std::chrono::milliseconds(500)).isEmpty(); },
                               std::chrono::seconds(10)),
                     qPrintable(where + u": the dialog did not close"_s));
            QVERIFY2(alive(), qPrintable(where + u": the program died"_s));
        };

        // A chat's menu, opened with a right click on its row in the sidebar.
        const QJsonObject row = waitForShown([](const QJsonObject &node) {
            return node[u"role"_s].toString() == u"list item"_s && node[u"name"_s].toString() == u"New Chat"_s;
        });
        QVERIFY2(!row.isEmpty(), "the new chat's row is not in the sidebar");
        clickNode(row, 3);
        const QJsonObject exportItem = waitForShown(named(u"Export as Markdown\u2026"_s));
        QVERIFY2(!exportItem.isEmpty(), "the chat's menu has no \"Export as Markdown…\"");
        clickNode(exportItem);
        dialogOpensAndCloses(u"Export as Markdown"_s);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(press(u"Attach"_s, 800)); // the button beside the message field
        dialogOpensAndCloses(u"Attach"_s);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(press(u"Settings"_s, 1200));
        QVERIFY(press(u"Choose file\u2026"_s, 800)); // the price file's open dialog
        dialogOpensAndCloses(u"Choose file"_s, true);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(press(u"Export all chats\u2026"_s, 800));
        dialogOpensAndCloses(u"Export all chats"_s, true);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(press(u"Usage History"_s, 1200));
        QVERIFY(press(u"Export CSV"_s, 800));
        dialogOpensAndCloses(u"Export CSV"_s);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(500);
        QVERIFY2(alive(), "the program died");
    }

    // A slow answer stopped from the send button, which reads "Stop" while the answer streams:
    // the program hangs up on the server, the partial answer stays with its "Stopped" mark, and
    // "Regenerate" asks again without it, the new answer becoming the second of two versions.
    // Esc stops the next slow answer too.
    void userStopsAnAnswerAndRegeneratesIt()
    {
        const QString prompt = u"Tell me a long story"_s;
        const QString partial = u"Once upon a time"_s;
        const QString fresh = u"The end."_s;
        TestHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(ScriptedReply::json(200, "OK", R"({"data":[{"id":"gpt-4o"}]})"));
        // The first event goes out, then the reply stays open with no end in sight.
        const QByteArray started = openAiEvents({partial});
        ScriptedReply held = ScriptedReply::eventStream(started.left(started.indexOf("data: [DONE]")));
        held.ending = ScriptedReply::Ending::holdOpen;
        server.enqueue(held);
        server.enqueue(ScriptedReply::eventStream(openAiEvents({fresh}), {}));
        server.enqueue(held);
        openANewChat(server);
        if (!launched || QTest::currentTestFailed())
            return;
        QVERIFY(tabTo(u"Message"_s));
        xdotool({u"type"_s, u"--delay"_s, u"20"_s, prompt});
        key(u"Return"_s);
        QVERIFY(waitUntil([&] { return server.requests().size() == 2; }, std::chrono::seconds(15)));
        const auto says = [](const QString &words) {
            return [words](const QJsonObject &node) { return node[u"description"_s].toString().contains(words); };
        };
        QVERIFY2(!waitForShown(says(partial)).isEmpty(), "the first words of the answer never showed");
        QCOMPARE(server.closedCount(), server.connectionCount() - 1); // the answer's connection is open

        QVERIFY(tabTo(u"Stop"_s));
        QCOMPARE(focused().value(u"role"_s).toString(), u"push button"_s);
        key(u"space"_s);
        QVERIFY2(waitUntil([&] { return server.closedCount() == server.connectionCount(); }, std::chrono::seconds(10)),
                 "the program kept the stopped answer's connection open");
        QVERIFY2(!server.sendOnHeldReply("data: {}\n\n"), "the reply was still open on the server's side");
        QVERIFY2(!waitForShown(named(u"Stopped"_s)).isEmpty(), "the stopped answer has no \"Stopped\" mark");
        QVERIFY2(!waitForShown(says(partial)).isEmpty(), "the stopped answer's words are gone");
        QVERIFY2(!waitForShown(named(u"Send message"_s)).isEmpty(), "the send button still reads \"Stop\"");

        QVERIFY(tabTo(u"Regenerate"_s));
        key(u"space"_s);
        QVERIFY(waitUntil([&] { return server.requests().size() == 3; }, std::chrono::seconds(15)));
        const QJsonArray history = QJsonDocument::fromJson(server.requests().at(2).body).object()[u"messages"_s].toArray();
        QVERIFY(!history.isEmpty());
        QCOMPARE(history.last()[u"role"_s].toString(), u"user"_s);
        QCOMPARE(history.last()[u"content"_s].toString(), prompt);
        for (const QJsonValue &message : history)
            QVERIFY2(!message[u"content"_s].toString().contains(partial), "the replaced answer went back to the model");

        QVERIFY(waitUntil([&] { return server.closedCount() == server.connectionCount(); }, std::chrono::seconds(20)));
        QVERIFY2(!waitForShown(says(fresh)).isEmpty(), "the regenerated answer never showed");
        QVERIFY2(!waitForShown(named(u"2/2"_s)).isEmpty(), "the version switcher does not read 2/2");

        // Esc stops an answer as well, with the focus in the message field.
        QVERIFY(tabTo(u"Message"_s));
        xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"And another one"_s});
        key(u"Return"_s);
        QVERIFY(waitUntil([&] { return server.requests().size() == 4; }, std::chrono::seconds(15)));
        QVERIFY2(!waitForShown(named(u"Stop"_s)).isEmpty(), "the next answer never started");
        key(u"Escape"_s);
        QVERIFY2(waitUntil([&] { return server.closedCount() == server.connectionCount(); }, std::chrono::seconds(10)),
                 "Esc left the answer's connection open");
    }

    // Streams whose body ends where the server closes the connection: one cut before its finish
    // shows as incomplete, and a whole one written in a single piece and closed shows as it is.
    // A model server on this machine added in Settings through the dialog, without a key and
    // without a restart: its model is offered for a new chat, it answers, and the answer costs
    // "local". A key for plain http to another machine is refused in the dialog, and nothing is
    // sent or kept.
    void userAddsALocalServerAndChatsWithIt()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(ScriptedReply::json(200, "OK", R"({"data":[{"id":"gpt-4o"}]})"));
        launchToChatScreen(server);
        if (!launched || QTest::currentTestFailed())
            return;

        const auto typeInto = [&](const QString &field, const QString &text) {
            QVERIFY2(tabTo(field), qPrintable(u"no field "_s + field));
            key(u"ctrl+a"_s);
            xdotool({u"type"_s, u"--delay"_s, u"10"_s, text});
        };
        QVERIFY(press(u"Settings"_s, 1200));
        QVERIFY(press(u"Add provider"_s, 800));
        typeInto(u"Address"_s, server.url().toString() + u"/v1"_s);
        if (QTest::currentTestFailed())
            return;
        // Stored, the settings reload: the OpenAI list, and the new server's own.
        const QByteArray models = R"({"object":"list","data":[{"id":"llama3.2"}]})";
        server.enqueue(ScriptedReply::json(200, "OK", models));
        server.enqueue(ScriptedReply::json(200, "OK", models));
        QVERIFY(press(u"Add"_s, 800));
        QVERIFY2(!waitForShown(named(u"OpenAI-compatible \u00b7 local"_s)).isEmpty(), "the new row does not say \"local\"");
        QVERIFY(waitUntil([&] { return server.requests().size() == 3; }, std::chrono::seconds(15)));
        QVERIFY(server.requests().at(1).header("Authorization").isEmpty() || server.requests().at(2).header("Authorization").isEmpty());

        // A key would travel in the clear to another machine: refused, the dialog stays open.
        QVERIFY(press(u"Add provider"_s, 800));
        typeInto(u"Name"_s, u"Home server"_s);
        typeInto(u"Address"_s, u"http://192.0.2.10:8080/v1"_s);
        key(u"Tab"_s); // the key field, whose name a password field withholds
        QTest::qWait(200);
        xdotool({u"type"_s, u"--delay"_s, u"10"_s, u"sk-home-secret"_s});
        QVERIFY(press(u"Add"_s, 800));
        QVERIFY2(!waitForShown([](const QJsonObject &node) {
                     return node[u"name"_s].toString().startsWith(u"A key is never sent unencrypted to another machine: 192.0.2.10"_s);
                 }).isEmpty(),
                 "no refusal for a key over plain http");
        QVERIFY(press(u"Cancel"_s, 600));
        key(u"Escape"_s); // back to the chat screen
        QTest::qWait(1000);

        // A new chat with the local server's model, answered and costed "local".
        server.enqueue(ScriptedReply::eventStream(
            R"(data: {"choices": [{"delta": {"content": "Hello from the local model."}, "finish_reason": "stop"}], "usage": {"prompt_tokens": 9, "completion_tokens": 6}})"
            "\n\ndata: [DONE]\n\n"));
        QVERIFY(press(u"New Chat"_s, 600));
        QVERIFY2(tabTo(u"Provider: OPENAI"_s), "no provider box");
        key(u"Down"_s);
        QVERIFY2(!waitForShown(named(u"Provider: OLLAMA"_s)).isEmpty(), "the local server is not offered");
        QVERIFY2(!waitForShown(named(u"Model: llama3.2"_s)).isEmpty(), "its model is not offered");
        QVERIFY(press(u"Start"_s, 600));
        xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"Hi there"_s});
        key(u"Return"_s);
        QVERIFY(waitUntil([&] { return server.requests().size() == 4; }, std::chrono::seconds(15)));
        const RecordedRequest &chat = server.requests().at(3);
        QCOMPARE(chat.path, QByteArray("/v1/chat/completions"));
        QVERIFY(chat.header("Authorization").isEmpty());
        QCOMPARE(QJsonDocument::fromJson(chat.body).object()[u"model"_s].toString(), u"llama3.2"_s);
        QVERIFY2(!waitForShown([](const QJsonObject &node) {
                     return node[u"name"_s].toString().endsWith(u"9 input + 6 output tokens \u00b7 local"_s);
                 }).isEmpty(),
                 "the answer is not costed \"local\"");
        QVERIFY2(!waitForShown([](const QJsonObject &node) {
                     for (const char *field : {"name", "text", "description"}) {
                         if (node[QLatin1String(field)].toString().contains(u"Hello from the local model."_s))
                             return true;
                     }
                     return false;
                 }).isEmpty(),
                 "the answer is not shown");

        // Nothing of the refused row was kept: no key, no row.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        auto store = runTask(openStore(home.path() + u"/Documents/vantor_data"_s));
        const auto rows = store->box<ProviderEntity>().getAll();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0]->displayName, u"Ollama"_s);
        QVERIFY(!runTask(keys.getApiKey(u"user-2"_s)));
    }

    void cutAnswersShowAsCutWholeOnesAsWhole()
    {
        const QString cutWords = u"Half of it"_s;
        const QString wholeWords = u"All of it."_s;
        TestHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(ScriptedReply::json(200, "OK", R"({"data":[{"id":"gpt-4o"}]})"));
        const QByteArray whole = openAiEvents({wholeWords});
        ScriptedReply cut = ScriptedReply::eventStream(whole.left(whole.indexOf("data: [DONE]")).replace("All of it.", cutWords.toUtf8()));
        cut.closeDelimited = true;
        server.enqueue(cut);
        ScriptedReply onePiece = ScriptedReply::eventStream(whole);
        onePiece.closeDelimited = true;
        server.enqueue(onePiece);
        openANewChat(server);
        if (!launched || QTest::currentTestFailed())
            return;
        const auto says = [](const QString &words) {
            return [words](const QJsonObject &node) { return node[u"description"_s].toString().contains(words); };
        };

        QVERIFY(tabTo(u"Message"_s));
        xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"Tell me all"_s});
        key(u"Return"_s);
        QVERIFY(waitUntil([&] { return server.requests().size() == 2; }, std::chrono::seconds(15)));
        const QJsonObject cutBubble = waitForShown(says(cutWords));
        QVERIFY2(!cutBubble.isEmpty(), "the cut answer never showed");
        QVERIFY2(!waitForShown(says(u"the answer is incomplete"_s)).isEmpty(), "the cut answer is not marked as cut");

        QVERIFY(tabTo(u"Message"_s));
        xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"Again"_s});
        key(u"Return"_s);
        QVERIFY(waitUntil([&] { return server.requests().size() == 3; }, std::chrono::seconds(15)));
        const QJsonObject wholeBubble = waitForShown(says(wholeWords));
        QVERIFY2(!wholeBubble.isEmpty(), "the whole answer never showed");
        QVERIFY(waitUntil([&] { return server.closedCount() == server.connectionCount(); }, std::chrono::seconds(10)));
        QTest::qWait(500);
        QVERIFY2(!wholeBubble[u"description"_s].toString().contains(u"Error: "_s),
                 qPrintable(wholeBubble[u"description"_s].toString()));
        QVERIFY2(waitForShown([&](const QJsonObject &node) {
                     const QString text = node[u"description"_s].toString();
                     return text.contains(wholeWords) && text.contains(u"Error: "_s);
                 }, std::chrono::seconds(2)).isEmpty(),
                 "the whole answer is marked as cut");
    }
};

QTEST_GUILESS_MAIN(ChatEndToEndTest)
#include "chat_e2e_test.moc"
