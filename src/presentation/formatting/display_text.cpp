#include "presentation/formatting/display_text.h"

#include "core/pricing/money_decimal.h"
#include "core/providers/provider_catalog.h"

#include <QLocale>
#include <QTextDocumentFragment>

#include <md4c.h>

#include <algorithm>
#include <cmath>

namespace {

const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QLocale &displayLocale()
{
    static QLocale locale = english();
    return locale;
}

/// @p magnitude (not negative) with @p decimals decimals and thousands separators, rounded half up
/// from its own decimal digits (MoneyDecimal): 0.015 is "0.02", though the double lies just below.
QString grouped(double magnitude, int decimals, const QLocale &locale = DisplayText::locale())
{
    const QString exact = MoneyDecimal::text(magnitude);
    const qsizetype point = exact.indexOf(QLatin1Char('.'));
    const qsizetype places = point < 0 ? 0 : exact.size() - point - 1;
    if (magnitude >= 1e13 || places <= decimals)
        return locale.toString(magnitude, 'f', decimals);
    // At most 15 significant digits below 1e13: the digits fit a 64-bit integer.
    qint64 digits = QString(exact).remove(QLatin1Char('.')).toLongLong();
    qint64 unit = 1;
    for (qsizetype i = decimals; i < places; ++i)
        unit *= 10;
    const qint64 rest = digits % unit;
    digits = digits / unit + (rest * 2 >= unit ? 1 : 0);
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    QString text = locale.toString(static_cast<qlonglong>(digits / scale));
    if (decimals > 0)
        text += locale.decimalPoint() + QString::number(digits % scale).rightJustified(decimals, QLatin1Char('0'));
    return text;
}

} // namespace

const QLocale &DisplayText::locale()
{
    return displayLocale();
}

void DisplayText::setLocale(const QLocale &locale)
{
    displayLocale() = locale;
}

QString DisplayText::dollars(const QString &number, bool negative)
{
    const QString sign = negative ? locale().negativeSign() : QString();
    if (locale().language() == QLocale::English || locale().language() == QLocale::C)
        return sign + QLatin1Char('$') + number;
    // Where the locale puts its sign: the one digit of a sample stands for the figure.
    const QString sample = locale().toCurrencyString(7.0, QStringLiteral("$"), 0);
    return sign + QString(sample).replace(locale().toString(7), number);
}

QString DisplayText::money(double dollars)
{
    if (!std::isfinite(dollars))
        return QStringLiteral("$?");
    const double magnitude = std::fabs(dollars);
    int decimals = 2;
    if (magnitude > 0.0 && magnitude < 0.01) {
        decimals = 1 - static_cast<int>(std::floor(std::log10(magnitude)));
        // 0.00996 is two significant digits of a cent: shown as the cent it rounds to.
        if (grouped(magnitude, decimals, english()).toDouble() >= 0.01)
            decimals = 2;
    }
    QString text = grouped(magnitude, decimals);
    while (decimals > 2 && text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
        --decimals;
    }
    const bool negative = dollars < 0.0 && text != grouped(0.0, 2);
    return DisplayText::dollars(text, negative);
}

QString DisplayText::limitAmount(double limit)
{
    const QString exact = MoneyDecimal::text(limit);
    if (exact.isEmpty())
        return {};
    const qsizetype point = exact.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : static_cast<int>(exact.size() - point - 1);
    // Written as the limit field reads it back: in US English.
    return (limit < 0 ? QStringLiteral("-") : QString()) + grouped(std::fabs(limit), std::max(2, decimals), english());
}

QString DisplayText::count(std::int64_t value)
{
    return locale().toString(static_cast<qlonglong>(value));
}

QString DisplayText::costCaption(const QString &caption, double reported, double estimated)
{
    if (estimated <= 0.0)
        return caption;
    return reported > 0.0 ? tr("%1 (partly estimated)").arg(caption) : tr("%1 (estimated)").arg(caption);
}

BudgetStatus DisplayText::budgetStatus(double total, double limit, bool blockOnLimit, const QString &unknownBecause)
{
    const BudgetVerdict verdict = BudgetPolicy::assess(
        MonthSpend{.dollars = total, .unknownBecause = unknownBecause}, BudgetSettings{limit, blockOnLimit});
    BudgetStatus status;
    status.level = verdict.level;
    status.inputBlocked = verdict.blocksRequests;
    if (verdict.level == BudgetVerdict::Level::none)
        return status;
    if (verdict.spendUnknown) {
        const QString cause = unknownBecause.isEmpty() ? tr("a stored cost is damaged") : unknownBecause;
        status.bannerText = blockOnLimit ? tr("Spending cannot be totalled: %1. Run vantor-db check.").arg(cause)
                                         : tr("Total spend unknown: %1. Run vantor-db check.").arg(cause);
        if (verdict.blocksRequests)
            status.blockedText = status.bannerText;
        return status;
    }
    const QString exact = MoneyDecimal::text(limit);
    const qsizetype point = exact.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : static_cast<int>(exact.size() - point - 1);
    const QString limitText = dollars(grouped(std::fabs(limit), std::max(2, decimals)), limit < 0);
    if (verdict.level == BudgetVerdict::Level::exceeded) {
        if (verdict.blocksRequests)
            status.blockedText = tr("Input blocked: Budget limit reached.");
        status.bannerText = tr("Budget limit exceeded! (%1 / %2)").arg(money(total), limitText);
    } else {
        status.bannerText = tr("Approaching budget limit! (%1 / %2)").arg(money(total), limitText);
    }
    return status;
}

QString DisplayText::budgetRefused(bool spendUnknown)
{
    return spendUnknown ? tr("Not sent: spending cannot be totalled and the budget blocks requests. Run vantor-db check.")
                        : tr("Not sent: the monthly budget limit is reached. Raise the limit or turn off blocking in Settings.");
}

QString DisplayText::damagedMessage(std::uint64_t id)
{
    return tr("*This message is damaged and cannot be shown (ChatMessage %1). Run vantor-db check.*")
        .arg(id);
}

QString DisplayText::noCredentialStore()
{
    return tr("No credential store is running: install and start GNOME Keyring, KWallet or KeePassXC "
              "(the Secret Service)");
}

QString DisplayText::promptNotSaved(const QString &error)
{
    return tr("Your message was not sent: it could not be saved. It is back in the input. %1").arg(error);
}

QString DisplayText::providerRemoved(const QString &displayName)
{
    return tr("%1 was removed in Settings: this chat can be read, not continued").arg(displayName);
}

QString DisplayText::noApiKey(const QString &providerId)
{
    const ProviderInfo *info = findProviderInfo(providerId);
    return tr("No API key for %1").arg(info ? info->shortName : providerId);
}

QString DisplayText::titleFromPrompt(const QString &prompt)
{
    constexpr qsizetype longest = 40;
    QString line;
    for (const QStringView candidate : QStringView(prompt).split(u'\n')) {
        if (!candidate.trimmed().isEmpty()) {
            line = candidate.trimmed().toString().simplified();
            break;
        }
    }
    if (line.size() <= longest)
        return line;
    // Cut at the last space that keeps the title within bounds; a single long word is cut as it is.
    qsizetype cut = line.lastIndexOf(u' ', longest);
    if (cut <= 0)
        cut = longest;
    return line.left(cut).trimmed() + QStringLiteral("...");
}

QString DisplayText::versionLabel(int shown, int count)
{
    return QStringLiteral("%1/%2").arg(shown + 1).arg(count);
}

QString DisplayText::replyNotSaved(const QString &error)
{
    return tr("The answer could not be saved; it is kept until \"Retry saving\" stores it. %1").arg(error);
}

QString DisplayText::replyStillUnsaved()
{
    return tr("Your message was not sent: the last answer is not saved yet, and the model would not see "
              "it. Use \"Retry saving\" first; your message is back in the input.");
}

QString DisplayText::sessionTitle(const QString &title)
{
    return title.isEmpty() ? tr("Untitled Chat") : title;
}

QString DisplayText::authorName(const QString &role)
{
    return role == QLatin1String("user") ? tr("You") : QStringLiteral("Vantor");
}

QString DisplayText::messageMeta(const MessageRecord &message, const QString &model)
{
    const QString dot = QStringLiteral("\u00b7 ");
    if (message.isPrompt())
        return message.estimatedTokens ? dot + (*message.estimatedTokens == 1 ? tr("about %1 token")
                                                                              : tr("about %1 tokens"))
                                                   .arg(count(*message.estimatedTokens))
                                       : QString();
    const MessageSpend spend = spendOf(message, model);
    QString counts;
    if (message.inputTokens || message.outputTokens) {
        counts = tr("%1 input").arg(count(message.inputTokens.value_or(0)));
        const std::int64_t cached = message.cachedInputTokens.value_or(0);
        const std::int64_t written = message.cacheWriteTokens.value_or(0);
        if (cached > 0 && written > 0)
            counts += tr(" (%1 cached, %2 written to cache)").arg(count(cached), count(written));
        else if (cached > 0)
            counts += tr(" (%1 cached)").arg(count(cached));
        else if (written > 0)
            counts += tr(" (%1 written to cache)").arg(count(written));
        counts += tr(" + %1 output").arg(count(message.outputTokens.value_or(0)));
        if (message.reasoningTokens.value_or(0) > 0)
            counts += tr(" (%1 reasoning)").arg(count(*message.reasoningTokens));
    } else if (message.estimatedTokens) {
        // Stored before the exchanges' counts were kept: only the answer's own length is known.
        counts = tr("%1 output").arg(count(*message.estimatedTokens));
    } else if (!message.estimatedCost) {
        return {};
    }
    QString text = dot;
    if (!counts.isEmpty())
        text += tr("%1 tokens").arg(counts) + QLatin1Char(' ') + dot;
    // A model on the user's own machine: nothing to pay, and nothing to estimate.
    if (message.priceEntry == QLatin1String("local"))
        return text + tr("local");
    text += money(spend.dollars);
    if (spend.priceUnknown)
        text += tr(" (estimated, price unknown)");
    else if (spend.estimated)
        text += tr(" (estimated)");
    return text;
}

QString DisplayText::providerLabel(const QString &providerId)
{
    const ProviderInfo *info = findProviderInfo(providerId);
    return (info ? info->shortName : providerId).toUpper();
}

QString DisplayText::chatModel(const QString &providerId, const QString &model)
{
    const ProviderInfo *info = findProviderInfo(providerId);
    return (info ? info->shortName : providerId) + QStringLiteral(" \u00b7 ") + model;
}

QString DisplayText::noSessionHint()
{
    return tr("Select or start a new chat");
}

namespace {

/// Collects the words of a Markdown text as md4c reads them, one line per block.
struct PlainTextCollector {
    QByteArray out;

    void endLine()
    {
        if (!out.isEmpty() && !out.endsWith('\n'))
            out.append('\n');
    }

    static int enterBlock(MD_BLOCKTYPE, void *, void *) { return 0; }
    static int leaveBlock(MD_BLOCKTYPE type, void *, void *self)
    {
        auto &collector = *static_cast<PlainTextCollector *>(self);
        if (type == MD_BLOCK_TD || type == MD_BLOCK_TH)
            collector.out.append('\t');
        else
            collector.endLine();
        return 0;
    }
    static int span(MD_SPANTYPE, void *, void *) { return 0; }
    static int text(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *self)
    {
        auto &out = static_cast<PlainTextCollector *>(self)->out;
        switch (type) {
        case MD_TEXT_BR:
            out.append('\n');
            break;
        case MD_TEXT_SOFTBR:
            out.append(' ');
            break;
        case MD_TEXT_NULLCHAR:
            out.append("\xEF\xBF\xBD");
            break;
        case MD_TEXT_ENTITY: {
            const QString entity = QString::fromUtf8(text, static_cast<qsizetype>(size));
            const QString decoded = QTextDocumentFragment::fromHtml(entity).toPlainText();
            out.append(decoded.isEmpty() ? entity.toUtf8() : decoded.toUtf8());
            break;
        }
        default:
            out.append(text, static_cast<qsizetype>(size));
        }
        return 0;
    }
};

} // namespace

QString DisplayText::plainText(const QString &markdown)
{
    // md4c, as the message view reads Markdown: linear in the text, where a rich-text document
    // takes seconds for a long answer.
    const QByteArray utf8 = markdown.toUtf8();
    PlainTextCollector collector;
    collector.out.reserve(utf8.size());
    MD_PARSER parser{};
    parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
    parser.enter_block = &PlainTextCollector::enterBlock;
    parser.leave_block = &PlainTextCollector::leaveBlock;
    parser.enter_span = &PlainTextCollector::span;
    parser.leave_span = &PlainTextCollector::span;
    parser.text = &PlainTextCollector::text;
    md_parse(utf8.constData(), static_cast<MD_SIZE>(utf8.size()), &parser, &collector);
    return QString::fromUtf8(collector.out).trimmed();
}
