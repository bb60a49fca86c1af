#pragma once

#include "core/pricing/model_price.h"

#include <QList>

class ObjectBoxStore;

/// The prices the user set (PriceOverrideEntity), oldest first, as prices answers can be costed
/// at. Throws StoreError when they cannot be read.
[[nodiscard]] QList<ModelPrice> userPrices(const ObjectBoxStore &store);
