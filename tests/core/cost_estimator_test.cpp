#include "core/providers/base_ai_provider.h"
#include "core/pricing/cost_estimator.h"
#include "core/pricing/image_tokens.h"

#include <QTest>

class CostEstimatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each service's published rule for an image's input tokens, at its own examples.
    void imageTokens_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qint64>("tokens");
        const int openAi = int(ProviderKind::openAiCompatible);
        const int gemini = int(ProviderKind::gemini);
        const int anthropic = int(ProviderKind::anthropic);
        QTest::newRow("OpenAI, 1024 square: 768 square, 4 tiles") << openAi << 1024 << 1024 << qint64(765);
        QTest::newRow("OpenAI, 2048 x 4096: 768 x 1536, 6 tiles") << openAi << 2048 << 4096 << qint64(1105);
        QTest::newRow("OpenAI, small: one tile") << openAi << 300 << 200 << qint64(255);
        QTest::newRow("Gemini, within 384") << gemini << 384 << 300 << qint64(258);
        QTest::newRow("Gemini, 4 tiles of 768") << gemini << 1000 << 800 << qint64(1032);
        QTest::newRow("Anthropic, 1000 square") << anthropic << 1000 << 1000 << qint64(1334);
        QTest::newRow("Anthropic, scaled by the service") << anthropic << 4000 << 3000 << qint64(1600);
        QTest::newRow("no pixels") << openAi << 0 << 0 << qint64(0);
    }
    void imageTokens()
    {
        QFETCH(int, kind);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qint64, tokens);
        QCOMPARE(qint64(::imageTokens(ProviderKind(kind), width, height)), tokens);
    }

    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("tokens");
        QTest::newRow("empty") << QString() << qint64(0);
        QTest::newRow("3 letters") << QStringLiteral("abc") << qint64(1);
        QTest::newRow("4 letters") << QStringLiteral("abcd") << qint64(1);
        QTest::newRow("5 letters") << QStringLiteral("abcde") << qint64(2);
        QTest::newRow("13 chars") << QStringLiteral("Hello, world!") << qint64(4);
        QTest::newRow("one astral emoji = 2 units") << QStringLiteral("\U0001F600") << qint64(1);
        QTest::newRow("four astral emoji = 8 units") << QStringLiteral("\U0001F600\U0001F601\U0001F602\U0001F603")
                                                     << qint64(2);
        QTest::newRow("accented letters count once") << QStringLiteral("\u00e9\u00e9\u00e9\u00e9\u00e9") << qint64(2);
    }
    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(qint64, tokens);
        QCOMPARE(CostEstimator::estimateTokens(text), tokens);
    }

    void cost_data()
    {
        QTest::addColumn<qint64>("input");
        QTest::addColumn<QString>("model");
        QTest::addColumn<qint64>("output");
        QTest::addColumn<double>("expected");
        QTest::newRow("gpt-4o input") << qint64(100) << QStringLiteral("gpt-4o") << qint64(0) << 0.1 * 0.005;
        QTest::newRow("gpt-4o output") << qint64(0) << QStringLiteral("gpt-4o") << qint64(1000) << 0.015;
        QTest::newRow("flash input") << qint64(1000) << QStringLiteral("gemini-1.5-flash") << qint64(0) << 0.000075;
        QTest::newRow("pro output") << qint64(0) << QStringLiteral("gemini-1.5-pro") << qint64(1000) << 0.0105;
        QTest::newRow("3.5 both") << qint64(2000) << QStringLiteral("gpt-3.5-turbo") << qint64(2000)
                                  << 2.0 * 0.0005 + 2.0 * 0.0015;
        QTest::newRow("zero tokens") << qint64(0) << QStringLiteral("gpt-4o") << qint64(0) << 0.0;
        QTest::newRow("unknown model -> mini") << qint64(40) << QStringLiteral("claude") << qint64(0)
                                               << 0.04 * 0.00015;
        QTest::newRow("dated variant -> mini") << qint64(1000) << QStringLiteral("gpt-4o-2024-08-06") << qint64(0)
                                               << 0.00015;
        QTest::newRow("capitals -> mini") << qint64(0) << QStringLiteral("GPT-4O") << qint64(1000) << 0.0006;
        QTest::newRow("empty model -> mini") << qint64(1000) << QString() << qint64(0) << 0.00015;
    }
    void cost()
    {
        QFETCH(qint64, input);
        QFETCH(QString, model);
        QFETCH(qint64, output);
        QFETCH(double, expected);
        // Exact: the computation order is fixed, so the same expression gives the same bits.
        QCOMPARE(CostEstimator::estimateCost(input, model, output), expected);
    }

    void roleFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isUser");
        QTest::newRow("user") << QStringLiteral("user") << true;
        QTest::newRow("assistant") << QStringLiteral("assistant") << false;
        QTest::newRow("User") << QStringLiteral("User") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("other") << QStringLiteral("system") << false;
    }
    void roleFromText()
    {
        QFETCH(QString, text);
        QFETCH(bool, isUser);
        QCOMPARE(messageRoleFromText(text) == MessageRole::user, isUser);
    }
};

QTEST_GUILESS_MAIN(CostEstimatorTest)
#include "cost_estimator_test.moc"
