/*
 * Sends events to a ChatBloc that works on an on-disk store and a scripted HTTP server, then
 * checks the published states, the requests that arrived and the records stored. Each slot builds
 * its own ChatWorld, so stores, servers and logs are not shared between tests. The usual order is
 * to seed a key, create a chat, queue the server's reply and only then add the event that uses it.
 * Events take effect later, so results are awaited with waitUntil before they are compared. TLS
 * trust, imported prices and the file size limit belong to the whole process, and guards put them
 * back.
 */
#include "bloc_world.h"
#include "raw_lmdb.h"

#include "core/pricing/price_book.h"
#include "core/pricing/price_table.h"
#include "core/pricing/cost_estimator.h"
#include "presentation/blocs/chat_bloc.h"
#include "presentation/formatting/display_text.h"

#include <QDir>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace vantor::test;
using namespace Qt::StringLiterals;

// Needed for the column of replies in aFailureIsStoredButIsNoAnswer_data.
Q_DECLARE_METATYPE(vantor::test::ScriptedReply)

/// An OpenAI stream of "Hi" that ends with the service's usage chunk.
QByteArray streamWithUsage();
// Both streams are defined after the test class; the declarations let the slots call them.
QByteArray thinkingStream();

namespace {

// The base is built first, so its services exist when bloc takes them. The log is declared after
// the bloc it refers to and is therefore destroyed before it.
struct ChatWorld : BlocWorld {
    explicit ChatWorld(const std::function<void(const QString &)> &prepare = {}) : BlocWorld(prepare) {}

    ChatBloc bloc{services()};
    StateLog<ChatBloc> log{bloc};

    /// Creates a session through the machine and waits until it is current.
    OpenSessionRef newSession(const QString &provider = QStringLiteral("openai"),
                          const QString &model = QStringLiteral("gpt-4o"))
    {
        // Another chat may be current already. Comparing with the earlier reference keeps the wait
        // from ending at once on that old chat.
        const auto before = bloc.state().currentSession;
        bloc.add(NewSession(provider, model));
        waitUntil([&] { return bloc.state().currentSession && bloc.state().currentSession != before; });
        return bloc.state().currentSession;
    }

    /// Sends @p prompt in the current session and waits until its reply is stored and listed.
    void exchange(const QString &prompt, const QString &model = QStringLiteral("gpt-4o"))
    {
        // The chat and its message count are taken before the event is added. The wait then needs
        // two more messages, the prompt and its reply, in the same chat and with no stream
        // running. Regenerate adds one message only, so tests of it wait by themselves.
        const auto session = bloc.state().currentSession;
        const auto stored = session->messages.size();
        bloc.add(SendMessage(prompt, session->selectedProvider, model));
        QVERIFY(waitUntil([&] {
            const auto &now = bloc.state().currentSession;
            return now && now->id == session->id && now->messages.size() == stored + 2 && !bloc.state().isStreaming;
        }));
    }

    // Takes the number of a request, counted from 0, and returns the messages array of its body.
    // The request must have arrived, since at() does not accept an index past the end.
    QJsonArray sentMessages(int request) const
    {
        return QJsonDocument::fromJson(server.requests().at(request).body).object()[QStringLiteral("messages")].toArray();
    }
};

// The index counts superseded messages too, in stored order: after one exchange 0 is the prompt
// and 1 its answer.
std::shared_ptr<ChatMessageEntity> storedMessage(ChatWorld &world, std::uint64_t sessionId, std::size_t index)
{
    // A fresh read of the session, so the figures come from disk and not from the objects in memory.
    return world.box<ChatSessionEntity>().get(sessionId)->messages.at(index);
}

/// A full disk for this process: files cannot grow past @p bytes until release().
struct FileSizeLimit {
    // Holds the soft and the hard limit as they were, for release().
    rlimit before{};
    // The limit covers the whole process and not just the store, so an object of this type should
    // live no longer than the step that needs a full disk.
    explicit FileSizeLimit(qint64 bytes)
    {
        // By default this signal would end the process.
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        getrlimit(RLIMIT_FSIZE, &before);
        // Only the soft limit is lowered. A process without privileges cannot raise its hard limit
        // again, so lowering that one would make release() fail.
        const rlimit limited{static_cast<rlim_t>(bytes), before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // May run twice, once from the test and once from the destructor: the second call sets the
    // same saved values again. The destructor covers a check that fails and leaves the slot early.
    void release() const { setrlimit(RLIMIT_FSIZE, &before); }
    ~FileSizeLimit() { release(); }
};

} // namespace

class ChatBlocTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstLoadListsStoredSessions()
    {
        ChatWorld world;
        // The chats go straight into the store, before the bloc has loaded anything, as if left by
        // an earlier run.
        for (const char *title : {"a", "b", "c"}) {
            ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QString::fromLatin1(title));
            world.box<ChatSessionEntity>().put(session);
        }
        world.bloc.add(LoadSessions{});
        QVERIFY(waitUntil([&] { return world.log.states.size() == 1; }));
        const ChatState &state = world.bloc.state();
        QCOMPARE(state.sessions.size(), 3);
        QCOMPARE(state.sessions[0]->title, QStringLiteral("a"));
        QCOMPARE(state.sessions[2]->title, QStringLiteral("c"));
        // The list comes in the order of the ids, which here is the order in which the chats were
        // stored.
        QVERIFY(state.sessions[0]->id < state.sessions[1]->id);
        // No chat was selected in this store before, so loading opens none.
        // firstPromptNamesTheChatAndTheLastChatReopens covers the other case.
        QVERIFY(!state.currentSession);
        QVERIFY(!state.isStreaming);
        QCOMPARE(state.partialResponse, QString());
    }

    void newSessionListsThenSelects()
    {
        ChatWorld world;
        const auto session = world.newSession(QStringLiteral("gemini"), QStringLiteral("gemini-1.5-pro"));
        // One event publishes two states: the first lists the new chat with nothing selected yet,
        // the second selects it. A listener to the states has to cope with the one in between.
        QCOMPARE(world.log.states.size(), 2);
        const ChatState &listed = world.log.states[0];
        QCOMPARE(listed.sessions.size(), 1);
        QCOMPARE(listed.sessions[0]->title, QStringLiteral("New Chat"));
        QVERIFY(!listed.currentSession);
        QCOMPARE(world.log.states[1].currentSession->id, listed.sessions[0]->id);
        QCOMPARE(session->selectedProvider, QStringLiteral("gemini"));
        QCOMPARE(session->selectedModel, QStringLiteral("gemini-1.5-pro"));
        // Not the object of the list: each load and each selection read their own.
        QVERIFY(session != listed.sessions[0]);
    }

    void exchangeStreamsStoresAndPrices()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto session = world.newSession();
        // Drops the two states newSession() caused, so that the indexes below count from the
        // prompt.
        world.log.states.clear();
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("Hel"), QStringLiteral("lo!")})));
        world.exchange(QStringLiteral("Hello"));
        // Five for two pieces: the start, one for each piece, the end and the reloaded list.
        // exchange() returns once the reply is stored, which can be before the last of them.
        QVERIFY(waitUntil([&] { return world.log.states.size() == 5; }));

        // streaming starts empty, grows per piece, ends, then the list is reloaded
        const auto &states = world.log.states;
        QVERIFY(states[0].isStreaming);
        QCOMPARE(states[0].partialResponse, QString());
        QCOMPARE(states[1].partialResponse, QStringLiteral("Hel"));
        QCOMPARE(states[2].partialResponse, QStringLiteral("Hello!"));
        QVERIFY(!states[3].isStreaming);
        QCOMPARE(states[3].partialResponse, QString());
        QCOMPARE(states[4].sessions.size(), 1);
        QCOMPARE(states[4].sessions.size(), 1);
        QCOMPARE(states[3].currentSession->messages.size(), 2); // the stored answer joins the chat

        const auto prompt = storedMessage(world, session->id, 0);
        QCOMPARE(prompt->role, QStringLiteral("user"));
        QCOMPARE(prompt->content, QStringLiteral("Hello"));
        // Five characters count as 2 tokens, in line with four characters a token, rounded up.
        // "Hello!" with six gives 2 as well.
        QCOMPARE(prompt->estimatedTokens, std::optional<std::int64_t>(2));
        // The figures are dollars per thousand tokens: 2 tokens of input at 0.005 make 0.00001.
        // The reply below is charged at the output price of 0.015, which makes 0.00003.
        QCOMPARE(*prompt->estimatedCost, 2.0 / 1000.0 * 0.005);
        const auto reply = storedMessage(world, session->id, 1);
        QCOMPARE(reply->role, QStringLiteral("assistant"));
        QCOMPARE(reply->content, QStringLiteral("Hello!"));
        QCOMPARE(reply->estimatedTokens, std::optional<std::int64_t>(2));
        QCOMPARE(*reply->estimatedCost, 2.0 / 1000.0 * 0.015);
        QVERIFY(world.sentMessages(0).size() == 1); // the first prompt goes with no history
    }

    // Past its first pieces a long answer is published once for the pieces read together (per
    // piece, each would copy the whole text): far fewer states, the same text shown and stored.
    void aLongAnswerIsPublishedPerArrival()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto session = world.newSession();
        world.log.states.clear();
        // The first piece alone is as long as publishedPerPieceBelow, so the pieces after it fall
        // under the rule for long answers from the start.
        const QStringList first = QStringList{QString(ChatBloc::publishedPerPieceBelow, u'a')} + QStringList(30, QStringLiteral("b"));
        const QStringList second(30, QStringLiteral("c"));
        const QByteArray done = "data: [DONE]\n\n";
        // Both bodies begin with the same events, so the length of the first one without its end
        // marker is the place in the full body where the second group starts.
        const qsizetype firstEnd = openAiEvents(first).size() - done.size();
        const QByteArray body = openAiEvents(first + second);
        // Cuts the body after the first group and again before the end marker. With the pause
        // between the parts, the two groups reach the client as separate arrivals.
        ScriptedReply reply = ScriptedReply::eventStream(body, {firstEnd, body.size() - done.size()});
        reply.pause = std::chrono::milliseconds(50);
        world.server.enqueue(reply);
        world.exchange(QStringLiteral("Long"));
        QVERIFY(waitUntil([&] { return world.box<ChatSessionEntity>().get(session->id)->messages.size() == 2; }));

        const QString whole = (first + second).join(QString());
        QStringList shown;
        for (const ChatState &state : std::as_const(world.log.states)) {
            // Skips the states without text, at the start and after the end of the stream, so that
            // only texts shown during it are counted.
            if (!state.partialResponse.isEmpty())
                shown.append(state.partialResponse);
        }
        // There are 61 pieces, so one state per piece would give about 61. Two arrivals ask for at
        // least two states, and the room up to nine allows for an arrival that is read in several
        // parts.
        QVERIFY2(shown.size() >= 2 && shown.size() < 10, qPrintable(QString::number(shown.size())));
        QCOMPARE(shown.last(), whole);
        QCOMPARE(storedMessage(world, session->id, 1)->content, whole);
    }

    void secondPromptCarriesTheFirstExchange()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        world.newSession();
        // Both replies are queued ahead and handed out in this order, one per request.
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("One.")})));
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("Two.")})));
        world.exchange(QStringLiteral("first"));
        world.exchange(QStringLiteral("second"));
        // The second request holds the first prompt, its answer and the new prompt, in this order.
        // The service gets the whole conversation each time, as it is told nothing else about it.
        const QJsonArray sent = world.sentMessages(1);
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0][QStringLiteral("content")].toString(), QStringLiteral("first"));
        QCOMPARE(sent[1][QStringLiteral("role")].toString(), QStringLiteral("assistant"));
        QCOMPARE(sent[1][QStringLiteral("content")].toString(), QStringLiteral("One."));
        QCOMPARE(sent[2][QStringLiteral("content")].toString(), QStringLiteral("second"));
    }

    void repliesAreStoredAndPriced_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("expectedStart");
        // A stream that ends before any text still counts as an answer: exchange() waits until it
        // is stored, with the estimate for no characters.
        QTest::newRow("end marker only: empty reply") << 200 << QByteArray("data: [DONE]\n\n")
                                                      << QStringLiteral("gpt-4o") << QString();
        QTest::newRow("unknown model priced as gpt-4o-mini") << 200 << openAiEvents({QStringLiteral("abcdefgh")})
                                                             << QStringLiteral("my-own-model") << QStringLiteral("abcdefgh");
    }
    void repliesAreStoredAndPriced()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, model);
        QFETCH(QString, expectedStart);
        ChatWorld world;
        // A key with a striking word in it, so that a search of the stored answer would find it if
        // it leaked there.
        world.seedKey(QStringLiteral("openai"), QStringLiteral("sk-RECOGNISABLE-KEY-42"));
        const auto session = world.newSession(QStringLiteral("openai"), model);
        ScriptedReply reply = status == 200 ? ScriptedReply::eventStream(body)
                                            : ScriptedReply::json(status, "Unauthorized", body);
        world.server.enqueue(reply);
        world.exchange(QStringLiteral("ping"), model);

        const auto prompt = storedMessage(world, session->id, 0);
        // "ping" is four characters, so 1 token. The prompt is priced as input alone and the
        // answer further down as output alone, which keeps the two estimates from counting the
        // same tokens twice.
        QCOMPARE(*prompt->estimatedCost, CostEstimator::estimateCost(1, model, 0));
        const auto answer = storedMessage(world, session->id, 1);
        QVERIFY2(answer->content.startsWith(expectedStart), qPrintable(answer->content));
        QVERIFY(!answer->content.contains(QStringLiteral("RECOGNISABLE")));
        const auto tokens = CostEstimator::estimateTokens(answer->content);
        QCOMPARE(answer->estimatedTokens, std::optional<std::int64_t>(tokens));
        QCOMPARE(*answer->estimatedCost, CostEstimator::estimateCost(0, model, tokens));
        // Compares with the price of gpt-4o-mini by name. The check before it would hold for any
        // fallback, as both of its sides go through the same estimator.
        if (model == QLatin1String("my-own-model"))
            QCOMPARE(*answer->estimatedCost, CostEstimator::estimateCost(0, QStringLiteral("gpt-4o-mini"), tokens));
    }

    // The answer carries the whole exchange's counts: the service's own when it reports them,
    // else an estimate of everything sent (the history too); the cost at the price then known.
    void answersCarryTheExchangeCost_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("reportsUsage");
        // A listed model has an entry in the price table that ships with the program; the last row
        // has none and must end up without a cost.
        QTest::newRow("reported usage, listed model") << QStringLiteral("gpt-4.1") << true;
        QTest::newRow("no usage: estimate of what was sent") << QStringLiteral("gpt-4.1") << false;
        QTest::newRow("unknown model: no cost") << QStringLiteral("my-own-model") << true;
    }
    void answersCarryTheExchangeCost()
    {
        QFETCH(QString, model);
        QFETCH(bool, reportsUsage);
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto session = world.newSession(QStringLiteral("openai"), model);
        // The first exchange has no usage chunk. It is there to give the second one a history,
        // which the estimate has to include.
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("One.")})));
        world.exchange(QStringLiteral("first prompt"), model);
        world.server.enqueue(ScriptedReply::eventStream(reportsUsage ? streamWithUsage() : openAiEvents({QStringLiteral("abcdefgh")})));
        world.exchange(QStringLiteral("second"), model);

        // Messages 0 and 1 are the first exchange and 2 is the second prompt, so 3 is the answer
        // under test.
        const auto answer = storedMessage(world, session->id, 3);
        QCOMPARE(answer->content, reportsUsage ? QStringLiteral("Hi") : QStringLiteral("abcdefgh"));
        // In the order input, cached input, output, reasoning. The estimate adds 12 characters (3
        // tokens), 4 (1) and 6 (2) to 6 tokens of input, and the 8 characters of the reply make 2
        // of output.
        const TokenUsage expected = reportsUsage ? TokenUsage{1200, 1024, 300, 256}
                                                 : TokenUsage{3 + 1 + 2, 0, 2, 0}; // "first prompt", "One.", "second"
        QCOMPARE(answer->inputTokens, std::optional<std::int64_t>(expected.input));
        QCOMPARE(answer->cachedInputTokens, std::optional<std::int64_t>(expected.cachedInput));
        QCOMPARE(answer->outputTokens, std::optional<std::int64_t>(expected.output));
        QCOMPARE(answer->reasoningTokens, std::optional<std::int64_t>(expected.reasoning));
        QCOMPARE(answer->tokensEstimated, !reportsUsage);
        const auto price = PriceTable::shipped().find(model);
        // Without a known price the cost stays unset and is not stored as zero, which would read
        // as a free answer.
        QCOMPARE(answer->cost.has_value(), price.has_value());
        if (price) {
            QCOMPARE(*answer->cost, price->costOf(expected));
            // The entry names the model and where the price came from, so a stored cost can be
            // explained later; a price set by the user is marked in another way.
            QVERIFY2(answer->priceEntry.startsWith(model + QStringLiteral(" (price list, ")), qPrintable(answer->priceEntry));
        } else {
            QCOMPARE(answer->priceEntry, QString());
        }
        // The stored estimate keeps its meaning.
        QCOMPARE(answer->estimatedTokens, std::optional<std::int64_t>(CostEstimator::estimateTokens(answer->content)));
    }

    void aPriceTheUserSetAppliesToLaterAnswers()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto session = world.newSession(QStringLiteral("openai"), QStringLiteral("gpt-4.1"));
        world.server.enqueue(ScriptedReply::eventStream(streamWithUsage()));
        world.exchange(QStringLiteral("before"), QStringLiteral("gpt-4.1"));
        const double listed = *storedMessage(world, session->id, 1)->cost;

        // The prices are for input, cached input and output, in dollars per million tokens, as the
        // sum at the end of this test shows.
        PriceOverrideEntity mine(QStringLiteral("openai"), QStringLiteral("gpt-4.1"), 1.0, 0.0, 1.0);
        // Written to the store behind the bloc's back, with no event. The next exchange has to
        // look the price up again for the change to count.
        world.box<PriceOverrideEntity>().put(mine);
        world.server.enqueue(ScriptedReply::eventStream(streamWithUsage()));
        world.exchange(QStringLiteral("after"), QStringLiteral("gpt-4.1"));

        QCOMPARE(*storedMessage(world, session->id, 1)->cost, listed); // the past keeps its price
        const auto later = storedMessage(world, session->id, 3);
        // Of the 1200 input tokens 1024 were cached, which leaves 176 at the full price. With 300
        // of output the sum is 476 / 1e6 = 0.000476 dollars.
        QCOMPARE(*later->cost, (176.0 * 1.0 + 1024 * 0.0 + 300 * 1.0) / 1e6);
        QVERIFY2(later->priceEntry.startsWith(QStringLiteral("gpt-4.1 (set by you)")), qPrintable(later->priceEntry));
    }

    // A chat's instructions and effort go with each request; the model's thinking streams beside
    // the answer, is stored apart from it, and is never sent back as history.
    void optionsGoOutAndThinkingStaysApart()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto session = world.newSession(QStringLiteral("openai"), QStringLiteral("o3"));
        const RequestOptions options{.systemPrompt = QStringLiteral("Answer in German."),
                                     .reasoningEffort = QString::fromLatin1(ReasoningEffort::high)};
        world.bloc.add(SetChatOptions(session->id, options));
        // Waits until the open chat carries the options. The prompt further down then surely goes
        // out with them.
        QVERIFY(waitUntil([&] { return world.bloc.state().currentSession->options == options; }));
        QCOMPARE(world.box<ChatSessionEntity>().get(session->id)->systemPrompt, options.systemPrompt);

        world.server.enqueue(ScriptedReply::eventStream(thinkingStream()));
        QStringList thoughts;
        // The thinking can be seen in the state only while the answer streams, as its entry in
        // answers goes away at the end. It is therefore collected on each change of state.
        connect(&world.bloc, &ChatBloc::stateChanged, &world.bloc, [&] {
            const auto answer = world.bloc.state().answers.constFind(session->id);
            // A state can change without new thinking, when text of the answer arrives for
            // example. Comparing with the last entry keeps such repeats out.
            if (answer != world.bloc.state().answers.cend() && (thoughts.isEmpty() || thoughts.last() != answer->reasoning))
                thoughts.append(answer->reasoning);
        });
        world.exchange(QStringLiteral("Why?"), QStringLiteral("o3"));
        // "Let me" is the first of two pieces, so finding it alone proves that the thinking was
        // shown while it grew and not just once it was whole.
        QVERIFY2(thoughts.contains(QStringLiteral("Let me")), qPrintable(thoughts.join(u'|')));
        const QJsonObject sent = QJsonDocument::fromJson(world.server.requests().at(0).body).object();
        QCOMPARE(sent[QStringLiteral("reasoning_effort")].toString(), QStringLiteral("high"));
        // With instructions set, the first message of the request is theirs and the prompt comes
        // after it.
        QCOMPARE(world.sentMessages(0).at(0).toObject()[QStringLiteral("content")].toString(), options.systemPrompt);
        const auto answer = storedMessage(world, session->id, 1);
        QCOMPARE(answer->content, QStringLiteral("Weil."));
        QCOMPARE(answer->reasoning, QStringLiteral("Let me think."));

        world.server.enqueue(ScriptedReply::eventStream(streamWithUsage()));
        world.exchange(QStringLiteral("Und?"), QStringLiteral("o3"));
        const QByteArray again = world.server.requests().at(1).body;
        // Searches the raw body, so the thinking is found wherever it might have been put. "think"
        // occurs neither in the prompts nor in the answer, and "Weil." proves that the history
        // itself was sent.
        QVERIFY2(!again.contains("think"), again.constData());
        QVERIFY(again.contains("Weil."));
    }

    // "Check weekly" needs an https address; on, it fetches at once when nothing came from the
    // address in the last 7 days, and not again until a week has passed.
    void theWeeklyPriceCheckFetchesOnlyWhenDue()
    {
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        // The price server runs over TLS with a certificate of its own. It is added to the default
        // configuration, because the bloc makes its connections itself and the test cannot hand it
        // one.
        QSslConfiguration trusting = original;
        trusting.addCaCertificate(TestHttpServer::certificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
        // Declared before the server and the world, so it runs after both are gone, also when a
        // check fails and leaves the slot early. It clears the imported prices too, since
        // PriceTable keeps them for the whole process and later tests expect the shipped ones.
        const auto restore = qScopeGuard([&] {
            QSslConfiguration::setDefaultConfiguration(original);
            PriceTable::setImported(std::nullopt);
        });
        TestHttpServer prices(TestHttpServer::Transport::tls);
        QVERIFY(prices.listen());
        const QString address = prices.url().toString() + u"/prices.json"_s;
        const QByteArray file = R"({"asOf": "2027-01-01", "models": [{"provider": "openai", "match": "gpt-4.1", "input": 2, "output": 8}]})";
        ChatWorld world;
        world.bloc.add(LoadSessions{});

        // A plain http address is turned down: the cause is shown and the weekly check stays off.
        world.bloc.add(SetPriceCheck(u"http://prices.example.com/p.json"_s, true));
        QVERIFY(waitUntil([&] { return world.bloc.state().priceImport.failed; }));
        QCOMPARE(world.bloc.state().priceImport.outcome, u"Enter the https address of a price file to check it weekly"_s);
        QVERIFY(!world.bloc.state().priceImport.weekly);

        // Queued before the event, because switching the check on fetches at once when nothing has
        // been fetched yet.
        prices.enqueue(ScriptedReply::json(200, "OK", file));
        world.bloc.add(SetPriceCheck(address, true));
        QVERIFY(waitUntil([&] { return world.bloc.state().priceImport.outcome == u"Prices updated: 1 model from "_s + address; }));
        QCOMPARE(prices.requests().size(), 1);
        const auto settings = world.box<AppSettingsEntity>().getAll().front();
        QCOMPARE(settings->priceAddress, address);
        QVERIFY(settings->checkPricesWeekly);

        world.bloc.add(CheckPricesIfDue{});
        // That nothing happens cannot be awaited as a condition. The fixed wait gives a fetch
        // started by mistake the time to reach the server before the requests are counted.
        QTest::qWait(300);
        QCOMPARE(prices.requests().size(), 1); // fetched today: not due

        // Moves the time of the last fetch back by eight days, past the limit of seven, so the
        // next check is due without the test having to wait.
        auto fetched = world.box<PriceListEntity>().getAll().front();
        fetched->importedAt -= std::chrono::days(8);
        world.box<PriceListEntity>().put(*fetched);
        prices.enqueue(ScriptedReply::json(200, "OK", file));
        world.bloc.add(CheckPricesIfDue{});
        QVERIFY(waitUntil([&] { return prices.requests().size() == 2; }));

        // The same address with the check off: what is awaited is the stored setting, which the
        // next start would read.
        world.bloc.add(SetPriceCheck(address, false));
        QVERIFY(waitUntil([&] { return !world.box<AppSettingsEntity>().getAll().front()->checkPricesWeekly; }));
    }

    // Nothing is stored or sent; the text goes back to the input with the cause.
    void withoutAKeyTheUserIsTold()
    {
        ChatWorld world;
        const auto session = world.newSession();
        world.log.states.clear();
        // The world has no key seeded, so the event ends in a single state that carries the notice
        // and the text.
        world.bloc.add(SendMessage(QStringLiteral("kept"), QStringLiteral("openai"), QStringLiteral("gpt-4o")));
        QVERIFY(waitUntil([&] { return !world.log.states.isEmpty(); }));
        QCOMPARE(world.log.states.size(), 1);
        const ChatState &told = world.log.states.constFirst();
        QCOMPARE(told.notice, QStringLiteral("No API key for OpenAI"));
        QVERIFY(told.keyMissing);
        QCOMPARE(told.returnedPrompt, QStringLiteral("kept"));
        QVERIFY(!told.isStreaming);
        // Checked in the open chat and, with the next line, in the store as a whole, so a prompt
        // kept in just one of the two would be noticed.
        QCOMPARE(world.bloc.state().currentSession->messages.size(), 0);
        QCOMPARE(world.box<ChatMessageEntity>().getAll().size(), std::size_t(0));
        QVERIFY(world.server.requests().isEmpty());
    }

    void unknownProviderIsSaidAndChangesNothing()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        world.newSession();
        // The chat was made for openai, whose key is present. The provider that counts is the one
        // in the event, and the lack of a key cannot be the cause here.
        world.bloc.add(SendMessage(QStringLiteral("hi"), QStringLiteral("claude"), QStringLiteral("gpt-4o")));
        QVERIFY(waitUntil([&] { return !world.bloc.state().notice.isEmpty(); }));
        QCOMPARE(world.bloc.state().notice,
                 QStringLiteral("No provider is known as \"claude\": this chat can be read, not continued"));
        QCOMPARE(world.bloc.state().returnedPrompt, QStringLiteral("hi"));
        QCOMPARE(world.box<ChatMessageEntity>().getAll().size(), std::size_t(0));
        QCOMPARE(world.server.requests().size(), 0);
    }

    void selectionAndRenameWhileStreaming()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto first = world.newSession();
        const auto second = world.newSession();
        world.bloc.add(SelectSession(first->id));
        QVERIFY(waitUntil([&] { return world.bloc.state().currentSession->id == first->id; }));

        // A reply without a body whose connection stays open. The test sends the pieces itself, so
        // it decides what happens while the answer is under way.
        ScriptedReply held = ScriptedReply::eventStream({});
        held.ending = ScriptedReply::Ending::holdOpen;
        world.server.enqueue(held);
        world.bloc.add(SendMessage(QStringLiteral("q"), QStringLiteral("openai"), QStringLiteral("gpt-4o")));
        // The end marker "data: [DONE]" with its two line breaks is 14 bytes long. Without it the
        // answer counts as unfinished.
        const QByteArray firstEvent = openAiEvents({QStringLiteral("par")}).chopped(14); // without the end marker
        bool sent = false;
        QVERIFY(waitUntil([&] {
            // waitUntil calls the condition again and again. Once the piece has been sent, the
            // flag stops a second sending, which would make the text "parpar".
            sent = sent || (world.bloc.state().isStreaming && world.server.sendOnHeldReply(firstEvent));
            return sent;
        }));
        QVERIFY(waitUntil([&] { return world.bloc.state().partialResponse == QLatin1String("par"); }));

        // The three events are added without a wait in between; the condition below needs the
        // first and the last of them to have taken effect.
        world.bloc.add(SelectSession(second->id));
        world.bloc.add(RenameSession(first->id, QStringLiteral("Renamed")));
        world.bloc.add(RenameSession(second->id, QStringLiteral("Current renamed")));
        QVERIFY(waitUntil([&] {
            const auto &s = world.bloc.state();
            return s.currentSession->id == second->id && s.sessions.size() == 2
                && s.sessions[1]->title == QLatin1String("Current renamed");
        }));
        // The reload kept the stream, which is drawn in its own chat only.
        QCOMPARE(world.bloc.state().answers.value(first->id).text, QStringLiteral("par"));
        // isStreaming and partialResponse speak of the open chat only. The stream of the other one
        // goes on in answers, under the id of its chat.
        QVERIFY(!world.bloc.state().isStreaming);
        QCOMPARE(world.bloc.state().partialResponse, QString());
        QCOMPARE(world.bloc.state().sessions[0]->title, QStringLiteral("Renamed"));
        QCOMPARE(world.bloc.state().currentSession->title, QStringLiteral("New Chat")); // until selected again

        // The marker completes the answer and then the server closes. The chat is not open at this
        // time, yet its answer has to be stored there.
        QVERIFY(world.server.sendOnHeldReply("data: [DONE]\n\n"));
        world.server.endHeldReply();
        QVERIFY(waitUntil([&] { return world.bloc.state().answers.isEmpty() && world.box<ChatSessionEntity>().get(first->id)->messages.size() == 2; }));
        QCOMPARE(world.box<ChatSessionEntity>().get(first->id)->messages.size(), std::size_t(2));
        // The chat on screen must not receive the answer of the one that was left.
        QCOMPARE(world.box<ChatSessionEntity>().get(second->id)->messages.size(), std::size_t(0));
        QCOMPARE(storedMessage(world, first->id, 1)->content, QStringLiteral("par"));
    }

    // Storing a prompt or an answer writes the message only, never the older copy of the session
    // the exchange began with: the title given meanwhile stays.
    void renameIsKeptByTheNextExchange()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto session = world.newSession();
        world.bloc.add(RenameSession(session->id, QStringLiteral("Mine")));
        // The prompt is sent only after the new title is in the list, so the exchange starts while
        // the bloc still holds the chat as it was opened, under its old title.
        QVERIFY(waitUntil([&] { return world.bloc.state().sessions.at(0)->title == QLatin1String("Mine"); }));
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("ok")})));
        world.exchange(QStringLiteral("hello"));
        QCOMPARE(world.box<ChatSessionEntity>().get(session->id)->title, QStringLiteral("Mine"));
        QCOMPARE(world.box<ChatSessionEntity>().get(session->id)->messages.size(), std::size_t(2));
        // The time of the last message shows that the list was read again after the exchange. Only
        // then does the title in it prove anything.
        QVERIFY(waitUntil([&] { return world.bloc.state().sessions.at(0)->lastMessageAt.has_value(); }));
        QCOMPARE(world.bloc.state().sessions.at(0)->title, QStringLiteral("Mine"));
    }

    // Records damaged on disk: a usage total, so the month's spend cannot be taken (which blocks
    // sending while blocking is on), and a message, whose chat opens with it marked damaged and
    // left out of history.
    void damagedMessageFailsTheTotalAndIsShownMarked()
    {
        std::uint64_t sessionId = 0;
        std::uint64_t damagedId = 0;
        // Fills and then damages the store's directory before the bloc is created.
        ChatWorld world([&](const QString &directory) {
            {
                // The block around these lines closes the store before RawLmdb opens the same
                // directory. LMDB does not allow a process to have one environment open twice at
                // the same time.
                const Store store = Store::open(directory, getObjectBoxModel());
                ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"));
                for (const char *text : {"fine", "to be damaged"})
                    session.messages.add(std::make_shared<ChatMessageEntity>(QString::fromLatin1(text), QStringLiteral("user")));
                store.box<ChatSessionEntity>().put(session);
                // The ids are given by put(), so they can be read only after it.
                sessionId = session.id;
                damagedId = session.messages.at(1)->id;
            }
            // The bytes replace a whole record and do not form a valid one. records/1 holds the
            // messages and records/5 the usage totals, as the checks below show.
            RawLmdb(directory).put("records/1", damagedId, QByteArray(64, '\xab'));
            RawLmdb(directory).put("records/5", 1, QByteArray(64, '\xab'));
        });
        world.bloc.add(LoadSessions{});
        QVERIFY(waitUntil([&] { return !world.bloc.state().sessions.isEmpty(); }));
        const QString cause = QStringLiteral("a stored record is damaged (UsageTotal 1)");
        QCOMPARE(world.bloc.state().spendUnknown, cause);

        // The known spend is 0 of a budget of 10, and sending is still blocked: with blocking on,
        // a total that cannot be taken counts as reached. With blocking off, the same cause leads
        // to a banner only.
        const BudgetStatus blocked = DisplayText::budgetStatus(0.0, 10.0, true, cause);
        QVERIFY(blocked.inputBlocked);
        QCOMPARE(blocked.blockedText, QStringLiteral("Spending cannot be totalled: ") + cause
                                          + QStringLiteral(". Run vantor-db check."));
        const BudgetStatus warned = DisplayText::budgetStatus(0.0, 10.0, false, cause);
        QVERIFY(!warned.inputBlocked);
        QVERIFY(warned.bannerText.startsWith(QStringLiteral("Total spend unknown: ") + cause));

        world.bloc.add(SelectSession(sessionId));
        QVERIFY(waitUntil([&] { return world.bloc.state().currentSession != nullptr; }));
        const auto session = world.bloc.state().currentSession;
        QCOMPARE(session->messages.size(), std::size_t(2));
        QCOMPARE(session->messages.at(0)->content, QStringLiteral("fine"));
        QVERIFY(!session->messages.at(0)->damaged);
        // The damaged message keeps its place and its id; just its content is lost. The chat
        // around it stays readable.
        QVERIFY(session->messages.at(1)->damaged);
        QCOMPARE(session->messages.at(1)->id, damagedId);

        world.seedKey(QStringLiteral("openai"));
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("ok")})));
        // Goes through although the total is unknown, because this store has no budget with
        // blocking switched on.
        world.exchange(QStringLiteral("next"));
        QCOMPARE(world.sentMessages(0).size(), 2); // "fine", then the prompt
        QCOMPARE(world.bloc.state().spendUnknown, cause); // still damaged, still unknown
    }

    // A spend that is no spend (a stored cost of NaN or below 0) or a chat record that cannot be
    // read fails closed as a damaged record does: the banner names the cause, and with blocking on
    // a prompt goes back to the input unsent.
    void impossibleSpendOrDamagedChatBlocks_data()
    {
        QTest::addColumn<double>("cost");
        QTest::addColumn<bool>("damageChat");
        QTest::addColumn<QString>("cause");
        // Chat 1 has a sound cost of 1.0, so the cause must name the second chat.
        QTest::newRow("cost NaN") << qQNaN() << false << u"a stored cost is damaged (chat 2)"_s;
        QTest::newRow("cost below 0") << -100.0 << false << u"a stored cost is damaged (chat 2)"_s;
        // Minus zero compares equal to zero and so is not below it. Such a cost is accepted, and
        // the row expects no cause.
        QTest::newRow("cost -0 is none") << -0.0 << false << QString();
        QTest::newRow("damaged chat record") << 0.5 << true << u"a stored record is damaged (ChatSession 2)"_s;
    }
    void impossibleSpendOrDamagedChatBlocks()
    {
        QFETCH(double, cost);
        QFETCH(bool, damageChat);
        QFETCH(QString, cause);
        std::uint64_t fine = 0;
        ChatWorld world([&](const QString &directory) {
            {
                const Store store = Store::open(directory, getObjectBoxModel());
                // A budget of 10 dollars with blocking on. The sound costs stay far below it, so
                // only an unknown total can block here.
                AppSettingsEntity budget(10.0, true);
                store.box<AppSettingsEntity>().put(budget);
                // The first chat is the same in all rows; the second one gets the cost under test.
                for (const double answerCost : {1.0, cost}) {
                    ChatSessionEntity session(u"gpt-4o"_s, u"openai"_s);
                    session.messages.add(std::make_shared<ChatMessageEntity>(u"q"_s, u"user"_s));
                    auto answer = std::make_shared<ChatMessageEntity>(u"a"_s, u"assistant"_s);
                    answer->cost = answerCost;
                    session.messages.add(answer);
                    store.box<ChatSessionEntity>().put(session);
                    // Keeps the id of the first chat. Ids start at 1, so 0 can stand for none yet.
                    fine = fine ? fine : session.id;
                }
            }
            if (damageChat)
                RawLmdb(directory).put("records/2", 2, QByteArray(64, '\xab'));
        });
        world.seedKey(u"openai"_s);
        world.bloc.add(LoadSessions{});
        QVERIFY(waitUntil([&] { return !world.bloc.state().sessions.isEmpty(); }));
        QCOMPARE(world.bloc.state().spendUnknown, cause);
        // A chat whose record cannot be read is missing from the list. One with an impossible cost
        // is still listed, since its record is readable.
        QCOMPARE(world.bloc.state().sessions.size(), damageChat ? 1 : 2);
        const BudgetStatus status = DisplayText::budgetStatus(world.bloc.state().totalSpend, 10.0, true,
                                                              world.bloc.state().spendUnknown);
        QCOMPARE(status.inputBlocked, !cause.isEmpty());

        world.bloc.add(SelectSession(fine));
        QVERIFY(waitUntil([&] { return world.bloc.state().currentSession != nullptr; }));
        // Queued for the blocked rows as well: a prompt sent by mistake would then be answered
        // like any other and show up in the requests.
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"ok"_s})));
        world.bloc.add(SendMessage(u"next"_s, u"openai"_s, u"gpt-4o"_s));
        if (cause.isEmpty()) {
            // For the sound row it is enough that the prompt reaches the server.
            QVERIFY(waitUntil([&] { return world.server.requests().size() == 1; }));
            return;
        }
        QVERIFY(waitUntil([&] { return world.bloc.state().returnedPrompt == u"next"_s; }));
        QVERIFY(world.server.requests().isEmpty());
    }

    // A full disk: a prompt that cannot be stored is handed back and never sent or kept; an answer
    // that cannot be stored is kept in the state until RetrySave stores it, and until then no
    // prompt of its chat is sent (its history would lack the answer the chat shows).
    void fullDiskKeepsPromptAndAnswer()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto session = world.newSession();
        // The limit is measured from the data file as it is now. The 64 KiB above it leave room
        // for small records, while a text of 512 KiB cannot be stored.
        const qint64 size = QFileInfo(QDir(world.dir.path()).filePath(QStringLiteral("data.mdb"))).size();
        FileSizeLimit limit(size + 64 * 1024);

        const QString bigPrompt(512 * 1024, QLatin1Char('p'));
        world.bloc.add(SendMessage(bigPrompt, QStringLiteral("openai"), QStringLiteral("gpt-4o")));
        QVERIFY(waitUntil([&] {
            // Looks through all logged states, because a later one need not carry the returned
            // prompt any more.
            return std::any_of(world.log.states.cbegin(), world.log.states.cend(),
                               [&](const ChatState &s) { return s.returnedPrompt == bigPrompt; });
        }));
        const auto returned = std::find_if(world.log.states.cbegin(), world.log.states.cend(),
                                           [&](const ChatState &s) { return s.returnedPrompt == bigPrompt; });
        QVERIFY2(returned->notice.contains(QStringLiteral("not sent")), qPrintable(returned->notice));
        QVERIFY(!returned->isStreaming);
        QCOMPARE(world.bloc.state().currentSession->messages.size(), 0);
        QVERIFY(world.server.requests().isEmpty());

        const QString bigAnswer(512 * 1024, QLatin1Char('a'));
        // The limit applies to files and not to sockets, so the long answer arrives in full and
        // only storing it fails.
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({bigAnswer})));
        world.bloc.add(SendMessage(QStringLiteral("small"), QStringLiteral("openai"), QStringLiteral("gpt-4o")));
        // The exchange does not end with a stored pair here, so exchange() cannot be used; the
        // answer is awaited among the unsaved ones.
        QVERIFY(waitUntil([&] { return world.bloc.state().unsavedReplies.size() == 1; }));
        QVERIFY(!world.bloc.state().isStreaming);
        QCOMPARE(world.bloc.state().unsavedReplies.at(0).message->content, bigAnswer);
        QCOMPARE(world.bloc.state().currentSession->messages.size(), 1); // the prompt, stored
        QCOMPARE(world.sentMessages(0).size(), 1);           // no history: the failed prompt was never kept

        // The count of states before the retry. A further state has to come in, so the notice of
        // the first failure alone does not end the wait.
        const auto retried = world.log.states.size();
        world.bloc.add(RetrySave(session->id)); // still full: kept, and said again
        QVERIFY(waitUntil([&] { return world.log.states.size() > retried && !world.bloc.state().notice.isEmpty(); }));
        QCOMPARE(world.bloc.state().unsavedReplies.size(), 1);

        // From here on the disk has room again. The next prompt is held back all the same, which
        // shows that the unsaved answer is the reason and not the lack of space.
        limit.release();
        const auto heldBack = [&](const ChatState &s) { return s.returnedPrompt == QLatin1String("next"); };
        world.bloc.add(SendMessage(QStringLiteral("next"), QStringLiteral("openai"), QStringLiteral("gpt-4o")));
        QVERIFY(waitUntil([&] { return std::any_of(world.log.states.cbegin(), world.log.states.cend(), heldBack); }));
        const auto held = std::find_if(world.log.states.cbegin(), world.log.states.cend(), heldBack);
        QVERIFY2(held->notice.contains(QStringLiteral("Retry saving")), qPrintable(held->notice));
        // Still the one request of "small": the prompt held back did not reach the server.
        QCOMPARE(world.server.requests().size(), 1);
        QCOMPARE(world.bloc.state().currentSession->messages.size(), 1);

        world.bloc.add(RetrySave(session->id));
        QVERIFY(waitUntil([&] { return world.bloc.state().unsavedReplies.isEmpty(); }));
        // Once saved, the answer moves from the unsaved ones into the open chat, behind its
        // prompt.
        QCOMPARE(world.bloc.state().currentSession->messages.size(), 2);
        QCOMPARE(storedMessage(world, session->id, 1)->content, bigAnswer);

        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("ok")})));
        world.exchange(QStringLiteral("next"));
        QStringList roles;
        for (const QJsonValue &message : world.sentMessages(1))
            roles.append(message[QStringLiteral("role")].toString());
        // Three roles for "small", its long answer and "next". The prompts that were handed back
        // left no trace in the history.
        QCOMPARE(roles, (QStringList{QStringLiteral("user"), QStringLiteral("assistant"), QStringLiteral("user")}));
    }

    // A chat with an answer in progress takes no second prompt; another chat runs beside it.
    void oneAnswerAtATimePerChat()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto other = world.newSession();
        const auto session = world.newSession();
        for (const char *text : {"slow one", "slow two"}) {
            // The cuts at bytes 10 and 20 lie inside an event, so the client has to put the parts
            // together. With the pauses, the answer lasts long enough for the steps below.
            ScriptedReply reply = ScriptedReply::eventStream(openAiEvents({QString::fromLatin1(text)}), {10, 20});
            reply.pause = std::chrono::milliseconds(150);
            world.server.enqueue(reply);
        }
        world.bloc.add(SendMessage(QStringLiteral("a"), QStringLiteral("openai"), QStringLiteral("gpt-4o")));
        // Added right after the first prompt, without waiting for its stream to show, so the chat
        // has to count as busy from the moment it takes a prompt.
        world.bloc.add(SendMessage(QStringLiteral("refused"), QStringLiteral("openai"), QStringLiteral("gpt-4o")));
        QVERIFY(waitUntil([&] { return world.bloc.state().isStreaming; }));
        world.bloc.add(SelectSession(other->id));
        QVERIFY(waitUntil([&] { return world.bloc.state().currentSession->id == other->id; }));
        QVERIFY(!world.bloc.state().isStreaming); // the other chat's answer is not drawn here
        world.bloc.add(SendMessage(QStringLiteral("b"), QStringLiteral("openai"), QStringLiteral("gpt-4o")));
        // Two entries at the same time prove that the chats run side by side and not one after the
        // other.
        QVERIFY(waitUntil([&] { return world.bloc.state().answers.size() == 2; }));
        QVERIFY(waitUntil([&] { return world.bloc.state().answers.isEmpty(); }));
        // The refused prompt caused no request. That it was not stored either follows below from
        // the two messages in its chat.
        QCOMPARE(world.server.requests().size(), 2);
        for (const auto &[id, prompt] : {std::pair{session->id, "a"}, std::pair{other->id, "b"}}) {
            const auto stored = world.box<ChatSessionEntity>().get(id);
            QCOMPARE(stored->messages.size(), std::size_t(2));
            QCOMPARE(stored->messages.at(0)->content, QString::fromLatin1(prompt));
            // Only the common beginning is compared, so the test does not depend on which chat got
            // which of the two replies.
            QVERIFY(stored->messages.at(1)->content.startsWith(QStringLiteral("slow ")));
        }
    }

    // A failed exchange is kept, marked, costs nothing, and is never sent back as history.
    void aFailureIsStoredButIsNoAnswer_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("wrong key") << ScriptedReply::json(401, "Unauthorized", "{\"error\":{}}");
        // The stream carries text, but the connection drops before the end marker. What arrived
        // must therefore not pass for a finished answer.
        ScriptedReply cut = ScriptedReply::eventStream(openAiEvents({QStringLiteral("half")}).chopped(14));
        cut.ending = ScriptedReply::Ending::dropConnection;
        QTest::newRow("connection lost mid-answer") << cut;
    }
    void aFailureIsStoredButIsNoAnswer()
    {
        QFETCH(ScriptedReply, reply);
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"), QStringLiteral("sk-RECOGNISABLE-KEY-42"));
        const auto session = world.newSession();
        world.server.enqueue(reply);
        // A failed exchange is stored as a pair like any other, so the usual wait works for it.
        world.exchange(QStringLiteral("ping"));
        const auto failed = storedMessage(world, session->id, 1);
        QCOMPARE(failed->outcome, ChatMessageEntity::failedOutcome);
        // Looks for the word anywhere in the content, so text that arrived before the break may
        // stand in front of it.
        QVERIFY2(failed->content.contains(QStringLiteral("Error: ")), qPrintable(failed->content));
        QVERIFY(!failed->content.contains(QStringLiteral("RECOGNISABLE")));
        // The figures are set to zero and not left empty, so the failure counts as known to be
        // free and the total stays known.
        QCOMPARE(failed->estimatedTokens, std::optional<std::int64_t>(0));
        QCOMPARE(failed->estimatedCost, std::optional<double>(0.0));
        QCOMPARE(failed->cost, std::optional<double>(0.0));
        QCOMPARE(failed->outputTokens, std::optional<std::int64_t>(0));
        // The prompt's exchange is costed on its answer, and a failure costs nothing.
        QVERIFY(waitUntil([&] { return !world.bloc.state().isStreaming && world.bloc.state().totalSpend == 0.0; }));

        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("pong")})));
        world.exchange(QStringLiteral("again"));
        const QJsonArray sent = world.sentMessages(1);
        // The failed exchange leaves its prompt in the history and drops only the answer, so two
        // prompts follow each other.
        QCOMPARE(sent.size(), 2); // "ping" and "again": the failure stayed home
        for (const auto &message : sent)
            QVERIFY(!message[QStringLiteral("content")].toString().contains(QStringLiteral("Error")));
    }

    // Stop closes the connection at once and stores what arrived, marked and at its estimate;
    // an answer streaming in another chat goes on.
    void stopEndsOneAnswerAndKeepsWhatArrived()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto other = world.newSession();
        // Three cuts with a pause of 150 ms keep this answer going while the other chat is opened
        // and stopped.
        ScriptedReply slow = ScriptedReply::eventStream(openAiEvents({QStringLiteral("other one")}), {10, 20, 30});
        slow.pause = std::chrono::milliseconds(150);
        world.server.enqueue(slow);
        world.bloc.add(SendMessage(QStringLiteral("elsewhere"), QStringLiteral("openai"), QStringLiteral("gpt-4o")));
        QVERIFY(waitUntil([&] { return world.bloc.state().isStreaming; }));
        const auto session = world.newSession();
        ScriptedReply held = ScriptedReply::eventStream({});
        held.ending = ScriptedReply::Ending::holdOpen;
        world.server.enqueue(held);
        world.bloc.add(SendMessage(QStringLiteral("tell me"), QStringLiteral("openai"), QStringLiteral("gpt-4o")));
        const QByteArray piece = openAiEvents({QStringLiteral("Once upon")}).chopped(14);
        // The piece is sent only once the chat streams, and the wait ends with the first sending
        // that works. It therefore goes out once, without a flag to remember it.
        QVERIFY(waitUntil([&] { return world.bloc.state().isStreaming && world.server.sendOnHeldReply(piece); }));
        QVERIFY(waitUntil([&] { return world.bloc.state().partialResponse == QLatin1String("Once upon"); }));
        // Closed connections are compared with the count from before the stop, so ones that ended
        // earlier do not matter.
        const int closedBefore = world.server.closedCount();

        world.bloc.add(StopAnswer(session->id));
        QVERIFY(waitUntil([&] { return !world.bloc.state().isStreaming; }));
        QVERIFY(waitUntil([&] { return world.server.closedCount() > closedBefore; }));
        QVERIFY(world.bloc.state().streamsIn(other->id));
        // A late piece after the stop. It must not reach the stored text, and the short wait gives
        // it the chance to do so before the record is read.
        world.server.sendOnHeldReply(openAiEvents({QStringLiteral(" a time")}).chopped(14));
        QTest::qWait(50);
        const auto stopped = storedMessage(world, session->id, 1);
        QCOMPARE(stopped->content, QStringLiteral("Once upon"));
        QCOMPARE(stopped->outcome, ChatMessageEntity::stoppedOutcome);
        QVERIFY(stopped->tokensEstimated);
        // No usage was reported because the end of the stream never came. The expected cost is
        // estimated from the one prompt sent and the text that arrived.
        const ExchangeCost estimate =
            PriceBook().costOf(QStringLiteral("openai"), QStringLiteral("gpt-4o"), std::nullopt, {QStringLiteral("tell me")}, QStringLiteral("Once upon"));
        QCOMPARE(stopped->cost, estimate.dollars);
        QCOMPARE(stopped->outputTokens, std::optional<std::int64_t>(estimate.usage.output));

        QVERIFY(waitUntil([&] { return world.bloc.state().answers.isEmpty(); }));
        QCOMPARE(storedMessage(world, other->id, 1)->content, QStringLiteral("other one"));
        // An answer that came to its end has an empty outcome; only stopped and failed ones carry
        // a mark.
        QCOMPARE(storedMessage(world, other->id, 1)->outcome, QString());
    }

    // Regenerate and edit keep what they replace as earlier versions: stored, counted in spend,
    // never sent again.
    void regenerateAndEditKeepEarlierVersions()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto session = world.newSession();
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("Paris.")})));
        world.exchange(QStringLiteral("Capital of France?"));
        // Adds up the spend of all stored messages, superseded ones too, from a fresh read each
        // time. The bloc's total must agree with it after each change.
        const auto chatSpend = [&] {
            double total = 0.0;
            const auto read = world.box<ChatSessionEntity>().get(session->id);
            for (const auto &message : read->messages)
                total += spendOf(*message, read->selectedModel).dollars;
            return total;
        };

        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("It is Paris.")})));
        world.bloc.add(Regenerate(session->id));
        // Three messages: the prompt, the old answer and the new one. The prompt is not stored a
        // second time.
        QVERIFY(waitUntil([&] { return world.bloc.state().currentSession->messages.size() == 3 && world.bloc.state().answers.isEmpty(); }));
        QCOMPARE(world.sentMessages(1).size(), 1); // the prompt alone: the old answer is not history
        auto stored = world.box<ChatSessionEntity>().get(session->id);
        const auto first = stored->messages.at(1);
        QVERIFY(first->superseded);
        // The first version refers to its own id, and later versions refer to it too. All versions
        // of a message thus share one value of versionOf.
        QCOMPARE(first->versionOf, first->id);
        QCOMPARE(stored->messages.at(2)->content, QStringLiteral("It is Paris."));
        QCOMPARE(stored->messages.at(2)->versionOf, first->id);
        QVERIFY(!stored->messages.at(2)->superseded);
        // Both totals are sums of floating point numbers that may be added in another order, so
        // they are not compared exactly.
        QVERIFY(waitUntil([&] { return qFuzzyCompare(world.bloc.state().totalSpend, chatSpend()); }));

        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("Rome.")})));
        world.bloc.add(EditPrompt(session->id, QStringLiteral("Capital of Italy?")));
        // The edit adds a new prompt at index 3 and its answer at index 4, behind the three
        // messages already there.
        QVERIFY(waitUntil([&] { return world.bloc.state().currentSession->messages.size() == 5 && world.bloc.state().answers.isEmpty(); }));
        stored = world.box<ChatSessionEntity>().get(session->id);
        QStringList shown;
        for (const auto &message : stored->messages) {
            if (!message->superseded)
                shown.append(message->content);
        }
        // Prompt and answer are replaced together: of five messages, the two newest are left to be
        // shown.
        QCOMPARE(shown, (QStringList{QStringLiteral("Capital of Italy?"), QStringLiteral("Rome.")}));
        QCOMPARE(stored->messages.at(3)->versionOf, stored->messages.at(0)->id);
        // The answer to the edited prompt joins the versions of the very first answer, although
        // the second one stood in its place until now.
        QCOMPARE(stored->messages.at(4)->versionOf, first->id);
        QVERIFY(waitUntil([&] { return qFuzzyCompare(world.bloc.state().totalSpend, chatSpend()); }));

        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("Yes.")})));
        world.exchange(QStringLiteral("Sure?"));
        // The fourth request. It holds the current prompt, its answer and "Sure?", so the three
        // replaced messages are not sent.
        QJsonArray sent = world.sentMessages(3);
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0][QStringLiteral("content")].toString(), QStringLiteral("Capital of Italy?"));
        QCOMPARE(sent[1][QStringLiteral("content")].toString(), QStringLiteral("Rome."));
    }

    // A long chat opens with its newest page and reads on when asked, but every exchange in it
    // sends the whole conversation: its history is what is stored, not what was read.
    void aLongChatSendsItsWholeHistory()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        // Stores the long history directly through the ledger, which needs no requests and leaves
        // request 0 for the exchange under test.
        ChatLedger &ledger = world.services().ledger;
        const std::uint64_t id = ledger.createSession(QStringLiteral("openai"), QStringLiteral("gpt-4o"));
        // Three pages, so that one is left unread even after a further one has been loaded.
        constexpr int stored = 3 * ChatLedger::messagePage;
        for (int i = 0; i < stored; ++i)
            ledger.storeMessage(id, MessageRecord{.content = QStringLiteral("message %1").arg(i),
                                                  .role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user")});
        world.bloc.add(SelectSession(id));
        QVERIFY(waitUntil([&] { return world.bloc.state().currentSession != nullptr; }));
        const OpenSessionRef opened = world.bloc.state().currentSession;
        QCOMPARE(opened->messages.size(), ChatLedger::messagePage);
        // The open chat holds the newest page and counts the two older ones as earlier.
        QCOMPARE(opened->earlier.count, stored - ChatLedger::messagePage);
        world.bloc.add(LoadEarlier(id));
        QVERIFY(waitUntil([&] { return world.bloc.state().currentSession->messages.size() == 2 * ChatLedger::messagePage; }));
        QCOMPARE(world.bloc.state().currentSession->opening, opened->opening); // the same list, grown

        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("Yes.")})));
        world.exchange(QStringLiteral("Still there?"));
        QJsonArray sent = world.sentMessages(0);
        // All three pages and the new prompt are sent, although only two pages have been loaded.
        // The first message sent comes from the page not yet read.
        QCOMPARE(sent.size(), stored + 1);
        QCOMPARE(sent[0][QStringLiteral("content")].toString(), QStringLiteral("message 0"));
        // One page is still unread afterwards: sending took the history from the store and did not
        // load it into the open chat.
        QCOMPARE(world.bloc.state().currentSession->earlier.count, stored - 2 * ChatLedger::messagePage);

        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("Yes, still.")})));
        world.bloc.add(Regenerate(id));
        // Waits for the second request as well, as answers may still be empty just after the event
        // was added.
        QVERIFY(waitUntil([&] { return world.server.requests().size() == 2 && world.bloc.state().answers.isEmpty(); }));
        sent = world.sentMessages(1);
        // The same count as before: the history and the prompt. The answer being replaced is left
        // out, so the prompt is the last message, at index stored.
        QCOMPARE(sent.size(), stored + 1);
        QCOMPARE(sent[stored][QStringLiteral("content")].toString(), QStringLiteral("Still there?"));
    }

    // The first prompt names a chat that still has the default title; the chat open last is
    // opened again by the next start.
    void firstPromptNamesTheChatAndTheLastChatReopens()
    {
        ChatWorld world;
        world.seedKey(QStringLiteral("openai"));
        const auto named = world.newSession();
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("ok")})));
        // The title comes from the first line that holds text, without its leading spaces. It is
        // cut here after "with a" and closed with three dots; the line after it plays no part.
        world.exchange(QStringLiteral("\n  Plan a three-day trip to Lisbon with a small budget please\nmore"));
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("ok")})));
        // The chat no longer has the default title, so a second prompt must leave it alone.
        world.exchange(QStringLiteral("second prompt"));
        QCOMPARE(world.box<ChatSessionEntity>().get(named->id)->title, QStringLiteral("Plan a three-day trip to Lisbon with a..."));
        const auto renamed = world.newSession();
        world.bloc.add(RenameSession(renamed->id, QStringLiteral("Mine")));
        QVERIFY(waitUntil([&] { return world.bloc.state().sessions.size() == 2 && world.bloc.state().sessions[1]->title == QLatin1String("Mine"); }));
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({QStringLiteral("ok")})));
        // The first prompt of this chat. A title given by the user before it is kept.
        world.exchange(QStringLiteral("hello"));
        QCOMPARE(world.box<ChatSessionEntity>().get(renamed->id)->title, QStringLiteral("Mine"));

        // Opens the older chat again. Otherwise the newer one would be the last open, and
        // reopening it would not show whether the selection was remembered.
        world.bloc.add(SelectSession(named->id));
        QVERIFY(waitUntil([&] { return world.bloc.state().currentSession->id == named->id; }));
        // A second bloc on the same services stands for the next start: it knows nothing but what
        // was stored, and loading the list is enough to bring the chat back.
        ChatBloc restarted(world.services());
        restarted.add(LoadSessions{});
        QVERIFY(waitUntil([&] { return restarted.state().currentSession != nullptr; }));
        QCOMPARE(restarted.state().currentSession->id, named->id);
        // Two exchanges were made in this chat, so four messages come back with it.
        QCOMPARE(restarted.state().currentSession->messages.size(), 4);
    }
};

/// An OpenAI-compatible stream that thinks ("Let me think.") before it answers "Weil.".
QByteArray thinkingStream()
{
    // The line breaks stand in ordinary literals because a raw string would keep the backslashes
    // as they are. The empty line they make ends each event.
    return QByteArray(R"(data: {"choices":[{"index":0,"delta":{"reasoning_content":"Let me"}}]})"
                      "\n\n"
                      R"(data: {"choices":[{"index":0,"delta":{"reasoning_content":" think."}}]})"
                      "\n\n"
                      R"(data: {"choices":[{"index":0,"delta":{"content":"Weil."}}]})"
                      "\n\ndata: [DONE]\n\n");
}

QByteArray streamWithUsage()
{
    // The usage comes in a chunk of its own with no choices, after the text. The 1024 cached
    // tokens are part of the 1200 and the 256 of reasoning part of the 300, so neither may be
    // added on top.
    return QByteArray(R"(data: {"choices":[{"index":0,"delta":{"content":"Hi"}}],"usage":null})"
                      "\n\n"
                      R"(data: {"choices":[],"usage":{"prompt_tokens":1200,"completion_tokens":300,)"
                      R"("prompt_tokens_details":{"cached_tokens":1024},"completion_tokens_details":{"reasoning_tokens":256}}})"
                      "\n\ndata: [DONE]\n\n");
}

// Starts the tests with a QCoreApplication: its event loop is enough for network and timers, and
// no display is needed.
QTEST_GUILESS_MAIN(ChatBlocTest)
#include "chat_bloc_test.moc"
