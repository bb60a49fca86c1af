#pragma once

#include "application/budget_policy.h"
#include "application/chat_records.h"
#include "core/text/growing_text.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>

class ApiKeys;
class AttachmentService;
class ChatLedger;
class ProviderRegistry;
struct ReplyReport;

/// One request and its answer, as a state machine has prepared it.
struct ExchangePlan {
    std::uint64_t sessionId = 0;
    QString providerId;
    QString model;
    /// The prompt sent after the history.
    QString prompt;
    /// The files sent with the prompt.
    QList<AttachmentRecord> attachments;
    /// The conversation before the prompt (HistoryRule::conversation); the runner sends what of it
    /// is sent as history.
    QList<MessageRef> conversation;
    /// The answer the new one replaces (kept as an earlier version); null for none.
    MessageRef replacing;
    /// The prompt the new one replaces (edit); null for none.
    MessageRef replacingPrompt;
    /// The chat's standing instructions and parameters.
    RequestOptions options;
};

/// What a running exchange tells the state machine that runs it.
struct ExchangeListener {
    /// Whether the one that waits for the exchange is still there; when it is gone, the
    /// exchange ends at its next step and stores nothing more.
    std::function<bool()> alive;
    /// The request is about to be sent: @p stored are the prompt's records just stored (none
    /// for Regenerate), @p replacingId the answer the new one replaces (0 for none).
    std::function<void(const QList<MessageRef> &stored, std::uint64_t replacingId)> started;
    /// The answer's text so far, after each piece. @p text is the runner's own and stays valid,
    /// growing, until the exchange ends; read it whole (GrowingText::whole) only as often as it
    /// is shown: each read of a grown text copies it once.
    std::function<void(const GrowingText &text)> text;
    /// The model's thinking so far, each time it grows (may be left unset). Like `text`, the
    /// runner's own.
    std::function<void(const QString &reasoning)> reasoning;
};

/// How an exchange ended.
struct ExchangeResult {
    enum class Outcome {
        /// The answer (whole, stopped or failed) is stored.
        stored,
        /// Refused before anything was sent: the provider has no stored key.
        noKey,
        /// Refused before anything was sent: the chat's provider was removed, or its address
        /// would carry the key in the clear (`error` says which).
        providerUnusable,
        /// Refused before anything was sent: the budget blocks requests.
        overBudget,
        /// Refused before anything was sent: the model reads no images and the request holds one,
        /// or an attached file's kept bytes are gone (`error` says which).
        attachmentsRefused,
        /// The prompt could not be stored, so nothing was sent.
        promptNotStored,
        /// The answer arrived but could not be stored: it is in `answer`.
        answerNotStored,
        /// The one that waited is gone; nothing more was stored.
        abandoned,
    };
    Outcome outcome = Outcome::stored;
    /// The records stored, in order (an earlier version comes back marked as such).
    QList<MessageRef> stored;
    /// The answer, stored or not (null when none was had).
    MessageRef answer;
    /// Why storing failed.
    QString error;
    /// The budget's verdict when the request was refused for it.
    BudgetVerdict budget;
};

/**
 * @brief Runs one exchange from start to end in one readable sequence: the budget, the key, the
 * history, the request, the streamed answer, its cost, and storing prompt and answer.
 *
 * Every path that sends a request (a prompt, Regenerate, Edit, Retry) runs through here, so the
 * budget is asked once, here, before any request.
 */
class ExchangeRunner
{
public:
    ExchangeRunner(ChatLedger &ledger, ApiKeys &keys, ProviderRegistry &providers, AttachmentService &attachments);

    /// Runs @p plan; @p report stops it (ReplyReport::stop) and carries the service's counts.
    /// Throws std::invalid_argument for a provider the registry does not hold, before anything.
    QCoro::Task<ExchangeResult> run(ExchangePlan plan, std::shared_ptr<ReplyReport> report, ExchangeListener listener);

    /// A message of @p content and @p role priced for @p model by the text-length estimate: a
    /// prompt as input tokens, anything else as output tokens. A prompt's cost is 0: its
    /// exchange's cost is on the answer.
    [[nodiscard]] static MessageRecord pricedMessage(const QString &content, const QString &role, const QString &model);

private:
    ChatLedger &_ledger;
    ApiKeys &_keys;
    ProviderRegistry &_providers;
    AttachmentService &_attachments;
};
