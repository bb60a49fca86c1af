// State-machine figures on a large history: LoadSessions and LoadUsage times, and what the chat
// state machine adds to each streamed piece on its way from the provider to a listener.
//
//   bloc_bench [sessions=1000] [messagesPerSession=100] [pieces=20000]

#include "coro_test.h"
#include "in_memory_credential_backend.h"
#include "test_http_server.h"

#include "application/app_services.h"
#include "infrastructure/providers/provider_endpoints.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/secure_storage_service.h"
#include "presentation/blocs/chat_bloc.h"
#include "presentation/blocs/usage_bloc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace vantor::test;

namespace {

/// Median of @p runs timings (ms) of @p once, which adds an event and waits for its result.
template<typename Once>
double medianMs(int runs, Once once)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        once();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template<class Machine, class Event>
void addAndWait(Machine &machine, Event event, int emissions)
{
    int seen = 0;
    auto connection = QObject::connect(&machine, &BlocBase::stateChanged, [&] { ++seen; });
    machine.add(std::move(event));
    waitUntil([&] { return seen >= emissions; }, std::chrono::minutes(5));
    QObject::disconnect(connection);
}

QByteArray openAiStream(int pieces)
{
    QByteArray body;
    for (int i = 0; i < pieces; ++i)
        body += "data: {\"choices\":[{\"delta\":{\"content\":\"tok \"}}]}\n\n";
    return body + "data: [DONE]\n\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int perSession = argc > 2 ? std::atoi(argv[2]) : 100;
    const int pieces = argc > 3 ? std::atoi(argv[3]) : 20000;

    QTemporaryDir dir;
    ObjectBoxStore store(runTask(openStore(dir.path())));
    auto box = store.store().box<ChatSessionEntity>();
    const QDateTime start = QDateTime::currentDateTime().addDays(-200);
    for (int s = 0; s < sessions; ++s) {
        ChatSessionEntity session(s % 2 ? QStringLiteral("gpt-4o") : QStringLiteral("gemini-1.5-flash"),
                                  s % 2 ? QStringLiteral("openai") : QStringLiteral("gemini"));
        for (int m = 0; m < perSession; ++m) {
            const QDateTime at = start.addSecs(qint64(s) * 17000 + m * 60);
            auto message = std::make_shared<ChatMessageEntity>(QStringLiteral("A message of ordinary length."),
                                                               m % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                                                               fromQDateTime(at), 8, 0.00004);
            // Answers as they are stored now: the exchange's counts and its cost at a dated price.
            if (m % 2) {
                message->inputTokens = 40 * m;
                message->cachedInputTokens = 20 * m;
                message->outputTokens = 8;
                message->reasoningTokens = 0;
                message->cost = 0.0001 * m;
                message->priceEntry = QStringLiteral("gpt-4o (price list, 2024-05-13): $2.50 input, $1.25 cached input, "
                                                     "$10.00 output per 1M tokens");
            } else {
                message->cost = 0.0;
            }
            session.messages.add(message);
        }
        box.put(session);
    }

    TestHttpServer server;
    server.listen();
    const ProviderEndpoints endpoints = ProviderEndpoints::allAt(server.url());
    auto backend = std::make_unique<InMemoryCredentialBackend>();
    backend->seed(QStringLiteral("vantor_key_openai"), QStringLiteral("bench-key"));
    SecureStorageService keys(std::move(backend));

    AppServices services(store, keys, endpoints);
    ChatBloc chat(services);
    UsageBloc usage(services.ledger);
    const int runs = 9;

    std::printf("State machines, %d sessions, %d messages\n\n", sessions, sessions * perSession);
    std::printf("| Measurement | median |\n|---|---|\n");
    // The month's total from nothing, as at start: a new machine reads the sessions and the usage
    // totals (never the messages).
    std::printf("| Month total and sessions at start (first LoadSessions) | %.2f ms |\n", medianMs(runs, [&] {
        AppServices freshServices(store, keys, endpoints);
        ChatBloc fresh(freshServices);
        addAndWait(fresh, LoadSessions{}, 1);
    }));
    std::printf("| LoadSessions | %.2f ms |\n", medianMs(runs, [&] { addAndWait(chat, LoadSessions{}, 1); }));
    const auto all = LoadUsage();
    std::printf("| LoadUsage, no filter | %.2f ms |\n", medianMs(runs, [&] { addAndWait(usage, all, 2); }));
    const LoadUsage byProvider(std::nullopt, std::nullopt, QStringLiteral("openai"));
    std::printf("| LoadUsage, provider filter | %.2f ms |\n", medianMs(runs, [&] { addAndWait(usage, byProvider, 2); }));
    const LoadUsage byRange(start.addDays(30), start.addDays(60), std::nullopt);
    std::printf("| LoadUsage, date range | %.2f ms |\n", medianMs(runs, [&] { addAndWait(usage, byRange, 2); }));
    const LoadUsage both(start.addDays(30), start.addDays(60), QStringLiteral("gemini"));
    std::printf("| LoadUsage, range and provider | %.2f ms |\n", medianMs(runs, [&] { addAndWait(usage, both, 2); }));

    // Per piece: the same stream read by the provider alone, then through the chat state machine
    // to a listener. The difference is what the machine adds to each piece (it also holds the
    // storing of the prompt and the reply and one reload, spread over all pieces).
    const QByteArray stream = openAiStream(pieces);
    auto providers = makeProviders(endpoints);
    server.enqueue(ScriptedReply::eventStream(stream));
    QElapsedTimer direct;
    direct.start();
    const auto got = collect(providers[0]->sendMessageStream(QStringLiteral("bench-key"), {}, QStringLiteral("gpt-4o"),
                                                             QStringLiteral("go")),
                             std::chrono::minutes(5));
    const double directNs = double(direct.nsecsElapsed());

    addAndWait(chat, NewSession(QStringLiteral("openai"), QStringLiteral("gpt-4o")), 2);
    server.enqueue(ScriptedReply::eventStream(stream));
    int seen = 0;
    QObject::connect(&chat, &BlocBase::stateChanged, [&] {
        if (!chat.state().partialResponse.isEmpty())
            ++seen;
    });
    QElapsedTimer viaBloc;
    viaBloc.start();
    chat.add(SendMessage(QStringLiteral("go"), QStringLiteral("openai"), QStringLiteral("gpt-4o")));
    // A long answer is published once per arrival, not per piece: the end is the stored answer.
    waitUntil([&] {
        const auto &session = chat.state().currentSession;
        return session && session->messages.size() == 2 && !chat.state().isStreaming;
    }, std::chrono::minutes(5));
    const double blocNs = double(viaBloc.nsecsElapsed());

    std::printf("| Stream of %d pieces, provider alone | %.1f ms (%.2f us/piece) |\n", int(got.size()), directNs / 1e6,
                directNs / 1e3 / pieces);
    std::printf("| Same stream through ChatBloc to a listener | %.1f ms (%.2f us/piece) |\n", blocNs / 1e6,
                blocNs / 1e3 / pieces);
    std::printf("| Overhead per piece | %.2f us |\n", (blocNs - directNs) / 1e3 / pieces);
    std::printf("| States published with the answer growing | %d |\n", seen);
    return 0;
}
