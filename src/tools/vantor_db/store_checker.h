#pragma once

#include <QStringList>

#include <cstdint>

class Store;

/// Verifies a whole database: every record against its entity's layout and its key, the id
/// sequences against the stored ids, and every index against the records it is built from.
class StoreChecker
{
public:
    explicit StoreChecker(const Store &store) : _store(store) {}

    /// Every problem found, one sentence each naming the entity and id; empty when all is well.
    [[nodiscard]] QStringList run();

    [[nodiscard]] std::uint64_t recordCount() const { return _records; }
    [[nodiscard]] std::uint64_t indexEntryCount() const { return _indexEntries; }

private:
    const Store &_store;
    std::uint64_t _records = 0;
    std::uint64_t _indexEntries = 0;
};
