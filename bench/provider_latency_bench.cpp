// Latency on loopback: from the server's write of a complete event line to the piece reaching
// the consumer of sendMessageStream, for each provider; p50 and p99 over 10,000 events.
//
// The server writes one event, waits for its piece, then writes the next, so each figure is one
// event's own way through the socket, Qt's HTTP thread, the reply, the splitter and the reader.
#include "core/providers/provider_catalog.h"
#include "infrastructure/providers/gemini/gemini_provider.h"
#include "infrastructure/providers/openai/openai_provider.h"

#include "coro_test.h"
#include "test_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace vantor::test;

namespace {

constexpr int warmUp = 200;

QByteArray openaiEvent(int i)
{
    return R"(data: {"id":"chatcmpl-AeQ3kZ9xYb","object":"chat.completion.chunk","created":1734300000,)"
           R"("model":"gpt-4o-mini","choices":[{"index":0,"delta":{"content":" word)"
        + QByteArray::number(i) + R"("},"logprobs":null,"finish_reason":null}]})" + "\n\n";
}

QByteArray geminiEvent(int i)
{
    return R"(data: {"candidates": [{"content": {"parts": [{"text": " word)" + QByteArray::number(i)
        + R"("}],"role": "model"},"index": 0}],"usageMetadata": {"promptTokenCount": 9},)"
          R"("modelVersion": "gemini-1.5-flash-002"})" + "\r\n\r\n";
}

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

QCoro::Task<QList<qint64>> measure(BaseAIProvider &provider, TestHttpServer &server, QByteArray (*event)(int),
                                   int events)
{
    QList<qint64> nanos;
    nanos.reserve(events);
    auto pieces = provider.sendMessageStream(QStringLiteral("bench-key"), {}, QStringLiteral("m"), QStringLiteral("Hi"));
    auto it = co_await pieces.begin(); // the first event comes with the headers
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= warmUp + events && it != pieces.end(); ++i) {
        const qint64 written = clock.nsecsElapsed();
        if (!server.sendOnHeldReply(event(i)))
            break;
        co_await ++it;
        if (i > warmUp)
            nanos.append(clock.nsecsElapsed() - written);
    }
    co_return nanos;
}

Figures run(BaseAIProvider &provider, TestHttpServer &server, QByteArray (*event)(int), int events)
{
    ScriptedReply reply = ScriptedReply::eventStream(event(0));
    reply.ending = ScriptedReply::Ending::holdOpen;
    server.enqueue(reply);
    QList<qint64> nanos = runTask(measure(provider, server, event, events), std::chrono::minutes(5));
    server.endHeldReply();
    if (nanos.size() != events) {
        std::fprintf(stderr, "the stream ended after %lld events\n", qlonglong(nanos.size()));
        std::exit(1);
    }
    std::sort(nanos.begin(), nanos.end());
    const auto at = [&](double q) { return double(nanos[qsizetype(q * double(nanos.size() - 1))]) / 1e6; };
    return {at(0.50), at(0.99), double(nanos.last()) / 1e6};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? std::atoi(argv[1]) : 10000;
    TestHttpServer server;
    if (!server.listen())
        return 1;
    OpenAIProvider openai(*findProviderInfo(QStringLiteral("openai")), server.url());
    GeminiProvider gemini(*findProviderInfo(QStringLiteral("gemini")), server.url());

    QTextStream out(stdout);
    out << "| Stream | Events | p50 ms | p99 ms | max ms |\n|---|---|---|---|---|\n";
    const auto row = [&](const char *name, const Figures &f) {
        out << "| " << name << " | " << events << " | " << QString::number(f.p50, 'f', 3) << " | "
            << QString::number(f.p99, 'f', 3) << " | " << QString::number(f.max, 'f', 3) << " |\n";
        out.flush();
    };
    row("openai", run(openai, server, openaiEvent, events));
    row("gemini", run(gemini, server, geminiEvent, events));
    return 0;
}
