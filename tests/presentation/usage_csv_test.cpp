#include "presentation/screens/usage/usage_csv.h"

#include <QTest>

#include <ctime>

using namespace Qt::StringLiterals;

class UsageCsvTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // Numbers keep "." whatever the machine speaks.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // One line per answer, prompts left out; fields with a comma, a quote or a line break are
    // quoted; absent counts stay empty; the basis of each cost is named; a cost is written with
    // its own decimal digits, not the noise of the double it was added up in.
    void oneLinePerAnswerQuotedWhereNeeded()
    {
        const auto session = std::make_shared<const SessionRecord>(SessionRecord{
            .id = 7, .title = u"Plans, \"big\" ones"_s, .selectedModel = u"gpt-4.1"_s, .selectedProvider = u"openai"_s});
        const DateTime at = fromQDateTime(QDateTime(QDate(2026, 3, 29), QTime(3, 30, 0, 250)));
        auto prompt = std::make_shared<MessageRecord>(MessageRecord{.content = u"hi"_s, .role = u"user"_s, .timestamp = at});
        auto answer = std::make_shared<MessageRecord>(MessageRecord{.content = u"Hi"_s, .role = u"assistant"_s, .timestamp = at});
        answer->inputTokens = 1200;
        answer->cachedInputTokens = 1024;
        answer->outputTokens = 300;
        answer->reasoningTokens = 256;
        answer->cost = 1000 / 1e6 * 2.0 + 300 / 1e6 * 8.0; // 0.004399999999999999 as a double
        answer->priceEntry = u"gpt-4.1 (price list, 2025-04-14): $2.00 input\nper 1M"_s;
        auto old = std::make_shared<MessageRecord>(MessageRecord{
            .content = u"old"_s, .role = u"assistant"_s, .timestamp = at, .estimatedTokens = 3, .estimatedCost = 0.5});
        old->superseded = true;

        const QList<UsageEntry> entries{{prompt, session}, {answer, session}, {old, nullptr}};
        qsizetype answers = 0;

        const QString time = u"2026-03-29T03:30:00.250+02:00"_s; // just after the spring clock change
        QCOMPARE(QString::fromUtf8(UsageCsv::header() + UsageCsv::lines(entries, &answers)),
                 u"time,chat_id,chat,provider,model,input_tokens,cached_input_tokens,output_tokens,reasoning_tokens,"
                 "tokens_estimated,cost_usd,cost_basis,price,outcome,replaced\r\n"_s
                     + time
                     + u",7,\"Plans, \"\"big\"\" ones\",openai,gpt-4.1,1200,1024,300,256,no,0.0044,reported,"
                       "\"gpt-4.1 (price list, 2025-04-14): $2.00 input\nper 1M\",,no\r\n"_s
                     + time + u",,,unknown,unknown,,,,,no,0.5,estimated,,,yes\r\n"_s);
        QCOMPARE(answers, 2);
    }
};

QTEST_GUILESS_MAIN(UsageCsvTest)
#include "usage_csv_test.moc"
