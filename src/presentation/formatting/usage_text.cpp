#include "presentation/formatting/usage_text.h"

#include "application/chat_records.h"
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

QString UsageText::logRange(qsizetype offset, qsizetype shown, qsizetype total)
{
    if (shown <= 0)
        return {};
    const QLocale locale = english();
    return locale.toString(offset + 1) + QChar(0x2013) + locale.toString(offset + shown) + QLatin1String(" of ")
        + locale.toString(total);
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

QString UsageText::costSplit(double reported, double estimated)
{
    return DisplayText::dollars(reported, 4) + QStringLiteral(" reported \u00b7 ") + DisplayText::dollars(estimated, 4)
        + QStringLiteral(" estimated");
}

QString UsageText::tokenSplit(const TokenUsage &tokens)
{
    return QStringLiteral("%1 input \u00b7 %2 cached \u00b7 %3 output \u00b7 %4 reasoning tokens")
        .arg(tokens.input)
        .arg(tokens.cachedInput)
        .arg(tokens.output)
        .arg(tokens.reasoning);
}

QString UsageText::costBasis(const MessageSpend &spend)
{
    if (spend.priceUnknown)
        return QStringLiteral("estimated, price unknown");
    return spend.estimated ? QStringLiteral("estimated") : QStringLiteral("reported");
}

QString UsageText::chatName(const SessionRecord *session)
{
    if (!session)
        return QStringLiteral("unknown");
    if (session->deletedAt)
        return QStringLiteral("Deleted chat");
    return DisplayText::sessionTitle(session->title);
}

QString UsageText::exported(qsizetype answers, const QString &path)
{
    return QStringLiteral("Exported %1 answers to %2").arg(answers).arg(path);
}

QString UsageText::exportFailed(const QString &path, const QString &why)
{
    return QStringLiteral("Could not write %1: %2. Choose another place to save it.").arg(path, why);
}
