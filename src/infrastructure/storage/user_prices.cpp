#include "infrastructure/storage/user_prices.h"

#include "infrastructure/storage/objectbox_entities.h"
#include "infrastructure/storage/objectbox_store.h"

#include <algorithm>

QList<ModelPrice> userPrices(const ObjectBoxStore &store)
{
    auto records = store.store().box<PriceOverrideEntity>().getAll();
    std::stable_sort(records.begin(), records.end(),
                     [](const auto &a, const auto &b) { return a->setAt < b->setAt; });
    QList<ModelPrice> prices;
    prices.reserve(static_cast<qsizetype>(records.size()));
    for (const auto &record : records) {
        ModelPrice price;
        price.provider = record->provider;
        price.model = record->model;
        price.effective = toLocalQDateTime(record->setAt).date();
        price.base = PriceRate{record->inputPerMillion, record->cachedInputPerMillion, record->outputPerMillion};
        price.userSet = true;
        prices.append(std::move(price));
    }
    return prices;
}
