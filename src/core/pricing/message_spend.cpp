#include "core/pricing/message_spend.h"

#include "core/pricing/cost_estimator.h"

MessageSpend MessageSpend::of(const Figures &figures, const QString &model)
{
    if (figures.cost)
        return {*figures.cost, figures.tokensEstimated, false};
    if (figures.inputTokens || figures.outputTokens) {
        return {CostEstimator::estimateCost(figures.inputTokens.value_or(0), model, figures.outputTokens.value_or(0)),
                true, true};
    }
    return {figures.estimatedCost.value_or(0.0), true, false};
}
