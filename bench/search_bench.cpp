// Search across chats over 100,000 stored messages (about 40 MB of text):
//   (a) the first snapshot: every text read and folded (both on the worker), once per run of the
//       program
//   (b) a snapshot with nothing new (every keystroke)
//   (c) the scan: a rare word, a common word (50 results), an accented word, no match
//   (d) a whole search as the sidebar runs it: snapshot, scan and the hits' snippets
//   (e) marking a chosen result: the match found in the drawn blocks of a 1 MB answer, at its end
//   (f) the first search through the sidebar's model on a fresh store handle: how long the GUI
//       thread is blocked (setQuery's own time, and the longest gap between 1 ms timer ticks
//       until the results are in)
// Usage: search_bench [DIR]   DIR: where the database goes (a temporary folder by default)

#include "infrastructure/storage/chat_search.h"
#include "presentation/archive/search_results_model.h"
#include "presentation/markdown/markdown_block_model.h"
#include "infrastructure/storage/objectbox_entities.h"
#include "core/text/text_fold.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int sessionCount = 1000;
constexpr int messagesPerSession = 100;
constexpr int repeats = 9;

const QStringList words = QStringLiteral(
                              "the model answers each prompt with a short text about code tokens cost budget and "
                              "a few longer words like asynchronous serialisation transaction durability café "
                              "naïve Zürich größe")
                              .split(QLatin1Char(' '));

/// Message @p n: 100 to 700 characters of words; every 10,000th names a quokka.
QString text(int n)
{
    std::uint32_t state = static_cast<std::uint32_t>(n) * 2654435761u + 1;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    const int length = 100 + static_cast<int>(next() % 600);
    QString out;
    out.reserve(length + 16);
    if (n % 10000 == 0)
        out += QStringLiteral("a quokka ");
    while (out.size() < length)
        out += words[static_cast<int>(next() >> 8) % words.size()] + QLatin1Char(' ');
    out.truncate(length);
    return out;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double medianMs(const std::function<void()> &run)
{
    std::vector<double> times;
    run(); // not counted: first touch
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        run();
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

/// The first search of a fresh SearchResultsModel for @p query, as the GUI thread sees it.
void firstSearchThroughModel(const Store &store, const QString &query)
{
    SearchResultsModel model{ChatFinder(store)};
    QEventLoop loop;
    QObject::connect(&model, &SearchResultsModel::resultsReady, &loop, &QEventLoop::quit);
    QTimer ticks;
    ticks.setInterval(1);
    auto last = Clock::now();
    double longestGap = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, msSince(last));
        last = Clock::now();
    });
    const auto start = Clock::now();
    ticks.start();
    last = Clock::now();
    model.setQuery(query);
    const double inSetQuery = msSince(start);
    longestGap = std::max(longestGap, inSetQuery);
    loop.exec();
    std::printf("first search through the model: setQuery %.1f ms, longest GUI stall %.1f ms, results after "
                "%.1f ms (%d rows)\n",
                inSetQuery, longestGap, msSince(start), model.rowCount());
}

} // namespace

int main(int argc, char *argv[])
{
    // Rich text is laid out by Qt GUI, which needs a platform; no window is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const Store store = Store::open(dir, getObjectBoxModel());
    qint64 bytes = 0;
    int n = 0;
    for (int s = 0; s < sessionCount; ++s) {
        ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("Chat %1").arg(s));
        for (int m = 0; m < messagesPerSession; ++m) {
            const QString t = text(n++);
            bytes += t.toUtf8().size();
            session.messages.add(std::make_shared<ChatMessageEntity>(t, QStringLiteral("user")));
        }
        store.box<ChatSessionEntity>().put(session);
    }
    std::printf("%d messages, %.1f MB of text\n", n, static_cast<double>(bytes) / 1e6);

    const double readMs = medianMs([&] {
        std::size_t total = 0;
        StoreTransaction txn = store.engine().read();
        txn.forEachRecord(Box<ChatMessageEntity>::entity(),
                          [&](const RecordView &r) { total += r.utf8(ChatMessageProperty::content).size(); });
    });
    std::printf("read every text, no fold:            %8.1f ms\n", readMs);
    QByteArray all;
    {
        StoreTransaction txn = store.engine().read();
        txn.forEachRecord(Box<ChatMessageEntity>::entity(), [&](const RecordView &r) {
            const auto t = r.utf8(ChatMessageProperty::content);
            all.append(t.data(), static_cast<qsizetype>(t.size()));
        });
    }
    std::printf("fold all the text, no read:          %8.1f ms\n", medianMs([&] {
        QByteArray folded;
        TextFold::appendFoldedUtf8(std::span<const char>(all.constData(), static_cast<std::size_t>(all.size())), folded);
    }));

    ChatSearch search(store);
    auto start = Clock::now();
    ChatSearch::Update update = search.collect();
    std::printf("first collect (worker thread):       %8.1f ms\n", msSince(start));
    start = Clock::now();
    auto corpus = ChatSearch::fold(std::move(update));
    std::printf("first fold (worker thread):          %8.1f ms\n", msSince(start));
    search.adopt(corpus);
    std::printf("snapshot, nothing new:               %8.2f ms\n", medianMs([&] { corpus = search.snapshot(); }));

    const std::pair<const char *, QString> queries[] = {
        {"scan, rare word (10 hits):          ", QStringLiteral("quokka")},
        {"scan, common word (50 of 100,000):  ", QStringLiteral("durability")},
        {"scan, accented query (\"ZURICH\"):    ", QStringLiteral("ZURICH")},
        {"scan, no match:                     ", QStringLiteral("submarine")},
    };
    for (const auto &[label, query] : queries) {
        std::size_t found = 0;
        const double ms = medianMs([&] { found = ChatSearch::find(*corpus, query, 50).size(); });
        std::printf("%s %8.2f ms (%zu results)\n", label, ms, found);
    }
    std::size_t hits = 0;
    const double whole = medianMs([&] { hits = search.search(QStringLiteral("durability")).size(); });
    std::printf("whole search with snippets:          %8.2f ms (%zu hits)\n", whole, hits);
    const std::vector<ChatSearch::Match> common = ChatSearch::find(*corpus, QStringLiteral("durability"), 50);
    std::printf("snippets of 50 hits (GUI thread):    %8.2f ms\n",
                medianMs([&] { hits = search.hits(common, QStringLiteral("durability")).size(); }));
    {
        QString answer;
        for (int i = 1; answer.size() < 1'000'000; ++i)
            answer += text(i) + (i % 7 == 0 ? u"\n\n```cpp\nint x = 1;\n```\n\n"_qs : u"\n\n"_qs);
        answer += u"The last paragraph names the Quokka."_qs;
        MarkdownBlockModel blocks;
        blocks.setMarkdown(answer);
        int row = -1;
        const double ms = medianMs([&] { row = blocks.findMatch(QStringLiteral("quokka"))[QStringLiteral("row")].toInt(); });
        std::printf("mark in a 1 MB answer (%lld blocks): %8.1f ms (row %d)\n", static_cast<long long>(blocks.rowCount()), ms, row);
    }
    for (int i = 0; i < 3; ++i)
        firstSearchThroughModel(store, QStringLiteral("durability"));
    return 0;
}
