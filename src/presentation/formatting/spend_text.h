#pragma once

#include "core/pricing/model_price.h"

#include <QDate>
#include <QString>

#include <optional>

/// The texts that tell what was spent and what a request will cost.
class SpendText
{
public:
    /// The month so far: "This month: $1.2345", with " (estimated)" when part of it is priced
    /// at the fixed table for a model without a known price.
    [[nodiscard]] static QString monthSoFar(double spent, bool estimated);

    /// "Month-end at this pace: $2.4690".
    [[nodiscard]] static QString monthProjection(double projected);

    /// Under the input: "Next request: $0.000123 input" (six decimals), "Next request: price
    /// unknown" without a price, and with @p pastLimit the warning that it would take the month
    /// past the budget limit.
    [[nodiscard]] static QString nextRequest(std::optional<double> dollars, bool pastLimit);

    /// A model's price per million tokens as the model picker shows it: "$2.50 in / $10.00 out
    /// per 1M tokens" (at least two decimals, more where the price has them); "price unknown"
    /// without one.
    [[nodiscard]] static QString perMillion(const std::optional<ModelPrice> &price);

    /// A model without a known price.
    [[nodiscard]] static QString priceUnknown();

    /// "Prices as of 2026-12-01".
    [[nodiscard]] static QString pricesAsOf(const QDate &day);
};
