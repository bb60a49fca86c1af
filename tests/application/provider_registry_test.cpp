// Provider rows as data: kept in the store, checked before anything is sent, and what an exchange
// with each kind of row costs.
#include "bloc_world.h"

#include "application/ledger_error.h"
#include "application/price_files.h"
#include "core/pricing/cost_estimator.h"
#include "core/pricing/price_book.h"
#include "core/pricing/price_table.h"
#include "core/providers/provider_address.h"
#include "infrastructure/storage/objectbox_entities.h"

#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTest>

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

struct ProviderWorld : BlocWorld {
    ProviderRegistry &registry() { return services().providers; }

    /// A row the user added for the loopback server (a model server on this machine).
    QString addLocal(const QString &name = u"Ollama"_s)
    {
        return registry().add(ProviderDraft{.displayName = name, .address = server.url().toString() + u"/v1"_s,
                                            .models = {u"llama3.2"_s}});
    }

    ExchangeResult send(const QString &providerId, const QString &model, const std::shared_ptr<ReplyReport> &report =
                                                                             std::make_shared<ReplyReport>())
    {
        const std::uint64_t session = services().ledger.createSession(providerId, model);
        const ExchangeListener listener{.alive = [] { return true; }, .started = [](const auto &, auto) {}, .text = [](const auto &) {}};
        return runTask(services().exchanges.run(
            ExchangePlan{.sessionId = session, .providerId = providerId, .model = model, .prompt = u"Hi"_s}, report, listener));
    }
};

} // namespace

class ProviderRegistryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anAddressIsCheckedBeforeItIsKept_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("problem"); // empty: accepted
        QTest::newRow("a local server") << u"http://localhost:11434/v1"_s << QString();
        QTest::newRow("a hosted service") << u"https://openrouter.ai/api/v1"_s << QString();
        QTest::newRow("IPv6 loopback") << u"http://[::1]:8080"_s << QString();
        QTest::newRow("empty") << u"  "_s << u"Address: enter the service's address, such as http://localhost:11434/v1"_s;
        QTest::newRow("no scheme") << u"localhost:11434"_s << u"Address: it must start with http:// or https://"_s;
        QTest::newRow("another scheme") << u"ftp://example.com/v1"_s << u"Address: it must start with http:// or https://"_s;
        QTest::newRow("a file") << u"file:///etc/passwd"_s << u"Address: it must start with http:// or https://"_s;
        QTest::newRow("a user name and password")
            << u"https://me:secret@example.com/v1"_s
            << u"Address: it must not hold a user name or password; put a key in the key field"_s;
        QTest::newRow("a query") << u"https://example.com/v1?key=abc"_s
                                 << u"Address: it must not hold a query (?…) or fragment (#…)"_s;
    }
    void anAddressIsCheckedBeforeItIsKept()
    {
        QFETCH(QString, address);
        QFETCH(QString, problem);
        ProviderWorld world;
        const ProviderDraft draft{.displayName = u"Service"_s, .address = address};
        if (problem.isEmpty()) {
            QVERIFY(!world.registry().add(draft).isEmpty());
            return;
        }
        try {
            world.registry().add(draft);
            QFAIL("the address was kept");
        } catch (const ProviderRowError &refused) {
            QCOMPARE(QString::fromUtf8(refused.what()), problem);
        }
        QCOMPARE(world.box<ProviderEntity>().getAll().size(), std::size_t(0));
    }

    void aKeyTravelsOnlyEncryptedOrToThisMachine_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https") << u"https://api.example.com/v1"_s << true;
        QTest::newRow("http to localhost") << u"http://localhost:1234/v1"_s << true;
        QTest::newRow("http to 127.0.0.2") << u"http://127.0.0.2:1234/v1"_s << true;
        QTest::newRow("http to ::1") << u"http://[::1]:1234/v1"_s << true;
        QTest::newRow("http to the home network") << u"http://192.168.1.20:8080/v1"_s << false;
        QTest::newRow("http to a name") << u"http://models.example.com/v1"_s << false;
        QTest::newRow("http to a name that starts like localhost") << u"http://localhost.example.com/v1"_s << false;
    }
    void aKeyTravelsOnlyEncryptedOrToThisMachine()
    {
        QFETCH(QString, address);
        QFETCH(bool, safe);
        QCOMPARE(ProviderAddress::carriesKeySafely(QUrl(address)), safe);
    }

    // Rows survive a restart; a built-in row keeps only a changed address, and a reset forgets it.
    void rowsAreKeptAndChangedAtOnce()
    {
        ProviderWorld world;
        const QString ollama = world.addLocal();
        QCOMPARE(ollama, u"user-1"_s);
        QVERIFY(world.registry().find(ollama));
        world.registry().change(u"openai"_s, ProviderDraft{.address = u"https://proxy.example.com/openai/v1"_s});
        world.registry().change(ollama, ProviderDraft{.displayName = u"Ollama at home"_s,
                                                      .address = u"http://localhost:11434/v1"_s, .markedLocal = true});

        const QList<ProviderInfo> rows = world.services().ledger.providerRows(builtInProviders());
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].address, QUrl(u"https://proxy.example.com/openai/v1"_s));
        QCOMPARE(rows[3].displayName, u"Ollama at home"_s);
        QCOMPARE(rows[3].fallbackModels, QStringList());
        QVERIFY(rows[3].markedLocal && !rows[3].needsKey);

        world.registry().change(u"openai"_s, ProviderDraft{}); // "Reset to default"
        QCOMPARE(world.services().ledger.providerRows(builtInProviders())[0].address, builtInProviders()[0].address);

        // Removed: no longer in use, kept for the names of its chats; a new row never takes its id.
        world.registry().remove(ollama);
        QVERIFY(!world.registry().find(ollama));
        QVERIFY(findProviderInfo(ollama)->removed);
        QCOMPARE(world.addLocal(u"LM Studio"_s), u"user-2"_s);
        world.registry().remove(u"openai"_s); // a built-in row stays
        QVERIFY(world.registry().find(u"openai"_s));
    }

    // The done-when of a local server: no key, no restart, and its answers cost "local".
    // A model server on this machine, or one the user marks as theirs on another machine: no key
    // is asked for and its answers cost nothing, said "local".
    void aLocalServerAnswersWithoutAKeyAndCostsNothing_data()
    {
        QTest::addColumn<bool>("onThisMachine");
        QTest::newRow("on this machine") << true;
        // TEST-NET-1 stands for the other machine; the world's requests all go to its own server.
        QTest::newRow("marked local, on another machine") << false;
    }
    void aLocalServerAnswersWithoutAKeyAndCostsNothing()
    {
        QFETCH(bool, onThisMachine);
        ProviderWorld world;
        const QString id = onThisMachine ? world.addLocal()
                                         : world.registry().add(ProviderDraft{.displayName = u"Workstation"_s,
                                                                              .address = u"http://192.0.2.10:8080/v1"_s,
                                                                              .models = {u"llama3.2"_s},
                                                                              .markedLocal = true});
        world.server.enqueue(ScriptedReply::eventStream(
            R"(data: {"choices": [{"delta": {"content": "Hello"}, "finish_reason": "stop"}], "usage": {"prompt_tokens": 9, "completion_tokens": 1}})"
            "\n\ndata: [DONE]\n\n"));
        const ExchangeResult result = world.send(id, u"llama3.2"_s);
        QCOMPARE(int(result.outcome), int(ExchangeResult::Outcome::stored));
        QCOMPARE(result.answer->content, u"Hello"_s);
        QCOMPARE(result.answer->cost, std::optional(0.0));
        QCOMPARE(result.answer->priceEntry, u"local"_s);
        QCOMPARE(result.answer->inputTokens, std::optional<std::int64_t>(9));
        QCOMPARE(world.server.requests().first().path, "/v1/chat/completions");
        QVERIFY(world.server.requests().first().header("Authorization").isEmpty());
    }

    void aKeyIsNeverSentInTheClearToAnotherHost()
    {
        ProviderWorld world;
        // TEST-NET-1: never reached, whatever happens.
        const QString id = world.registry().add(
            ProviderDraft{.displayName = u"Home"_s, .address = u"http://192.0.2.10:8080/v1"_s, .needsKey = true});
        world.seedKey(id, u"sk-home-secret"_s);
        const ExchangeResult result = world.send(id, u"m"_s);
        QCOMPARE(int(result.outcome), int(ExchangeResult::Outcome::providerUnusable));
        QCOMPARE(result.error, u"A key is never sent unencrypted to another machine: 192.0.2.10 uses plain http. Use https, or remove the key"_s);
        QVERIFY(!result.error.contains(u"sk-home"_s));
        QCOMPARE(world.box<ChatMessageEntity>().getAll().size(), std::size_t(0));
    }

    // The provider itself refuses too, for every request that would carry the key: a model list,
    // a key's check and a prompt, whoever asks (Settings lists models of a row whose address
    // was just changed).
    void theProviderItselfNeverSendsAKeyInTheClear()
    {
        ProviderWorld world;
        const QString id = world.registry().add(
            ProviderDraft{.displayName = u"Home"_s, .address = u"http://192.0.2.10:8080/v1"_s, .needsKey = true});
        BaseAIProvider *provider = world.registry().find(id);
        QVERIFY(provider);
        const QString refusal = u"A key is never sent unencrypted to another machine: 192.0.2.10 uses plain http. Use https, or remove the key"_s;
        const QString key = u"sk-home-secret"_s;
        QCOMPARE(runTask(provider->listModels(key)).failure, refusal);
        const KeyCheck check = runTask(provider->checkKey(key));
        QCOMPARE(int(check.verdict), int(KeyCheck::Verdict::unreachable));
        QCOMPARE(check.detail, refusal);
        const auto report = std::make_shared<ReplyReport>();
        QStringList pieces;
        runTask([&]() -> QCoro::Task<> {
            auto stream = provider->sendMessageStream(key, {}, u"m"_s, u"Hi"_s, report);
            for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it)
                pieces.append(*it);
        }());
        QCOMPARE(pieces, QStringList{u"Error: "_s + refusal});
        QCOMPARE(report->failure, std::optional(refusal));
    }

    void aRemovedProvidersChatSaysWhyItCannotSend()
    {
        ProviderWorld world;
        const QString id = world.addLocal();
        const std::uint64_t session = world.services().ledger.createSession(id, u"llama3.2"_s);
        world.registry().remove(id);
        const ExchangeListener listener{.alive = [] { return true; }, .started = [](const auto &, auto) {}, .text = [](const auto &) {}};
        const ExchangeResult result = runTask(world.services().exchanges.run(
            ExchangePlan{.sessionId = session, .providerId = id, .model = u"llama3.2"_s, .prompt = u"Hi"_s},
            std::make_shared<ReplyReport>(), listener));
        QCOMPARE(int(result.outcome), int(ExchangeResult::Outcome::providerUnusable));
        QCOMPARE(result.error, u"Ollama was removed in Settings: this chat can be read, not continued"_s);
        QVERIFY(world.services().ledger.open(session, 1)); // still opens
        QCOMPARE(world.server.requests().size(), 0);
    }

    // A router that bills for the model behind it: its cost is the answer's cost.
    void aReportedCostIsTheCost()
    {
        ProviderWorld world;
        world.seedKey(u"openai"_s);
        world.server.enqueue(ScriptedReply::eventStream(
            R"(data: {"choices":[{"delta":{"content":"Hi"},"finish_reason":"stop"}],"usage":{"prompt_tokens":5,"completion_tokens":1,"cost":0.0042}})"
            "\n\ndata: [DONE]\n\n"));
        const ExchangeResult result = world.send(u"openai"_s, u"gpt-4o"_s);
        QCOMPARE(result.answer->cost, std::optional(0.0042));
        QCOMPARE(result.answer->priceEntry, u"reported by OpenAI"_s);
    }

    // Input written to the prompt cache is kept as its own count and priced at its rate.
    void cacheWritesAreCountedAndPriced()
    {
        ProviderWorld world;
        world.seedKey(u"openai"_s);
        world.server.enqueue(ScriptedReply::eventStream(
            R"(data: {"choices":[{"delta":{"content":"Hi"},"finish_reason":"stop"}],"usage":{"prompt_tokens":10000,"completion_tokens":100,)"
            R"("prompt_tokens_details":{"cached_tokens":2000,"cache_write_tokens":6000}}})" "\n\ndata: [DONE]\n\n"));
        const ExchangeResult result = world.send(u"openai"_s, u"gpt-6-sol"_s);
        QCOMPARE(result.answer->cacheWriteTokens, std::optional<std::int64_t>(6000));
        const ModelPrice price = *PriceBook().find(u"openai"_s, u"gpt-6-sol"_s);
        QVERIFY(price.base.cacheWrite);
        // 2,000 fresh at the input rate, 2,000 cached, 6,000 written at the cache-write rate, 100 out.
        const double expected = (2000 * price.base.input + 2000 * *price.base.cachedInput + 6000 * *price.base.cacheWrite
                                 + 100 * price.base.output) / 1e6;
        QVERIFY2(std::abs(*result.answer->cost - expected) < 1e-12, qPrintable(QString::number(*result.answer->cost, 'g', 17)));
        QVERIFY(result.answer->priceEntry.contains(u"cache write"_s));
        const auto totals = world.box<UsageTotalEntity>().getAll();
        QCOMPARE(totals.size(), std::size_t(1));
        QCOMPARE(totals.front()->cacheWriteTokens, std::int64_t(6000));
    }

    // Anthropic's counts come in two events, its fresh input apart from the cache's: the answer
    // is costed from them, each part at its rate.
    void anAnthropicAnswerIsCostedFromItsCounts()
    {
        ProviderWorld world;
        world.seedKey(u"anthropic"_s);
        const auto event = [](const char *name, const QByteArray &data) {
            return "event: " + QByteArray(name) + "\ndata: " + data + "\n\n";
        };
        world.server.enqueue(ScriptedReply::eventStream(
            event("message_start", R"({"type":"message_start","message":{"id":"msg_1","type":"message","role":"assistant","content":[],)"
                                   R"("model":"claude-haiku-4-5","usage":{"input_tokens":1000,"cache_creation_input_tokens":2000,)"
                                   R"("cache_read_input_tokens":3000,"output_tokens":1}}})")
            + event("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})")
            + event("ping", R"({"type": "ping"})")
            + event("content_block_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}})")
            + event("content_block_stop", R"({"type":"content_block_stop","index":0})")
            + event("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":500}})")
            + event("message_stop", R"({"type":"message_stop"})")));
        const ExchangeResult result = world.send(u"anthropic"_s, u"claude-haiku-4-5"_s);
        QCOMPARE(int(result.outcome), int(ExchangeResult::Outcome::stored));
        const MessageRef answer = result.answer;
        QCOMPARE(answer->content, u"Hi"_s);
        QCOMPARE(answer->inputTokens, std::optional<std::int64_t>(6000));
        QCOMPARE(answer->cachedInputTokens, std::optional<std::int64_t>(3000));
        QCOMPARE(answer->cacheWriteTokens, std::optional<std::int64_t>(2000));
        QCOMPARE(answer->outputTokens, std::optional<std::int64_t>(500));
        QVERIFY(!answer->tokensEstimated);
        const ModelPrice price = *PriceBook().find(u"anthropic"_s, u"claude-haiku-4-5"_s);
        const double expected = (1000 * price.base.input + 3000 * *price.base.cachedInput + 2000 * *price.base.cacheWrite
                                 + 500 * price.base.output) / 1e6;
        QVERIFY2(std::abs(*answer->cost - expected) < 1e-12, qPrintable(QString::number(*answer->cost, 'g', 17)));
    }

    // Imported prices cost the answers from then on, before the shipped table; the user's own
    // price goes before them; a stored answer keeps its price; a tenfold change is named first.
    void importedPricesCostTheNextAnswers()
    {
        ProviderWorld world;
        world.seedKey(u"openai"_s);
        const QByteArray usage = R"(data: {"choices":[{"delta":{"content":"Hi"},"finish_reason":"stop"}],"usage":{"prompt_tokens":1000000,"completion_tokens":0}})"
                                 "\n\ndata: [DONE]\n\n";
        world.server.enqueue(ScriptedReply::eventStream(usage));
        const ExchangeResult before = world.send(u"openai"_s, u"gpt-4o"_s);
        const double shipped = *before.answer->cost;

        const QByteArray file = R"({"gpt-4o": {"litellm_provider": "openai", "mode": "chat",
            "input_cost_per_token": 3e-06, "output_cost_per_token": 1.2e-05}})";
        ChatLedger &ledger = world.services().ledger;
        QCOMPARE(ledger.checkPriceFile(file).bigChanges, QStringList());
        ledger.importPriceFile(file, u"https://prices.example.com/p.json"_s);
        world.server.enqueue(ScriptedReply::eventStream(usage));
        const ExchangeResult after = world.send(u"openai"_s, u"gpt-4o"_s);
        QCOMPARE(*after.answer->cost, 3.0);
        QVERIFY2(after.answer->priceEntry.contains(u"from https://prices.example.com/p.json, imported "_s),
                 qPrintable(after.answer->priceEntry));
        QCOMPARE(world.box<ChatMessageEntity>().get(before.answer->id)->cost, std::optional(shipped));

        ledger.setUserPrice(u"openai"_s, u"gpt-4o"_s, 1.0, 0.5, 4.0);
        world.server.enqueue(ScriptedReply::eventStream(usage));
        QCOMPARE(*world.send(u"openai"_s, u"gpt-4o"_s).answer->cost, 1.0);

        // A price file that would make a price ten times higher is named before it is kept;
        // one that does not read changes nothing.
        const QByteArray tenfold = R"({"gpt-4.1": {"litellm_provider": "openai", "mode": "chat",
            "input_cost_per_token": 3e-05, "output_cost_per_token": 8e-06}})";
        ledger.importPriceFile(R"({"gpt-4.1": {"litellm_provider": "openai", "mode": "chat", "input_cost_per_token": 2e-06, "output_cost_per_token": 8e-06}})",
                               u"a.json"_s);
        QCOMPARE(ledger.checkPriceFile(tenfold).bigChanges, QStringList{u"gpt-4.1"_s});
        QVERIFY_THROWS_EXCEPTION(LedgerError, ledger.importPriceFile("{", u"b.json"_s));
        QCOMPARE(ledger.importedPrices()->first, u"a.json"_s);

        // Updating again and again keeps the last four files, the newest in force at the next start.
        for (int week = 1; week <= 5; ++week) {
            ledger.importPriceFile(u"{\"asOf\": \"2027-01-0%1\", \"models\": [{\"provider\": \"openai\", \"match\":"
                                   " \"gpt-4.1\", \"input\": %1, \"output\": 8}]}"_s.arg(week).toUtf8(),
                                   u"week-%1.json"_s.arg(week));
        }
        QCOMPARE(world.box<PriceListEntity>().getAll().size(), std::size_t(4));
        PriceTable::setImported(std::nullopt);
        ledger.loadImportedPrices();
        QVERIFY(PriceTable::imported() && PriceTable::imported()->find(u"gpt-4.1"_s));
        QCOMPARE(PriceTable::imported()->find(u"gpt-4.1"_s)->base.input, 5.0);
        PriceTable::setImported(std::nullopt);
    }

    // A price file is fetched over https with the certificate checked, and nothing else is tried:
    // plain http is refused before anything is sent, an unknown certificate fails the fetch.
    void aPriceFileIsFetchedOnlyOverCheckedHttps()
    {
        ProviderWorld world;
        PriceFiles files;
        world.server.enqueue(ScriptedReply::json(200, "OK", "{}"));
        try {
            runTask(files.fetch(QUrl(world.server.url().toString() + u"/prices.json"_s)));
            QFAIL("fetched over plain http");
        } catch (const LedgerError &refused) {
            QCOMPARE(QString::fromUtf8(refused.what()), u"Prices are fetched only from an https address, without a user name"_s);
        }
        QCOMPARE(world.server.requests().size(), 0);

        TestHttpServer tls(TestHttpServer::Transport::tls);
        QVERIFY(tls.listen());
        tls.enqueue(ScriptedReply::json(200, "OK", R"({"m": {"mode": "chat"}})"));
        try {
            runTask(files.fetch(QUrl(tls.url().toString() + u"/prices.json"_s)));
            QFAIL("fetched from a server whose certificate nobody vouches for");
        } catch (const LedgerError &failed) {
            QVERIFY2(QString::fromUtf8(failed.what()).startsWith(u"The prices could not be fetched from 127.0.0.1: "_s), failed.what());
        }
        QCOMPARE(tls.requests().size(), 0);
    }

    // With the certificate vouched for, the file comes; a redirect (to plain http here) is not
    // followed and a server that never answers fails within the limit, each saying why.
    void aPriceFetchFollowsNoRedirectAndGivesUpOnAStall()
    {
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = original;
        trusting.addCaCertificate(TestHttpServer::certificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(original); });

        TestHttpServer plain;
        QVERIFY(plain.listen());
        TestHttpServer tls(TestHttpServer::Transport::tls);
        QVERIFY(tls.listen());
        PriceFiles files(std::chrono::milliseconds(1500));
        const QUrl address(tls.url().toString() + u"/prices.json"_s);
        const auto failureOf = [&] {
            try {
                runTask(files.fetch(address));
            } catch (const LedgerError &failed) {
                return QString::fromUtf8(failed.what());
            }
            return QString();
        };

        tls.enqueue(ScriptedReply::json(200, "OK", R"({"asOf": "2027-01-04", "models": []})"));
        QCOMPARE(runTask(files.fetch(address)), QByteArray(R"({"asOf": "2027-01-04", "models": []})"));

        ScriptedReply moved{.status = 302, .reason = "Found"};
        moved.headers.append({"Location", plain.url().toString().toUtf8() + "/prices.json"});
        tls.enqueue(moved);
        QCOMPARE(failureOf(), u"The prices could not be fetched from 127.0.0.1: HTTP 302 Found: the service answered "
                              "with a redirect, which is not followed; check the service address"_s);
        QCOMPARE(plain.requests().size(), 0);

        tls.enqueue(ScriptedReply{.status = -1});
        QCOMPARE(failureOf(), u"The prices could not be fetched from 127.0.0.1: no answer within 1 s"_s);
    }

    // A service that refuses the usage option answers without it, its answers estimated, and the
    // next run knows at once.
    void aRefusedFieldIsRememberedInTheRow()
    {
        ProviderWorld world;
        const QString id = world.addLocal(u"Strict"_s);
        world.server.enqueue(ScriptedReply::json(400, "Bad Request",
                                                 R"({"error":{"message":"Unrecognized request argument supplied: stream_options"}})"));
        // Its reasoning comes apart from the answer, and the estimate counts it.
        world.server.enqueue(ScriptedReply::eventStream(
            R"(data: {"choices":[{"delta":{"reasoning_content":"Let me think about this carefully."}}]})" "\n\n"
            + openAiEvents({u"Fine"_s})));
        const ExchangeResult result = world.send(id, u"m"_s);
        QCOMPARE(result.answer->content, u"Fine"_s);
        QVERIFY(result.answer->tokensEstimated);
        const std::int64_t thought = CostEstimator::estimateTokens(u"Let me think about this carefully."_s);
        QCOMPARE(result.answer->reasoningTokens, std::optional(thought));
        QCOMPARE(result.answer->outputTokens, std::optional(thought + CostEstimator::estimateTokens(u"Fine"_s)));
        QCOMPARE(world.services().ledger.providerRows(builtInProviders()).last().leftOutParameters,
                 QStringList{u"stream_options"_s});
        QCOMPARE(findProviderInfo(id)->leftOutParameters, QStringList{u"stream_options"_s});
    }
};

QTEST_GUILESS_MAIN(ProviderRegistryTest)
#include "provider_registry_test.moc"
