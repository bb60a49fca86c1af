#include "presentation/formatting/display_text.h"

#include "core/providers/provider_catalog.h"

#include <QLocale>
#include <QTextDocumentFragment>

#include <md4c.h>

#include <cmath>

QString DisplayText::dollars(double value, int decimals)
{
    return QLatin1Char('$') + QString::number(value, 'f', decimals);
}

QString DisplayText::shortestDecimal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(value);
    // Very large and very small numbers read better in exponent form, as most languages print them.
    if (magnitude >= 1e21 || (magnitude != 0.0 && magnitude < 1e-6)) {
        QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
        return text;
    }
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QLatin1String(".0");
    return text;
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
        const QString advice = QStringLiteral("Run vantor-db check.");
        const QString cause = unknownBecause.isEmpty() ? QStringLiteral("a stored cost is damaged") : unknownBecause;
        status.bannerText = (blockOnLimit ? QLatin1String("Spending cannot be totalled: ") : QLatin1String("Total spend unknown: "))
            + cause + QLatin1String(". ") + advice;
        if (verdict.blocksRequests)
            status.blockedText = status.bannerText;
        return status;
    }
    const QString figures = dollars(total, 4) + QLatin1String(" / $") + shortestDecimal(limit) + QLatin1Char(')');
    if (verdict.level == BudgetVerdict::Level::exceeded) {
        if (verdict.blocksRequests)
            status.blockedText = QStringLiteral("Input blocked: Budget limit reached.");
        status.bannerText = QLatin1String("Budget limit exceeded! (") + figures;
    } else {
        status.bannerText = QLatin1String("Approaching budget limit! (") + figures;
    }
    return status;
}

QString DisplayText::budgetRefused(bool spendUnknown)
{
    return spendUnknown ? QStringLiteral("Not sent: spending cannot be totalled and the budget blocks requests. Run vantor-db check.")
                        : QStringLiteral("Not sent: the monthly budget limit is reached. Raise the limit or turn off blocking in Settings.");
}

QString DisplayText::damagedMessage(std::uint64_t id)
{
    return QStringLiteral("*This message is damaged and cannot be shown (ChatMessage %1). Run vantor-db check.*")
        .arg(id);
}

QString DisplayText::noCredentialStore()
{
    return QStringLiteral("No credential store is running: install and start GNOME Keyring, KWallet or KeePassXC "
                          "(the Secret Service)");
}

QString DisplayText::promptNotSaved(const QString &error)
{
    return QStringLiteral("Your message was not sent: it could not be saved. It is back in the input. ") + error;
}

QString DisplayText::noApiKey(const QString &providerId)
{
    const ProviderInfo *info = findProviderInfo(providerId);
    return QStringLiteral("No API key for ") + (info ? info->shortName : providerId);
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
    return QStringLiteral("The answer could not be saved; it is kept until \"Retry saving\" stores it. ") + error;
}

QString DisplayText::replyStillUnsaved()
{
    return QStringLiteral("Your message was not sent: the last answer is not saved yet, and the model would not see "
                          "it. Use \"Retry saving\" first; your message is back in the input.");
}

QString DisplayText::sessionTitle(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("Untitled Chat") : title;
}

QString DisplayText::authorName(const QString &role)
{
    return role == QLatin1String("user") ? QStringLiteral("You") : QStringLiteral("Vantor");
}

QString DisplayText::messageMeta(std::optional<std::int64_t> tokens, std::optional<double> cost)
{
    if (!tokens || !cost)
        return {};
    return QStringLiteral("\u00b7 ") + QString::number(*tokens) + QLatin1String(" tokens (") + dollars(*cost, 6)
        + QLatin1Char(')');
}

QString DisplayText::bubbleMarkdown(const QString &content, bool isStreaming)
{
    return isStreaming ? content + QStringLiteral(" \u2588") : content;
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
    return QStringLiteral("Select or start a new chat");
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
