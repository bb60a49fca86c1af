// The program and its tools on an archive of years of chats (made by archive_generator).
//
//   build/bench/scale_bench ARCHIVE_DIR VANTOR_DB
//
// Prints one table for the archive in ARCHIVE_DIR (left unchanged: every run works on a copy of
// it in a temporary HOME, where the program finds its database):
//   - the size of each file in the database folder;
//   - the real program, started as `vantor` starts it (startApplication, the real Main.qml),
//     offscreen and, when xvfb-run is there, on Xvfb: the time from main() to the sessions listed
//     and to the chat screen (the splash shows for 3 s by design), its RSS 10 s after start (all
//     and anonymous, i.e. without the store's file-backed map), the GUI thread's longest block in
//     the first 10 s (the lateness of a 5 ms heartbeat timer) and the longest gap between frames
//     while the splash animates;
//   - the same start from a cold page cache (caches dropped when this may write
//     /proc/sys/vm/drop_caches, otherwise the copy's files flushed and evicted with
//     posix_fadvise(POSIX_FADV_DONTNEED); the libraries stay cached either way);
//   - opening the newest chat (archive_generator's LONGEST makes it a long one): the time to its
//     rows shown and drawn, the GUI thread's longest block and the growth of anonymous RSS; then
//     the longest frame gap while it scrolls up from its end, and the RSS once it is closed; the
//     ledger's part of opening it and of reading back a page, and the time to read all its
//     messages, as an exchange in it does before sending;
//   - the first search for a rare word through the window's search model (VantorApp.archive),
//     the same search after one exchange is stored, each with the GUI thread's longest block and
//     the growth of anonymous RSS;
//   - the usage screen's state machine: LoadUsage to its loaded state (isLoading false), without
//     filters (its first load, as the screen opens), with a provider and the last 90 days, and
//     without filters again, each with the GUI thread's longest block;
//   - the first start of this version on a database an older one left (no usage totals built,
//     no search index): the time to the chat screen (the totals are built behind the splash)
//     and the GUI thread's longest block in the first 30 s (the index is built meanwhile);
//   - the window's exports, every chat as JSON Lines and the usage log as CSV, each to its
//     outcome with the GUI thread's longest block meanwhile;
//   - `vantor-db export` (MB/s: bytes written / wall time) and `vantor-db check`, with their peak
//     RSS (wait4's ru_maxrss, file-backed map pages included) and peak anonymous RSS (RssAnon
//     sampled every 20 ms).
// The children run with QT_QPA_PLATFORM as set (offscreen by default); the Xvfb run uses xcb.

#include "app_main.h"
#include "coro_test.h"
#include "process_memory.h"

#include "application/chat_ledger.h"
#include "application/exchange_runner.h"
#include "infrastructure/storage/objectbox.g.h"
#include "infrastructure/storage/objectbox_entities.h"
#include "infrastructure/storage/objectbox_store.h"
#include "presentation/blocs/chat_bloc.h"
#include "presentation/archive/archive_actions.h"
#include "presentation/blocs/usage_bloc.h"
#include "presentation/screens/usage/usage_screen_model.h"
#include "vantor_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace vantor::test;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto heartbeatInterval = std::chrono::milliseconds(5);
const QString rareWord = u"quokka"_s;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The GUI thread's longest block: how late a 5 ms timer fires at most, from reset() on.
class Heartbeat
{
public:
    Heartbeat()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(heartbeatInterval);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            _longest = std::max(_longest, std::chrono::duration<double, std::milli>(now - _last - heartbeatInterval).count());
            _last = now;
        });
        reset();
        _timer.start();
    }
    void reset()
    {
        _last = Clock::now();
        _longest = 0;
    }
    /// Milliseconds; counts the time since the last beat as well.
    [[nodiscard]] double longest() const
    {
        return std::max(_longest, std::chrono::duration<double, std::milli>(Clock::now() - _last - heartbeatInterval).count());
    }

private:
    QTimer _timer;
    Clock::time_point _last;
    double _longest = 0;
};

void figure(const char *name, double value)
{
    std::printf("figure %s %.1f\n", name, value);
    std::fflush(stdout);
}

/// Runs the event loop until @p done, at most @p limit; false when it ran out.
template<typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit)
{
    return waitUntil(done, limit);
}

/// The window's search for @p query from an empty box, as typing it does: milliseconds to the
/// results, the GUI thread's longest block, the rows found and the growth of anonymous RSS.
void search(VantorApp &root, Heartbeat &heartbeat, const char *name)
{
    SearchResultsModel *results = root.archive()->searchResults();
    results->setQuery(QString());
    const double anonBefore = residentMiB().second;
    bool ready = false;
    const auto connection = QObject::connect(results, &SearchResultsModel::resultsReady, [&] { ready = true; });
    heartbeat.reset();
    const auto start = Clock::now();
    results->setQuery(rareWord);
    waitFor([&] { return ready; }, std::chrono::minutes(10));
    const double ms = msSince(start);
    QObject::disconnect(connection);
    const std::string prefix = name;
    figure((prefix + "_ms").c_str(), ms);
    figure((prefix + "_block_ms").c_str(), heartbeat.longest());
    figure((prefix + "_rows").c_str(), results->rowCount());
    figure((prefix + "_anon_growth_mib").c_str(), residentMiB().second - anonBefore);
}

/// LoadUsage (@p event; none for the machine's own first load, sent when it is first looked up)
/// to the first published state that is no longer loading.
void loadUsage(VantorApp &root, Heartbeat &heartbeat, const char *name, std::optional<LoadUsage> event)
{
    heartbeat.reset();
    const auto start = Clock::now();
    bool loaded = false;
    std::optional<QMetaObject::Connection> connection;
    const auto watch = [&](UsageBloc &bloc) {
        connection = QObject::connect(&bloc, &UsageBloc::stateChanged, [&loaded, &bloc] {
            if (!bloc.state().isLoading)
                loaded = true;
        });
    };
    if (event) {
        watch(root.usageBloc());
        root.usageBloc().add(std::move(*event));
    } else if (root.hasUsageBloc()) {
        watch(root.usageBloc());
        root.usageBloc().add(LoadUsage());
    } else {
        // The first lookup makes the machine and queues its first LoadUsage.
        watch(root.usageBloc());
    }
    waitFor([&] { return loaded; }, std::chrono::minutes(10));
    const double ms = msSince(start);
    QObject::disconnect(*connection);
    const std::string prefix = name;
    figure((prefix + "_ms").c_str(), ms);
    figure((prefix + "_block_ms").c_str(), heartbeat.longest());
    if (root.usageBloc().state().error)
        std::fprintf(stderr, "usage: %s\n", qUtf8Printable(*root.usageBloc().state().error));
}

/// An export from the window that @p start begins and @p done ends: milliseconds to its outcome
/// and the GUI thread's longest block meanwhile.
template<typename Object, typename Signal>
void exportFrom(Heartbeat &heartbeat, const char *name, Object *object, Signal done, const std::function<void()> &start)
{
    bool finished = false;
    const auto connection = QObject::connect(object, done, [&finished](const QString &said) {
        finished = true;
        std::fprintf(stderr, "%s\n", qUtf8Printable(said));
    });
    heartbeat.reset();
    const auto began = Clock::now();
    start();
    waitFor([&] { return finished; }, std::chrono::minutes(10));
    QObject::disconnect(connection);
    const std::string prefix = name;
    figure((prefix + "_ms").c_str(), msSince(began));
    figure((prefix + "_block_ms").c_str(), heartbeat.longest());
}

/// Opens the newest chat from the sidebar's state and reads it back from its end, then closes it.
void openNewest(VantorApp &root, QQuickWindow &window, Heartbeat &heartbeat)
{
    ChatBloc &chat = root.chatBloc();
    auto *list = window.findChild<QQuickItem *>(u"messageList"_s);
    if (!list || chat.state().sessions.size() < 2)
        return;
    const std::uint64_t newest = chat.state().sessions.constLast()->id;
    const std::uint64_t other = chat.state().sessions.constFirst()->id;
    chat.add(SelectSession(other));
    waitFor([&] { return chat.state().currentSession && chat.state().currentSession->id == other; }, std::chrono::minutes(1));
    QTest::qWait(1000);
    const double anonBefore = residentMiB().second;
    bool drawn = false;
    const auto frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { drawn = true; });
    heartbeat.reset();
    const auto start = Clock::now();
    chat.add(SelectSession(newest));
    waitFor([&] {
        if (!chat.state().currentSession || chat.state().currentSession->id != newest || list->property("count").toInt() == 0)
            return false;
        if (!drawn) {
            window.update();
            return false;
        }
        return true;
    }, std::chrono::minutes(5));
    drawn = false;
    waitFor([&] { return drawn; }, std::chrono::minutes(1));
    figure("open_ms", msSince(start));
    figure("open_block_ms", heartbeat.longest());
    figure("open_stored_messages", static_cast<double>(chat.state().currentSession->messages.size()));
    QTest::qWait(1000);
    figure("open_anon_growth_mib", residentMiB().second - anonBefore);
    {
        // The ledger's part of opening it and of reading back a page, and what an exchange in it
        // reads on the GUI thread before sending: the whole conversation.
        const ChatLedger ledger(root.store());
        auto reading = Clock::now();
        const OpenSessionRef opened = ledger.open(newest, 0);
        figure("open_ledger_ms", msSince(reading));
        reading = Clock::now();
        const OpenSessionRef back = ledger.withEarlier(*opened, ChatLedger::messagePage);
        figure("open_page_back_ms", msSince(reading));
        reading = Clock::now();
        const QList<MessageRef> all = ledger.allMessages(*chat.state().currentSession);
        figure("open_all_ms", msSince(reading));
    }

    // Read back from the end, 40 px a frame (a flick's pace at 60 frames/s), 600 frames.
    list->setProperty("following", false);
    Clock::time_point last = Clock::now();
    double gap = 0;
    int scrolled = 0;
    QObject::disconnect(frames);
    const auto scrolling = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        const auto now = Clock::now();
        gap = std::max(gap, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++scrolled;
        list->setProperty("contentY", list->property("contentY").toReal() - 40);
    }, Qt::QueuedConnection);
    list->setProperty("contentY", list->property("contentY").toReal() - 40);
    last = Clock::now();
    waitFor([&] {
        window.update();
        return scrolled >= 600;
    }, std::chrono::minutes(2));
    QObject::disconnect(scrolling);
    figure("open_scroll_gap_ms", gap);
    figure("open_scrolled_anon_growth_mib", residentMiB().second - anonBefore);

    chat.add(SelectSession(other));
    waitFor([&] { return chat.state().currentSession && chat.state().currentSession->id == other; }, std::chrono::minutes(1));
    QTest::qWait(1000);
    figure("closed_anon_growth_mib", residentMiB().second - anonBefore);
}

/// The program in this process, on the database under HOME. @p mode "warm" measures everything,
/// "cold" only the start.
int runChild(int argc, char *argv[], const QString &mode)
{
    const auto mainStart = Clock::now();
    QGuiApplication app(argc, argv);
    Heartbeat heartbeat;
    prepareApplication();
    QQmlApplicationEngine engine;
    runTask(startApplication(engine), std::chrono::minutes(10));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto *root = engine.findChild<VantorApp *>();
    if (!window || !root)
        return 1;

    // Frame gaps while the splash animates (from the first frame to the chat screen).
    std::mutex framesLock;
    std::vector<Clock::time_point> frames;
    std::atomic<bool> counting = true;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (!counting)
            return;
        const std::lock_guard lock(framesLock);
        frames.push_back(Clock::now());
    }, Qt::DirectConnection);

    auto *pages = window->findChild<QQuickItem *>(u"pages"_s);
    double listed = -1;
    ChatBloc &chat = root->chatBloc();
    waitFor([&] {
        if (listed < 0 && !chat.state().sessions.isEmpty())
            listed = msSince(mainStart);
        const auto *entry = window->findChild<QQuickItem *>(u"settingsEntry"_s);
        return listed >= 0 && entry && entry->isVisible() && !pages->property("busy").toBool();
    }, std::chrono::minutes(10));
    figure("sessions_listed_ms", listed);
    figure("chat_screen_ms", msSince(mainStart));
    counting = false;
    {
        const std::lock_guard lock(framesLock);
        double gap = 0;
        for (std::size_t i = 1; i < frames.size(); ++i)
            gap = std::max(gap, std::chrono::duration<double, std::milli>(frames[i] - frames[i - 1]).count());
        figure("frames_to_chat_screen", static_cast<double>(frames.size()));
        figure("longest_frame_gap_ms", gap);
    }
    if (mode == u"cold"_s)
        return 0;
    if (mode == u"upgrade"_s) {
        const auto thirtySeconds = mainStart + std::chrono::seconds(30);
        waitFor([&] { return Clock::now() >= thirtySeconds; }, std::chrono::seconds(31));
        figure("upgrade_block_ms", heartbeat.longest());
        return 0;
    }

    // Ten seconds after start: memory and the GUI thread's longest block so far.
    const auto tenSeconds = mainStart + std::chrono::seconds(10);
    waitFor([&] { return Clock::now() >= tenSeconds; }, std::chrono::seconds(11));
    figure("startup_block_ms", heartbeat.longest());
    const auto [rss, anon] = residentMiB();
    figure("rss_10s_mib", rss);
    figure("anon_10s_mib", anon);

    openNewest(*root, *window, heartbeat);
    search(*root, heartbeat, "search_first");
    // One exchange stored as the program stores it (a prompt and its answer through the ledger),
    // then the same search again: it reads what changed.
    {
        ChatLedger ledger(root->store());
        const std::uint64_t session = chat.state().sessions.constLast()->id;
        const QString model = chat.state().sessions.constLast()->selectedModel;
        ledger.storeMessage(session, ExchangeRunner::pricedMessage(u"One more question about the quokka."_s, u"user"_s, model));
        ledger.storeMessage(session, ExchangeRunner::pricedMessage(u"The quokka lives on Rottnest Island."_s, u"assistant"_s, model));
    }
    search(*root, heartbeat, "search_after_exchange");

    loadUsage(*root, heartbeat, "usage_first", std::nullopt);
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(0, 0));
    loadUsage(*root, heartbeat, "usage_filtered", LoadUsage(today.addDays(-90), today, u"gemini"_s));
    loadUsage(*root, heartbeat, "usage_again", LoadUsage());

    const QDir home(QDir::homePath());
    ArchiveActions *archive = root->archive();
    exportFrom(heartbeat, "export_all", archive, &ArchiveActions::allExported,
               [&] { archive->exportAll(QUrl::fromLocalFile(home.filePath(u"all.jsonl"_s))); });
    UsageScreenModel usage;
    usage.setUsageBloc(&root->usageBloc());
    exportFrom(heartbeat, "export_csv", &usage, &UsageScreenModel::csvExported,
               [&] { usage.exportCsv(QUrl::fromLocalFile(home.filePath(u"usage.csv"_s))); });
    figure("anon_end_mib", residentMiB().second);
    return 0;
}

// The parent: copies, children, tools.

/// Copies the archive into a fresh HOME, where the program looks for its database.
class Home
{
public:
    explicit Home(const QString &archive)
    {
        qputenv("HOME", _dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (_dir.path() + u"/.config"_s).toLocal8Bit());
        _database = ObjectBoxStore::defaultDirectory();
        std::filesystem::create_directories(_database.toStdString());
        // The data file and the search index beside it, as the program left them.
        for (const auto &entry : std::filesystem::directory_iterator(archive.toStdString()))
            if (entry.path().filename() != "lock.mdb")
                std::filesystem::copy(entry.path(), std::filesystem::path(_database.toStdString()) / entry.path().filename(),
                                      std::filesystem::copy_options::recursive);
    }
    [[nodiscard]] QString path() const { return _dir.path(); }

    /// Makes the copy as an older version left it: its usage totals not built by this rule, and
    /// no search index.
    void makeOlder() const
    {
        {
            const Store store = Store::open(_database, getObjectBoxModel());
            const auto box = store.box<AppSettingsEntity>();
            for (const auto &settings : box.getAll()) {
                settings->usageTotalsVersion = 0;
                box.put(*settings);
            }
        }
        QDir(QDir(_database).filePath(u"search-index"_s)).removeRecursively();
    }
    [[nodiscard]] QString database() const { return _database; }

    /// Takes the copy's files out of the page cache; says how.
    [[nodiscard]] QString evict() const
    {
        ::sync();
        const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY);
        if (fd >= 0) {
            const bool dropped = ::write(fd, "1", 1) == 1;
            ::close(fd);
            if (dropped)
                return u"page cache dropped"_s;
        }
        for (const auto &entry : std::filesystem::recursive_directory_iterator(_database.toStdString())) {
            const int file = ::open(entry.path().c_str(), O_RDONLY);
            if (file < 0)
                continue;
            ::fdatasync(file);
            ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
            ::close(file);
        }
        return u"database files evicted (fadvise)"_s;
    }

private:
    QTemporaryDir _dir;
    QString _database;
};

using Figures = std::map<std::string, double>;

/// Runs this program as a child in @p home (through xvfb-run when @p xvfb) and reads its figures.
Figures runProgram(const Home &home, const QString &mode, bool xvfb)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/.config"_s);
    if (xvfb)
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    else if (!environment.contains(u"QT_QPA_PLATFORM"_s))
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList arguments{u"--child"_s, mode};
    if (xvfb)
        child.start(u"xvfb-run"_s, QStringList{u"-a"_s, u"-s"_s, u"-screen 0 1920x1080x24"_s, QCoreApplication::applicationFilePath()} + arguments);
    else
        child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(30 * 60 * 1000);
    Figures figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "figure")
            figures[parts[1].toStdString()] = parts[2].toDouble();
    }
    if (child.exitCode() != 0 || figures.empty())
        std::fprintf(stderr, "scale_bench: the %s run ended with status %d\n", qUtf8Printable(mode), child.exitCode());
    return figures;
}

struct ToolRun {
    double seconds = 0;
    /// User and system time: on a shared machine the wall time also counts other work.
    double cpuSeconds = 0;
    qint64 bytesOut = 0;
    double peakRssMiB = 0;
    double peakAnonMiB = 0;
    int status = -1;
};

/// Runs @p tool with @p arguments, counting what it writes to standard output and sampling its
/// anonymous RSS every 20 ms.
ToolRun runTool(const QString &tool, const QStringList &arguments)
{
    ToolRun run;
    int out[2];
    if (::pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<QByteArray> held{tool.toLocal8Bit()};
    for (const QString &a : arguments)
        held.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : held)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    std::vector<char> buffer(1 << 20);
    const QString pidText = QString::number(pid);
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
            if (n <= 0)
                break;
            run.bytesOut += n;
        }
        run.peakAnonMiB = std::max(run.peakAnonMiB, residentMiB(pidText).second);
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakRssMiB = usage.ru_maxrss / 1024.0;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void row(const char *what, const QString &value)
{
    std::printf("  %-58s %s\n", what, qUtf8Printable(value));
}

QString ms(const Figures &f, const std::string &key)
{
    const auto it = f.find(key);
    return it == f.end() ? u"-"_s : QString::number(it->second, 'f', it->second < 100 ? 1 : 0) + u" ms"_s;
}

QString mib(const Figures &f, const std::string &key)
{
    const auto it = f.find(key);
    return it == f.end() ? u"-"_s : QString::number(it->second, 'f', 1) + u" MiB"_s;
}

void programRows(const char *platform, const Figures &warm, const Figures &cold, const QString &how)
{
    std::printf(" The program, %s\n", platform);
    row("main() to sessions listed / to the chat screen", ms(warm, "sessions_listed_ms") + u" / "_s + ms(warm, "chat_screen_ms"));
    if (!cold.empty())
        row(qUtf8Printable(u"  cold (%1)"_s.arg(how)),
            ms(cold, "sessions_listed_ms") + u" / "_s + ms(cold, "chat_screen_ms"));
    row("RSS 10 s after start (all / anonymous)", mib(warm, "rss_10s_mib") + u" / "_s + mib(warm, "anon_10s_mib"));
    row("GUI thread's longest block in the first 10 s", ms(warm, "startup_block_ms"));
    row("longest frame gap while the splash animates", ms(warm, "longest_frame_gap_ms"));
    row(qUtf8Printable(u"opening the newest chat (%1 messages): shown / longest block"_s
                           .arg(warm.count("open_stored_messages") ? warm.at("open_stored_messages") : -1)),
        ms(warm, "open_ms") + u" / "_s + ms(warm, "open_block_ms"));
    row("  anonymous RSS growth: open / scrolled up / closed",
        mib(warm, "open_anon_growth_mib") + u" / "_s + mib(warm, "open_scrolled_anon_growth_mib") + u" / "_s
            + mib(warm, "closed_anon_growth_mib"));
    row("  scrolling it up from its end: longest frame gap", ms(warm, "open_scroll_gap_ms"));
    row("  the ledger's part: opening it / a page read back", ms(warm, "open_ledger_ms") + u" / "_s + ms(warm, "open_page_back_ms"));
    row("  its every message read, as an exchange in it reads them", ms(warm, "open_all_ms"));
    row("first search (rare word): results / longest block",
        ms(warm, "search_first_ms") + u" / "_s + ms(warm, "search_first_block_ms"));
    row("  rows / anonymous RSS growth",
        QString::number(warm.count("search_first_rows") ? warm.at("search_first_rows") : -1) + u" / "_s
            + mib(warm, "search_first_anon_growth_mib"));
    row("search after one stored exchange: results / longest block",
        ms(warm, "search_after_exchange_ms") + u" / "_s + ms(warm, "search_after_exchange_block_ms"));
    row("  rows / anonymous RSS growth",
        QString::number(warm.count("search_after_exchange_rows") ? warm.at("search_after_exchange_rows") : -1) + u" / "_s
            + mib(warm, "search_after_exchange_anon_growth_mib"));
    row("usage, first load (no filter): loaded / longest block", ms(warm, "usage_first_ms") + u" / "_s + ms(warm, "usage_first_block_ms"));
    row("usage, gemini, last 90 days: loaded / longest block",
        ms(warm, "usage_filtered_ms") + u" / "_s + ms(warm, "usage_filtered_block_ms"));
    row("usage, no filter again: loaded / longest block", ms(warm, "usage_again_ms") + u" / "_s + ms(warm, "usage_again_block_ms"));
    row("export of every chat (window): written / longest block", ms(warm, "export_all_ms") + u" / "_s + ms(warm, "export_all_block_ms"));
    row("usage CSV export (window): written / longest block", ms(warm, "export_csv_ms") + u" / "_s + ms(warm, "export_csv_block_ms"));
    row("anonymous RSS at the end", mib(warm, "anon_end_mib"));
}

int runParent(const QString &archive, const QString &vantorDb)
{
    std::printf("== %s\n", qUtf8Printable(QDir(archive).absolutePath()));
    std::printf(" Files\n");
    for (const auto &entry : std::filesystem::directory_iterator(archive.toStdString()))
        if (entry.is_regular_file())
            row(entry.path().filename().c_str(), QString::number(entry.file_size() / 1048576.0, 'f', 1) + u" MiB"_s);
    std::fflush(stdout);

    const bool haveXvfb = !QStandardPaths::findExecutable(u"xvfb-run"_s).isEmpty();
    for (const bool xvfb : {false, true}) {
        if (xvfb && !haveXvfb) {
            std::printf(" (no xvfb-run: the Xvfb runs are left out)\n");
            continue;
        }
        const Home warmHome(archive);
        const Figures warm = runProgram(warmHome, u"warm"_s, xvfb);
        const Home coldHome(archive);
        const QString how = coldHome.evict();
        const Figures cold = runProgram(coldHome, u"cold"_s, xvfb);
        programRows(xvfb ? "on Xvfb" : "offscreen", warm, cold, how);
        std::fflush(stdout);
    }

    {
        const Home older(archive);
        older.makeOlder();
        const Figures first = runProgram(older, u"upgrade"_s, false);
        std::printf(" The first start after an upgrade, offscreen\n");
        row("main() to the chat screen (usage totals built behind the splash)", ms(first, "chat_screen_ms"));
        row("GUI thread's longest block in the first 30 s (search index built meanwhile)", ms(first, "upgrade_block_ms"));
        std::fflush(stdout);
    }

    const Home home(archive);
    std::printf(" vantor-db\n");
    const ToolRun exported = runTool(vantorDb, {u"export"_s, home.database()});
    row("export: MB/s (bytes written / wall time)",
        u"%1 MB/s (%2 MB in %3 s, %4 s of CPU, status %5)"_s.arg(exported.bytesOut / 1e6 / exported.seconds, 0, 'f', 1)
            .arg(exported.bytesOut / 1e6, 0, 'f', 1)
            .arg(exported.seconds, 0, 'f', 1)
            .arg(exported.cpuSeconds, 0, 'f', 1)
            .arg(exported.status));
    row("export: peak RSS (all, ru_maxrss / anonymous, sampled)",
        u"%1 / %2 MiB"_s.arg(exported.peakRssMiB, 0, 'f', 1).arg(exported.peakAnonMiB, 0, 'f', 1));
    const ToolRun checked = runTool(vantorDb, {u"check"_s, home.database()});
    row("check: time (CPU), peak RSS (all / anonymous)",
        u"%1 s (%5 s), %2 / %3 MiB (status %4)"_s.arg(checked.seconds, 0, 'f', 1)
            .arg(checked.peakRssMiB, 0, 'f', 1)
            .arg(checked.peakAnonMiB, 0, 'f', 1)
            .arg(checked.status)
            .arg(checked.cpuSeconds, 0, 'f', 1));
    std::fflush(stdout);
    return exported.status == 0 && checked.status == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QString::fromLatin1(argv[2]));
    if (argc != 3) {
        std::fprintf(stderr, "usage: scale_bench ARCHIVE_DIR VANTOR_DB\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    return runParent(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
}
