#pragma once

#include "core/time/date_time.h"
#include "infrastructure/storage/objectbox.g.h"
#include "infrastructure/storage/engine/to_many.h"
#include "infrastructure/storage/engine/to_one.h"

#include <QString>

#include <cstdint>
#include <optional>

/// One chat session, bound to one provider and one model.
class ChatSessionEntity
{
public:
    ChatSessionEntity(QString selectedModel, QString selectedProvider, QString title = QStringLiteral("New Chat"),
                      DateTime createdAt = currentDateTime());

    /// 0 until the session is first stored.
    std::uint64_t id = 0;
    QString title;
    DateTime createdAt;
    /// The model identifier used for this session.
    QString selectedModel;
    /// The provider identifier: "openai" or "gemini".
    QString selectedProvider;
    /// The messages whose `session` is this session (nothing of it is stored with the session).
    ToMany<ChatMessageEntity> messages;
    /// When the user deleted the chat. A deleted chat keeps its record and its messages' token
    /// counts and costs (what was spent stays spent), but its title and texts are emptied.
    std::optional<DateTime> deletedAt;
    /// The chat's standing instructions, sent ahead of its history; empty for none.
    QString systemPrompt;
    /// The chat's parameters; unset (empty) leaves the service's default.
    std::optional<double> temperature;
    std::optional<std::int64_t> maxOutputTokens;
    QString reasoningEffort;
};

/// One message of a session.
class ChatMessageEntity
{
public:
    ChatMessageEntity(QString content, QString role, DateTime timestamp = currentDateTime(),
                      std::optional<std::int64_t> estimatedTokens = std::nullopt,
                      std::optional<double> estimatedCost = std::nullopt);

    /// 0 until the message is first stored.
    std::uint64_t id = 0;
    QString content;
    /// "user" or "assistant".
    QString role;
    static inline const QString failedOutcome = QStringLiteral("failed");
    static inline const QString stoppedOutcome = QStringLiteral("stopped");
    DateTime timestamp;
    std::optional<std::int64_t> estimatedTokens;
    /// US dollars.
    std::optional<double> estimatedCost;
    // What an answer's exchange cost, for the whole request (history included). Absent on prompts
    // and on answers stored before the counts were kept.
    /// Input tokens, cached ones included.
    std::optional<std::int64_t> inputTokens;
    std::optional<std::int64_t> cachedInputTokens;
    /// The part of `inputTokens` written to the service's prompt cache.
    std::optional<std::int64_t> cacheWriteTokens;
    /// The model's thinking as the service sent it, apart from the answer (never sent again).
    QString reasoning;
    /// The files sent with a prompt, as JSON: an array of {"name", "type", "size", "file"} (the
    /// name of its bytes in AttachmentFiles), with "text" (the name of the text sent, for a file
    /// sent as text) and "width"/"height" (an image's). Empty for none.
    QString attachments;
    /// Output tokens, reasoning ones included.
    std::optional<std::int64_t> outputTokens;
    std::optional<std::int64_t> reasoningTokens;
    /// The counts are our estimate: the service reported none (a cut or stopped stream).
    bool tokensEstimated = false;
    /// US dollars, from the counts at `priceEntry`; absent when no price was known for the model.
    /// 0 on a prompt: its exchange's cost, input included, is on the answer.
    std::optional<double> cost;
    /// The price `cost` was computed with, as it stood then, so that a later change never
    /// re-prices the past.
    QString priceEntry;
    /// Empty for a prompt or a whole answer; `failedOutcome` or `stoppedOutcome` otherwise.
    QString outcome;
    /// The id of the first version of this message; 0 while it has a single version.
    std::uint64_t versionOf = 0;
    /// Replaced by a newer version (regenerated or edited): kept and counted in spend, but not
    /// sent to the model as history.
    bool superseded = false;
    /// The session this message belongs to (stored as `sessionId`).
    ToOne<ChatSessionEntity> session;
    /// Not stored: set on the stand-in for a stored message that cannot be read, which has only
    /// the id (and `role` "damaged").
    bool damaged = false;
};

/// The budget settings; the application keeps one record of them.
class AppSettingsEntity
{
public:
    explicit AppSettingsEntity(double budgetLimit = 0.0, bool blockOnLimit = false);

    /// 0 until the settings are first stored.
    std::uint64_t id = 0;
    /// US dollars.
    double budgetLimit;
    bool blockOnLimit;
    /// The chat that was open last, opened again at start; 0 for none.
    std::uint64_t lastSessionId = 0;
    /// The version of the rule the usage totals were last built from the messages with; 0 when
    /// they never were (a database stored before they were kept).
    std::int64_t usageTotalsVersion = 0;
    /// The https address prices are updated from; empty until the user updates from one.
    QString priceAddress;
    /// Whether prices are fetched from `priceAddress` again once the last fetch is a week old.
    bool checkPricesWeekly = false;
};

/// A price the user set for a model, in US dollars per million tokens. It applies to answers
/// stored from `setAt` on; the newest one for a model wins.
class PriceOverrideEntity
{
public:
    PriceOverrideEntity(QString provider, QString model, double inputPerMillion, double cachedInputPerMillion,
                        double outputPerMillion, DateTime setAt = currentDateTime());

    /// 0 until the override is first stored.
    std::uint64_t id = 0;
    QString provider;
    QString model;
    double inputPerMillion;
    double cachedInputPerMillion;
    double outputPerMillion;
    DateTime setAt;
};

/// A model service the user added, or what the user changed of a built-in one (its address):
/// one record per provider identifier. Sessions name providers by `providerId`, so a removed
/// provider keeps its record (with `removedAt`) and its chats keep its name.
class ProviderEntity
{
public:
    /// 0 until the record is first stored.
    std::uint64_t id = 0;
    /// The identifier sessions and key names use ("user-1", or a built-in row's "openai").
    QString providerId;
    QString displayName;
    /// "openai-compatible", "gemini" or "anthropic".
    QString kind;
    /// The base address; empty on a built-in row's record that keeps its default.
    QString address;
    /// The models typed by hand, one per line.
    QString models;
    bool needsKey = false;
    bool markedLocal = false;
    /// The request fields the service refused, one per line.
    QString leftOutParameters;
    std::optional<DateTime> removedAt;
    /// The models the user says read images, and those the user says do not, one per line.
    QString imageModels;
    QString textModels;
};

/// Price data the user imported (a price file fetched from an address or picked from a disk), kept
/// as read: the newest record is in force before the shipped table.
class PriceListEntity
{
public:
    /// 0 until the record is first stored.
    std::uint64_t id = 0;
    /// The address or the file's name it came from.
    QString origin;
    DateTime importedAt = currentDateTime();
    /// The file as it was read (checked before it was stored).
    QString content;
};

/// What the messages of one chat stamped on one local day add up to, kept up to date in the
/// transaction that stores each message, so that the month's spend, the sidebar's times and the
/// usage figures are read from a few of these instead of every message.
class UsageTotalEntity
{
public:
    /// 0 until the record is first stored.
    std::uint64_t id = 0;
    /// The chat; 0 for messages without one.
    std::uint64_t sessionId = 0;
    /// The local calendar day, as the number yyyymmdd.
    std::int64_t day = 0;
    /// The chat's provider and model when its first message of the day was stored ("unknown"
    /// without a chat).
    QString provider;
    QString model;
    std::int64_t messages = 0;
    /// The answers' token counts (reported or estimated).
    std::int64_t inputTokens = 0;
    std::int64_t cachedInputTokens = 0;
    std::int64_t cacheWriteTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t reasoningTokens = 0;
    /// The messages' `estimatedTokens` added up.
    std::int64_t estimatedTokens = 0;
    /// Spend in US dollars (MessageSpend's rule), and the part of it that is an estimate.
    double cost = 0.0;
    double estimatedCost = 0.0;
    /// Answers counted at the fixed table because no price was known for their model.
    std::int64_t priceUnknownMessages = 0;
    /// The newest message's time, milliseconds since the epoch.
    std::int64_t lastMessageMs = 0;
    /// How many of `messages` are answers (not prompts): the rows of the usage log.
    std::int64_t answers = 0;
};

/// A named way to start chats: standing instructions, a provider and model, and parameters.
class PresetEntity
{
public:
    /// 0 until the record is first stored.
    std::uint64_t id = 0;
    QString name;
    QString systemPrompt;
    QString provider;
    QString model;
    std::optional<double> temperature;
    std::optional<std::int64_t> maxOutputTokens;
    QString reasoningEffort;
    /// The preset a new chat starts from unless another is chosen; at most one is.
    bool isDefault = false;
};
