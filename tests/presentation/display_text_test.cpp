#include "presentation/formatting/display_text.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

class DisplayTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
                                     << QStringLiteral("Approaching budget limit! ($8.5000 / $10.0)");
        QTest::newRow("exactly the limit, blocking") << 10.0 << 10.0 << true << int(L::exceeded) << true
                                                     << QStringLiteral("Budget limit exceeded! ($10.0000 / $10.0)");
        QTest::newRow("exceeded without block") << 12.34567 << 10.0 << false << int(L::exceeded) << false
                                                << QStringLiteral("Budget limit exceeded! ($12.3457 / $10.0)");
        QTest::newRow("fractional limit") << 42.5 << 12.5 << false << int(L::exceeded) << false
                                          << QStringLiteral("Budget limit exceeded! ($42.5000 / $12.5)");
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

    void shortestDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 50.0 << QStringLiteral("50.0");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
        QTest::newRow("half") << 12.5 << QStringLiteral("12.5");
        QTest::newRow("0.1 stays short") << 0.1 << QStringLiteral("0.1");
        QTest::newRow("sum with float noise") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
        QTest::newRow("negative") << -3.0 << QStringLiteral("-3.0");
    }
    void shortestDecimal()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(DisplayText::shortestDecimal(value), text);
    }

    void dollars_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("session cost, 5") << 0.000012 << 5 << QStringLiteral("$0.00001");
        QTest::newRow("total, 4") << 0.0000124 << 4 << QStringLiteral("$0.0000");
        QTest::newRow("message, 6") << 0.0000124 << 6 << QStringLiteral("$0.000012");
        QTest::newRow("whole total, 4") << 42.5 << 4 << QStringLiteral("$42.5000");
    }
    void dollars()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(DisplayText::dollars(value, decimals), text);
    }

    void messageTexts()
    {
        QCOMPARE(DisplayText::messageMeta(42, 0.000063), QStringLiteral("\u00b7 42 tokens ($0.000063)"));
        QCOMPARE(DisplayText::messageMeta(7, 0.0), QStringLiteral("\u00b7 7 tokens ($0.000000)"));
        QCOMPARE(DisplayText::messageMeta(std::nullopt, 0.1), QString());
        QCOMPARE(DisplayText::messageMeta(3, std::nullopt), QString());

        QCOMPARE(DisplayText::authorName(QStringLiteral("user")), QStringLiteral("You"));
        QCOMPARE(DisplayText::authorName(QString()), QStringLiteral("Vantor"));
        QCOMPARE(DisplayText::authorName(QStringLiteral("User")), QStringLiteral("Vantor"));

        QCOMPARE(DisplayText::sessionTitle(QString()), QStringLiteral("Untitled Chat"));
        QCOMPARE(DisplayText::sessionTitle(QStringLiteral(" ")), QStringLiteral(" "));

        QCOMPARE(DisplayText::bubbleMarkdown(QStringLiteral("Hi"), true), QStringLiteral("Hi \u2588"));
        QCOMPARE(DisplayText::bubbleMarkdown(QStringLiteral("Hi"), false), QStringLiteral("Hi"));
        QCOMPARE(DisplayText::providerLabel(QStringLiteral("openai")), QStringLiteral("OPENAI"));
    }
};

QTEST_GUILESS_MAIN(DisplayTextTest)
#include "display_text_test.moc"
