#pragma once

#include "application/budget_policy.h"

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
public:
    /// "$" and @p value with exactly @p decimals decimals.
    [[nodiscard]] static QString dollars(double value, int decimals);

    /// The shortest decimal form that reads back as the same double, always with a fractional
    /// part: 50 gives "50.0", 12.5 gives "12.5".
    [[nodiscard]] static QString shortestDecimal(double value);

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

    /// "· 42 tokens ($0.000063)", or empty unless both values are present.
    [[nodiscard]] static QString messageMeta(std::optional<std::int64_t> tokens, std::optional<double> cost);

    /// The Markdown a bubble renders: a streaming answer ends in a block cursor.
    [[nodiscard]] static QString bubbleMarkdown(const QString &content, bool isStreaming);

    /// @p markdown as the words a reader sees, its marks removed.
    [[nodiscard]] static QString plainText(const QString &markdown);

    /// A provider identifier as the screens name it in upper case ("OPENAI").
    [[nodiscard]] static QString providerLabel(const QString &providerId);
    /// What a chat talks to, over the chat: "OpenAI · gpt-4o".
    [[nodiscard]] static QString chatModel(const QString &providerId, const QString &model);

    /// The chat area's only text while no session is current.
    [[nodiscard]] static QString noSessionHint();
};
