// The OpenAI-compatible services as they stream, each through the real provider of a row the
// user added: whole and in small writes.
#include "core/providers/image_input.h"
#include "infrastructure/providers/openai/openai_provider.h"

#include "core/pricing/price_book.h"
#include "core/pricing/price_table.h"
#include "provider_rows.h"

#include <QScopeGuard>

using namespace vantor::test;

Q_DECLARE_METATYPE(TokenUsage)

namespace {

/// A row the user added for a service at its address.
ProviderInfo userRow()
{
    ProviderInfo info;
    info.id = QStringLiteral("user-1");
    info.displayName = info.shortName = QStringLiteral("Local");
    info.kind = ProviderKind::openAiCompatible;
    info.needsKey = false;
    return info;
}

QByteArray chunk(const QByteArray &delta, const QByteArray &finish = "null", const QByteArray &extra = {})
{
    return R"(data: {"id":"c1","object":"chat.completion.chunk","choices":[{"index":0,"delta":)" + delta
        + R"(,"finish_reason":)" + finish + "}]" + extra + "}\n\n";
}

} // namespace

class CompatibleServicesTest : public QObject
{
    Q_OBJECT

private slots:
    void stream_data();
    void stream();
    void aServiceThatRefusesStreamOptionsStillAnswers();
    void aUserRowListsEveryModelWithoutAKey();
    void aRoutersListPricesItsModels();
};

void CompatibleServicesTest::stream_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<TokenUsage>("usage"); // input -1: none reported
    QTest::addColumn<double>("cost");      // -1: none reported
    QTest::addColumn<QString>("reasoning");
    const TokenUsage none{-1};

    // Ollama: Python-style spacing is not its habit, but usage comes on its own last chunk.
    QTest::newRow("Ollama")
        << chunk(R"({"role":"assistant","content":"Hel"})") + chunk(R"({"content":"lo"})")
            + chunk(R"({"content":""})", R"("stop")")
            + R"(data: {"id":"c1","object":"chat.completion.chunk","choices":[],"usage":{"prompt_tokens":11,"completion_tokens":2,"total_tokens":13}})"
              "\n\ndata: [DONE]\n\n"
        << QStringList{QStringLiteral("Hel"), QStringLiteral("lo"), QString()} << TokenUsage{.input = 11, .output = 2}
        << -1.0 << QString();
    // llama.cpp's server: the counts ride on the chunk that finishes, with spaced JSON.
    QTest::newRow("llama.cpp server")
        << QByteArray(R"(data: {"choices": [{"index": 0, "delta": {"content": "Hi"}, "finish_reason": null}]})" "\n\n")
            + R"(data: {"choices": [{"index": 0, "delta": {}, "finish_reason": "stop"}], "usage": {"prompt_tokens": 4, "completion_tokens": 1}})"
              "\n\ndata: [DONE]\n\n"
        << QStringList{QStringLiteral("Hi")} << TokenUsage{.input = 4, .output = 1} << -1.0 << QString();
    // OpenRouter: comments while it waits, reasoning apart, and its own cost in the usage.
    QTest::newRow("OpenRouter")
        << QByteArray(": OPENROUTER PROCESSING\n\n: OPENROUTER PROCESSING\n\n")
            + chunk(R"({"role":"assistant","content":"","reasoning":"Thinking."})") + chunk(R"({"content":"Yes"})")
            + chunk(R"({"content":""})", R"("stop")",
                    R"(,"usage":{"prompt_tokens":20,"completion_tokens":9,"cost":0.000123,"completion_tokens_details":{"reasoning_tokens":5}})")
            + "data: [DONE]\n\n"
        << QStringList{QString(), QStringLiteral("Yes"), QString()} << TokenUsage{.input = 20, .output = 9, .reasoning = 5}
        << 0.000123 << QStringLiteral("Thinking.");
    QTest::newRow("OpenRouter, an error inside its 200 stream")
        << QByteArray(": OPENROUTER PROCESSING\n\n") + chunk(R"({"content":"Par"})")
            + R"(data: {"id":"c1","object":"chat.completion.chunk","error":{"code":"server_error","message":"Provider disconnected"},)"
              R"("choices":[{"index":0,"delta":{"content":""},"finish_reason":"error"}]})" "\n\n"
        << QStringList{QStringLiteral("Par"),
                       QStringLiteral("Error: the service reported an error (server_error); the answer is incomplete")}
        << none << -1.0 << QString();
    // vLLM: an error object in place of a chunk, mid-stream; reasoning as reasoning_content.
    QTest::newRow("vLLM")
        << chunk(R"({"reasoning_content":"Hm."})") + chunk(R"({"content":"A"})")
            + R"(data: {"object":"error","message":"out of memory","type":"InternalServerError","param":null,"code":500})" "\n\n"
        << QStringList{QString(), QStringLiteral("A"),
                       QStringLiteral("Error: the service reported an error (InternalServerError, 500); the answer is incomplete")}
        << none << -1.0 << QStringLiteral("Hm.");
}

void CompatibleServicesTest::stream()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, pieces);
    QFETCH(TokenUsage, usage);
    QFETCH(double, cost);
    QFETCH(QString, reasoning);
    for (const qsizetype step : {qsizetype(0), qsizetype(5)}) {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(ScriptedReply::eventStream(body, cutsEvery(body, step)));
        OpenAIProvider provider(userRow(), server.url());
        auto report = std::make_shared<ReplyReport>();
        QCOMPARE(collect(provider.sendMessageStream(QString(), {}, QStringLiteral("llama3.2"), QStringLiteral("Hi"), report)),
                 pieces);
        QCOMPARE(report->usage.has_value(), usage.input >= 0);
        if (usage.input >= 0)
            QCOMPARE(*report->usage, usage);
        QCOMPARE(report->reportedCost, cost < 0 ? std::nullopt : std::optional(cost));
        QCOMPARE(report->reasoning, reasoning);
        // Without a key, none is sent.
        QVERIFY(server.requests().first().header("Authorization").isEmpty());
    }
}

void CompatibleServicesTest::aServiceThatRefusesStreamOptionsStillAnswers()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // Mistral's shape of the refusal: a 422 naming the field.
    server.enqueue(ScriptedReply::json(
        422, "Unprocessable Entity",
        R"({"object":"error","message":{"detail":[{"type":"extra_forbidden","loc":["body","stream_options"],"msg":"Extra inputs are not permitted"}]},"type":"invalid_request_error"})"));
    server.enqueue(ScriptedReply::eventStream(chunk(R"({"content":"Bonjour"})", R"("stop")") + "data: [DONE]\n\n"));
    server.enqueue(ScriptedReply::eventStream(chunk(R"({"content":"Encore"})", R"("stop")") + "data: [DONE]\n\n"));
    OpenAIProvider provider(userRow(), server.url());

    auto report = std::make_shared<ReplyReport>();
    QCOMPARE(collect(provider.sendMessageStream(QString(), {}, QStringLiteral("mistral-small"), QStringLiteral("Hi"), report)),
             QStringList{QStringLiteral("Bonjour")});
    QVERIFY(!report->failure);
    QCOMPARE(server.requests().size(), 2);
    QVERIFY(server.requests()[0].body.contains("stream_options"));
    QVERIFY(!server.requests()[1].body.contains("stream_options"));
    QCOMPARE(provider.leftOutParameters(), QStringList{QStringLiteral("stream_options")});

    // Remembered: the next request goes without it at once.
    QCOMPARE(collect(provider.sendMessageStream(QString(), {}, QStringLiteral("mistral-small"), QStringLiteral("Hi"))),
             QStringList{QStringLiteral("Encore")});
    QCOMPARE(server.requests().size(), 3);
    QVERIFY(!server.requests()[2].body.contains("stream_options"));

    // Any other refusal is said as it is, and asked once.
    TestHttpServer strict;
    QVERIFY(strict.listen());
    strict.enqueue(ScriptedReply::json(400, "Bad Request", R"({"error":{"message":"context too long","param":"messages"}})"));
    OpenAIProvider other(userRow(), strict.url());
    const QStringList refused = collect(other.sendMessageStream(QString(), {}, QStringLiteral("m"), QStringLiteral("Hi")));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused[0].startsWith(QStringLiteral("Error: HTTP 400")), qPrintable(refused[0]));
    QCOMPARE(strict.requests().size(), 1);
}

void CompatibleServicesTest::aUserRowListsEveryModelWithoutAKey()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(ScriptedReply::json(200, "OK", R"({"object":"list","data":[{"id":"llama3.2:latest"},{"id":"qwen2.5-coder:7b"},{"id":"nomic-embed-text"}]})"));
    server.enqueue(ScriptedReply::json(404, "Not Found", "{}"));
    OpenAIProvider provider(userRow(), server.url());
    const ModelListing listing = runTask(provider.listModels(QString()));
    QCOMPARE(listing.models, (QStringList{QStringLiteral("llama3.2:latest"), QStringLiteral("qwen2.5-coder:7b"),
                                          QStringLiteral("nomic-embed-text")}));
    QCOMPARE(server.requests()[0].path, "/v1/models"); // an address without a path takes /v1
    QVERIFY(server.requests()[0].header("Authorization").isEmpty());
    QCOMPARE(runTask(provider.listModels(QString())).failure, QStringLiteral("HTTP 404"));
}

// OpenRouter's list prices each model in dollars per token, as text: those prices cost the
// row's answers from then on, a price that varies ("-1") or does not read is left out.
void CompatibleServicesTest::aRoutersListPricesItsModels()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(ScriptedReply::json(200, "OK", R"({"data":[
        {"id":"openai/gpt-4o","pricing":{"prompt":"0.0000025","completion":"0.00001","input_cache_read":"0.00000125"},
         "architecture":{"input_modalities":["text","image"]}},
        {"id":"anthropic/claude-opus-5","pricing":{"prompt":"0.000005","completion":"0.000025",
         "input_cache_read":"0.0000005","input_cache_write":"0.00000625"},"architecture":{"input_modalities":["image","text","file"]}},
        {"id":"openrouter/auto","pricing":{"prompt":"-1","completion":"-1"},"architecture":{"input_modalities":["text"]}},
        {"id":"odd/model","pricing":{"prompt":"cheap","completion":"0.00001"}},
        {"id":"free/model","pricing":{"prompt":"0","completion":"0"}},
        {"id":"unpriced/model"}]})"));
    OpenAIProvider provider(userRow(), server.url());
    const ModelListing listing = runTask(provider.listModels(QString()));
    QCOMPARE(listing.models.size(), 6);
    QStringList priced;
    for (const ModelPrice &price : listing.prices)
        priced.append(price.model);
    QCOMPARE(priced, (QStringList{QStringLiteral("openai/gpt-4o"), QStringLiteral("anthropic/claude-opus-5"),
                                  QStringLiteral("free/model")}));
    // It says which models read images; a model it says nothing of stays unknown.
    QCOMPARE(listing.imageModels, (QStringList{QStringLiteral("openai/gpt-4o"), QStringLiteral("anthropic/claude-opus-5")}));
    QCOMPARE(listing.textModels, QStringList{QStringLiteral("openrouter/auto")});
    ProviderInfo row = userRow();
    row.listedImageModels = listing.imageModels;
    row.listedTextModels = listing.textModels;
    QCOMPARE(imageInput(row, QStringLiteral("openai/gpt-4o")), ImageInput::takes);
    QCOMPARE(imageInput(row, QStringLiteral("openrouter/auto")), ImageInput::refuses);
    QCOMPARE(imageInput(row, QStringLiteral("free/model")), ImageInput::unknown);
    row.imageModels = {QStringLiteral("openrouter/auto")}; // the user's word comes first
    QCOMPARE(imageInput(row, QStringLiteral("openrouter/auto")), ImageInput::takes);

    PriceTable::setListed(QStringLiteral("user-1"), listing.prices);
    const auto forget = qScopeGuard([] { PriceTable::setListed(QStringLiteral("user-1"), {}); });
    const PriceBook book;
    const std::optional<ModelPrice> opus = book.find(QStringLiteral("user-1"), QStringLiteral("anthropic/claude-opus-5"));
    QVERIFY(opus);
    QCOMPARE(opus->base.input, 5.0);
    QCOMPARE(opus->base.cachedInput, std::optional(0.5));
    QCOMPARE(opus->base.cacheWrite, std::optional(6.25));
    QCOMPARE(opus->base.output, 25.0);
    QCOMPARE(PriceBook::origin(*opus),
             QStringLiteral("from the model list of 127.0.0.1, read ") + QDate::currentDate().toString(Qt::ISODate));
    // 1M input, 400k of it cached, and 100k output at the router's gpt-4o price.
    const ExchangeCost cost = book.costOf(QStringLiteral("user-1"), QStringLiteral("openai/gpt-4o"),
                                          TokenUsage{.input = 1'000'000, .cachedInput = 400'000, .output = 100'000}, {}, {});
    QVERIFY(cost.dollars);
    QCOMPARE(*cost.dollars, 600'000 * 2.5e-6 + 400'000 * 1.25e-6 + 100'000 * 1e-5);
    QVERIFY(!book.find(QStringLiteral("other"), QStringLiteral("openai/gpt-4o"))); // another row's names are its own
}

QTEST_GUILESS_MAIN(CompatibleServicesTest)
#include "compatible_services_test.moc"
