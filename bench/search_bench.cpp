// Search across chats through the index on disk, over realistic stored messages (100,000 by
// default): prompts of 100 to 500 bytes, Markdown answers of about 2 KB, 1% of them 40 to 60 KB,
// in chats of 20 to 200 messages.
//   (a) building the index from nothing (a worker thread in the program), its size beside data.mdb
//   (b) the first search of a fresh run (the index opened, brought up to the store, then the
//       query): a rare word, a common word (50 of many), a word's start, two words
//   (c) a search after each stored exchange (prompt and answer stored, then the search)
//   (d) the resident memory these searches added
//   (e) marking a chosen result: the match found in the drawn blocks of a 1 MB answer, at its end
//   (f) the first search through the sidebar's model on a fresh store handle: how long the GUI
//       thread is blocked (setQuery's own time, and the longest gap between 1 ms timer ticks
//       until the results are in)
// Usage: search_bench [MESSAGES [DIR]]   DIR: where the database goes (a temporary folder by
// default); with a DIR that already holds the messages, they are not stored again.

#include "infrastructure/storage/chat_search.h"
#include "presentation/archive/search_results_model.h"
#include "presentation/markdown/markdown_block_model.h"
#include "infrastructure/storage/objectbox_entities.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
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

constexpr int repeats = 9;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The median time of @p run, each time after @p prepare (not timed).
double medianMs(const std::function<void()> &run, const std::function<void()> &prepare = {})
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        if (prepare)
            prepare();
        const auto start = Clock::now();
        run();
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

/// The resident memory of this process in MiB: all of it (@p field "VmRSS"), or only what is not
/// a mapped file ("RssAnon"; the store's data file, read through its map, is resident too).
double rssMiB(const QByteArray &field = "VmRSS")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        bytes += QFileInfo(it.next()).size();
    return bytes;
}

/// Texts that read like prompts and Markdown answers: words drawn by rank (Zipf) from a vocabulary
/// of 200 common words and 30,000 made-up ones; every 10,000th message names a quokka.
class Texts
{
public:
    Texts()
    {
        _words = QStringLiteral(
                     "the of and to a in is it you that for on with as this be are or by at from can not "
                     "use if an will your but which one all have more has each when function value code "
                     "data file type return error string list model request time first new example "
                     "run test call set get make write read key table server client user message "
                     "answer prompt token cost budget transaction durability asynchronous serialisation "
                     "café naïve Zürich größe architecture configuration database index query result")
                     .split(QLatin1Char(' '));
        std::uint32_t state = 7;
        while (_words.size() < 30000) {
            QString w;
            const int length = 3 + static_cast<int>((state = state * 1664525u + 1013904223u) >> 28) % 8;
            for (int i = 0; i < length; ++i)
                w += QChar(u'a' + static_cast<char16_t>(((state = state * 1664525u + 1013904223u) >> 24) % 26));
            _words.append(w);
        }
        double total = 0;
        for (qsizetype r = 1; r <= _words.size(); ++r)
            _cumulative.push_back(total += 1.0 / static_cast<double>(r));
    }

    /// Message @p n of its chat's @p index: a prompt (even) or an answer (odd).
    QString message(std::uint64_t n)
    {
        _state = static_cast<std::uint32_t>(n) * 2654435761u + 1;
        QString out;
        if (n % 10000 == 0)
            out += QStringLiteral("a quokka ");
        if (n % 2 == 0) {
            const int length = 100 + static_cast<int>(next() % 400);
            while (out.size() < length)
                out += word() + QLatin1Char(' ');
            out += QLatin1Char('?');
            return out;
        }
        const int length = next() % 100 == 0 ? 40000 + static_cast<int>(next() % 20000) : 1500 + static_cast<int>(next() % 1000);
        while (out.size() < length) {
            switch (next() % 6) {
            case 0: out += QStringLiteral("## ") + word() + QLatin1Char(' ') + word() + QStringLiteral("\n\n"); break;
            case 1:
                for (int i = 0; i < 3; ++i)
                    out += QStringLiteral("- **") + word() + QStringLiteral("**: ") + sentence(6) + QLatin1Char('\n');
                out += QLatin1Char('\n');
                break;
            case 2:
                out += QStringLiteral("```cpp\nauto ") + word() + QStringLiteral(" = ") + word() + QStringLiteral("(")
                    + word() + QStringLiteral(");\n```\n\n");
                break;
            default: out += sentence(20 + static_cast<int>(next() % 30)) + QStringLiteral("\n\n");
            }
        }
        return out;
    }

private:
    std::uint32_t next() { return _state = _state * 1664525u + 1013904223u; }
    QString word()
    {
        const double at = (next() >> 8) / static_cast<double>(1 << 24) * _cumulative.back();
        return _words[std::lower_bound(_cumulative.begin(), _cumulative.end(), at) - _cumulative.begin()];
    }
    QString sentence(int words)
    {
        QString out = word();
        out[0] = out[0].toUpper();
        for (int i = 1; i < words; ++i)
            out += QLatin1Char(' ') + word();
        return out + QLatin1Char('.');
    }

    QStringList _words;
    std::vector<double> _cumulative;
    std::uint32_t _state = 1;
};

/// Stores @p count messages in chats of 20 to 200 messages; returns the bytes of text.
qint64 storeMessages(const Store &store, Texts &texts, std::uint64_t count)
{
    qint64 bytes = 0;
    std::uint64_t n = 0;
    for (int s = 0; n < count; ++s) {
        ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("Chat %1").arg(s));
        const std::uint64_t size = std::min<std::uint64_t>(count - n, 20 + (static_cast<std::uint64_t>(s) * 7919) % 181);
        for (std::uint64_t m = 0; m < size; ++m, ++n) {
            const QString t = texts.message(n);
            bytes += t.toUtf8().size();
            session.messages.add(std::make_shared<ChatMessageEntity>(t, n % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant")));
        }
        store.box<ChatSessionEntity>().put(session);
    }
    return bytes;
}

/// Stores one exchange (a prompt and an answer) in chat @p sessionId, one message at a time as the
/// program does.
void storeExchange(const Store &store, Texts &texts, std::uint64_t sessionId, std::uint64_t n)
{
    for (std::uint64_t i = n; i < n + 2; ++i) {
        ChatMessageEntity message(texts.message(i), i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant"));
        message.session.setTargetId(sessionId);
        store.box<ChatMessageEntity>().put(message);
    }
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
    const std::uint64_t count = argc > 1 ? QByteArray(argv[1]).toULongLong() : 100000;
    QTemporaryDir temporary;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    Texts texts;
    std::uint64_t sessionCount = 0;
    {
        const Store store = Store::open(dir, getObjectBoxModel());
        if (store.engine().read().recordCount(Box<ChatMessageEntity>::entity()) == 0) {
            const auto start = Clock::now();
            const qint64 bytes = storeMessages(store, texts, count);
            std::printf("stored %llu messages, %.1f MB of text, in %.1f s\n", static_cast<unsigned long long>(count),
                        static_cast<double>(bytes) / 1e6, msSince(start) / 1000);
        }
        sessionCount = store.engine().read().highestStoredId(Box<ChatSessionEntity>::entity());
        const double before = rssMiB();
        const double anonBefore = rssMiB("RssAnon");
        const auto start = Clock::now();
        const ChatSearch search(store);
        int lastPercent = -1;
        search.updateIndex([&](int percent) {
            if (percent / 10 != lastPercent / 10)
                std::fprintf(stderr, "indexing %d%% after %.0f s\n", percent, msSince(start) / 1000);
            lastPercent = percent;
        });
        std::printf("index built (worker thread):         %8.1f s, RSS +%.1f MiB (not file-backed +%.1f), %llu documents\n",
                    msSince(start) / 1000, rssMiB() - before, rssMiB("RssAnon") - anonBefore,
                    static_cast<unsigned long long>(search.index().documentCount()));
    }
    std::printf("data.mdb %.1f MB, index %.1f MB beside it\n",
                static_cast<double>(QFileInfo(QDir(dir).filePath(QStringLiteral("data.mdb"))).size()) / 1e6,
                static_cast<double>(folderBytes(SearchIndex::folderOf(dir))) / 1e6);

    // (b) A fresh run: the store and the index opened again.
    const Store store = Store::open(dir, getObjectBoxModel());
    const double rssAtStart = rssMiB();
    const double anonAtStart = rssMiB("RssAnon");
    {
        const ChatSearch search(store);
        const auto start = Clock::now();
        const std::size_t found = search.search(QStringLiteral("quokka")).size();
        std::printf("first search of a run, rare word:    %8.1f ms (%zu hits)\n", msSince(start), found);
    }
    const ChatSearch search(store);
    const std::pair<const char *, QString> queries[] = {
        {"search, rare word:                  ", QStringLiteral("quokka")},
        {"search, common word (50 of many):   ", QStringLiteral("durability")},
        {"search, a word's start (\"arch\"):    ", QStringLiteral("arch")},
        {"search, two words:                  ", QStringLiteral("ZURICH cafe")},
        {"search, no match:                   ", QStringLiteral("submarine")},
    };
    for (const auto &[label, query] : queries) {
        std::size_t found = 0;
        const double ms = medianMs([&] { found = search.search(query).size(); });
        std::printf("%s %8.2f ms (%zu hits)\n", label, ms, found);
    }

    // (c) An exchange stored, then a search (the index catches up first).
    std::uint64_t n = count;
    const auto exchange = [&] { storeExchange(store, texts, sessionCount, n += 2); };
    std::printf("search after an exchange was stored: %8.2f ms\n",
                medianMs([&] { (void)search.search(QStringLiteral("durability")); }, exchange));
    std::printf("  of which the index's catch-up:     %8.2f ms\n", medianMs([&] { search.updateIndex(); }, exchange));
    std::printf("RSS growth over these searches:      %8.1f MiB (not file-backed %.1f)\n", rssMiB() - rssAtStart,
                rssMiB("RssAnon") - anonAtStart);

    // (e)
    {
        QString answer;
        for (std::uint64_t i = 1; answer.size() < 1'000'000; i += 2)
            answer += texts.message(i) + QStringLiteral("\n\n");
        answer += u"The last paragraph names the Quokka."_qs;
        MarkdownBlockModel blocks;
        blocks.setMarkdown(answer);
        int row = -1;
        const double ms = medianMs([&] { row = blocks.findMatch(QStringLiteral("quokka"))[QStringLiteral("row")].toInt(); });
        std::printf("mark in a 1 MB answer (%lld blocks): %8.1f ms (row %d)\n", static_cast<long long>(blocks.rowCount()), ms, row);
    }
    // (f)
    for (int i = 0; i < 3; ++i)
        firstSearchThroughModel(store, QStringLiteral("durability"));
    return 0;
}
