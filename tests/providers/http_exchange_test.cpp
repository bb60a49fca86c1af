// What both providers share: nothing is sent before the first read, the reply is let go when the
// reader stops, every failure ends in one "Error: " piece without any part of the key or the
// query, and certificates are verified.
#include "infrastructure/providers/provider_endpoints.h"

#include "provider_rows.h"
#include "warning_log.h"

#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>

using namespace vantor::test;

namespace {

// Recognisable, and with characters that the query must encode.
const QString apiKey = QStringLiteral("vantor-SECRET-key+/=&42");

QCoro::AsyncGenerator<QString> ask(BaseAIProvider &provider)
{
    const QString model = provider.id() == QLatin1String("openai") ? QStringLiteral("gpt-4o-mini")
                                                                    : QStringLiteral("gemini-1.5-flash");
    return provider.sendMessageStream(apiKey, {{QStringLiteral("Hi"), MessageRole::user}}, model,
                                      QStringLiteral("Tell me"));
}

/// Every form in which the key or the query could leak.
QList<QByteArray> secrets()
{
    return {apiKey.toUtf8(), apiKey.toUtf8().toPercentEncoding(), "SECRET", "key=", "alt=sse",
            "streamGenerateContent", "chat/completions"};
}

bool leaks(const QString &text)
{
    for (const QByteArray &secret : secrets()) {
        if (text.contains(QString::fromUtf8(secret), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

/// A loopback port where nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

/// Reads the first piece, then drops the sequence.
QCoro::Task<QString> readOnePiece(QCoro::AsyncGenerator<QString> pieces)
{
    auto it = co_await pieces.begin();
    co_return it == pieces.end() ? QString() : *it;
}

} // namespace

class HttpExchangeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void providers_data();
    void sendsNothingBeforeTheFirstRead_data() { providers_data(); }
    void sendsNothingBeforeTheFirstRead();
    void closesTheConnectionWhenTheReaderStops_data() { providers_data(); }
    void closesTheConnectionWhenTheReaderStops();
    void servesTwoStreamsAtOnce_data() { providers_data(); }
    void servesTwoStreamsAtOnce();

    void failures_data();
    void failures();
    void modelListFailuresStayQuiet_data() { providers_data(); }
    void modelListFailuresStayQuiet();

    void refusesAnUntrustedCertificate_data() { providers_data(); }
    void refusesAnUntrustedCertificate();
    void acceptsATrustedCertificate_data() { providers_data(); }
    void acceptsATrustedCertificate();
};

void HttpExchangeTest::initTestCase()
{
    WarningLog::install();
}

void HttpExchangeTest::init()
{
    WarningLog::clear();
}

void HttpExchangeTest::cleanup()
{
    for (const QString &message : WarningLog::lines())
        QVERIFY2(!leaks(message), "a printed line holds the key or the query");
}

void HttpExchangeTest::providers_data()
{
    QTest::addColumn<QString>("providerId");
    QTest::newRow("openai") << QStringLiteral("openai");
    QTest::newRow("gemini") << QStringLiteral("gemini");
    QTest::newRow("anthropic") << QStringLiteral("anthropic");
}

void HttpExchangeTest::sendsNothingBeforeTheFirstRead()
{
    QFETCH(QString, providerId);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(ScriptedReply::eventStream(oneEvent(providerId, "a") + streamEnd(providerId)));
    auto provider = providerFor(providerId, ProviderEndpoints::allAt(server.url()));

    auto pieces = ask(*provider);
    QVERIFY(!waitUntil([&] { return server.connectionCount() > 0; }, std::chrono::milliseconds(200)));
    QCOMPARE(server.connectionCount(), 0);

    QCOMPARE(collect(std::move(pieces)), QStringList{QStringLiteral("a")});
    QCOMPARE(server.requests().size(), 1);
}

void HttpExchangeTest::closesTheConnectionWhenTheReaderStops()
{
    QFETCH(QString, providerId);
    TestHttpServer server;
    QVERIFY(server.listen());
    ScriptedReply reply = ScriptedReply::eventStream(oneEvent(providerId, "first"));
    reply.ending = ScriptedReply::Ending::holdOpen;
    server.enqueue(reply);
    auto provider = providerFor(providerId, ProviderEndpoints::allAt(server.url()));

    QCOMPARE(runTask(readOnePiece(ask(*provider))), QStringLiteral("first"));
    QVERIFY(waitUntil([&] { return server.closedCount() == 1; }));
    QVERIFY(!server.sendOnHeldReply(oneEvent(providerId, "late")));
}

void HttpExchangeTest::servesTwoStreamsAtOnce()
{
    QFETCH(QString, providerId);
    TestHttpServer server;
    QVERIFY(server.listen());
    for (const QByteArray text : {"one", "two"}) {
        ScriptedReply reply = ScriptedReply::eventStream(
            oneEvent(providerId, text) + oneEvent(providerId, text) + streamEnd(providerId),
            {oneEvent(providerId, text).size()});
        reply.pause = std::chrono::milliseconds(50);
        server.enqueue(reply);
    }
    auto provider = providerFor(providerId, ProviderEndpoints::allAt(server.url()));

    QStringList first;
    QStringList second;
    runTask([](BaseAIProvider &p, QStringList &a, QStringList &b) -> QCoro::Task<> {
        auto one = ask(p);
        auto two = ask(p);
        auto itOne = co_await one.begin();
        auto itTwo = co_await two.begin(); // the first stream is still open here
        for (; itOne != one.end(); co_await ++itOne)
            a.append(*itOne);
        for (; itTwo != two.end(); co_await ++itTwo)
            b.append(*itTwo);
    }(*provider, first, second));
    QCOMPARE(first, (QStringList{QStringLiteral("one"), QStringLiteral("one")}));
    QCOMPARE(second, (QStringList{QStringLiteral("two"), QStringLiteral("two")}));
}

void HttpExchangeTest::failures_data()
{
    QTest::addColumn<QString>("providerId");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QStringList>("piecesBefore");
    QTest::addColumn<QString>("error"); // %1 is "127.0.0.1:<port>"

    for (const QString &id : {QStringLiteral("openai"), QStringLiteral("gemini")}) {
        const auto row = [&id](const char *name) -> QTestData & {
            return QTest::addRow("%s %s", qPrintable(id), name) << id;
        };
        const QByteArray event = oneEvent(id, "partial");

        row("connection refused") << false << ScriptedReply() << QStringList()
                                  << QStringLiteral("connection refused by %1; check the network and try again");
        row("closed before a reply") << true << ScriptedReply{.status = 0} << QStringList()
                                     << QStringLiteral("the connection to %1 closed before a reply arrived; try again");
        row("wrong key (401)") << true << ScriptedReply::json(401, "Unauthorized", R"({"error":"Incorrect API key"})")
                               << QStringList() << QStringLiteral("HTTP 401 Unauthorized: check the API key in Settings");
        row("wrong key (400)") << true
                               << ScriptedReply::json(400, "Bad Request " + apiKey.toUtf8(), R"({"error":"API key not valid"})")
                               << QStringList()
                               << QStringLiteral("HTTP 400 Bad Request: the service refused the request; "
                                                 "check the API key in Settings and the model");
        row("unknown model (404)") << true << ScriptedReply::json(404, "Not Found", "{}") << QStringList()
                                   << QStringLiteral("HTTP 404 Not Found: the service does not know this model or address");
        row("rate limited (429)") << true << ScriptedReply::json(429, "Too Many Requests", "{}") << QStringList()
                                  << QStringLiteral("HTTP 429 Too Many Requests: too many requests or the quota is used "
                                                    "up; wait and try again");
        // A refusal that says when to ask again: the delay is kept, nothing else of the body.
        const auto tooMany = [](const char *delay) {
            return QStringLiteral("HTTP 429 Too Many Requests: too many requests or the quota is used up; try again in ")
                + QLatin1String(delay);
        };
        row("rate limited, OpenAI's body")
            << true
            << ScriptedReply::json(429, "Too Many Requests",
                                   R"({"error":{"message":"Rate limit reached for gpt-4o in organization org-abc on tokens per min. )"
                                   R"(Please try again in 2.4s. Visit https://platform.openai.com/account/rate-limits"}})")
            << QStringList() << tooMany("2.4 s");
        row("rate limited, Gemini's retry info")
            << true
            << ScriptedReply::json(429, "Too Many Requests",
                                   R"({"error":{"code":429,"details":[{"@type":"type.googleapis.com/google.rpc.RetryInfo",)"
                                   R"("retryDelay":"41.13s"}],"status":"RESOURCE_EXHAUSTED"}})")
            << QStringList() << tooMany("42 s");
        ScriptedReply retryAfter = ScriptedReply::json(503, "Service Unavailable", "{}");
        retryAfter.headers.append(std::pair<QByteArray, QByteArray>("Retry-After", "120"));
        row("unavailable, Retry-After") << true << retryAfter << QStringList()
                                        << QStringLiteral("HTTP 503 Service Unavailable: the service has a problem; try "
                                                          "again in 2 min");
        ScriptedReply retryMs = ScriptedReply::json(429, "Too Many Requests", R"({"error":"try again in 9s"})");
        retryMs.headers.append(std::pair<QByteArray, QByteArray>("retry-after-ms", "850"));
        row("rate limited, retry-after-ms first") << true << retryMs << QStringList() << tooMany("0.9 s");
        row("server error (503)") << true << ScriptedReply::json(503, "Service Unavailable", "{}") << QStringList()
                                  << QStringLiteral("HTTP 503 Service Unavailable: the service has a problem; try again later");
        ScriptedReply redirect = ScriptedReply::json(307, "Temporary Redirect", "");
        redirect.headers.append({"Location", "/elsewhere?key=" + apiKey.toUtf8()});
        row("redirect") << true << redirect << QStringList()
                        << QStringLiteral("HTTP 307 Temporary Redirect: the service answered with a redirect, which is "
                                          "not followed; check the service address");
        ScriptedReply dropped = ScriptedReply::eventStream(event + event.left(12), {event.size()});
        dropped.ending = ScriptedReply::Ending::dropConnection;
        dropped.pause = std::chrono::milliseconds(20);
        row("connection lost mid-stream")
            << true << dropped << QStringList{QStringLiteral("partial")}
            << QStringLiteral("connection lost while the reply was streaming; the answer is incomplete");
        row("malformed UTF-8") << true << ScriptedReply::eventStream(event + "data: \xFF\n") << QStringList{QStringLiteral("partial")}
                               << QStringLiteral("the reply was not valid UTF-8");
    }
}

void HttpExchangeTest::failures()
{
    QFETCH(QString, providerId);
    QFETCH(bool, listening);
    QFETCH(ScriptedReply, reply);
    QFETCH(QStringList, piecesBefore);
    QFETCH(QString, error);

    TestHttpServer server;
    QUrl url;
    if (listening) {
        QVERIFY(server.listen());
        // One reply only: the request is never sent twice.
        server.enqueue(reply);
        url = server.url();
    } else {
        url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    }
    auto provider = providerFor(providerId, ProviderEndpoints::allAt(url));

    const QStringList pieces = collect(ask(*provider));
    for (const QString &piece : pieces)
        QVERIFY2(!leaks(piece), "a piece holds the key or the query");
    QCOMPARE(pieces, piecesBefore + QStringList{QStringLiteral("Error: ") + error.arg(url.authority())});
    QVERIFY(server.requests().size() <= 1);
}

void HttpExchangeTest::modelListFailuresStayQuiet()
{
    QFETCH(QString, providerId);
    auto provider = providerFor(providerId, ProviderEndpoints::allAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()))));
    const QStringList models = runTask(provider->getAvailableModels(apiKey));
    // The row's own models, offered when the service cannot be asked.
    QStringList fallback;
    for (const ProviderInfo &row : builtInProviders()) {
        if (row.id == providerId)
            fallback = row.fallbackModels;
    }
    QVERIFY(!fallback.isEmpty());
    QCOMPARE(models, fallback);
}

void HttpExchangeTest::refusesAnUntrustedCertificate()
{
    QFETCH(QString, providerId);
    TestHttpServer server(TestHttpServer::Transport::tls);
    QVERIFY(server.listen());
    server.enqueue(ScriptedReply::eventStream(oneEvent(providerId, "secret answer")));
    auto provider = providerFor(providerId, ProviderEndpoints::allAt(server.url()));

    const QStringList pieces = collect(ask(*provider));
    QCOMPARE(pieces.size(), 1);
    QVERIFY2(!leaks(pieces.first()), "the error holds the key or the query");
    QCOMPARE(pieces.first(), QStringLiteral("Error: no secure connection to %1: The certificate is self-signed, and "
                                            "untrusted; check the network (a proxy or filter may intercept it)")
                                 .arg(server.url().authority()));
    QVERIFY(server.requests().isEmpty());
}

void HttpExchangeTest::acceptsATrustedCertificate()
{
    QFETCH(QString, providerId);
    TestHttpServer server(TestHttpServer::Transport::tls);
    QVERIFY(server.listen());
    server.enqueue(ScriptedReply::eventStream(oneEvent(providerId, "over TLS") + streamEnd(providerId)));

    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificate(TestHttpServer::certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    auto provider = providerFor(providerId, ProviderEndpoints::allAt(server.url()));
    const QStringList pieces = collect(ask(*provider));
    QSslConfiguration::setDefaultConfiguration(original);

    QCOMPARE(pieces, QStringList{QStringLiteral("over TLS")});
    QCOMPARE(server.requests().size(), 1);
}

QTEST_GUILESS_MAIN(HttpExchangeTest)
#include "http_exchange_test.moc"
