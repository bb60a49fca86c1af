#pragma once

#include "application/month_spend.h"

/// What the budget says of the month so far.
struct BudgetVerdict {
    enum class Level { none, approaching, exceeded };
    Level level = Level::none;
    /// No request may be sent: the limit is reached, or the spend cannot be totalled, and the
    /// user asked to block.
    bool blocksRequests = false;
    /// The verdict rests on a spend that could not be totalled (MonthSpend::unknownBecause).
    bool spendUnknown = false;
};

/// The budget's rule, in one place: asked by every path that sends a request and by the screens
/// that show the budget; it reads nothing and decides from the figures it is given.
class BudgetPolicy
{
public:
    /// The share of the limit from which the budget warns.
    static constexpr double warnAt = 0.85;

    /// The verdict on @p spend under @p settings. Without a limit (0, negative or not a number)
    /// nothing is said. A spend that cannot be totalled fails closed: it blocks where blocking
    /// is on, and warns otherwise.
    [[nodiscard]] static BudgetVerdict assess(const MonthSpend &spend, const BudgetSettings &settings);

    /// Whether sending a request costing @p requestDollars would take @p spend past a limit.
    [[nodiscard]] static bool wouldPass(const MonthSpend &spend, double requestDollars, const BudgetSettings &settings);
};
