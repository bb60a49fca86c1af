#include "application/next_request_cost.h"

#include "application/budget_policy.h"
#include "application/history_rule.h"
#include "core/pricing/cost_estimator.h"
#include "core/pricing/image_tokens.h"
#include "core/providers/provider_catalog.h"

namespace {

std::int64_t attachmentTokens(ProviderKind kind, const QList<AttachmentRecord> &attachments)
{
    std::int64_t tokens = imageTokens(kind, attachments);
    for (const AttachmentRecord &a : attachments) {
        if (!a.isImage())
            tokens += (a.textLength + 3) / 4 + CostEstimator::estimateTokens(a.name) + 4; // the fence and its name
    }
    return tokens;
}

} // namespace

NextRequestCost NextRequestCost::of(const OpenSession &session, const QString &draft, const PriceBook &prices,
                                    const MonthSpend &spend, const BudgetSettings &budget,
                                    const QList<AttachmentRecord> &attachments)
{
    const ProviderInfo *row = findProviderInfo(session.selectedProvider);
    const ProviderKind kind = row ? row->kind : ProviderKind::openAiCompatible;
    NextRequestCost cost;
    cost.inputTokens = CostEstimator::estimateTokens(draft) + CostEstimator::estimateTokens(session.options.systemPrompt)
        + attachmentTokens(kind, attachments);
    cost.thinkingTokens = thinkingFor(session.options.reasoningEffort);
    cost.inputTokens += session.earlier.sentTextTokens + attachmentTokens(kind, session.earlier.sentAttachments);
    for (const MessageRef &message : session.messages) {
        if (HistoryRule::isSent(*message))
            cost.inputTokens += CostEstimator::estimateTokens(message->content) + attachmentTokens(kind, message->attachments);
    }
    double forLimit = 0.0;
    if (const auto price = prices.find(session.selectedProvider, session.selectedModel)) {
        cost.dollars = price->costOf(TokenUsage{.input = cost.inputTokens, .output = cost.thinkingTokens,
                                                .reasoning = cost.thinkingTokens});
        forLimit = *cost.dollars;
    } else {
        forLimit = CostEstimator::estimateCost(cost.inputTokens, session.selectedModel, cost.thinkingTokens);
    }
    cost.pastLimit = BudgetPolicy::wouldPass(spend, forLimit, budget);
    return cost;
}

std::int64_t NextRequestCost::thinkingFor(const QString &effort)
{
    // The thinking budgets the services give these efforts (Gemini 2.5, Anthropic): what a
    // model may spend on a hard prompt, an easy one spending less.
    if (effort == QLatin1String(ReasoningEffort::low))
        return 2048;
    if (effort == QLatin1String(ReasoningEffort::medium))
        return 8192;
    if (effort == QLatin1String(ReasoningEffort::high))
        return 24576;
    return 0;
}
