// A provider is what its catalog row says: the id it reports and the models it offers when the
// list cannot be fetched come from the row it is built from, so two rows may share one service's
// code.
#include "infrastructure/providers/gemini/gemini_provider.h"
#include "infrastructure/providers/openai/openai_provider.h"

#include "provider_rows.h"

using namespace vantor::test;

namespace {

using Make = std::unique_ptr<BaseAIProvider> (*)(const ProviderInfo &row, const QUrl &address);

template<typename Provider>
std::unique_ptr<BaseAIProvider> make(const ProviderInfo &row, const QUrl &address)
{
    return std::make_unique<Provider>(row, address);
}

} // namespace

Q_DECLARE_METATYPE(Make)

class HttpProviderTest : public QObject
{
    Q_OBJECT

private slots:
    void takesItsIdentityFromItsRow_data();
    void takesItsIdentityFromItsRow();
};

void HttpProviderTest::takesItsIdentityFromItsRow_data()
{
    QTest::addColumn<Make>("make");
    QTest::newRow("openai") << Make(&make<OpenAIProvider>);
    QTest::newRow("gemini") << Make(&make<GeminiProvider>);
}

void HttpProviderTest::takesItsIdentityFromItsRow()
{
    QFETCH(Make, make);
    ProviderInfo row;
    row.id = QStringLiteral("relay");
    row.fallbackModels = {QStringLiteral("relay-small"), QStringLiteral("relay-large")};

    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(ScriptedReply::json(503, "Service Unavailable", "{}"));
    const std::unique_ptr<BaseAIProvider> provider = make(row, server.url());

    QCOMPARE(provider->id(), row.id);
    QCOMPARE(runTask(provider->getAvailableModels(QStringLiteral("relay-key"))), row.fallbackModels);
    QCOMPARE(server.requests().size(), 1);
}

QTEST_GUILESS_MAIN(HttpProviderTest)
#include "http_provider_test.moc"
