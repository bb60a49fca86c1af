#pragma once

#include "application/budget_policy.h"
#include "application/chat_records.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

/// How the spending of all stored messages stands against the budget.
struct BudgetStatus {
    using Level = BudgetVerdict::Level;
    Level level = Level::none;
    /// The input is replaced by a notice: exceeded and blocking is on.
    bool inputBlocked = false;
    /// The banner's text; empty when no banner is shown.
    QString bannerText;
    /// What the chat shows in place of the input while it is blocked; empty otherwise.
    QString blockedText;
};

/// Every fixed text and format the screens show, computed here so that tests can check them.
class DisplayText
{
    Q_DECLARE_TR_FUNCTIONS(DisplayText)

public:
    /// The locale numbers, dollar amounts and dates are written in: US English until the
    /// program sets the desktop's (setLocale, at start with its translation).
    [[nodiscard]] static const QLocale &locale();
    static void setLocale(const QLocale &locale);
    /// @p number (already in locale()'s digits) as a dollar amount where locale() puts its
    /// currency sign: "$1.50" in English, "1,50 $" in German.
    [[nodiscard]] static QString dollars(const QString &number, bool negative = false);

    /// Every dollar amount the screens show, by one rule: cents from a cent up, with thousands
    /// separators ("$1,234.57", "$0.01"); under a cent two significant digits, without trailing
    /// zeros ("$0.0086", "$0.00067", "$0.001"); "$0.00" for nothing.
    [[nodiscard]] static QString money(double dollars);

    /// A budget limit as its field shows it, without "$": cents, or more decimals when the limit
    /// has them, with thousands separators ("5.00", "1,250.00", "12.345").
    [[nodiscard]] static QString limitAmount(double limit);

    /// A count with thousands separators: "12,345".
    [[nodiscard]] static QString count(std::int64_t value);

    /// @p caption as a cost's caption, marked by what is estimated: as it is when nothing is,
    /// " (estimated)" when everything is, " (partly estimated)" when some is.
    [[nodiscard]] static QString costCaption(const QString &caption, double reported, double estimated);

    /// Warning levels: none at a limit not above 0; exceeded at total >= limit; approaching at
    /// total >= 0.85 x limit. A total that could not be computed (@p unknownBecause not empty)
    /// fails closed: with blocking on it blocks, naming the cause; with it off the banner says
    /// the total is unknown.
    [[nodiscard]] static BudgetStatus budgetStatus(double total, double limit, bool blockOnLimit,
                                                   const QString &unknownBecause = {});

    /// The chat's notice for a request the budget refused (BudgetPolicy): nothing was sent.
    [[nodiscard]] static QString budgetRefused(bool spendUnknown);

    /// The body of a message that is stored damaged and cannot be read.
    [[nodiscard]] static QString damagedMessage(std::uint64_t id);

    /// Why no key can be read or saved on a machine where no credential store runs, and what to do.
    [[nodiscard]] static QString noCredentialStore();

    /// The chat's notice for a prompt that could not be stored (and was not sent).
    [[nodiscard]] static QString promptNotSaved(const QString &error);

    /// The chat's notice for a prompt sent without a stored key: "No API key for OpenAI".
    [[nodiscard]] static QString noApiKey(const QString &providerId);
    /// "Ollama was removed in Settings: this chat can be read, not continued".
    [[nodiscard]] static QString providerRemoved(const QString &displayName);

    /// A chat's title taken from its first prompt: the first non-blank line, cut at a word to
    /// about 40 characters (with "..." when cut); empty when the prompt holds no text.
    [[nodiscard]] static QString titleFromPrompt(const QString &prompt);

    /// "2/3": the version shown of a message with @p count versions (@p shown counts from 0).
    [[nodiscard]] static QString versionLabel(int shown, int count);

    /// The chat's notice, and the bubble's note, for an answer that could not be stored.
    [[nodiscard]] static QString replyNotSaved(const QString &error);
    /// The chat's notice for a prompt held back while an answer of the chat waits to be stored.
    [[nodiscard]] static QString replyStillUnsaved();

    /// A session's title, or "Untitled Chat" when it is empty.
    [[nodiscard]] static QString sessionTitle(const QString &title);

    /// "You" for the role "user", "Vantor" for any other role.
    [[nodiscard]] static QString authorName(const QString &role);

    /// A message's header figures. An answer: the counts its exchange was billed for and its
    /// cost as the budget counts it (MessageSpend), marked when estimated:
    /// "· 1,200 input (1,024 cached) + 848 output (256 reasoning) tokens · $0.0086". A prompt is
    /// never billed on its own: its size, "· about 42 tokens". Empty when there is nothing to show.
    [[nodiscard]] static QString messageMeta(const MessageRecord &message, const QString &model);

    /// @p markdown as the words a reader sees, its marks removed.
    [[nodiscard]] static QString plainText(const QString &markdown);

    /// A provider identifier as the screens name it in upper case ("OPENAI").
    [[nodiscard]] static QString providerLabel(const QString &providerId);
    /// What a chat talks to, over the chat: "OpenAI · gpt-4o".
    [[nodiscard]] static QString chatModel(const QString &providerId, const QString &model);

    /// The chat area's only text while no session is current.
    [[nodiscard]] static QString noSessionHint();
};
