#include "application/budget_policy.h"

#include "core/pricing/message_spend.h"

BudgetVerdict BudgetPolicy::assess(const MonthSpend &spend, const BudgetSettings &settings)
{
    BudgetVerdict verdict;
    if (!(settings.limit > 0.0)) // also NaN
        return verdict;
    // A total that is no spend (NaN, negative) cannot be compared with the limit: NaN >= limit
    // is false. It fails closed as a total that could not be taken.
    if (!spend.unknownBecause.isEmpty() || !MessageSpend::isValidDollars(spend.dollars)) {
        verdict.spendUnknown = true;
        verdict.level = settings.blockOnLimit ? BudgetVerdict::Level::exceeded : BudgetVerdict::Level::approaching;
        verdict.blocksRequests = settings.blockOnLimit;
        return verdict;
    }
    if (spend.dollars >= settings.limit) {
        verdict.level = BudgetVerdict::Level::exceeded;
        verdict.blocksRequests = settings.blockOnLimit;
    } else if (spend.dollars >= warnAt * settings.limit) {
        verdict.level = BudgetVerdict::Level::approaching;
    }
    return verdict;
}

bool BudgetPolicy::wouldPass(const MonthSpend &spend, double requestDollars, const BudgetSettings &settings)
{
    return settings.limit > 0.0
        && (!MessageSpend::isValidDollars(spend.dollars) || !(spend.dollars + requestDollars <= settings.limit));
}
