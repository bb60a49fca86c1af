#pragma once

#include "core/pricing/model_price.h"
#include "core/pricing/token_usage.h"
#include "core/providers/message_attachment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/// Who wrote a message. The text form of a value is its name.
enum class MessageRole { user, assistant };

/// "user" or "assistant".
[[nodiscard]] QString messageRoleName(MessageRole role);

/// Only the exact text "user" gives `user`; every other text gives `assistant`.
[[nodiscard]] MessageRole messageRoleFromText(const QString &text);

/// A provider-neutral message handed to a provider; providers read it and keep nothing.
struct ChatMessage {
    QString content;
    MessageRole role = MessageRole::user;
    /// The files sent with a prompt (an answer has none).
    QList<MessageAttachment> attachments;

    friend bool operator==(const ChatMessage &, const ChatMessage &) = default;
};

/// The efforts a chat can ask a reasoning model for; empty means the service's default.
/// Each kind of service maps them onto its own setting (an effort name, a thinking level or a
/// thinking budget in tokens).
namespace ReasoningEffort {
inline constexpr const char *low = "low";
inline constexpr const char *medium = "medium";
inline constexpr const char *high = "high";
} // namespace ReasoningEffort

/// How one request asks for its answer beyond the history: the chat's standing instructions and
/// parameters. An unset field leaves the service's default.
struct RequestOptions {
    /// Standing instructions sent ahead of the history ("Answer in German."); empty for none.
    QString systemPrompt;
    std::optional<double> temperature;
    /// The longest answer, in tokens.
    std::optional<int> maxOutputTokens;
    /// "", ReasoningEffort::low, ::medium or ::high.
    QString reasoningEffort;

    friend bool operator==(const RequestOptions &, const RequestOptions &) = default;
};

/// What a streamed reply reports beside its text pieces, and how its reader stops it.
struct ReplyReport {
    /// The service's own token counts for the exchange, when it sends them (the last figures it
    /// sent; absent when the reply ended first).
    std::optional<TokenUsage> usage;
    /// What the service says the exchange cost in US dollars, when it says so (a router that
    /// bills for the model behind it).
    std::optional<double> reportedCost;
    /// The model's reasoning ("thinking") as it streamed, kept apart from the answer. While the
    /// model thinks the reply hands over empty pieces, one per arrival, so a reader sees it grow.
    QString reasoning;
    /// The request fields the service named when it refused the request (HTTP 400 or 422).
    QStringList refusedParameters;
    /// Set when the exchange failed, before its last piece ("Error: " + this description) is
    /// handed over: that piece is the failure, not part of the answer.
    std::optional<QString> failure;

    /// Ends the exchange at once: the connection is closed and the sequence ends with no further
    /// piece and no failure. Does nothing once the exchange is over.
    void stop();
    [[nodiscard]] bool stopped() const { return _stopped; }
    /// Installed by the provider while its exchange runs: what stop() does to the connection.
    void setCloser(std::function<void()> closer);

private:
    bool _stopped = false;
    std::function<void()> _closer;
};

/// What a service said of a key it was shown (one cheap call: its model list).
struct KeyCheck {
    enum class Verdict {
        accepted,   ///< the service answered the call the key authorised
        refused,    ///< the service refused the key (401 or 403)
        unreachable ///< no verdict: the service could not be reached or failed otherwise
    };
    Verdict verdict = Verdict::unreachable;
    /// What was seen when there is no acceptance: "HTTP 401", "no answer within 15 s".
    QString detail;
};

/// A service's model list, or why it could not be had.
struct ModelListing {
    QStringList models;
    /// Empty when the list was had; otherwise what went wrong ("HTTP 401 Unauthorized: …",
    /// "no answer within 15 s", "the reply was not a model list").
    QString failure;
    /// The prices the service published with the list (a router's), for its own model names.
    QList<ModelPrice> prices;
    /// The models the list says read images, and those it says read none (a router's input
    /// modalities); a model in neither is not said.
    QStringList imageModels;
    QStringList textModels;
};

/// One hosted model service behind a common interface.
///
/// Implementations never let a failure escape as an exception: a streamed reply ends with one
/// piece "Error: " + description, and a failed model list gives the provider's built-in list.
class BaseAIProvider
{
public:
    virtual ~BaseAIProvider();

    /// The provider identifier: "openai", "gemini", "anthropic", or a row the user added.
    [[nodiscard]] virtual QString id() const = 0;

    /// Model identifiers the service offers for @p apiKey, in the service's order; the
    /// provider's fixed list when the service's cannot be had.
    virtual QCoro::Task<QStringList> getAvailableModels(QString apiKey) = 0;

    /// The service's own model list for @p apiKey (an empty key sends none), or why it failed.
    virtual QCoro::Task<ModelListing> listModels(QString apiKey) = 0;

    /// Request fields left out because the service refused them ("stream_options").
    [[nodiscard]] virtual QStringList leftOutParameters() const { return {}; }
    /// Leaves out @p names from now on (as remembered from an earlier run).
    virtual void setLeftOutParameters(QStringList names) { Q_UNUSED(names); }

    /// Whether the service takes @p apiKey, by one cheap call; never throws. A provider that
    /// cannot tell says so (unreachable).
    virtual QCoro::Task<KeyCheck> checkKey(QString apiKey);

    /// The reply to @p prompt after @p history (oldest first, without the prompt), piece by piece,
    /// asked for as @p options say. Nothing is sent before the first read; destroying the
    /// generator aborts the exchange. The service's token counts and the model's reasoning, when
    /// it sends them, go to @p report as they arrive. @p attachments go with the prompt.
    virtual QCoro::AsyncGenerator<QString> sendMessageStream(QString apiKey, QList<ChatMessage> history,
                                                             QString model, QString prompt,
                                                             std::shared_ptr<ReplyReport> report = {},
                                                             RequestOptions options = {},
                                                             QList<MessageAttachment> attachments = {}) = 0;
};
