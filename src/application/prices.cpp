#include "application/prices.h"

PriceBook priceBookWith(QList<ModelPrice> userPrices)
{
    return PriceBook(PriceTable::shipped(), std::move(userPrices));
}
