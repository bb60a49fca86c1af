#include "application/exchange_runner.h"

#include "application/api_keys.h"
#include "application/attachment_service.h"
#include "application/chat_ledger.h"
#include "application/history_rule.h"
#include "application/ledger_error.h"
#include "application/provider_registry.h"
#include "core/pricing/cost_estimator.h"
#include "core/pricing/image_tokens.h"
#include "core/providers/image_input.h"
#include "core/providers/provider_address.h"
#include "core/providers/provider_catalog.h"

#include <QDateTime>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QLoggingCategory>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcLedger)

namespace {

/// The length from which a stored answer's text is put together off the GUI thread (1 Mi units).
constexpr qsizetype longTextOffTheGuiThread = qsizetype(1) << 20;

/// Puts the counts, the cost and the price entry of @p cost on @p answer.
void recordCost(MessageRecord &answer, const ExchangeCost &cost)
{
    answer.inputTokens = cost.usage.input;
    answer.cachedInputTokens = cost.usage.cachedInput;
    answer.cacheWriteTokens = cost.usage.cacheWrite > 0 ? std::optional(cost.usage.cacheWrite) : std::nullopt;
    answer.outputTokens = cost.usage.output;
    answer.reasoningTokens = cost.usage.reasoning;
    answer.tokensEstimated = cost.estimated;
    answer.cost = cost.dollars;
    answer.priceEntry = cost.priceEntry;
}

} // namespace

ExchangeRunner::ExchangeRunner(ChatLedger &ledger, ApiKeys &keys, ProviderRegistry &providers,
                               AttachmentService &attachments)
    : _ledger(ledger)
    , _keys(keys)
    , _providers(providers)
    , _attachments(attachments)
{
}

MessageRecord ExchangeRunner::pricedMessage(const QString &content, const QString &role, const QString &model)
{
    const std::int64_t tokens = CostEstimator::estimateTokens(content);
    const bool isPrompt = role == QLatin1String("user");
    MessageRecord message{.content = content, .role = role};
    message.estimatedTokens = tokens;
    message.estimatedCost = CostEstimator::estimateCost(isPrompt ? tokens : 0, model, isPrompt ? 0 : tokens);
    if (isPrompt)
        message.cost = 0.0;
    return message;
}

QCoro::Task<ExchangeResult> ExchangeRunner::run(ExchangePlan plan, std::shared_ptr<ReplyReport> report,
                                                ExchangeListener listener)
{
    using Outcome = ExchangeResult::Outcome;
    ExchangeResult result;
    // Shared: a provider changed or removed while its answer streams lives until the answer ends.
    const std::shared_ptr<BaseAIProvider> provider = _providers.share(plan.providerId);
    const ProviderInfo *row = findProviderInfo(plan.providerId);
    if (!provider || !row) {
        result.outcome = Outcome::providerUnusable;
        result.error = row ? QStringLiteral("%1 was removed in Settings: this chat can be read, not continued")
                                 .arg(row->displayName)
                           : QStringLiteral("No provider is known as \"%1\": this chat can be read, not continued")
                                 .arg(plan.providerId);
        co_return result;
    }
    const ProviderInfo info = *row;

    // 1. The budget: a request that it blocks is never sent, whichever path asked for it.
    const MonthSpend spend = _ledger.monthSpend(MonthWindow::containing(QDateTime::currentDateTime()));
    BudgetSettings budget;
    try {
        budget = _ledger.budget();
    } catch (const LedgerError &e) {
        // Without the settings record the limit is unknown: no request goes out.
        qCWarning(lcLedger, "%s", e.what());
        result.outcome = Outcome::overBudget;
        result.budget = BudgetVerdict{.level = BudgetVerdict::Level::exceeded, .blocksRequests = true, .spendUnknown = true};
        co_return result;
    }
    result.budget = BudgetPolicy::assess(spend, budget);
    if (result.budget.blocksRequests) {
        result.outcome = Outcome::overBudget;
        co_return result;
    }

    // 2. The key.
    const std::optional<QString> apiKey = co_await _keys.get(plan.providerId);
    if (!listener.alive()) {
        result.outcome = Outcome::abandoned;
        co_return result;
    }
    if (!apiKey && info.needsKey) {
        result.outcome = Outcome::noKey;
        co_return result;
    }
    if (apiKey && !apiKey->isEmpty() && !ProviderAddress::carriesKeySafely(info.address)) {
        result.outcome = Outcome::providerUnusable;
        result.error = ProviderAddress::keyInTheClear(info.address);
        co_return result;
    }

    // 3. The history with its attachments, and the prompt stored before anything is sent.
    QList<ChatMessage> history = HistoryRule::sent(plan.conversation);
    QList<MessageAttachment> attached;
    std::int64_t sentImageTokens = imageTokens(info.kind, plan.attachments);
    bool images = std::any_of(plan.attachments.begin(), plan.attachments.end(),
                              [](const AttachmentRecord &a) { return a.isImage(); });
    try {
        qsizetype at = 0;
        for (const MessageRef &message : plan.conversation) {
            if (!HistoryRule::isSent(*message))
                continue;
            if (!message->attachments.isEmpty()) {
                history[at].attachments = _attachments.forRequest(message->attachments);
                sentImageTokens += imageTokens(info.kind, message->attachments);
                images = images || hasImages(history[at].attachments);
            }
            ++at;
        }
        attached = _attachments.forRequest(plan.attachments);
    } catch (const LedgerError &e) {
        result.outcome = Outcome::attachmentsRefused;
        result.error = QString::fromUtf8(e.what());
        co_return result;
    }
    // Never sent to fail at the service, and be billed for it.
    if (images && imageInput(info, plan.model) == ImageInput::refuses) {
        result.outcome = Outcome::attachmentsRefused;
        result.error = QStringLiteral("%1 reads no images: remove the image, or ask in a chat with a model that reads them")
                           .arg(plan.model);
        co_return result;
    }
    QStringList sentTexts;
    if (!plan.options.systemPrompt.isEmpty())
        sentTexts.append(plan.options.systemPrompt); // sent, and billed, with every request
    for (const ChatMessage &message : history)
        sentTexts.append(withAttachedText(message.content, message.attachments));
    sentTexts.append(withAttachedText(plan.prompt, attached));
    const bool newPrompt = !plan.replacing || plan.replacingPrompt;
    if (newPrompt) {
        try {
            MessageRecord prompt = pricedMessage(sentTexts.constLast(), QStringLiteral("user"), plan.model);
            prompt.content = plan.prompt;
            prompt.attachments = plan.attachments;
            if (const std::int64_t tokens = imageTokens(info.kind, plan.attachments); tokens > 0) {
                *prompt.estimatedTokens += tokens;
                prompt.estimatedCost = CostEstimator::estimateCost(*prompt.estimatedTokens, plan.model, 0);
            }
            if (plan.replacingPrompt) {
                const auto versions = _ledger.storeVersion(plan.sessionId, *plan.replacingPrompt, std::move(prompt));
                result.stored = {versions.replaced, versions.replacement};
            } else {
                result.stored = {_ledger.storeMessage(plan.sessionId, std::move(prompt))};
            }
        } catch (const LedgerError &e) {
            result.outcome = Outcome::promptNotStored;
            result.error = QString::fromUtf8(e.what());
            co_return result;
        }
    }

    // 4. The request and its answer, piece by piece.
    listener.started(result.stored, plan.replacing ? plan.replacing->id : 0);
    GrowingText reply;
    QString failure;
    try {
        auto stream = provider->sendMessageStream(apiKey.value_or(QString()), std::move(history), plan.model, plan.prompt,
                                                  report, plan.options, std::move(attached));
        qsizetype thought = 0;
        auto it = co_await stream.begin();
        while (it != stream.end() && !report->stopped()) {
            if (!listener.alive()) {
                result.outcome = Outcome::abandoned;
                co_return result;
            }
            if (report->failure) {
                failure = *it; // the last piece says what failed; it is not part of the answer
                break;
            }
            const QString &piece = *it;
            // An empty piece that came with more thinking is the thinking's arrival, not the answer's.
            const bool thinking = report->reasoning.size() != thought;
            if (thinking) {
                thought = report->reasoning.size();
                if (listener.reasoning)
                    listener.reasoning(report->reasoning);
            }
            if (!thinking || !piece.isEmpty()) {
                reply.append(piece);
                listener.text(reply);
            }
            co_await ++it;
        }
    } catch (const std::exception &e) {
        failure = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
    if (!listener.alive()) {
        result.outcome = Outcome::abandoned;
        co_return result;
    }

    // 5. What it cost.
    MessageRecord answer;
    if (!failure.isEmpty()) {
        // Kept so that nothing the user saw is lost, but priced at nothing: no answer was had.
        QString content;
        if (reply.size() >= longTextOffTheGuiThread) {
            // A fresh copy of a long answer faults in its pages for tens of milliseconds: it is
            // made on a worker thread while the window goes on drawing.
            QFuture<QString> joined =
                QtConcurrent::run([shown = reply, failure] { return shown.joined(QStringLiteral("\n\n") + failure); });
            content = co_await joined;
            if (!listener.alive()) {
                result.outcome = Outcome::abandoned;
                co_return result;
            }
        } else {
            content = reply.isEmpty() ? failure : reply.joined(QStringLiteral("\n\n") + failure);
        }
        answer = MessageRecord{.content = std::move(content),
                               .role = QStringLiteral("assistant"),
                               .estimatedTokens = 0,
                               .estimatedCost = 0.0,
                               .outcome = MessageRecord::failedOutcome};
        recordCost(answer, ExchangeCost{.usage = {}, .estimated = false, .dollars = 0.0, .priceEntry = {}});
    } else {
        answer = pricedMessage(reply.whole(), QStringLiteral("assistant"), plan.model);
        const bool stopped = report->stopped();
        if (stopped)
            answer.outcome = MessageRecord::stoppedOutcome;
        try {
            // A stopped answer never had the service's counts: it is costed at its estimate.
            ExchangeCost cost = _ledger.priceBook().costOf(plan.providerId, plan.model,
                                                           stopped ? std::nullopt : report->usage, sentTexts, reply.whole(),
                                                           report->reasoning, sentImageTokens);
            if (report->reportedCost && !stopped && !info.isLocal()) {
                // A router that bills for the model behind it says what it charged: that is the cost.
                cost.dollars = *report->reportedCost;
                cost.priceEntry = QStringLiteral("reported by %1").arg(info.displayName);
            }
            recordCost(answer, cost);
        } catch (const LedgerError &e) {
            // The user's prices cannot be read: the answer is stored without a cost, counted at its estimate.
            qCWarning(lcLedger, "%s", e.what());
        }
    }

    answer.reasoning = report->reasoning;

    // What the provider learnt of its service (a field it refused) is kept for the next run.
    _providers.remember(plan.providerId);

    // 6. The answer stored.
    try {
        // A chat deleted while its answer streamed keeps what the answer cost, not its text.
        if (const SessionRef stored = _ledger.session(plan.sessionId); stored && stored->deletedAt) {
            answer.content.clear();
            answer.reasoning.clear();
        }
        if (plan.replacing) {
            const auto versions = _ledger.storeVersion(plan.sessionId, *plan.replacing, answer);
            result.stored += {versions.replaced, versions.replacement};
            result.answer = versions.replacement;
        } else {
            result.answer = _ledger.storeMessage(plan.sessionId, answer);
            result.stored.append(result.answer);
        }
    } catch (const LedgerError &e) {
        result.outcome = Outcome::answerNotStored;
        result.answer = std::make_shared<const MessageRecord>(std::move(answer));
        result.error = QString::fromUtf8(e.what());
    }
    co_return result;
}
