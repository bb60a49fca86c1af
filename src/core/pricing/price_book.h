#pragma once

#include "core/pricing/model_price.h"
#include "core/pricing/price_table.h"
#include "core/pricing/token_usage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// What one exchange cost, as stored on its answer.
struct ExchangeCost {
    TokenUsage usage;
    /// The service reported no counts: `usage` is the estimate of what was sent and received.
    bool estimated = false;
    /// US dollars; absent when no price is known for the model.
    std::optional<double> dollars;
    /// The price used, written out in full (see PriceBook::describe), empty without one.
    QString priceEntry;
};

/**
 * @brief The prices answers are costed at: the user's own prices first, then the shipped table.
 *
 * Each answer stores its cost together with the price entry it used, so a price changed later
 * applies to new answers only.
 */
class PriceBook
{
public:
    /// @p userPrices: the prices the user set, oldest first (the last one for a model wins).
    explicit PriceBook(const PriceTable &shipped = PriceTable::shipped(), QList<ModelPrice> userPrices = {});

    /// The price for @p model of @p provider, or nothing when neither the user nor the table
    /// gives one. The same model name at another provider (a router's "openai/gpt-4o", a local
    /// server's copy) is another price. A provider on this machine (or marked local) prices
    /// every model at nothing (`local`).
    [[nodiscard]] std::optional<ModelPrice> find(const QString &provider, const QString &model) const;

    /// The cost of one exchange with @p model of @p provider. With @p reported (the service's own counts) those
    /// are used; without, the estimate counts every text sent (@p sentTexts: the history and the
    /// prompt) as input and @p received as output, each by the application's length rule.
    /// The estimate counts @p reasoning (the model's thinking, when the service streamed it) as
    /// output too, and as its reasoning part, and @p imageTokens (the images sent) as input.
    [[nodiscard]] ExchangeCost costOf(const QString &provider, const QString &model,
                                      const std::optional<TokenUsage> &reported,
                                      const QStringList &sentTexts, const QString &received,
                                      const QString &reasoning = {}, std::int64_t imageTokens = 0) const;

    /// The estimated input tokens of sending @p sentTexts (each text counted by the length rule).
    [[nodiscard]] static std::int64_t estimateInputTokens(const QStringList &sentTexts);

    /// The price as stored with an answer, e.g. "gpt-4.1 (price list, 2025-04-14): $2.00 input,
    /// $0.50 cached input, $8.00 output per 1M tokens".
    [[nodiscard]] static QString describe(const ModelPrice &price, const PriceRate &rate);
    /// Where @p price comes from: "price list, 2025-04-14" or "set by you".
    [[nodiscard]] static QString origin(const ModelPrice &price);
    /// "$2.00 input, $0.50 cached input, $8.00 output per 1M tokens".
    [[nodiscard]] static QString rateText(const PriceRate &rate);

private:
    const PriceTable &_shipped;
    QList<ModelPrice> _userPrices;
};
