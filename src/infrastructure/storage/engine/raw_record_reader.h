#pragma once

#include "infrastructure/storage/engine/model.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class StoreTransaction;

/// Unchecked access for tools that inspect a database (vantor-db): the stored records and index
/// entries as raw keys and bytes, without verifying them. The application reads through Box and
/// StoreTransaction, which verify every record.
///
/// Works inside @p txn; the bytes it hands out are valid until that transaction ends.
class RawRecordReader
{
public:
    using Visit = std::function<void(std::span<const std::uint8_t> key, std::span<const std::uint8_t> value)>;

    explicit RawRecordReader(StoreTransaction &txn) : _txn(txn) {}

    /// Calls @p visit with every stored record of @p entity as its key and bytes, in key order.
    void forEachRecord(const ModelEntity &entity, const Visit &visit) const;
    /// Calls @p visit with every entry of @p property's index (the indexed value and a record id),
    /// in order.
    void forEachIndexEntry(const ModelProperty &property, const Visit &visit) const;
    /// The stored bytes of record @p id of @p entity, or nothing when there is none.
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> record(const ModelEntity &entity, std::uint64_t id) const;
    /// Whether @p property's index lists record @p id under @p value.
    [[nodiscard]] bool hasIndexEntry(const ModelProperty &property, std::uint64_t value, std::uint64_t id) const;

private:
    StoreTransaction &_txn;
};
