#include "infrastructure/providers/gemini/gemini_provider.h"

#include "provider_rows.h"

using namespace vantor::test;


namespace {

/// The catalog row the factory builds the provider from.
const ProviderInfo &row()
{
    return *findProviderInfo(QStringLiteral("gemini"));
}

const QString apiKey = QStringLiteral("AIza-vantor-test-key-gemini");

/// One event as the service sends it; @p text is JSON text.
QByteArray textEvent(const QByteArray &text)
{
    return R"(data: {"candidates": [{"content": {"parts": [{"text": )" + text
        + R"(}],"role": "model"},"index": 0,"safetyRatings": [{"category": "HARM_CATEGORY_HARASSMENT",)"
          R"("probability": "NEGLIGIBLE"}]}],"usageMetadata": {"promptTokenCount": 4,"totalTokenCount": 9},)"
          R"("modelVersion": "gemini-1.5-flash-002"})"
          "\r\n\r\n";
}

const QByteArray finishEvent =
    R"(data: {"candidates": [{"finishReason": "STOP","index": 0}],"usageMetadata": {"promptTokenCount": 4}})"
    "\r\n\r\n";

} // namespace

class GeminiProviderTest : public QObject
{
    Q_OBJECT

private slots:
    void sendsTheConversation();
    void encodesModelAndKey();
    void streams_data();
    void streams();
    void listsModels_data();
    void listsModels();
};

void GeminiProviderTest::sendsTheConversation()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(ScriptedReply::eventStream(textEvent(R"("ok")") + finishEvent));
    GeminiProvider provider(row(), server.url());

    const QList<ChatMessage> history = {{QStringLiteral("Hi"), MessageRole::user},
                                        {QStringLiteral("Hello! \"How\" can I help?"), MessageRole::assistant}};
    const QStringList pieces = collect(
        provider.sendMessageStream(apiKey, history, QStringLiteral("gemini-1.5-flash"), QStringLiteral("Más\n😀")));
    QCOMPARE(pieces, QStringList{QStringLiteral("ok")});

    QCOMPARE(server.requests().size(), 1);
    const RecordedRequest &request = server.requests().first();
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/v1beta/models/gemini-1.5-flash:streamGenerateContent");
    QVERIFY2(request.query == "alt=sse&key=" + apiKey.toUtf8(), "the key travels in the query");
    QVERIFY(request.header("Authorization").isEmpty());
    QCOMPARE(request.header("Content-Type"), "application/json");
    QCOMPARE(request.body, QByteArray(R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]},)"
                                      R"({"role":"model","parts":[{"text":"Hello! \"How\" can I help?"}]},)"
                                      "{\"role\":\"user\",\"parts\":[{\"text\":\"M\xC3\xA1s\\n\xF0\x9F\x98\x80\"}]}]}"));
}

void GeminiProviderTest::encodesModelAndKey()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(ScriptedReply::eventStream(finishEvent));
    server.enqueue(ScriptedReply::json(200, "OK", R"({"models":[]})"));
    GeminiProvider provider(row(), server.url());
    const QString oddKey = QStringLiteral("k y&z=+#/%\u00e9");

    QVERIFY(collect(provider.sendMessageStream(oddKey, {}, QStringLiteral("tuned/a b?#%:x"), QStringLiteral("Hi")))
                .isEmpty());
    QCOMPARE(runTask(provider.getAvailableModels(oddKey)), QStringList{});

    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests()[0].path, "/v1beta/models/tuned%2Fa%20b%3F%23%25:x:streamGenerateContent");
    QCOMPARE(server.requests()[0].query, "alt=sse&key=k%20y%26z%3D%2B%23/%25%C3%A9");
    QCOMPARE(server.requests()[1].path, "/v1beta/models");
    QCOMPARE(server.requests()[1].query, "key=k%20y%26z%3D%2B%23/%25%C3%A9");
}

void GeminiProviderTest::streams_data()
{
    addStreamColumns();

    const QByteArray hello = textEvent(R"("Hello")");
    const QByteArray world = textEvent(R"(" w\u00f6rld\n")");
    const QByteArray accented = textEvent("\"caf\xC3\xA9 \xE4\xB8\xAD\"");
    const QStringList helloWorld = {QStringLiteral("Hello"), QStringLiteral(" wörld\n")};

    QTest::newRow("whole") << hello + world + finishEvent << QList<qsizetype>{} << ScriptedReply::Ending::complete
                           << helloWorld;
    QTest::newRow("cut inside an event") << hello + world + finishEvent << QList<qsizetype>{20, hello.size() + 100}
                                         << ScriptedReply::Ending::complete << helloWorld;
    const qsizetype cjk = accented.indexOf("\xE4");
    QTest::newRow("cut inside characters")
        << accented + finishEvent << QList<qsizetype>{cjk - 6, cjk - 5, cjk + 1, cjk + 2} << ScriptedReply::Ending::complete
        << QStringList{QString::fromUtf8("caf\xC3\xA9 \xE4\xB8\xAD")};
    QTest::newRow("events without text carry nothing, reading goes on")
        << R"(data: {"promptFeedback": {"blockReason": "OTHER"}})"
           "\r\n\r\n"
               + finishEvent + hello
        << QList<qsizetype>{} << ScriptedReply::Ending::complete << QStringList{QStringLiteral("Hello")};
    QTest::newRow("end without a finish")
        << hello + world << QList<qsizetype>{} << ScriptedReply::Ending::complete
        << QStringList{helloWorld[0], helloWorld[1],
                       QStringLiteral("Error: the reply ended before the answer was finished; the answer is incomplete")};
    QTest::newRow("a refused prompt is a whole reply")
        << QByteArray(R"(data: {"promptFeedback": {"blockReason": "SAFETY"}})" "\r\n\r\n") << QList<qsizetype>{}
        << ScriptedReply::Ending::complete << QStringList{};
    QTest::newRow("event cut short at the end of the body")
        << hello + world.left(60) << QList<qsizetype>{} << ScriptedReply::Ending::complete
        << QStringList{QStringLiteral("Hello"), QStringLiteral("Error: the reply held an event that is not valid JSON")};
    QTest::newRow("an unexpected shape ends the reply")
        << hello + "data: {\"candidates\": []}\n\n" + world << QList<qsizetype>{} << ScriptedReply::Ending::complete
        << QStringList{QStringLiteral("Hello"), QStringLiteral("Error: the reply held an event of an unexpected shape")};
    QTest::newRow("connection lost in the middle of an event")
        << hello + world.left(60) << QList<qsizetype>{hello.size()} << ScriptedReply::Ending::dropConnection
        << QStringList{QStringLiteral("Hello"),
                       QStringLiteral("Error: connection lost while the reply was streaming; the answer is incomplete")};
    QTest::newRow("malformed UTF-8") << hello + textEvent("\"\xF0\x9F\x98\"") << QList<qsizetype>{}
                                     << ScriptedReply::Ending::complete
                                     << QStringList{QStringLiteral("Hello"),
                                                    QStringLiteral("Error: the reply was not valid UTF-8")};
}

void GeminiProviderTest::streams()
{
    checkStreamRow<GeminiProvider>(row(), apiKey, QStringLiteral("gemini-1.5-pro"));
}

void GeminiProviderTest::listsModels_data()
{
    addModelListColumns();

    const QStringList fallback = row().fallbackModels;
    QTest::newRow("keeps models that generate content, in the service's order")
        << ScriptedReply::json(200, "OK",
                               R"({"models":[{"name":"models/gemini-1.5-pro","supportedGenerationMethods":["generateContent"]},)"
                               R"({"name":"models/text-embedding-004","supportedGenerationMethods":["embedContent"]},)"
                               R"({"displayName":"no name"},{"name":"models/gemini-2.0-flash-live-001",)"
                               R"("supportedGenerationMethods":["bidiGenerateContent"]},{"name":"models/gemini-2.5-flash"},)"
                               R"({"name":"models/gemini-2.5-flash-preview-tts","supportedGenerationMethods":["generateContent"]},)"
                               R"({"name":"tunedModels/x/gemini-custom","supportedGenerationMethods":["streamGenerateContent"]},)"
                               R"({"name":"models/gemini-1.5-pro","supportedGenerationMethods":["countTokens","generateContent"]}],)"
                               R"("nextPageToken":"abc"})")
        << QStringList{QStringLiteral("gemini-1.5-pro"), QStringLiteral("gemini-custom"),
                       QStringLiteral("gemini-1.5-pro")};
    QTest::newRow("no chat model gives an empty list")
        << ScriptedReply::json(200, "OK", R"({"models":[{"name":"models/embedding-001"},{"name":"models/aqa",)"
                                          R"("supportedGenerationMethods":["generateAnswer"]}]})")
        << QStringList{};
    QTest::newRow("wrong key (400)")
        << ScriptedReply::json(400, "Bad Request", R"({"error":{"code":400,"message":"API key not valid"}})")
        << fallback;
    QTest::newRow("no models array") << ScriptedReply::json(200, "OK", "{}") << fallback;
    QTest::newRow("an entry that is not an object")
        << ScriptedReply::json(200, "OK", R"({"models":["models/gemini-1.5-pro"]})") << fallback;
    QTest::newRow("not JSON") << ScriptedReply::json(200, "OK", "{\"models\":[") << fallback;
}

void GeminiProviderTest::listsModels()
{
    RecordedRequest request;
    checkModelListRow<GeminiProvider>(row(), apiKey, request);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(request.path, "/v1beta/models");
    QVERIFY2(request.query == "key=" + apiKey.toUtf8(), "the key travels in the query");
}

QTEST_GUILESS_MAIN(GeminiProviderTest)
#include "gemini_provider_test.moc"
