#pragma once

#include <QString>

#include <cstdint>
#include <utility>

/// Price of one model in US dollars per 1,000 tokens.
struct ModelPricing {
    double inputPer1k = 0.0;
    double outputPer1k = 0.0;
};

/// The application's one rule for token counts and its fixed price table.
class CostEstimator
{
public:
    /// The fallback for every model identifier that is not in the table.
    static constexpr const char *fallbackModel = "gpt-4o-mini";

    /// Estimated price in dollars; an unknown model (exact, case-sensitive match) is priced
    /// as "gpt-4o-mini".
    [[nodiscard]] static double estimateCost(std::int64_t inputTokens, const QString &model,
                                             std::int64_t outputTokens);

    /// The pricing used for @p model, after the fallback.
    [[nodiscard]] static ModelPricing pricingFor(const QString &model);

    /// ceil(L / 4) with L the text's length in UTF-16 code units; 0 for an empty text.
    [[nodiscard]] static std::int64_t estimateTokens(const QString &text);
    /// The same for a text of @p length UTF-16 code units (one not decoded).
    [[nodiscard]] static std::int64_t estimateTokens(qsizetype length);
};
