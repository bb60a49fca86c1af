#include "core/pricing/price_book.h"

#include "core/pricing/cost_estimator.h"
#include "core/providers/provider_catalog.h"

#include <QLocale>

#include <utility>

PriceBook::PriceBook(const PriceTable &shipped, QList<ModelPrice> userPrices)
    : _shipped(shipped)
    , _userPrices(std::move(userPrices))
{
}

std::optional<ModelPrice> PriceBook::find(const QString &provider, const QString &model) const
{
    if (const ProviderInfo *info = findProviderInfo(provider); info && info->isLocal())
        return ModelPrice{.provider = provider, .model = model, .local = true};
    for (auto it = _userPrices.crbegin(); it != _userPrices.crend(); ++it) {
        // A price set before prices were kept per provider has none: it is the model's anywhere.
        if (it->model == model && (it->provider == provider || it->provider.isEmpty()))
            return *it;
    }
    // What the service itself published with its model list is its price for its own names.
    if (&_shipped == &PriceTable::shipped()) {
        if (std::optional<ModelPrice> price = PriceTable::listed(provider, model))
            return price;
    }
    // Imported price data goes before the shipped table; a model it does not price keeps the
    // shipped price.
    if (const PriceTable *imported = PriceTable::imported(); imported && &_shipped == &PriceTable::shipped()) {
        if (std::optional<ModelPrice> price = imported->find(model); price && price->provider == provider)
            return price;
    }
    std::optional<ModelPrice> shipped = _shipped.find(model);
    if (shipped && shipped->provider != provider)
        return std::nullopt;
    return shipped;
}

std::int64_t PriceBook::estimateInputTokens(const QStringList &sentTexts)
{
    std::int64_t tokens = 0;
    for (const QString &text : sentTexts)
        tokens += CostEstimator::estimateTokens(text);
    return tokens;
}

ExchangeCost PriceBook::costOf(const QString &provider, const QString &model, const std::optional<TokenUsage> &reported,
                               const QStringList &sentTexts, const QString &received, const QString &reasoning,
                               std::int64_t imageTokens) const
{
    ExchangeCost cost;
    if (reported) {
        cost.usage = *reported;
    } else {
        cost.estimated = true;
        cost.usage.input = estimateInputTokens(sentTexts) + imageTokens;
        cost.usage.reasoning = reasoning.isEmpty() ? 0 : CostEstimator::estimateTokens(reasoning);
        cost.usage.output = CostEstimator::estimateTokens(received) + cost.usage.reasoning;
    }
    if (const auto price = find(provider, model)) {
        cost.dollars = price->costOf(cost.usage);
        cost.priceEntry = describe(*price, price->rateFor(cost.usage.input));
    }
    return cost;
}

QString PriceBook::describe(const ModelPrice &price, const PriceRate &rate)
{
    if (price.local)
        return QStringLiteral("local");
    return QStringLiteral("%1 (%2): %3").arg(price.model, origin(price), rateText(rate));
}

QString PriceBook::origin(const ModelPrice &price)
{
    if (price.local)
        return QStringLiteral("local");
    if (price.userSet)
        return QStringLiteral("set by you");
    if (!price.importedFrom.isEmpty())
        return price.importedFrom;
    return QStringLiteral("price list")
        + (price.effective.isValid() ? QStringLiteral(", ") + price.effective.toString(Qt::ISODate) : QString());
}

QString PriceBook::rateText(const PriceRate &rate)
{
    // Cents at least, and every digit a price has beyond them ($0.125 stays $0.125).
    const auto dollars = [](double value) {
        QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        const qsizetype decimals = point < 0 ? 0 : text.size() - point - 1;
        return QStringLiteral("$") + (decimals >= 2 ? text : QString::number(value, 'f', 2));
    };
    QString text = dollars(rate.input) + QStringLiteral(" input");
    if (rate.cachedInput)
        text += QStringLiteral(", %1 cached input").arg(dollars(*rate.cachedInput));
    if (rate.cacheWrite)
        text += QStringLiteral(", %1 cache write").arg(dollars(*rate.cacheWrite));
    return text + QStringLiteral(", %1 output per 1M tokens").arg(dollars(rate.output));
}
