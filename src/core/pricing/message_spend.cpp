#include "core/pricing/message_spend.h"

#include "core/pricing/cost_estimator.h"

#include <cmath>
#include <limits>

bool MessageSpend::isValidDollars(double dollars)
{
    return std::isfinite(dollars) && dollars >= 0.0;
}

MessageSpend MessageSpend::of(const Figures &figures, const QString &model)
{
    // A stored cost that is no number of 0 or more is damage: it comes out as NaN, so that every
    // total it enters says so and the budget fails closed instead of counting it.
    const auto checked = [](double dollars) {
        return isValidDollars(dollars) ? dollars : std::numeric_limits<double>::quiet_NaN();
    };
    if (figures.cost)
        return {checked(*figures.cost), figures.tokensEstimated, false};
    if (figures.inputTokens || figures.outputTokens) {
        return {CostEstimator::estimateCost(figures.inputTokens.value_or(0), model, figures.outputTokens.value_or(0)),
                true, true};
    }
    return {checked(figures.estimatedCost.value_or(0.0)), true, false};
}
