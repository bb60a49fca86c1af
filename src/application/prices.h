#pragma once

#include "core/pricing/model_price.h"
#include "core/pricing/price_book.h"

#include <QList>

/// The prices answers are costed at: the user's own (@p userPrices, oldest first) over the
/// shipped table. The one place that pairs them.
[[nodiscard]] PriceBook priceBookWith(QList<ModelPrice> userPrices);
