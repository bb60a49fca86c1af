#include "core/pricing/cost_estimator.h"

#include <array>

namespace {

struct PriceEntry {
    const char *model;
    ModelPricing pricing;
};

constexpr std::array<PriceEntry, 5> priceTable{{
    {"gpt-4o", {0.005, 0.015}},
    {"gpt-4o-mini", {0.00015, 0.0006}},
    {"gpt-3.5-turbo", {0.0005, 0.0015}},
    {"gemini-1.5-pro", {0.0035, 0.0105}},
    {"gemini-1.5-flash", {0.000075, 0.0003}},
}};

const ModelPricing *lookup(const QString &model)
{
    for (const auto &entry : priceTable) {
        if (model == QLatin1String(entry.model))
            return &entry.pricing;
    }
    return nullptr;
}

} // namespace

ModelPricing CostEstimator::pricingFor(const QString &model)
{
    if (const auto *pricing = lookup(model))
        return *pricing;
    return *lookup(QLatin1String(fallbackModel));
}

double CostEstimator::estimateCost(std::int64_t inputTokens, const QString &model, std::int64_t outputTokens)
{
    const ModelPricing pricing = pricingFor(model);
    // Divide, then multiply, then add: the order fixes the last digits of the result.
    const double input = static_cast<double>(inputTokens) / 1000.0 * pricing.inputPer1k;
    const double output = static_cast<double>(outputTokens) / 1000.0 * pricing.outputPer1k;
    return input + output;
}

std::int64_t CostEstimator::estimateTokens(const QString &text)
{
    return estimateTokens(text.size());
}

std::int64_t CostEstimator::estimateTokens(qsizetype length)
{
    return length <= 0 ? 0 : (static_cast<std::int64_t>(length) + 3) / 4;
}
