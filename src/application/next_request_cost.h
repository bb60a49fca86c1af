#pragma once

#include "application/chat_records.h"
#include "application/month_spend.h"
#include "core/pricing/price_book.h"

#include <cstdint>
#include <optional>

/// What sending a draft in a chat would cost as input: the history the exchange would send
/// (HistoryRule) and the draft, at the model's price.
struct NextRequestCost {
    std::int64_t inputTokens = 0;
    /// Absent when the model has no known price.
    std::optional<double> dollars;
    /// The month's spend and this request pass the limit (priced at the fixed table when the
    /// model has no known price).
    bool pastLimit = false;

    /// Sending @p draft in @p session at @p prices, with @p spend spent under @p budget.
    [[nodiscard]] static NextRequestCost of(const OpenSession &session, const QString &draft, const PriceBook &prices,
                                            const MonthSpend &spend, const BudgetSettings &budget);
};
