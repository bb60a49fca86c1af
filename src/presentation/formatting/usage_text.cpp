#include "presentation/formatting/usage_text.h"

#include "application/chat_records.h"
#include "presentation/formatting/display_text.h"

#include <QLocale>

namespace {

const QLocale &english()
{
    return DisplayText::locale();
}

/// A day as the charts and chips name it ("Mar 5"; "5. März" in German).
QString monthDay(const QDate &day)
{
    //: The format of a day without its year (Qt date format: "MMM d" is "Mar 5").
    return english().toString(day, UsageText::tr("MMM d"));
}

} // namespace

QString UsageText::sharePercent(double value, double total)
{
    const double share = total > 0.0 ? value / total * 100.0 : 0.0;
    return english().toString(share, 'f', 1) + english().percent();
}

double UsageText::barHeight(double cost, double highest)
{
    return highest > 0.0 ? 100.0 * cost / highest : 0.0;
}

QString UsageText::tickLabel(const QDate &day, bool yearOnly)
{
    return yearOnly ? QString::number(day.year()) : monthDay(day);
}

QString UsageText::totalCostCaption(double reported, double estimated)
{
    return DisplayText::costCaption(tr("Total Cost"), reported, estimated);
}

QString UsageText::dateChip(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end)
{
    if (!start || !end)
        return tr("All Time");
    return monthDay(start->date()) + QLatin1String(" - ") + monthDay(end->date());
}

QString UsageText::providerChip(const std::optional<QString> &provider)
{
    return provider ? provider->toUpper() : tr("All Providers");
}

QString UsageText::logTime(const QDateTime &time)
{
    //: The format of an answer's time in the log (Qt date format: "MMM d, HH:mm" is "Mar 5, 14:30").
    return english().toString(time, tr("MMM d, HH:mm"));
}

QString UsageText::itemsFound(qsizetype count)
{
    return count == 1 ? tr("1 answer") : tr("%1 answers").arg(DisplayText::count(count));
}

QString UsageText::logRange(qsizetype offset, qsizetype shown, qsizetype total)
{
    if (shown <= 0)
        return {};
    const QLocale locale = english();
    return tr("%1 of %2").arg(locale.toString(offset + 1) + QChar(0x2013) + locale.toString(offset + shown),
                              locale.toString(total));
}

QString UsageText::plainTitle(const QString &markdown)
{
    return DisplayText::plainText(markdown).simplified();
}

QString UsageText::barValue(const QString &dayKey, double cost)
{
    const QDate day = QDate::fromString(dayKey, QStringLiteral("yyyy-MM-dd"));
    const QString label = day.isValid() ? monthDay(day) : dayKey;
    return label + QLatin1String(": ") + DisplayText::money(cost);
}

QString UsageText::costSplit(double reported, double estimated)
{
    return tr("%1 reported · %2 estimated").arg(DisplayText::money(reported), DisplayText::money(estimated));
}

QString UsageText::tokenSplit(const TokenUsage &tokens)
{
    const QString cache = tokens.cacheWrite > 0
        ? tr("%1 cached, %2 written to cache").arg(DisplayText::count(tokens.cachedInput), DisplayText::count(tokens.cacheWrite))
        : tr("%1 cached").arg(DisplayText::count(tokens.cachedInput));
    return tr("%1 input (%2) · %3 output (%4 reasoning) tokens")
        .arg(DisplayText::count(tokens.input), cache, DisplayText::count(tokens.output), DisplayText::count(tokens.reasoning));
}

QString UsageText::costBasis(const MessageSpend &spend)
{
    if (spend.priceUnknown)
        return tr("estimated, price unknown");
    return spend.estimated ? tr("estimated") : tr("reported");
}

QString UsageText::chatName(const SessionRecord *session)
{
    if (!session)
        return tr("unknown");
    if (session->deletedAt)
        return tr("Deleted chat");
    return DisplayText::sessionTitle(session->title);
}

QString UsageText::exporting(int percent)
{
    return tr("Exporting CSV… %1%").arg(percent);
}

QString UsageText::exported(qsizetype answers, const QString &path)
{
    return tr("Exported %1 answers to %2").arg(answers).arg(path);
}

QString UsageText::exportFailed(const QString &path, const QString &why)
{
    return tr("Could not write %1: %2. Choose another place to save it.").arg(path, why);
}

QString UsageText::zeroDollars()
{
    return DisplayText::money(0.0);
}
