// The object store side by side with SQLite, on the same machine, with the same records and equal
// durability (every commit synced):
//   (a) 20,000 exchanges: a session put carrying two new messages in one transaction (p50, p99)
//   (b) get all of 100,000 messages
//   (c) the message lists of 1,000 sessions
//   (d) the session of each of 100,000 messages
// Usage: store_bench [--quick] [DIR]
//   DIR: where the two databases go (a temporary folder by default); --quick: 2,000 exchanges in (a).
//
// Freed memory stays with the allocator between runs (M_TRIM_THRESHOLD), and results are freed
// outside the timed part: on a virtual machine a first-touch page fault costs microseconds, and
// handing 100 MB back to the kernel after each run would time the machine, not the stores.

#include "sqlite_chat_store.h"

#include "infrastructure/storage/objectbox_entities.h"

#include <QDir>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int sessionCount = 1000;
constexpr int fullExchangeCount = 20000;
constexpr int messagesPerSession = 100; // after the fill: 100,000 messages
constexpr int repeats = 7;

const QStringList words = QStringLiteral(
                              "the model answers each prompt with a short text about code tokens cost budget and "
                              "a few longer words like asynchronous serialisation transaction durability")
                              .split(QLatin1Char(' '));

/// Message @p n, the same for both stores: 50 to 800 characters of words.
std::shared_ptr<ChatMessageEntity> message(int n)
{
    std::uint32_t state = static_cast<std::uint32_t>(n) * 2654435761u + 1;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    const int length = 50 + static_cast<int>(next() % 750);
    QString text;
    text.reserve(length + 16);
    while (text.size() < length)
        text += words[static_cast<int>(next() >> 8) % words.size()] + QLatin1Char(' ');
    text.truncate(length);
    const std::int64_t tokens = (length + 3) / 4;
    const bool answer = n % 2;
    auto m = std::make_shared<ChatMessageEntity>(text, answer ? QStringLiteral("assistant") : QStringLiteral("user"),
                                                 DateTime{std::chrono::microseconds{1'765'000'000'000'000LL + n * 1000LL}},
                                                 tokens, tokens * 0.000005);
    // Every field an exchange stores: an answer has the service's counts, its cost and the price
    // it was costed at; a prompt costs 0.
    m->cost = 0.0;
    if (answer) {
        m->inputTokens = 40 * tokens;
        m->cachedInputTokens = 20 * tokens;
        m->outputTokens = tokens;
        m->reasoningTokens = tokens / 4;
        m->cost = (m->inputTokens.value() * 2.5 + m->outputTokens.value() * 10.0) / 1e6;
        m->priceEntry = QStringLiteral("gpt-4o (price list, 2024-08-06): $2.50 input, $1.25 cached input, $10.00 "
                                       "output per 1M tokens");
    }
    if (n % 50 == 49) {
        m->outcome = ChatMessageEntity::stoppedOutcome;
        m->tokensEstimated = true;
    }
    return m;
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "store_bench: %s\n", what);
    std::exit(1);
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

/// The median time of @p repeats runs of @p run, each after @p prepare (not timed), following one
/// run that is not counted (it pays for the first touch of the memory it fills).
double medianMs(const std::function<void()> &prepare, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i <= repeats; ++i) {
        prepare();
        const auto start = Clock::now();
        run();
        if (i > 0)
            times.push_back(millisecondsSince(start));
    }
    return percentile(times, 0.5);
}

void row(const char *what, double vantor, double sqlite, const char *unit)
{
    std::printf("| %s | %.3f %s | %.3f %s | %.1fx |\n", what, vantor, unit, sqlite, unit, sqlite / vantor);
}

} // namespace

int main(int argc, char *argv[])
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const int exchangeCount = arguments.removeAll(QStringLiteral("--quick")) ? fullExchangeCount / 10 : fullExchangeCount;
    QTemporaryDir temporary((arguments.isEmpty() ? QDir::tempPath() : arguments.first())
                            + QStringLiteral("/vantor-bench-XXXXXX"));
    if (!temporary.isValid() || !QDir().mkpath(temporary.filePath(QStringLiteral("vantor"))))
        fail("cannot create the benchmark folder");
    std::fprintf(stderr, "databases in %s\n", qPrintable(temporary.path()));
    const Store store = Store::open(temporary.filePath(QStringLiteral("vantor")), getObjectBoxModel());
    SqliteChatStore sqlite(temporary.filePath(QStringLiteral("sqlite.db")));
    const auto sessionBox = store.box<ChatSessionEntity>();
    const auto messageBox = store.box<ChatMessageEntity>();

    // (a) Exchanges, spread over the sessions; the two stores take turns so that both see the same disk.
    std::vector<std::shared_ptr<ChatSessionEntity>> ours, theirs;
    std::vector<double> oursMs, theirsMs;
    int n = 0;
    for (int e = 0; e < exchangeCount; ++e) {
        const int s = e % sessionCount;
        if (e < sessionCount) {
            ours.push_back(std::make_shared<ChatSessionEntity>(QStringLiteral("gpt-4o"), QStringLiteral("openai")));
            theirs.push_back(std::make_shared<ChatSessionEntity>(QStringLiteral("gpt-4o"), QStringLiteral("openai")));
        }
        ours[s]->messages.add(message(n));
        ours[s]->messages.add(message(n + 1));
        const std::vector<std::shared_ptr<ChatMessageEntity>> added{message(n), message(n + 1)};
        n += 2;
        auto timeOurs = [&] {
            const auto start = Clock::now();
            sessionBox.put(*ours[s]);
            oursMs.push_back(millisecondsSince(start));
        };
        auto timeTheirs = [&] {
            const auto start = Clock::now();
            sqlite.putSession(*theirs[s], added);
            theirsMs.push_back(millisecondsSince(start));
        };
        if (e % 2) {
            timeOurs();
            timeTheirs();
        } else {
            timeTheirs();
            timeOurs();
        }
    }

    // Fill both to 100 messages per session (not timed).
    for (int s = 0; s < sessionCount; ++s) {
        std::vector<std::shared_ptr<ChatMessageEntity>> added;
        for (int i = 2 * exchangeCount / sessionCount; i < messagesPerSession; ++i) {
            ours[s]->messages.add(message(n));
            added.push_back(message(n++));
        }
        sessionBox.put(*ours[s]);
        sqlite.putSession(*theirs[s], added);
    }
    ours.clear();
    theirs.clear();

    // (b) Get all messages.
    std::vector<std::shared_ptr<ChatMessageEntity>> messages;
    const auto drop = [&] { messages = {}; };
    const double allOurs = medianMs(drop, [&] { messages = messageBox.getAll(); });
    const std::size_t oursCount = messages.size();
    const double allTheirs = medianMs(drop, [&] { messages = sqlite.allMessages(); });
    const std::size_t theirsCount = messages.size();
    if (oursCount != theirsCount || oursCount != std::size_t(sessionCount) * messagesPerSession)
        fail("the stores hold different numbers of messages");
    // Row k + 1 is message(k): the answers' own fields came back.
    if (messages.at(1)->priceEntry != message(1)->priceEntry || messages.at(1)->reasoningTokens != message(1)->reasoningTokens
        || messages.at(49)->outcome != message(49)->outcome)
        fail("SQLite does not give back every field");

    // (c) Message lists of every session, read afresh before each run.
    std::vector<std::shared_ptr<ChatSessionEntity>> sessions;
    std::size_t listed = 0;
    const double listsOurs = medianMs([&] { sessions = sessionBox.getAll(); }, [&] {
        listed = 0;
        for (const auto &s : sessions)
            listed += s->messages.size();
    });
    if (listed != oursCount)
        fail("the lists miss messages");
    std::vector<std::vector<std::shared_ptr<ChatMessageEntity>>> lists;
    const double listsTheirs = medianMs([&] { sessions = sqlite.allSessions(); lists.clear(); }, [&] {
        listed = 0;
        for (const auto &s : sessions) {
            lists.push_back(sqlite.messagesOf(s->id));
            listed += lists.back().size();
        }
    });
    if (listed != theirsCount)
        fail("the lists miss messages");
    sessions.clear();
    lists.clear();

    // (d) The session of each message, messages read afresh before each run.
    std::size_t found = 0;
    const double targetsOurs = medianMs([&] { messages = messageBox.getAll(); }, [&] {
        found = 0;
        for (const auto &m : messages)
            found += m->session.target() ? 1 : 0;
    });
    if (found != oursCount)
        fail("messages without their session");
    std::vector<std::shared_ptr<ChatSessionEntity>> targets;
    const double targetsTheirs = medianMs([&] { messages = sqlite.allMessages(); targets.clear(); }, [&] {
        found = 0;
        for (const auto &m : messages) {
            targets.push_back(sqlite.session(m->session.targetId()));
            found += targets.back() ? 1 : 0;
        }
    });
    if (found != theirsCount)
        fail("messages without their session");

    // The least any store pays in (b): 100,000 message objects, each with its content decoded from
    // UTF-8 held in memory (the role text shared).
    std::vector<QByteArray> texts;
    for (const auto &m : messages)
        texts.push_back(m->content.toUtf8());
    const QString role = QStringLiteral("assistant");
    const double building = medianMs(drop, [&] {
        messages.reserve(texts.size());
        for (const QByteArray &text : texts)
            messages.push_back(std::make_shared<ChatMessageEntity>(QString::fromUtf8(text), role));
    });

    std::printf("| Operation | Vantor | SQLite | SQLite / Vantor |\n|---|---|---|---|\n");
    row("(a) put session + 2 new messages, p50", percentile(oursMs, 0.5), percentile(theirsMs, 0.5), "ms");
    row("(a) put session + 2 new messages, p99", percentile(oursMs, 0.99), percentile(theirsMs, 0.99), "ms");
    row("(b) get all 100,000 messages", allOurs, allTheirs, "ms");
    row("(c) message lists of 1,000 sessions", listsOurs, listsTheirs, "ms");
    row("(d) session of each of 100,000 messages", targetsOurs, targetsTheirs, "ms");
    std::printf("\nFor reference: building the 100,000 message objects alone, without any store, takes %.3f ms.\n",
                building);
    return 0;
}
