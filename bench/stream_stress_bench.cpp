// The real program while a long answer streams in: its CPU and memory, and how fast it answers a
// click on Settings (and Esc back).
//
//   scripts/with-test-keyring build/bench/stream_stress_bench bench/node/stream_server.mjs
//       every run below, each in a fresh process
//   ... stream_stress_bench <server.mjs> steady <paragraph|code> <bytes per second> <seconds>
//       CPU and RSS growth of the program over <seconds> of streaming
//   ... stream_stress_bench <server.mjs> clicks <paragraph|code> <bytes per second> <seconds>
//       the same, with a click on Settings and Esc back every 2.5 s
//
// Each run starts the program as `vantor` does (startApplication: the real Main.qml, the store
// under a temporary HOME, the key service on the Secret Service) with the OpenAI endpoint at
// bench/node/stream_server.mjs, a Node process of its own so that its CPU is not counted here.
// It needs the private keyring of scripts/with-test-keyring: the key it saves is a dummy one and
// goes nowhere else. The platform is offscreen unless QT_QPA_PLATFORM says otherwise; the render
// loop is Qt's choice unless QSG_RENDER_LOOP says otherwise (the run prints which).
//
// A click is timed from the moment a separate thread asks for it, so the time the GUI thread
// needs to get to it counts, as it does for a person's click, to the swap of the first frame
// whose scene has the page changed.

#include "app_main.h"
#include "coro_test.h"
#include "process_memory.h"

#include "infrastructure/storage/secure_storage_service.h"
#include "presentation/blocs/chat_bloc.h"
#include "presentation/blocs/settings_bloc.h"
#include "vantor_app.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <sys/resource.h>

using namespace vantor::test;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// The loopback model server, in its own process for the life of the run.
class ModelServer
{
public:
    explicit ModelServer(const QString &script)
    {
        _node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _node.start(u"node"_s, {script});
        while (!_line.contains('\n') && _node.waitForReadyRead(10000))
            _line += _node.readAllStandardOutput();
    }
    ~ModelServer()
    {
        _node.kill();
        _node.waitForFinished();
    }
    /// The server's address, empty when it did not start.
    [[nodiscard]] QUrl url() const
    {
        return _line.startsWith("port ") ? QUrl(u"http://127.0.0.1:"_s + QString::fromLatin1(_line.mid(5).trimmed())) : QUrl();
    }

private:
    QProcess _node;
    QByteArray _line;
};

/// Times page changes from a request on another thread to the first swapped frame that shows them.
class PageClock
{
public:
    PageClock(QQuickWindow *window, QQuickItem *pages)
        : _window(window)
        , _pages(pages)
    {
        // With a threaded render loop both signals come on the render thread, while the GUI
        // thread waits during the sync: reading the page stack there is safe.
        QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [this] {
            if (_wanted > 0 && _pages->property("depth").toInt() == _wanted)
                _showing = true;
        }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            if (_wanted > 0 && _showing) {
                _answered = Clock::now();
                _wanted = 0;
                _showing = false;
            }
        }, Qt::DirectConnection);
    }

    /// Asks, from the calling (non-GUI) thread, for @p action on the GUI thread and waits until a
    /// frame shows the page stack at @p depth. Milliseconds, or -1 when no frame came in @p limit.
    template<typename Action>
    double time(Action action, int depth, std::chrono::milliseconds limit)
    {
        _answered = Clock::time_point();
        _showing = false;
        _wanted = depth;
        const Clock::time_point asked = Clock::now();
        QMetaObject::invokeMethod(_window, action, Qt::QueuedConnection);
        while (_wanted != 0 && Clock::now() - asked < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (_wanted != 0) {
            _wanted = 0;
            return -1;
        }
        return std::chrono::duration<double, std::milli>(_answered.load() - asked).count();
    }

private:
    QQuickWindow *_window;
    QQuickItem *_pages;
    std::atomic<int> _wanted = 0;
    std::atomic<bool> _showing = false;
    std::atomic<Clock::time_point> _answered;
};

void printLatencies(const char *what, QList<double> times)
{
    std::printf("  %s, in order (ms):", what);
    for (double ms : std::as_const(times))
        std::printf(" %.0f", ms);
    std::printf("\n");
    const qsizetype missed = std::count(times.begin(), times.end(), -1.0);
    times.removeAll(-1.0);
    std::sort(times.begin(), times.end());
    if (times.isEmpty()) {
        std::printf("    no frame within 10 s in %lld tries\n", static_cast<long long>(missed));
        return;
    }
    std::printf("    median %.1f ms, max %.1f ms of %lld", times.at(times.size() / 2), times.last(),
                static_cast<long long>(times.size()));
    if (missed > 0)
        std::printf("; %lld more with no frame within 10 s", static_cast<long long>(missed));
    std::printf("\n");
}

int runScenario(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("VANTOR_TEST_KEYRING")) {
        std::fprintf(stderr, "stream_stress_bench saves a key: run it under scripts/with-test-keyring\n");
        return 2;
    }
    // The program's store and settings go under a HOME of the run's own.
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (home.path() + u'/' + QString::fromLatin1(name)).toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());

    QGuiApplication app(argc, argv);
    prepareApplication();
    const QStringList args = app.arguments();
    const QString mode = args.value(2);
    const QString kind = args.value(3);
    const int rate = args.value(4).toInt();
    const int amount = args.value(5).toInt();

    ModelServer server(args.value(1));
    if (server.url().isEmpty()) {
        std::fprintf(stderr, "stream_stress_bench: the model server did not start (is node installed?)\n");
        return 1;
    }
    SecureStorageService keys;
    runTask(keys.saveApiKey(u"openai"_s, u"sk-stress-bench-dummy"_s));

    QQmlApplicationEngine engine;
    runTask(startApplication(engine, ProviderEndpoints::allAt(server.url())), std::chrono::minutes(1));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto *root = engine.findChild<VantorApp *>();
    if (!window || !root)
        return 1;
    auto *pages = window->findChild<QQuickItem *>(u"pages"_s);
    QQuickItem *settingsEntry = nullptr;
    // The splash gives way to the chat screen after its wait.
    waitUntil([&] {
        settingsEntry = window->findChild<QQuickItem *>(u"settingsEntry"_s);
        return settingsEntry && settingsEntry->isVisible() && !pages->property("busy").toBool();
    }, std::chrono::seconds(20));
    ChatBloc &chat = root->chatBloc();
    waitUntil([&] { return !root->settingsBloc().state().availableModels.isEmpty(); });

    chat.add(NewSession(u"openai"_s, u"gpt-4o"_s));
    waitUntil([&] { return chat.state().currentSession != nullptr; });
    // The prompt tells the server what to stream, for a little longer than the run.
    const int seconds = amount + 5;
    chat.add(SendMessage(u"%1 %2 %3"_s.arg(kind).arg(rate).arg(seconds), u"openai"_s, u"gpt-4o"_s));
    waitUntil([&] { return !chat.state().partialResponse.isEmpty(); });

    std::atomic<int> frames = 0;
    std::atomic<bool> renderThread = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        renderThread = QThread::currentThread() != app.thread();
        ++frames;
    }, Qt::DirectConnection);
    // The longest time the GUI thread was away from its event loop: a 5 ms timer that fires late
    // by that much. No frame, input or repaint can be had in that time.
    Clock::duration longestStall{};
    Clock::time_point lastTick = Clock::now();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const Clock::time_point now = Clock::now();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    ticker.start(5);
    // The window takes the keys, as a person's window does. Under Xvfb there is no window manager
    // to make it active, and a shortcut (Esc) goes only to the active window.
    window->requestActivate();
    (void)QTest::qWaitForWindowActive(window, 2000);
    QTest::qWait(200);
    const bool software = window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    std::printf("%s at %.1f KB/s (%s render loop, %s):\n", kind == u"code"_s ? "One code block" : "One paragraph",
                rate / 1024.0, renderThread ? "threaded" : "GUI-thread", software ? "software rendering" : "OpenGL");
    frames = 0;
    longestStall = {};
    const auto memoryBefore = residentMiB();
    const double cpuBefore = cpuSeconds();
    const Clock::time_point start = Clock::now();

    if (mode == u"steady"_s) {
        QTest::qWait(amount * 1000);
    } else {
        PageClock clock(window, pages);
        QList<double> opening, closing;
        std::atomic<bool> done = false;
        std::thread user([&] {
            // A click on Settings, Esc back half a second later, every 2.5 s while the answer grows.
            while (Clock::now() - start < std::chrono::seconds(amount)) {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                opening.append(clock.time([&] {
                    const QPointF centre = settingsEntry->mapToScene(QPointF(settingsEntry->width() / 2, settingsEntry->height() / 2));
                    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
                }, 2, std::chrono::seconds(10)));
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                closing.append(clock.time([&] { QTest::keyClick(window, Qt::Key_Escape); }, 1, std::chrono::seconds(10)));
            }
            done = true;
        });
        waitUntil([&] { return done.load(); }, std::chrono::seconds(amount + 60));
        user.join();
        printLatencies("click on Settings to the settings page's first frame", opening);
        printLatencies("Esc to the chat screen's first frame", closing);
    }

    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    const auto memoryAfter = residentMiB();
    std::printf("  over %.1f s: %.1f%% of a core, %.1f frames/s, answer %.0f KB%s\n", elapsed, cpu / elapsed * 100,
                frames.load() / elapsed, chat.state().partialResponse.size() / 1024.0,
                chat.state().isStreaming ? "" : " (no longer streaming)");
    std::printf("  RSS %.1f -> %.1f MiB (%+.1f MiB), anonymous %.1f -> %.1f MiB (%+.1f MiB)\n", memoryBefore.first,
                memoryAfter.first, memoryAfter.first - memoryBefore.first, memoryBefore.second, memoryAfter.second,
                memoryAfter.second - memoryBefore.second);
    std::printf("  peak RSS %.1f MiB; the GUI thread away from its event loop for at most %.1f ms\n",
                peakResidentMiB(), std::chrono::duration<double, std::milli>(longestStall).count());
    std::fflush(stdout);
    runTask(keys.deleteApiKey(u"openai"_s));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2)
        return runScenario(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: stream_stress_bench <stream_server.mjs> [steady|clicks <paragraph|code> <rate> <n>]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QList<QStringList> runs = {{u"steady"_s, u"paragraph"_s, u"2048"_s, u"60"_s},
                                     {u"clicks"_s, u"paragraph"_s, u"20480"_s, u"60"_s},
                                     {u"clicks"_s, u"code"_s, u"20480"_s, u"60"_s},
                                     // An endless answer: 1.5 MB/s until the 16 MiB answer limit ends it.
                                     {u"steady"_s, u"paragraph"_s, u"1500000"_s, u"20"_s}};
    for (const QStringList &run : runs) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLocal8Bit(argv[1])} + run);
        if (!child.waitForFinished(10 * 60 * 1000) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
