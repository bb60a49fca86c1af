#pragma once

#include "infrastructure/storage/engine/lmdb_txn.h"
#include "infrastructure/storage/engine/model.h"
#include "infrastructure/storage/engine/record_view.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <shared_mutex>
#include <span>
#include <vector>

namespace flatbuffers {
class FlatBufferBuilder;
}

class StoreEngine;
class StoreError;
class TextCache;

/// One transaction on a StoreEngine, speaking in entities, ids and records. Made by
/// StoreEngine::read() and StoreEngine::write(); a record it returns is valid until the next read
/// in the same transaction or the transaction's end.
class StoreTransaction
{
public:
    StoreTransaction(StoreEngine &engine, LmdbTxn txn, bool writable);
    /// A read transaction of its own, which may be used on another thread than the engine's: it
    /// ends with itself, decodes no text through the engine's cache, and holds @p mapInUse until
    /// it has ended, so that the map stays where its records point.
    StoreTransaction(StoreEngine &engine, LmdbTxn txn, std::shared_lock<std::shared_mutex> mapInUse);
    StoreTransaction(const StoreTransaction &) = delete;
    StoreTransaction &operator=(const StoreTransaction &) = delete;
    ~StoreTransaction();

    /// The verified record @p id of @p entity, or nothing when there is none.
    [[nodiscard]] std::optional<RecordView> record(const ModelEntity &entity, std::uint64_t id);
    /// Calls @p visit with every record of @p entity from id @p fromId on, verified, in ascending
    /// id order. @p onDamaged as in forEachIndexed().
    void forEachRecord(const ModelEntity &entity, const std::function<void(const RecordView &)> &visit,
                       std::uint64_t fromId = 0, const std::function<void(const StoreError &)> &onDamaged = {});
    /// Calls @p visit with every record of @p entity whose indexed @p property holds @p value and
    /// whose id is in [@p fromId, @p belowId), in ascending id order. An index entry without a
    /// matching record is an error. With @p onDamaged, a record that cannot be read (also when
    /// @p visit finds it damaged) is handed to it as its error and the others are still visited.
    void forEachIndexed(const ModelEntity &entity, const ModelProperty &property, std::uint64_t value,
                        const std::function<void(const RecordView &)> &visit,
                        const std::function<void(const StoreError &)> &onDamaged = {}, std::uint64_t fromId = 0,
                        std::uint64_t belowId = std::numeric_limits<std::uint64_t>::max());

    /// The record ids the index of @p property lists under @p value, ascending (no record is read).
    [[nodiscard]] std::vector<std::uint64_t> indexedIds(const ModelEntity &entity, const ModelProperty &property,
                                                        std::uint64_t value);
    /// How many record ids the index of @p property lists under @p value, read from the index
    /// alone (no record is read).
    [[nodiscard]] std::size_t indexedCount(const ModelProperty &property, std::uint64_t value);

    /// How many records @p entity has.
    [[nodiscard]] std::size_t recordCount(const ModelEntity &entity);
    /// The highest id @p entity has ever handed out.
    [[nodiscard]] std::uint64_t lastId(const ModelEntity &entity);
    /// The highest id among the stored records of @p entity, 0 when it has none.
    [[nodiscard]] std::uint64_t highestStoredId(const ModelEntity &entity);

    // Writing (only in a write transaction).

    /// A new id for @p entity, greater than every id it has had.
    [[nodiscard]] std::uint64_t nextId(const ModelEntity &entity);
    /// Stores the record @p id of @p entity, built by @p build into a cleared FlatBuffers builder,
    /// and keeps the indexes and the id sequence in step.
    void putRecord(const ModelEntity &entity, std::uint64_t id,
                   const std::function<void(flatbuffers::FlatBufferBuilder &)> &build);
    /// Removes the record @p id of @p entity and its index entries; false when there is none.
    bool removeRecord(const ModelEntity &entity, std::uint64_t id);
    /// Registers @p undo, run (newest first) if the transaction does not commit, so that objects in
    /// memory go back to how they were.
    void onRollback(std::function<void()> undo);
    /// Sets the id sequence of @p entity: the next new id will be @p id + 1.
    void setLastId(const ModelEntity &entity, std::uint64_t id);

    void commit();
    void rollback() noexcept;

private:
    // The tools' unchecked reader walks the same tables inside this transaction.
    friend class RawRecordReader;

    [[nodiscard]] MDB_dbi recordsDbi(const ModelEntity &entity) const;
    [[nodiscard]] MDB_dbi indexDbi(const ModelProperty &property) const;
    void updateIndexes(const ModelEntity &entity, std::uint64_t id, std::span<const std::uint8_t> bytes);

    StoreEngine &_engine;
    // Declared before the transaction, so that it is released only after the transaction ended.
    std::shared_lock<std::shared_mutex> _mapInUse;
    LmdbTxn _txn;
    bool _writable;
    TextCache *_texts;
    std::vector<std::function<void()>> _undo;
    std::vector<std::uint64_t> _scratch;
    std::vector<std::uint64_t> _newScratch;
};
