#pragma once

#include "core/utils/month_window.h"

#include <QString>

/// What the stored messages spent in one local calendar month.
struct MonthSpend {
    MonthWindow month;
    double dollars = 0.0;
    /// Part of it is an estimate: counts the service did not report, an answer's model without a
    /// known price, or an answer stored before counts were kept.
    bool estimated = false;
    /// Why the total could not be taken ("a stored message is damaged (ChatMessage 12)"); empty
    /// when `dollars` is the month's total.
    QString unknownBecause;
};

/// The budget the user set.
struct BudgetSettings {
    /// US dollars a month; 0 (or less) for no limit.
    double limit = 0.0;
    bool blockOnLimit = false;
};
