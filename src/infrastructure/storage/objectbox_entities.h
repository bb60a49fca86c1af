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
