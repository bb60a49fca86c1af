#include "presentation/formatting/spend_text.h"

#include "presentation/formatting/display_text.h"

QString SpendText::monthSoFar(double spent, bool estimated)
{
    return QStringLiteral("This month: ") + DisplayText::dollars(spent, 4)
        + (estimated ? QStringLiteral(" (estimated)") : QString());
}

QString SpendText::monthProjection(double projected)
{
    return QStringLiteral("Month-end at this pace: ") + DisplayText::dollars(projected, 4);
}

QString SpendText::nextRequest(std::optional<double> dollars, bool pastLimit)
{
    QString text = QStringLiteral("Next request: ")
        + (dollars ? DisplayText::dollars(*dollars, 6) + QStringLiteral(" input") : priceUnknown());
    if (pastLimit)
        text += QStringLiteral(" - would take this month past the budget limit");
    return text;
}

QString SpendText::priceUnknown()
{
    return QStringLiteral("price unknown");
}

QString SpendText::pricesAsOf(const QDate &day)
{
    return QStringLiteral("Prices as of ") + day.toString(Qt::ISODate);
}
