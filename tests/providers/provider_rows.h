#pragma once

// The table-driven checks both provider tests run, each on its own rows.

#include "core/providers/base_ai_provider.h"
#include "core/providers/provider_catalog.h"
#include "infrastructure/providers/provider_endpoints.h"

#include "coro_test.h"
#include "test_http_server.h"

#include <QTest>

Q_DECLARE_METATYPE(vantor::test::ScriptedReply)
Q_DECLARE_METATYPE(vantor::test::ScriptedReply::Ending)

namespace vantor::test {

/// One event carrying @p text as the service @p providerId streams it.
inline QByteArray oneEvent(const QString &providerId, const QByteArray &text)
{
    if (providerId == QLatin1String("openai"))
        return R"(data: {"choices":[{"index":0,"delta":{"content":")" + text + "\"}}]}\n\n";
    if (providerId == QLatin1String("anthropic"))
        return "event: content_block_delta\n"
               R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text + "\"}}\n\n";
    return R"(data: {"candidates":[{"content":{"parts":[{"text":")" + text + "\"}]}}]}\r\n\r\n";
}

/// What ends a whole answer as the service @p providerId streams it: a finish reason, and for
/// OpenAI the end marker after it; Anthropic's message stop.
inline QByteArray streamEnd(const QString &providerId)
{
    if (providerId == QLatin1String("openai"))
        return "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n";
    if (providerId == QLatin1String("anthropic"))
        return "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
    return R"(data: {"candidates":[{"finishReason":"STOP","index":0}]})" "\r\n\r\n";
}

/// The provider @p providerId as the factory builds it for @p endpoints.
inline std::unique_ptr<BaseAIProvider> providerFor(const QString &providerId, const ProviderEndpoints &endpoints)
{
    for (auto &provider : makeProviders(endpoints)) {
        if (provider->id() == providerId)
            return std::move(provider);
    }
    return nullptr;
}

/// Where to cut @p body into writes of @p step bytes; none for a step of 0 (one write).
inline QList<qsizetype> cutsEvery(const QByteArray &body, qsizetype step)
{
    QList<qsizetype> cuts;
    for (qsizetype at = step; step > 0 && at < body.size(); at += step)
        cuts.append(at);
    return cuts;
}

inline void addStreamColumns()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<qsizetype>>("cuts");
    QTest::addColumn<ScriptedReply::Ending>("ending");
    QTest::addColumn<QStringList>("pieces");
}

/// Plays the row's body, cut at the row's offsets 5 ms apart (so each cut is its own read),
/// through a fresh Provider built from @p row and checks the pieces, and that the connection was
/// let go.
template<typename Provider>
void checkStreamRow(const ProviderInfo &row, const QString &apiKey, const QString &model)
{
    QFETCH(QByteArray, body);
    QFETCH(QList<qsizetype>, cuts);
    QFETCH(ScriptedReply::Ending, ending);
    QFETCH(QStringList, pieces);

    TestHttpServer server;
    QVERIFY(server.listen());
    ScriptedReply reply = ScriptedReply::eventStream(body, cuts);
    reply.pause = std::chrono::milliseconds(5);
    reply.ending = ending;
    server.enqueue(reply);
    Provider provider(row, server.url());

    QCOMPARE(collect(provider.sendMessageStream(apiKey, {}, model, QStringLiteral("Hi"))), pieces);
    // However the reply ended, the provider has let go of the connection.
    QVERIFY(waitUntil([&] { return server.closedCount() == 1; }));
}

inline void addModelListColumns()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QStringList>("models");
}

/// Answers the model list request of a fresh Provider built from @p row with the table row's reply
/// and checks the list; the request it made is in @p request.
template<typename Provider>
void checkModelListRow(const ProviderInfo &row, const QString &apiKey, RecordedRequest &request)
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QStringList, models);

    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(reply);
    Provider provider(row, server.url());

    QCOMPARE(runTask(provider.getAvailableModels(apiKey)), models);
    QCOMPARE(server.requests().size(), 1);
    request = server.requests().first();
    QCOMPARE(request.method, "GET");
}

} // namespace vantor::test
