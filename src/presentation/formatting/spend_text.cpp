#include "presentation/formatting/spend_text.h"

#include "presentation/formatting/display_text.h"

QString SpendText::monthSoFar(double spent, bool estimated)
{
    return QStringLiteral("This month: ") + DisplayText::money(spent)
        + (estimated ? QStringLiteral(" (estimated)") : QString());
}

QString SpendText::monthProjection(double projected)
{
    return QStringLiteral("Month-end at this pace: ") + DisplayText::money(projected);
}

QString SpendText::nextRequest(std::int64_t inputTokens, std::optional<double> dollars, bool pastLimit)
{
    QString text = QStringLiteral("Next request: about %1 input tokens with the chat so far, ")
                       .arg(DisplayText::count(inputTokens))
        + (dollars ? DisplayText::money(*dollars) : priceUnknown());
    if (pastLimit)
        text += QStringLiteral(" - would take this month past the budget limit");
    return text;
}

QString SpendText::priceUnknown()
{
    return QStringLiteral("price unknown");
}

QString SpendText::unpricedAnswers(int answers)
{
    return (answers == 1 ? QStringLiteral("1 answer") : QStringLiteral("%1 answers").arg(answers))
        + QStringLiteral(": ") + priceUnknown();
}

QString SpendText::sessionCost()
{
    return QStringLiteral("Session Cost");
}

QString SpendText::pricesAsOf(const QDate &day)
{
    return QStringLiteral("Prices as of ") + day.toString(Qt::ISODate);
}
