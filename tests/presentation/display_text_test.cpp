#include "presentation/formatting/display_text.h"
#include "presentation/formatting/provider_text.h"

#include <QTest>

#include "core/pricing/cost_estimator.h"

#include <limits>

Q_DECLARE_METATYPE(MessageRecord)

using namespace Qt::StringLiterals;

class DisplayTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What a provider's row says of it under its name: its kind (rows the user added), whether it
    // costs nothing, whether its traffic is in the clear, and whether its answers are estimated.
    void providerDetail_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("builtIn");
        QTest::addColumn<bool>("markedLocal");
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<QString>("said");
        const QString dot = u" \u00b7 "_s;
        QTest::newRow("a built-in row over https") << u"https://api.openai.com/v1"_s << true << false << QStringList() << QString();
        QTest::newRow("a model server on this machine") << u"http://localhost:11434/v1"_s << false << false << QStringList()
                                                        << u"OpenAI-compatible"_s + dot + u"local"_s;
        QTest::newRow("on another machine of the user's") << u"http://192.168.1.20:8080/v1"_s << false << true << QStringList()
                                                          << u"OpenAI-compatible"_s + dot + u"local"_s + dot + u"not encrypted"_s;
        QTest::newRow("a service that reports no usage") << u"https://api.mistral.ai/v1"_s << false << false
                                                         << QStringList{u"stream_options"_s}
                                                         << u"OpenAI-compatible"_s + dot + u"the service reports no usage: its answers are estimated"_s;
    }
    void providerDetail()
    {
        QFETCH(QString, address);
        QFETCH(bool, builtIn);
        QFETCH(bool, markedLocal);
        QFETCH(QStringList, leftOut);
        QFETCH(QString, said);
        ProviderInfo info{.id = u"user-1"_s, .displayName = u"Row"_s};
        info.address = QUrl(address);
        info.builtIn = builtIn;
        info.markedLocal = markedLocal;
        info.leftOutParameters = leftOut;
        QCOMPARE(ProviderText::detail(info), said);
    }

    // The words a screen reader and the usage log get: marks gone, one line per block.
    void plainText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");
        QTest::newRow("emphasis and code") << u"**Bold** and `code` and *it*"_s << u"Bold and code and it"_s;
        QTest::newRow("heading, list, soft break")
            << u"# Title\n\n- one\n- two\nstill two"_s << u"Title\none\ntwo still two"_s;
        QTest::newRow("link keeps its words") << u"[the docs](https://example.com)"_s << u"the docs"_s;
        QTest::newRow("fenced code kept") << u"```cpp\nint x;\n```"_s << u"int x;"_s;
        QTest::newRow("table cells") << u"| a | b |\n|---|---|\n| 1 | 2 |"_s << u"a\tb\t\n1\t2"_s;
        QTest::newRow("entities and raw HTML") << u"&lt;tag&gt; &amp; <b>x</b>"_s << u"<tag> & <b>x</b>"_s;
        QTest::newRow("non-ASCII") << u"Gr\u00fc\u00dfe \U0001F44B"_s << u"Gr\u00fc\u00dfe \U0001F44B"_s;
    }
    void plainText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        QCOMPARE(DisplayText::plainText(markdown), plain);
    }

    void budget_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("limit");
        QTest::addColumn<bool>("block");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("banner");
        using L = BudgetStatus::Level;
        QTest::newRow("limit 0 never warns") << 1000.0 << 0.0 << true << int(L::none) << false << QString();
        QTest::newRow("negative limit") << 5.0 << -1.0 << true << int(L::none) << false << QString();
        QTest::newRow("NaN limit") << 5.0 << std::numeric_limits<double>::quiet_NaN() << true << int(L::none)
                                   << false << QString();
        QTest::newRow("just under 85%") << 8.4999 << 10.0 << true << int(L::none) << false << QString();
        QTest::newRow("exactly 85%") << 8.5 << 10.0 << true << int(L::approaching) << false
                                     << QStringLiteral("Approaching budget limit! ($8.50 / $10.00)");
        QTest::newRow("exactly the limit, blocking") << 10.0 << 10.0 << true << int(L::exceeded) << true
                                                     << QStringLiteral("Budget limit exceeded! ($10.00 / $10.00)");
        QTest::newRow("exceeded without block") << 12.34567 << 10.0 << false << int(L::exceeded) << false
                                                << QStringLiteral("Budget limit exceeded! ($12.35 / $10.00)");
        QTest::newRow("fractional limit") << 42.5 << 12.5 << false << int(L::exceeded) << false
                                          << QStringLiteral("Budget limit exceeded! ($42.50 / $12.50)");
        QTest::newRow("large, limit with more than cents")
            << 1234.5 << 1000.125 << false << int(L::exceeded) << false
            << QStringLiteral("Budget limit exceeded! ($1,234.50 / $1,000.125)");
    }
    void budget()
    {
        QFETCH(double, total);
        QFETCH(double, limit);
        QFETCH(bool, block);
        QFETCH(int, level);
        QFETCH(bool, blocked);
        QFETCH(QString, banner);
        const BudgetStatus status = DisplayText::budgetStatus(total, limit, block);
        QCOMPARE(int(status.level), level);
        QCOMPARE(status.inputBlocked, blocked);
        QCOMPARE(status.bannerText, banner);
    }

    // One rule for every dollar amount shown: cents from a cent up, two significant digits
    // under it, thousands separators.
    void money_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << 0.0 << u"$0.00"_s;
        QTest::newRow("negative zero") << -0.0 << u"$0.00"_s;
        QTest::newRow("a cent") << 0.01 << u"$0.01"_s;
        QTest::newRow("cents round half up") << 0.015 << u"$0.02"_s; // the double is 0.01499999...
        QTest::newRow("half up from the decimal") << 12.345 << u"$12.35"_s;
        QTest::newRow("above a cent keeps cents") << 0.010485 << u"$0.01"_s;
        QTest::newRow("under a cent, two digits") << 0.0086 << u"$0.0086"_s;
        QTest::newRow("two significant digits") << 0.00067349 << u"$0.00067"_s;
        QTest::newRow("no trailing zero") << 0.001 << u"$0.001"_s;
        QTest::newRow("rounds up to a cent") << 0.009996 << u"$0.01"_s;
        QTest::newRow("tiny") << 1.5e-7 << u"$0.00000015"_s;
        QTest::newRow("binary noise") << 1000 / 1e6 * 2.0 + 300 / 1e6 * 8.0 << u"$0.0044"_s;
        QTest::newRow("thousands") << 1234567.891 << u"$1,234,567.89"_s;
        QTest::newRow("negative") << -12.5 << u"-$12.50"_s;
        QTest::newRow("not finite") << std::numeric_limits<double>::quiet_NaN() << u"$?"_s;
    }
    void money()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(DisplayText::money(value), text);
    }

    void limitAmountAndCount()
    {
        QCOMPARE(DisplayText::limitAmount(5.0), u"5.00"_s);
        QCOMPARE(DisplayText::limitAmount(0.0), u"0.00"_s);
        QCOMPARE(DisplayText::limitAmount(1250.0), u"1,250.00"_s);
        QCOMPARE(DisplayText::limitAmount(12.345), u"12.345"_s);
        QCOMPARE(DisplayText::limitAmount(0.1 + 0.2), u"0.30"_s);
        QCOMPARE(DisplayText::count(0), u"0"_s);
        QCOMPARE(DisplayText::count(1234567), u"1,234,567"_s);
        QCOMPARE(DisplayText::costCaption(u"Total Cost"_s, 1.0, 0.0), u"Total Cost"_s);
        QCOMPARE(DisplayText::costCaption(u"Total Cost"_s, 0.0, 1.0), u"Total Cost (estimated)"_s);
        QCOMPARE(DisplayText::costCaption(u"Total Cost"_s, 1.0, 1.0), u"Total Cost (partly estimated)"_s);
    }

    // The header of a message shows what the budget counts for an answer and the size of a prompt.
    void messageMeta_data()
    {
        QTest::addColumn<MessageRecord>("message");
        QTest::addColumn<QString>("meta");
        const QString dot = u"\u00b7 "_s;
        MessageRecord prompt{.content = u"hi"_s, .role = u"user"_s, .estimatedTokens = 1234, .estimatedCost = 0.006};
        prompt.cost = 0.0;
        QTest::newRow("prompt: its size, no price") << prompt << dot + u"about 1,234 tokens"_s;
        prompt.estimatedTokens = 1;
        QTest::newRow("prompt of one token") << prompt << dot + u"about 1 token"_s;
        MessageRecord reported{.role = u"assistant"_s, .estimatedTokens = 699, .estimatedCost = 0.010485};
        reported.inputTokens = 1200;
        reported.cachedInputTokens = 1024;
        reported.outputTokens = 848;
        reported.reasoningTokens = 256;
        reported.cost = 0.0086;
        QTest::newRow("answer: the service's counts and cost")
            << reported << dot + u"1,200 input (1,024 cached) + 848 output (256 reasoning) tokens "_s + dot + u"$0.0086"_s;
        MessageRecord plain = reported;
        plain.cachedInputTokens = 0;
        plain.reasoningTokens.reset();
        QTest::newRow("nothing cached, no reasoning")
            << plain << dot + u"1,200 input + 848 output tokens "_s + dot + u"$0.0086"_s;
        MessageRecord stopped = plain;
        stopped.tokensEstimated = true;
        QTest::newRow("stopped: counts estimated")
            << stopped << dot + u"1,200 input + 848 output tokens "_s + dot + u"$0.0086 (estimated)"_s;
        MessageRecord unpriced = plain;
        unpriced.cost.reset();
        QTest::newRow("no known price") << unpriced
                                        << dot + u"1,200 input + 848 output tokens "_s + dot
                + u"%1 (estimated, price unknown)"_s.arg(DisplayText::money(CostEstimator::estimateCost(1200, u"m"_s, 848)));
        MessageRecord local = plain;
        local.cost = 0.0;
        local.priceEntry = u"local"_s;
        QTest::newRow("a model on this machine") << local << dot + u"1,200 input + 848 output tokens "_s + dot + u"local"_s;
        const MessageRecord old{.role = u"assistant"_s, .estimatedTokens = 699, .estimatedCost = 0.010485};
        QTest::newRow("stored before counts were kept") << old << dot + u"699 output tokens "_s + dot + u"$0.01 (estimated)"_s;
        QTest::newRow("nothing known") << MessageRecord{.role = u"assistant"_s} << QString();
    }
    void messageMeta()
    {
        QFETCH(MessageRecord, message);
        QFETCH(QString, meta);
        QCOMPARE(DisplayText::messageMeta(message, u"m"_s), meta);
    }

    void messageTexts()
    {
        QCOMPARE(DisplayText::authorName(QStringLiteral("user")), QStringLiteral("You"));
        QCOMPARE(DisplayText::authorName(QString()), QStringLiteral("Vantor"));
        QCOMPARE(DisplayText::authorName(QStringLiteral("User")), QStringLiteral("Vantor"));

        QCOMPARE(DisplayText::sessionTitle(QString()), QStringLiteral("Untitled Chat"));
        QCOMPARE(DisplayText::sessionTitle(QStringLiteral(" ")), QStringLiteral(" "));

        QCOMPARE(DisplayText::providerLabel(QStringLiteral("openai")), QStringLiteral("OPENAI"));
    }
};

QTEST_GUILESS_MAIN(DisplayTextTest)
#include "display_text_test.moc"
