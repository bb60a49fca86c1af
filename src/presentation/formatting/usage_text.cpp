#include "presentation/formatting/usage_text.h"

#include "presentation/formatting/display_text.h"

#include <QLocale>

namespace {

const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

QString UsageText::sharePercent(double value, double total)
{
    const double share = total > 0.0 ? value / total * 100.0 : 0.0;
    return QString::number(share, 'f', 1) + QLatin1Char('%');
}

std::int64_t UsageText::segmentWeight(double cost)
{
    return static_cast<std::int64_t>(cost * 100.0);
}

double UsageText::barHeight(double cost, double highest)
{
    return highest > 0.0 ? 100.0 * cost / highest : 0.0;
}

QString UsageText::dayOfMonth(const QString &dayKey)
{
    return dayKey.mid(8);
}

QString UsageText::dateChip(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end)
{
    if (!start || !end)
        return QStringLiteral("All Time");
    const QString format = QStringLiteral("MMM d");
    return english().toString(*start, format) + QLatin1String(" - ") + english().toString(*end, format);
}

QString UsageText::providerChip(const std::optional<QString> &provider)
{
    return provider ? provider->toUpper() : QStringLiteral("All Providers");
}

QString UsageText::logTime(const QDateTime &time)
{
    return english().toString(time, QStringLiteral("MMM d, HH:mm"));
}

QString UsageText::itemsFound(qsizetype count)
{
    return QString::number(count) + QLatin1String(" items found");
}

QString UsageText::plainTitle(const QString &markdown)
{
    return DisplayText::plainText(markdown).simplified();
}

QString UsageText::barValue(const QString &dayKey, double cost)
{
    const QDate day = QDate::fromString(dayKey, QStringLiteral("yyyy-MM-dd"));
    const QString label = day.isValid() ? english().toString(day, QStringLiteral("MMM d")) : dayKey;
    return label + QLatin1String(": ") + DisplayText::dollars(cost, 4);
}
