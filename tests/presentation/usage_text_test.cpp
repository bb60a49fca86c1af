/*
 * Checks the short labels and bar sizes of the usage display: percentages, heights, dates, chips,
 * counts and cost splits. The default locale is switched to German before the tests run, so a
 * formatter that followed it would give itself away through a decimal comma, a dot between
 * thousands or a German month name. Shares are table driven; the other checks are inline.
 */
#include "presentation/formatting/usage_text.h"

#include <QTest>

class UsageTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Month names must stay English whatever the machine speaks.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void shares_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("third") << 1.0 << 3.0 << QStringLiteral("33.3%");
        QTest::newRow("whole") << 2.5 << 2.5 << QStringLiteral("100.0%");
        // Nothing spent at all: dividing zero by zero would give NaN, so the share has to be
        // settled as 0.0%.
        QTest::newRow("zero total") << 0.0 << 0.0 << QStringLiteral("0.0%");
        // 99.95% becomes 100.0% at one decimal, although the part is smaller than the total.
        QTest::newRow("rounds half up") << 0.9995 << 1.0 << QStringLiteral("100.0%");
    }
    void shares()
    {
        QFETCH(double, value);
        QFETCH(double, total);
        QFETCH(QString, text);
        QCOMPARE(UsageText::sharePercent(value, total), text);
    }

    void sizes()
    {
        // Heights are percentages of the second argument: 2 of 4 gives 50. A maximum of zero gives
        // a height of 0 instead of a division by zero.
        QCOMPARE(UsageText::barHeight(2.0, 4.0), 50.0);
        QCOMPARE(UsageText::barHeight(4.0, 4.0), 100.0);
        QCOMPARE(UsageText::barHeight(0.0, 0.0), 0.0);
        QCOMPARE(UsageText::tickLabel(QDate(2026, 1, 7), false), QStringLiteral("Jan 7"));
        // With the flag set, the label is the year alone.
        QCOMPARE(UsageText::tickLabel(QDate(2026, 1, 1), true), QStringLiteral("2026"));
    }

    void labels()
    {
        const QDateTime jan5(QDate(2026, 1, 5), QTime(0, 0));
        const QDateTime jan7(QDate(2026, 1, 7), QTime(0, 0));
        QCOMPARE(UsageText::dateChip(jan5, jan7), QStringLiteral("Jan 5 - Jan 7"));
        // A start without an end is not shown as a half-open range; it reads the same as no dates.
        QCOMPARE(UsageText::dateChip(jan5, std::nullopt), QStringLiteral("All Time"));
        QCOMPARE(UsageText::dateChip(std::nullopt, std::nullopt), QStringLiteral("All Time"));
        QCOMPARE(UsageText::providerChip(QStringLiteral("gemini")), QStringLiteral("GEMINI"));
        QCOMPARE(UsageText::providerChip(std::nullopt), QStringLiteral("All Providers"));
        // Hours and minutes are padded to two digits, but the day is not.
        QCOMPARE(UsageText::logTime(QDateTime(QDate(2026, 3, 9), QTime(7, 5))), QStringLiteral("Mar 9, 07:05"));
        QCOMPARE(UsageText::itemsFound(1), QStringLiteral("1 answer"));
        QCOMPARE(UsageText::itemsFound(12345), QStringLiteral("12,345 answers"));
        QCOMPARE(UsageText::tokenSplit({.input = 450204, .cachedInput = 1024, .output = 300, .reasoning = 0}),
                 QStringLiteral("450,204 input (1,024 cached) \u00b7 300 output (0 reasoning) tokens"));
        QCOMPARE(UsageText::costSplit(1234.5, 0.0086), QStringLiteral("$1,234.50 reported \u00b7 $0.0086 estimated"));
    }
};

QTEST_GUILESS_MAIN(UsageTextTest)
#include "usage_text_test.moc"
