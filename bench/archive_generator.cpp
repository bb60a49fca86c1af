// Makes an archive of chats of a given size, the same every time (a fixed seed), for the scale
// benchmark (scripts/bench scale) and for trying the tools on years of use.
//
//   build/bench/archive_generator MESSAGES DIR [LONGEST]
//
// DIR must not hold a database yet. With LONGEST, the newest chat has that many of the MESSAGES
// (a chat kept going for years), the others as below. The chats are stored through the program's own store, as
// it stores them (a session and its messages through their boxes; many chats in one write
// transaction for speed), so whatever the store keeps beside the records stays in step:
//   - chats of 20 to 200 messages, prompt and answer by turns, on two services and six models;
//   - prompts of 100 to 500 bytes; Markdown answers of about 2 KB (paragraphs, lists, code
//     fences, tables), one in a hundred of 40 to 60 KB;
//   - answers with the token counts, cost and price entry an exchange stores (the history sent
//     as input, a part of it cached, the answer as output), prompts costed at 0;
//   - dates over the last year, the newest chat in the current month; one message in 10,000
//     names a quokka (a rare word for searches), "budget" is common.
// Prints the messages, chats and text bytes stored and the time taken, then builds the search index
// as the program does at its first start, and prints its time.

#include "application/chat_finder.h"
#include "application/exchange_runner.h"
#include "core/pricing/price_book.h"
#include "core/utils/month_window.h"
#include "infrastructure/storage/objectbox_entities.h"
#include "infrastructure/storage/usage_totals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint64_t seed = 20261217;
/// Chats stored per write transaction.
constexpr int chatsPerWrite = 64;

struct Model {
    const char *provider;
    const char *id;
};
// Taken from the shipped price list (src/core/pricing/prices.json).
constexpr std::array<Model, 6> models{{{"openai", "gpt-6-sol"},
                                       {"openai", "gpt-5.4-mini"},
                                       {"openai", "gpt-4o"},
                                       {"gemini", "gemini-2.5-pro"},
                                       {"gemini", "gemini-2.5-flash"},
                                       {"gemini", "gemini-3-flash-preview"}}};

/// splitmix64: the same numbers on every machine and library.
class Random
{
public:
    explicit Random(std::uint64_t s) : _state(s) {}
    std::uint64_t next()
    {
        std::uint64_t z = (_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    /// A number in [low, high].
    int between(int low, int high) { return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1)); }
    bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }

private:
    std::uint64_t _state;
};

const QStringList &words()
{
    static const QStringList list = QStringLiteral(
        "the a of to and in is that for it with as on be this by are from or an at which can one you "
        "model answer prompt token budget cost service request stream value function result error "
        "memory thread window store record index search month usage price chat message text list "
        "table code query file folder network latency buffer cache layout render frame event state "
        "asynchronous serialisation transaction durability café naïve Zürich größe résumé façade "
        "compiler template iterator allocator vector string parser grammar element attribute "
        "however therefore because although usually rarely quickly carefully explicitly")
                                         .split(QLatin1Char(' '));
    return list;
}

/// Words up to about @p bytes bytes, a sentence at a time.
void appendSentences(QString &out, Random &random, qsizetype bytes)
{
    const QStringList &w = words();
    const qsizetype end = out.size() + bytes;
    while (out.size() < end) {
        const int length = random.between(6, 18);
        for (int i = 0; i < length; ++i) {
            QString word = w[static_cast<qsizetype>(random.next() % static_cast<std::uint64_t>(w.size()))];
            if (i == 0)
                word[0] = word[0].toUpper();
            out += word;
            out += i + 1 < length ? QLatin1Char(' ') : QLatin1Char('.');
        }
        out += QLatin1Char(' ');
    }
    out.chop(1);
}

QString prompt(Random &random, bool rare)
{
    QString text = rare ? QStringLiteral("Tell me about the quokka. ") : QString();
    appendSentences(text, random, random.between(100, 500) - text.size());
    return text;
}

/// Markdown of about @p bytes: paragraphs, a list, a code fence, a table, in turns.
QString answer(Random &random, qsizetype bytes, bool rare)
{
    QString text = rare ? QStringLiteral("The quokka is a small marsupial.\n\n") : QString();
    int block = random.between(0, 3);
    while (text.size() < bytes) {
        switch (block++ % 4) {
        case 0:
            text += QStringLiteral("## ");
            appendSentences(text, random, 30);
            text += QStringLiteral("\n\n");
            appendSentences(text, random, random.between(200, 600));
            text += QStringLiteral("\n\n");
            break;
        case 1:
            for (int i = random.between(3, 6); i > 0; --i) {
                text += QStringLiteral("- **Item %1**: ").arg(i);
                appendSentences(text, random, random.between(40, 120));
                text += QLatin1Char('\n');
            }
            text += QLatin1Char('\n');
            break;
        case 2: {
            text += QStringLiteral("```cpp\n");
            for (int i = random.between(6, 20); i > 0; --i)
                text += QStringLiteral("    auto value%1 = store.read(%2); // %3\n").arg(i).arg(random.between(1, 999)).arg(words()[i % 40]);
            text += QStringLiteral("```\n\n");
            break;
        }
        default:
            text += QStringLiteral("| Name | Size | Note |\n|---|---:|---|\n");
            for (int i = random.between(3, 8); i > 0; --i)
                text += QStringLiteral("| %1 | %2 | %3 |\n")
                            .arg(words()[random.between(20, 60)])
                            .arg(random.between(1, 100000))
                            .arg(words()[random.between(60, words().size() - 1)]);
            text += QLatin1Char('\n');
            break;
        }
    }
    return text.trimmed();
}

struct Totals {
    std::int64_t messages = 0;
    std::int64_t chats = 0;
    std::int64_t textBytes = 0;
};

/// One chat of @p count messages from @p start, its messages @p gap apart.
std::shared_ptr<ChatSessionEntity> chat(Random &random, const PriceBook &prices, int count, DateTime start,
                                        std::chrono::microseconds gap, Totals &totals)
{
    const Model &model = models[random.next() % models.size()];
    const QString modelId = QString::fromLatin1(model.id);
    auto session = std::make_shared<ChatSessionEntity>(modelId, QString::fromLatin1(model.provider), QString(), start);
    std::int64_t history = 0; // tokens sent again with each request
    for (int i = 0; i < count; ++i) {
        const DateTime at = start + gap * i;
        const bool rare = (totals.messages + 1) % 10000 == 0;
        const bool isPrompt = i % 2 == 0;
        const QString text = isPrompt ? prompt(random, rare)
                                      : answer(random, random.chance(1) ? random.between(40000, 60000) : random.between(1500, 2500), rare);
        // As the exchange stores them: a prompt costs 0 (its exchange is on the answer); an
        // answer has the service's counts (the history sent as input, half of it cached), its
        // cost and the price entry used.
        const MessageRecord priced = ExchangeRunner::pricedMessage(text, isPrompt ? u"user"_s : u"assistant"_s, modelId);
        auto m = std::make_shared<ChatMessageEntity>(text, priced.role, at, priced.estimatedTokens, priced.estimatedCost);
        m->cost = priced.cost;
        if (isPrompt && i == 0)
            session->title = text.left(40);
        if (!isPrompt) {
            const std::int64_t output = priced.estimatedTokens.value_or(0);
            const bool reasons = modelId.startsWith(u"gpt-6"_s) || modelId.endsWith(u"pro"_s);
            const TokenUsage usage{.input = history, .cachedInput = history / 2, .output = output + (reasons ? output / 4 : 0),
                                   .reasoning = reasons ? output / 4 : 0};
            const ExchangeCost cost = prices.costOf(session->selectedProvider, modelId, usage, {}, {});
            m->inputTokens = cost.usage.input;
            m->cachedInputTokens = cost.usage.cachedInput;
            m->outputTokens = cost.usage.output;
            m->reasoningTokens = cost.usage.reasoning;
            m->cost = cost.dollars;
            m->priceEntry = cost.priceEntry;
        }
        history += priced.estimatedTokens.value_or(0);
        totals.textBytes += text.toUtf8().size();
        ++totals.messages;
        session->messages.add(std::move(m));
    }
    ++totals.chats;
    return session;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 wanted = argc == 3 || argc == 4 ? std::atoll(argv[1]) : 0;
    const qint64 longest = argc == 4 ? std::atoll(argv[3]) : 0;
    if (wanted <= 0 || longest < 0 || longest > wanted) {
        std::fprintf(stderr, "usage: archive_generator MESSAGES DIR [LONGEST]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[2]);
    if (QFileInfo::exists(dir + QStringLiteral("/data.mdb"))) {
        std::fprintf(stderr, "archive_generator: %s holds a database already\n", argv[2]);
        return 2;
    }
    QDir().mkpath(dir);
    const auto began = std::chrono::steady_clock::now();
    const Store store = Store::open(dir, getObjectBoxModel());
    // As the program's first start does on a new database: the usage totals, kept with every
    // message stored from here on, are marked built.
    if (UsageTotals::checkBuilt(store))
        return 1;
    const auto sessions = store.box<ChatSessionEntity>();
    const PriceBook prices;
    Random random(seed);

    // Chats start evenly over the year up to now, the last one within the current month.
    const DateTime now = currentDateTime();
    const DateTime monthStart = fromEpochMilliseconds(MonthWindow::containing(QDateTime::currentDateTime()).startMs);
    const DateTime last = std::max(now - std::chrono::hours(2), monthStart);
    const DateTime first = now - std::chrono::days(365);
    const std::int64_t expectedChats = std::max<std::int64_t>(1, (wanted - longest) / 110);

    Totals totals;
    std::vector<std::shared_ptr<ChatSessionEntity>> batch;
    while (totals.messages < wanted) {
        const qint64 left = wanted - totals.messages;
        const int count = static_cast<int>(left == longest ? longest
                                                           : std::min<qint64>(random.between(20, 200), left - longest));
        const double along = std::min(1.0, static_cast<double>(totals.chats) / static_cast<double>(expectedChats));
        DateTime start = first + std::chrono::duration_cast<std::chrono::microseconds>((last - first) * along);
        if (totals.messages + count >= wanted)
            start = last;
        const auto gap = std::min<std::chrono::microseconds>(std::chrono::seconds(20), (now - start) / (count + 1));
        batch.push_back(chat(random, prices, count, start, gap, totals));
        if (static_cast<int>(batch.size()) == chatsPerWrite || totals.messages >= wanted) {
            store.engine().write([&](StoreTransaction &txn) {
                for (const auto &session : batch)
                    sessions.putIn(txn, *session);
            });
            for (const auto &session : batch)
                EntityBinding<ChatSessionEntity>::afterPut(store, *session);
            batch.clear();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%lld messages in %lld chats, %.1f MB of text, stored in %.1f s\n", static_cast<long long>(totals.messages),
                static_cast<long long>(totals.chats), totals.textBytes / 1e6, seconds);
    std::fflush(stdout);

    // The archive stands for a history the program has run on: its search index is built, as the
    // program builds it at its first start (timed here, once).
    const auto indexing = std::chrono::steady_clock::now();
    const QString failure = ChatFinder(store).updateIndex();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "archive_generator: the search index could not be built: %s\n", qUtf8Printable(failure));
        return 1;
    }
    std::printf("search index built in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - indexing).count());
    return 0;
}
