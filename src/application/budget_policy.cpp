#include "application/budget_policy.h"

BudgetVerdict BudgetPolicy::assess(const MonthSpend &spend, const BudgetSettings &settings)
{
    BudgetVerdict verdict;
    if (!(settings.limit > 0.0)) // also NaN
        return verdict;
    if (!spend.unknownBecause.isEmpty()) {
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
    return settings.limit > 0.0 && spend.dollars + requestDollars > settings.limit;
}
