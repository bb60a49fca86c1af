// Chat screen figures: memory at idle and with a large history open, and frame times while the
// open session scrolls and while a reply streams in.
//
//   chat_screen_bench                      every run below, each in a fresh process
//   chat_screen_bench idle                 empty store, chat screen shown
//   chat_screen_bench large [messages=100000] [sessionSize=2000] [pieces=1000] [piecesPerSecond=200] [answer=words]
//                                          answer "words": short paragraphs; "thought": the same,
//                                          its first half streamed as the model's thinking; "mixed": prose, three
//                                          highlighted code blocks and a table
//   chat_screen_bench thinking             CPU while an answer shows "Thinking..." for 5 s
//   chat_screen_bench open [megabytes=1] [step=200]
//                                          time to show a session holding one answer that long,
//                                          then frames while it scrolls step px a frame
//   chat_screen_bench highlight            the code highlighter's cost per KiB
//   chat_screen_bench images [count=200]   time to show a session of count prompts each with a
//                                          photo attached (1600x1200 JPEG), its memory, and
//                                          frames while it scrolls; count 0: the same chat
//                                          without the photos
//   chat_screen_bench send-image [megabytes=20]
//                                          peak memory while a photo of about that size is
//                                          attached, scaled and sent
//
// The real chat screen (its QML and model) over the real state machines, the real store in a
// temporary folder, an in-memory key service and the OpenAI provider against a loopback server.
// Rendering runs on the GUI thread (QSG_RENDER_LOOP=basic), so a frame interval includes all
// the work between two frames: model updates, layout of new delegates, Markdown, drawing. The
// platform is offscreen unless QT_QPA_PLATFORM says otherwise.

#include "app_main.h"
#include "coro_test.h"
#include "in_memory_credential_backend.h"
#include "test_http_server.h"

#include "infrastructure/storage/attachment_files.h"
#include "infrastructure/storage/objectbox_store.h"
#include "process_memory.h"
#include "presentation/markdown/code_highlighter.h"
#include "infrastructure/storage/secure_storage_service.h"
#include "presentation/blocs/chat_bloc.h"
#include "presentation/blocs/settings_bloc.h"
#include "vantor_app.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include <sys/resource.h>
#include <time.h>

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

/// "VmRSS (anonymous + file-backed)" in MiB: the file-backed part is mostly the store's memory map.
QByteArray rss()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    QMap<QByteArray, double> kib;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        kib[line.left(colon)] = line.mid(colon + 1).trimmed().split(' ').value(0).toDouble();
    }
    return QByteArray::number(kib["VmRSS"] / 1024, 'f', 1) + " MiB (anonymous " + QByteArray::number(kib["RssAnon"] / 1024, 'f', 1)
        + ", file-backed " + QByteArray::number((kib["RssFile"] + kib["RssShmem"]) / 1024, 'f', 1) + ")";
}

const QString userText = u"How do I keep a list sorted while I insert into it, and what does it cost?"_s;
const QString answerText =
    u"Use **binary search** to find the place, then insert:\n\n"
    "```cpp\nauto at = std::lower_bound(v.begin(), v.end(), x);\nv.insert(at, x);\n```\n\n"
    "- finding the place is *O(log n)*\n- moving the tail is *O(n)*\n\n"
    "For many inserts a `std::multiset` or sorting once at the end is cheaper."_s;

/// An answer of mixed Markdown: prose, three code blocks in different languages and a table.
QString mixedAnswer()
{
    return u"## Keeping a list sorted\n\nUse **binary search** to find the place, then insert. The search is "
           "*O(log n)*, the move of the tail is *O(n)*; see [the reference](https://en.cppreference.com/w/cpp/algorithm/lower_bound).\n\n"
           "```cpp\n#include <algorithm>\n#include <vector>\n\ntemplate <typename T>\nvoid insertSorted(std::vector<T> &v, const T &x)\n{\n"
           "    // the first element not less than x\n    auto at = std::lower_bound(v.begin(), v.end(), x);\n    v.insert(at, x);\n}\n```\n\n"
           "In Python the standard library does it for you:\n\n"
           "```python\nimport bisect\n\ndef insert_sorted(items, x):\n    \"\"\"Insert x keeping items sorted.\"\"\"\n"
           "    bisect.insort(items, x)\n    return items\n```\n\n"
           "| Structure | Insert | Lookup | Notes |\n|:--|:-:|:-:|--:|\n| sorted vector | O(n) | O(log n) | cache friendly |\n"
           "| multiset | O(log n) | O(log n) | a node per element |\n| sort at end | O(1) | O(n log n) | batch only |\n\n"
           "And in TypeScript:\n\n```ts\nexport function insertSorted(xs: number[], x: number): void {\n  let lo = 0, hi = xs.length;\n"
           "  while (lo < hi) {\n    const mid = (lo + hi) >> 1;\n    if (xs[mid] < x) lo = mid + 1; else hi = mid;\n  }\n  xs.splice(lo, 0, x);\n}\n```\n\n"
           "- for many inserts, sort **once** at the end\n- for a few, insert in place\n  - and keep the vector reserved\n\n"_s;
}

/// The answer cut into @p pieces pieces of about equal length, as the body of an event stream;
/// the first @p thinkingPieces of them come as the model's thinking (`reasoning_content`).
ScriptedReply streamOf(const QString &answer, int pieces, int perSecond, int thinkingPieces = 0)
{
    QByteArray body;
    QList<qsizetype> cuts;
    const qsizetype size = answer.size();
    for (int i = 0; i < pieces; ++i) {
        if (i > 0)
            cuts.append(body.size());
        const QString piece = answer.mid(size * i / pieces, size * (i + 1) / pieces - size * i / pieces);
        QByteArray escaped = QJsonDocument(QJsonArray{piece}).toJson(QJsonDocument::Compact);
        escaped = escaped.mid(1, escaped.size() - 2);
        const QByteArray field = i < thinkingPieces ? "reasoning_content" : "content";
        body += "data: {\"choices\":[{\"delta\":{\"" + field + "\":" + escaped + "}}]}\n\n";
    }
    body += "data: [DONE]\n\n";
    ScriptedReply stream = ScriptedReply::eventStream(body, cuts);
    stream.pause = std::chrono::milliseconds(1000 / perSecond);
    return stream;
}

/// CPU time of this process so far, in seconds.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int runHighlight()
{
    QString cpp, python;
    while (cpp.size() < 64 * 1024)
        cpp += u"template <typename T>\nvoid insertSorted(std::vector<T> &v, const T &x) // keep it sorted\n{\n"
               "    auto at = std::lower_bound(v.begin(), v.end(), x);\n    v.insert(at, x); /* 42 */\n}\n"_s;
    while (python.size() < 64 * 1024)
        python += u"def insert_sorted(items, x):\n    \"\"\"Keep it sorted.\"\"\"\n    bisect.insort(items, x)  # 42\n    return items\n"_s;
    for (const auto &[name, code, fence] : {std::tuple{"C++", cpp, u"cpp"_s}, std::tuple{"Python", python, u"python"_s},
                                            std::tuple{"plain", cpp, u"text"_s}}) {
        CodeHighlighter::toRichText(code, fence);
        QElapsedTimer clock;
        clock.start();
        const int turns = 10;
        for (int i = 0; i < turns; ++i)
            CodeHighlighter::toRichText(code, fence);
        std::printf("Highlighting %s: %.1f us per KiB\n", name, clock.nsecsElapsed() / 1e3 / turns / (code.size() / 1024.0));
    }
    return 0;
}

void fill(const QString &dir, int messages, int sessionSize)
{
    ObjectBoxStore store(runTask(openStore(dir), std::chrono::minutes(1)));
    auto box = store.store().box<ChatSessionEntity>();
    for (int stored = 0; stored < messages;) {
        ChatSessionEntity session(u"gpt-4o"_s, u"openai"_s, u"Session %1"_s.arg(stored / sessionSize + 1));
        for (int m = 0; m < sessionSize && stored < messages; ++m, ++stored) {
            const bool user = m % 2 == 0;
            session.messages.add(std::make_shared<ChatMessageEntity>(user ? userText : answerText,
                                                                     user ? u"user"_s : u"assistant"_s,
                                                                     currentDateTime(), user ? 18 : 70,
                                                                     user ? 0.00009 : 0.00105));
        }
        box.put(session);
    }
}

/// A photo-like JPEG of @p width x @p height, different for each @p seed: noise over a gradient,
/// which JPEG cannot squeeze much.
QByteArray photo(int width, int height, int seed, int quality)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 2463534242u + static_cast<quint32>(seed) * 7919u;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = static_cast<int>(state & 63);
            line[x] = qRgb((x * 255 / width + noise + seed * 40) & 255, (y * 255 / height + noise) & 255, (noise * 3) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

/// A chat of @p count prompts, each with a photo of its own when @p withPhotos, and its answers.
void fillImages(const QString &dir, int count, bool withPhotos)
{
    ObjectBoxStore store(runTask(openStore(dir), std::chrono::minutes(1)));
    const AttachmentFiles files(dir);
    ChatSessionEntity session(u"gpt-4o"_s, u"openai"_s, u"Photos"_s);
    for (int i = 0; i < count; ++i) {
        auto prompt = std::make_shared<ChatMessageEntity>(u"What is in this photo?"_s, u"user"_s, currentDateTime(), 700, 0.0);
        if (withPhotos) {
            const QByteArray bytes = photo(1600, 1200, i, 85);
            prompt->attachments = AttachmentList::toJson({AttachmentRecord{.name = u"photo-%1.jpg"_s.arg(i),
                                                                           .mimeType = u"image/jpeg"_s,
                                                                           .size = bytes.size(),
                                                                           .file = files.put(bytes),
                                                                           .width = 1600,
                                                                           .height = 1200}});
        }
        session.messages.add(prompt);
        session.messages.add(std::make_shared<ChatMessageEntity>(answerText, u"assistant"_s, currentDateTime(), 70, 0.001));
    }
    store.store().box<ChatSessionEntity>().put(session);
}

/// The peak resident memory is counted again from now (Linux: 5 to clear_refs).
void resetPeakMemory()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

/// CPU time of the calling thread, in nanoseconds: unlike the wall clock, it does not count the
/// time other processes on a busy machine take from this one.
qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

/// Between two swapped frames: the wall time, and the GUI thread's CPU time.
struct FrameTimes {
    QList<double> wall;
    QList<double> cpu;
};

/// The times between swapped frames while @p step runs before each frame, until it says stop.
template<typename Step>
FrameTimes frameIntervals(QQuickWindow *window, Step step, std::chrono::milliseconds limit)
{
    FrameTimes intervals;
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 lastCpu = -1;
    bool running = true;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNanoseconds();
        if (last >= 0) {
            intervals.wall.append((now - last) / 1e6);
            intervals.cpu.append((cpu - lastCpu) / 1e6);
        }
        last = now;
        lastCpu = cpu;
        running = step();
        if (running)
            window->update();
    });
    clock.start();
    step();
    window->update();
    waitUntil([&] { return !running; }, limit);
    QObject::disconnect(connection);
    return intervals;
}

void report(const char *what, FrameTimes times)
{
    if (times.wall.isEmpty()) {
        std::printf("%s: no frames\n", what);
        return;
    }
    for (QList<double> *intervals : {&times.wall, &times.cpu})
        std::sort(intervals->begin(), intervals->end());
    const auto at = [](const QList<double> &sorted, double q) {
        return sorted[std::min<qsizetype>(sorted.size() - 1, qsizetype(q * sorted.size()))];
    };
    const auto over16 = [](const QList<double> &sorted) {
        return static_cast<long long>(std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 16.0; }));
    };
    std::printf("%s: %lld frames, median %.2f ms, p99 %.2f ms, max %.2f ms, over 16 ms: %lld;"
                " GUI thread CPU per frame: p99 %.2f ms, max %.2f ms, over 16 ms: %lld\n",
                what, static_cast<long long>(times.wall.size()), at(times.wall, 0.5), at(times.wall, 0.99), times.wall.last(),
                over16(times.wall), at(times.cpu, 0.99), times.cpu.last(), over16(times.cpu));
}

int runScenario(int argc, char *argv[])
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    prepareApplication();
    const QString mode = app.arguments().value(1);
    if (mode == u"highlight"_s)
        return runHighlight();
    const bool large = mode == u"large"_s;
    const bool mixed = app.arguments().value(6) == u"mixed"_s;
    const bool thought = app.arguments().value(6) == u"thought"_s;
    const int messages = app.arguments().value(2, u"100000"_s).toInt();
    const int sessionSize = app.arguments().value(3, u"2000"_s).toInt();
    const int pieces = app.arguments().value(4, u"1000"_s).toInt();
    const int perSecond = app.arguments().value(5, u"200"_s).toInt();

    QTemporaryDir dir;
    if (large)
        fill(dir.path(), messages, sessionSize);
    const double megabytes = app.arguments().value(2, mode == u"send-image"_s ? u"20"_s : u"1"_s).toDouble();
    const int photos = app.arguments().value(2, u"200"_s).toInt();
    if (mode == u"images"_s)
        fillImages(dir.path(), photos == 0 ? 200 : photos, photos > 0);
    QString photoPath;
    if (mode == u"send-image"_s) {
        // Grown until it is about the size asked for: camera photos are as noisy as this.
        QByteArray bytes;
        for (int width = 4000; bytes.size() < megabytes * 1024 * 1024 && width <= 12000; width += 1000)
            bytes = photo(width, width * 3 / 4, 1, 100);
        photoPath = dir.filePath(u"photo.jpg"_s);
        QFile file(photoPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
        std::printf("The photo: %.1f MB\n", bytes.size() / 1048576.0);
    }
    if (mode == u"open"_s) {
        ObjectBoxStore store(runTask(openStore(dir.path()), std::chrono::minutes(1)));
        QString answer;
        while (answer.size() < megabytes * 1024 * 1024)
            answer += mixedAnswer();
        ChatSessionEntity session(u"gpt-4o"_s, u"openai"_s, u"Long answer"_s);
        session.messages.add(std::make_shared<ChatMessageEntity>(u"Write a lot"_s, u"user"_s, currentDateTime(), 3, 0.0));
        session.messages.add(std::make_shared<ChatMessageEntity>(answer, u"assistant"_s, currentDateTime(), 1, 0.0));
        store.store().box<ChatSessionEntity>().put(session);
    }

    TestHttpServer server;
    if (!server.listen())
        return 1;
    server.enqueue(ScriptedReply::json(200, "OK", R"({"data":[{"id":"gpt-4o"}]})"));
    auto backend = std::make_unique<InMemoryCredentialBackend>();
    backend->seed(u"vantor_key_openai"_s, u"sk-bench-not-a-key"_s);
    VantorApp root(std::make_unique<ObjectBoxStore>(runTask(openStore(dir.path()), std::chrono::minutes(1))),
                   std::make_unique<SecureStorageService>(std::move(backend)), ProviderEndpoints::allAt(server.url()));

    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Vantor\n"
                      "ApplicationWindow { width: 1200; height: 800; visible: true; color: Theme.pageBackground;"
                      " font.family: Theme.fontFamily; Material.theme: Material.Dark; ChatScreen { anchors.fill: parent } }",
                      QUrl(u"qrc:/Vantor/ChatScreenBench.qml"_s));
    auto *window = qobject_cast<QQuickWindow *>(component.create());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    ChatBloc &chat = root.chatBloc();
    SettingsBloc &settings = root.settingsBloc();
    const int sessions = large ? (messages + sessionSize - 1) / sessionSize
                         : mode == u"open"_s || mode == u"images"_s ? 1
                                                                   : 0;
    waitUntil([&] { return chat.state().sessions.size() == sessions && !settings.state().availableModels.isEmpty(); },
              std::chrono::minutes(2));
    QTest::qWait(1000);
    if (mode == u"open"_s) {
        std::printf("RSS before opening a %.0f MB answer: %s\n", megabytes, rss().constData());
        auto *list = window->findChild<QQuickItem *>(u"messageList"_s);
        QElapsedTimer opening;
        opening.start();
        chat.add(SelectSession(chat.state().sessions.constLast()->id));
        waitUntil([&] { return list->isVisible() && list->property("count").toInt() == 2; }, std::chrono::minutes(5));
        // Shown once a frame with both messages has been drawn.
        bool drawn = false;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { drawn = true; });
        window->update();
        waitUntil([&] { return drawn; }, std::chrono::minutes(5));
        std::printf("Opening a session with a %.0f MB answer: %lld ms to the first frame\n", megabytes,
                    static_cast<long long>(opening.elapsed()));
        // Left alone at its end, as it opened: nothing should be laid out or made again (the
        // focused field's blinking cursor still asks for frames). Settled from the first quarter
        // second that starts a second under 5% of a core.
        int idleFrames = 0;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++idleFrames; });
        QList<double> quarters;
        qsizetype settled = -1;
        for (double before = cpuSeconds(); settled < 0 && quarters.size() < 80;) {
            QTest::qWait(250);
            const double now = cpuSeconds();
            quarters.append((now - before) / 0.25);
            before = now;
            if (quarters.size() >= 4 && std::accumulate(quarters.end() - 4, quarters.end(), 0.0) / 4 < 0.05)
                settled = quarters.size() - 4;
        }
        if (settled >= 0)
            std::printf("Settled (a second under 5%% of a core) %lld ms after the first frame\n",
                        static_cast<long long>(settled * 250));
        else
            std::printf("Not settled 20 s after the first frame: %.1f%% of a core in its last second\n",
                        std::accumulate(quarters.end() - 4, quarters.end(), 0.0) / 4 * 100);
        idleFrames = 0;
        const double idleBefore = cpuSeconds();
        QTest::qWait(2000);
        std::printf("Then left open at its end for 2 s: %.1f%% of a core, %d frames\n", (cpuSeconds() - idleBefore) / 2.0 * 100,
                    idleFrames);
        // Reading back from the end, then down again from the start.
        const int step = app.arguments().value(3, u"200"_s).toInt();
        for (const auto &[what, from, by] : {std::tuple{"up from the end", -1, -step}, std::tuple{"down from the start", 0, step}}) {
            list->setProperty("following", false);
            if (from == 0)
                QMetaObject::invokeMethod(list, "positionViewAtBeginning");
            QTest::qWait(200);
            int frames = 0;
            report(qPrintable(u"Scrolling that answer %1 (%2 px per frame, 300 frames)"_s.arg(QLatin1String(what)).arg(step)),
                   frameIntervals(window, [&, by = by] {
                       list->setProperty("contentY", list->property("contentY").toReal() + by);
                       return ++frames < 300;
                   }, std::chrono::minutes(2)));
        }
        std::printf("RSS with it open and scrolled: %s\n", rss().constData());
        delete window;
        return 0;
    }
    if (mode == u"images"_s) {
        const int rows = 2 * (photos == 0 ? 200 : photos);
        std::printf("RSS before opening the chat: %s\n", rss().constData());
        auto *list = window->findChild<QQuickItem *>(u"messageList"_s);
        QElapsedTimer opening;
        opening.start();
        chat.add(SelectSession(chat.state().sessions.constLast()->id));
        // Read from its end: its newest page (ChatLedger::messagePage) and what the view reads ahead.
        waitUntil([&] { return list->isVisible() && list->property("count").toInt() > 0; }, std::chrono::minutes(2));
        bool drawn = false;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { drawn = true; });
        window->update();
        waitUntil([&] { return drawn; }, std::chrono::minutes(2));
        std::printf("Opening a chat of %d prompts %s: %lld ms to the first frame\n", rows / 2,
                    photos > 0 ? "each with a 1600x1200 photo" : "without photos", static_cast<long long>(opening.elapsed()));
        QTest::qWait(2000);
        std::printf("RSS with it open: %s\n", rss().constData());
        int frames = 0;
        list->setProperty("following", false);
        report("Scrolling it up from its end (40 px per frame, 600 frames)", frameIntervals(window, [&] {
            list->setProperty("contentY", list->property("contentY").toReal() - 40);
            return ++frames < 600;
        }, std::chrono::minutes(2)));
        QTest::qWait(1000);
        std::printf("RSS after scrolling: %s\n", rss().constData());
        delete window;
        return 0;
    }
    if (mode == u"send-image"_s) {
        chat.add(NewSession(u"openai"_s, u"gpt-4o"_s));
        waitUntil([&] { return chat.state().currentSession != nullptr; });
        QTest::qWait(500);
        AttachmentActions *attachments = root.attachments();
        std::printf("RSS before attaching: %s\n", rss().constData());
        resetPeakMemory();
        QElapsedTimer reading;
        reading.start();
        attachments->addFiles({QUrl::fromLocalFile(photoPath)});
        waitUntil([&] { return !attachments->records().isEmpty(); }, std::chrono::minutes(2));
        const AttachmentRecord sent = attachments->records().constFirst();
        std::printf("Attached in %lld ms (read, scaled to %dx%d, kept: %.1f MB); peak RSS meanwhile %.1f MiB\n",
                    static_cast<long long>(reading.elapsed()), sent.width, sent.height, sent.size / 1048576.0,
                    peakResidentMiB());
        resetPeakMemory();
        server.enqueue(streamOf(u"A photo of noise."_s, 4, 200));
        chat.add(SendMessage(u"What is in this photo?"_s, u"openai"_s, u"gpt-4o"_s, attachments->take()));
        waitUntil([&] { return server.requests().size() >= 2 && !chat.state().isStreaming; }, std::chrono::minutes(2));
        QTest::qWait(500);
        std::printf("Sent (a body of %.1f MB); peak RSS while sending %.1f MiB; RSS after: %s\n",
                    server.requests().constLast().body.size() / 1048576.0, peakResidentMiB(), rss().constData());
        delete window;
        return 0;
    }
    if (mode == u"thinking"_s) {
        ScriptedReply held = ScriptedReply::eventStream("");
        held.ending = ScriptedReply::Ending::holdOpen;
        server.enqueue(held);
        chat.add(NewSession(u"openai"_s, u"gpt-4o"_s));
        waitUntil([&] { return chat.state().currentSession != nullptr; });
        chat.add(SendMessage(u"Think about it"_s, u"openai"_s, u"gpt-4o"_s));
        waitUntil([&] { return chat.state().isStreaming; });
        QTest::qWait(500);
        int frames = 0;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
        const double before = cpuSeconds();
        QTest::qWait(5000);
        std::printf("While \"Thinking...\" shows: %.1f%% of a core, %.1f frames/s\n", (cpuSeconds() - before) / 5.0 * 100,
                    frames / 5.0);
        delete window;
        return 0;
    }
    std::printf("RSS, chat screen shown, %d stored messages: %s\n", large ? messages : 0, rss().constData());
    if (!large)
        return 0;

    auto *list = window->findChild<QQuickItem *>(u"messageList"_s);
    chat.add(SelectSession(chat.state().sessions.constLast()->id));
    waitUntil([&] { return list->isVisible() && list->property("count").toInt() > 0; }, std::chrono::minutes(1));
    QTest::qWait(1000);
    std::printf("RSS, %d-message session open (%d read): %s\n", sessionSize, list->property("count").toInt(), rss().constData());

    // Scrolling: the chat opens at its end, and the view moves 40 px up every frame (reading back),
    // about a flick's pace at 60 frames/s.
    int frames = 0;
    list->setProperty("following", false); // as a user's own scroll leaves the end
    const qreal endY = list->property("contentY").toReal();
    report("Scrolling the open session up from its end (40 px per frame, 1,500 frames)", frameIntervals(window, [&] {
        list->setProperty("contentY", list->property("contentY").toReal() - 40);
        return ++frames < 1500;
    }, std::chrono::minutes(2)));
    std::printf("Scrolled %.0f px\n", endY - list->property("contentY").toReal());

    // Streaming: the reply's pieces arrive at the given rate while the view stays at the end.
    QString answer;
    if (mixed) {
        answer = mixedAnswer();
    } else {
        for (int i = 0; i < pieces; ++i)
            answer += i % 12 == 11 ? u"word\n\n"_s : u"word "_s;
    }
    server.enqueue(streamOf(answer, pieces, perSecond, thought ? pieces / 2 : 0));
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QElapsedTimer streaming;
    streaming.start();
    chat.add(SendMessage(u"Write a long answer"_s, u"openai"_s, u"gpt-4o"_s));
    waitUntil([&] {
        const auto answer = chat.state().answers.constFind(chat.state().currentSession->id);
        return answer != chat.state().answers.cend() && !(answer->text.isEmpty() && answer->reasoning.isEmpty());
    });
    const auto streamed = frameIntervals(window, [&] {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        return chat.state().isStreaming;
    }, std::chrono::minutes(2));
    const double seconds = streaming.nsecsElapsed() / 1e9;
    report(qPrintable(u"Streaming a %1 reply (%2 pieces in %3 s, view at the end)"_s
                          .arg(mixed ? u"mixed"_s : thought ? u"prose, thinking for its first half,"_s : u"prose"_s)
                          .arg(pieces).arg(seconds, 0, 'f', 1)), streamed);
    QElapsedTimer after;
    after.start();
    report("After the reply (1 s of frames: the stored answer takes its place)", frameIntervals(window, [&] {
        return after.elapsed() < 1000;
    }, std::chrono::minutes(1)));
    std::printf("RSS after the reply: %s\n", rss().constData());
    delete window;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1)
        return runScenario(argc, argv);
    QCoreApplication app(argc, argv);
    const QList<QStringList> runs = {{u"idle"_s}, {u"large"_s}, {u"large"_s, u"100000"_s, u"2000"_s, u"1000"_s, u"1000"_s, u"mixed"_s},
                                     {u"large"_s, u"100000"_s, u"2000"_s, u"1000"_s, u"200"_s, u"thought"_s},
                                     {u"thinking"_s}, {u"open"_s, u"1"_s}, {u"open"_s, u"5"_s}, {u"highlight"_s},
                                     {u"images"_s, u"0"_s}, {u"images"_s, u"200"_s}, {u"send-image"_s, u"20"_s}};
    for (const QStringList &run : runs) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), run);
        if (!child.waitForFinished(10 * 60 * 1000) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
