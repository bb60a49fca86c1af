#pragma once

#include "infrastructure/storage/engine/record_view.h"
#include "infrastructure/storage/engine/store.h"
#include "infrastructure/storage/engine/store_error.h"
#include "infrastructure/storage/engine/store_transaction.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/// How the store moves objects of entity E in and out. Each entity specialises it (deriving from
/// EntityBindingBase<E>) with: `entity()`, the entity's model; `toFlatBuffer(builder, object)`,
/// which writes and finishes the object's record; `fromFlatBuffer(store, record)`, which builds
/// the object from a verified record and binds its relations to the store.
template<class E>
struct EntityBinding;

/// The parts of a binding that most entities share.
template<class E>
struct EntityBindingBase {
    [[nodiscard]] static std::uint64_t getId(const E &object) { return object.id; }
    static void setId(E &object, std::uint64_t id) { object.id = id; }
    /// Runs in the transaction that stores @p object, before its record is written (the record
    /// it replaces, if any, is still there to read).
    static void beforePut(const Store &, StoreTransaction &, const E &) {}
    /// Stores, in the same transaction, what is attached to @p object (after @p object itself).
    static void putRelated(const Store &, StoreTransaction &, E &) {}
    /// Runs after the transaction that stored @p object has committed.
    static void afterPut(const Store &, E &) {}
};

/// Typed access to the records of one entity. Every call is one transaction of its own.
template<class E>
class Box
{
    using Binding = EntityBinding<E>;

public:
    explicit Box(Store store) : _store(std::move(store)) {}

    /// The object with id @p id, or null when there is none.
    [[nodiscard]] std::shared_ptr<E> get(std::uint64_t id) const
    {
        if (id == 0)
            return nullptr;
        try {
            StoreTransaction txn = _store.engine().read();
            const std::optional<RecordView> record = txn.record(entity(), id);
            return record ? Binding::fromFlatBuffer(_store, *record) : nullptr;
        } catch (const StoreError &e) {
            throw e.inContext(QStringLiteral("Could not read %1 id %2").arg(entity().name).arg(id));
        }
    }

    /// Every object, in ascending id order.
    [[nodiscard]] std::vector<std::shared_ptr<E>> getAll() const
    {
        std::vector<std::shared_ptr<E>> objects;
        try {
            StoreTransaction txn = _store.engine().read();
            objects.reserve(txn.recordCount(entity()));
            txn.forEachRecord(entity(),
                              [&](const RecordView &record) { objects.push_back(Binding::fromFlatBuffer(_store, record)); });
        } catch (const StoreError &e) {
            throw e.inContext(QStringLiteral("Could not read the %1 records").arg(entity().name));
        }
        return objects;
    }

    /// Stores @p object in one write transaction, together with what its binding stores along with
    /// it. An object with id 0 gets a new id, greater than every id the entity has had, written
    /// into it; any other id overwrites that record. On failure nothing is stored and the objects
    /// keep the ids they had.
    std::uint64_t put(E &object) const
    {
        const std::uint64_t before = Binding::getId(object);
        try {
            _store.engine().write([&](StoreTransaction &txn) { putIn(txn, object); });
        } catch (const StoreError &e) {
            throw e.inContext(before ? QStringLiteral("Could not save %1 id %2").arg(entity().name).arg(before)
                                     : QStringLiteral("Could not save a new %1").arg(entity().name));
        }
        Binding::afterPut(_store, object);
        return Binding::getId(object);
    }

    /// Stores @p object inside @p txn (see put), without committing.
    void putIn(StoreTransaction &txn, E &object) const
    {
        std::uint64_t id = Binding::getId(object);
        if (id == 0) {
            id = txn.nextId(entity());
            Binding::setId(object, id);
            txn.onRollback([&object] { Binding::setId(object, 0); });
        }
        Binding::beforePut(_store, txn, object);
        txn.putRecord(entity(), id,
                      [&object](flatbuffers::FlatBufferBuilder &builder) { Binding::toFlatBuffer(builder, object); });
        Binding::putRelated(_store, txn, object);
    }

    /// The objects whose indexed relation @p property points at @p targetId, in ascending id order.
    /// With @p placeholder, a damaged record is replaced by what it makes of the record's error.
    [[nodiscard]] std::vector<std::shared_ptr<E>>
    backlinks(const ModelProperty &property, std::uint64_t targetId,
              const std::function<std::shared_ptr<E>(const StoreError &)> &placeholder = {}) const
    {
        std::vector<std::shared_ptr<E>> objects;
        std::function<void(const StoreError &)> onDamaged;
        if (placeholder)
            onDamaged = [&](const StoreError &error) { objects.push_back(placeholder(error)); };
        forEachBacklinkRecord(
            property, targetId,
            [&](const RecordView &record) { objects.push_back(Binding::fromFlatBuffer(_store, record)); }, onDamaged);
        return objects;
    }

    /// Calls @p visit with the record of each object whose indexed relation @p property points at
    /// @p targetId, in ascending id order and in one transaction, building no object: for reading
    /// a field or two of many. @p onDamaged, @p fromId and @p belowId as in
    /// StoreTransaction::forEachIndexed.
    void forEachBacklinkRecord(const ModelProperty &property, std::uint64_t targetId,
                               const std::function<void(const RecordView &)> &visit,
                               const std::function<void(const StoreError &)> &onDamaged = {}, std::uint64_t fromId = 0,
                               std::uint64_t belowId = std::numeric_limits<std::uint64_t>::max()) const
    {
        try {
            StoreTransaction txn = _store.engine().read();
            txn.forEachIndexed(entity(), property, targetId, visit, onDamaged, fromId, belowId);
        } catch (const StoreError &e) {
            throw e.inContext(
                QStringLiteral("Could not read the %1 records of %2 %3").arg(entity().name).arg(property.name).arg(targetId));
        }
    }

    /// How many objects have their indexed relation @p property pointing at @p targetId, read
    /// from the index alone.
    [[nodiscard]] std::size_t backlinkCount(const ModelProperty &property, std::uint64_t targetId) const
    {
        try {
            StoreTransaction txn = _store.engine().read();
            return txn.indexedCount(property, targetId);
        } catch (const StoreError &e) {
            throw e.inContext(
                QStringLiteral("Could not count the %1 records of %2 %3").arg(entity().name).arg(property.name).arg(targetId));
        }
    }

    [[nodiscard]] static const ModelEntity &entity() { return Binding::entity(); }
    [[nodiscard]] const Store &store() const { return _store; }

private:
    Store _store;
};

template<class E>
Box<E> Store::box() const
{
    return Box<E>(*this);
}
