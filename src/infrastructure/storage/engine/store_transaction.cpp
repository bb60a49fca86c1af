#include "infrastructure/storage/engine/store_transaction.h"

#include "infrastructure/storage/engine/lmdb_cursor.h"
#include "infrastructure/storage/engine/store_engine.h"
#include "infrastructure/storage/engine/store_error.h"

#include <flatbuffers/flatbuffers.h>

#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "integer keys are stored as 64-bit size_t");

namespace {

/// The largest record whose room the shared builder keeps for the next one.
constexpr std::size_t retainedBuilderBytes = 1024 * 1024;

MDB_val idValue(const std::uint64_t &id)
{
    return MDB_val{sizeof id, const_cast<std::uint64_t *>(&id)};
}

std::optional<std::uint64_t> idOf(const MDB_val &v)
{
    if (v.mv_size != sizeof(std::uint64_t))
        return std::nullopt;
    std::uint64_t id;
    std::memcpy(&id, v.mv_data, sizeof id);
    return id;
}

/// Asks for the first bytes of a record to be loaded into the cache while other work goes on:
/// reading many records is bound by memory latency, not by work.
void prefetch(const MDB_val &value)
{
    const auto *bytes = static_cast<const char *>(value.mv_data);
    for (std::size_t offset = 0; offset < value.mv_size && offset < 1024; offset += 64)
        __builtin_prefetch(bytes + offset);
}

QByteArray sequenceKey(const ModelEntity &entity)
{
    return "sequence/" + QByteArray::number(entity.idUid.id);
}

QString indexName(const ModelEntity &entity, const ModelProperty &property)
{
    return entity.name + QLatin1Char('.') + property.name;
}

bool skipsZero(const ModelProperty &p)
{
    return (p.flags & PropertyFlags::indexPartialSkipZero) != 0;
}

} // namespace

StoreTransaction::StoreTransaction(StoreEngine &engine, LmdbTxn txn, bool writable)
    : _engine(engine), _txn(std::move(txn)), _writable(writable), _texts(&engine.texts())
{
}

StoreTransaction::StoreTransaction(StoreEngine &engine, LmdbTxn txn, std::shared_lock<std::shared_mutex> mapInUse)
    : _engine(engine), _mapInUse(std::move(mapInUse)), _txn(std::move(txn)), _writable(false), _texts(nullptr)
{
}

StoreTransaction::~StoreTransaction()
{
    if (_writable)
        rollback();
    else if (_mapInUse.owns_lock())
        _txn.abort();
    else if (_txn.handle())
        _engine.recycle(std::move(_txn));
}

MDB_dbi StoreTransaction::recordsDbi(const ModelEntity &entity) const
{
    return _engine.recordsDbi(entity.idUid.id);
}

MDB_dbi StoreTransaction::indexDbi(const ModelProperty &property) const
{
    return _engine.indexDbi(property.index.id);
}

std::optional<RecordView> StoreTransaction::record(const ModelEntity &entity, std::uint64_t id)
{
    const std::optional<MDB_val> value = _txn.get(recordsDbi(entity), idValue(id));
    if (!value)
        return std::nullopt;
    return RecordView(entity, id, bytesOf(*value), _scratch, _texts);
}

void StoreTransaction::forEachRecord(const ModelEntity &entity, const std::function<void(const RecordView &)> &visit,
                                     std::uint64_t fromId, const std::function<void(const StoreError &)> &onDamaged)
{
    LmdbCursor cursor = LmdbCursor::open(_txn, recordsDbi(entity));
    MDB_val key{}, value{}, nextKey{}, nextValue{};
    bool more = false;
    if (fromId > 1) {
        key = idValue(fromId);
        more = cursor.get(key, value, MDB_SET_RANGE);
    } else {
        more = cursor.get(key, value, MDB_FIRST);
    }
    while (more) {
        // Step ahead first, so that the next record loads while this one is decoded.
        const bool next = cursor.get(nextKey, nextValue, MDB_NEXT);
        if (next)
            prefetch(nextValue);
        try {
            const std::optional<std::uint64_t> id = idOf(key);
            if (!id)
                throw StoreError::corruptRecord(entity.name, 0, QStringLiteral("a key of %1 bytes").arg(key.mv_size));
            visit(RecordView(entity, *id, bytesOf(value), _scratch, _texts));
        } catch (const StoreError &e) {
            if (!onDamaged || e.damagedEntity().isEmpty())
                throw;
            onDamaged(e);
        }
        more = next;
        key = nextKey;
        value = nextValue;
    }
}

std::size_t StoreTransaction::indexedCount(const ModelProperty &property, std::uint64_t value)
{
    LmdbCursor cursor = LmdbCursor::open(_txn, indexDbi(property));
    MDB_val key = idValue(value), id{};
    return cursor.get(key, id, MDB_SET_KEY) ? cursor.count() : 0;
}

std::vector<std::uint64_t> StoreTransaction::indexedIds(const ModelEntity &entity, const ModelProperty &property,
                                                     std::uint64_t value)
{
    std::vector<std::uint64_t> ids;
    LmdbCursor cursor = LmdbCursor::open(_txn, indexDbi(property));
    MDB_val key = idValue(value), batch{};
    if (!cursor.get(key, batch, MDB_SET_KEY))
        return ids;
    for (bool more = cursor.get(key, batch, MDB_GET_MULTIPLE); more; more = cursor.get(key, batch, MDB_NEXT_MULTIPLE)) {
        if (batch.mv_size % sizeof(std::uint64_t) != 0)
            throw StoreError(QStringLiteral("The index on %1 is damaged at value %2. Run \"vantor-db check\" for "
                                            "details; restore the folder from a backup to recover it.")
                                 .arg(indexName(entity, property))
                                 .arg(value),
                             MDB_CORRUPTED);
        const std::size_t first = ids.size();
        ids.resize(first + batch.mv_size / sizeof(std::uint64_t));
        std::memcpy(ids.data() + first, batch.mv_data, batch.mv_size);
    }
    return ids;
}

void StoreTransaction::forEachIndexed(const ModelEntity &entity, const ModelProperty &property, std::uint64_t value,
                                      const std::function<void(const RecordView &)> &visit,
                                      const std::function<void(const StoreError &)> &onDamaged, std::uint64_t fromId,
                                      std::uint64_t belowId)
{
    // Collect the ids first: the cursor's batches point into the map, and so do the records.
    std::vector<std::uint64_t> ids = indexedIds(entity, property, value);
    // The ids come sorted (the index keeps its duplicates in order).
    ids.erase(std::lower_bound(ids.begin(), ids.end(), belowId), ids.end());
    ids.erase(ids.begin(), std::lower_bound(ids.begin(), ids.end(), fromId));
    // Find every record first (one cursor: LMDB skips the descent from the root when the next id
    // lies on the page it stands on) and let them load while the first ones are decoded.
    LmdbCursor cursor = LmdbCursor::open(_txn, recordsDbi(entity));
    std::vector<MDB_val> found(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        MDB_val key = idValue(ids[i]);
        if (cursor.get(key, found[i], MDB_SET_KEY))
            prefetch(found[i]);
        else
            found[i].mv_data = nullptr;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        try {
            std::optional<RecordView> record;
            if (found[i].mv_data)
                record.emplace(entity, ids[i], bytesOf(found[i]), _scratch, _texts);
            if (!record || static_cast<std::uint64_t>(record->integer(property.idUid.id)) != value)
                throw StoreError::corruptRecord(entity.name, ids[i],
                                                QStringLiteral("the index on %1 lists it under %2, but %3")
                                                    .arg(indexName(entity, property))
                                                    .arg(value)
                                                    .arg(record ? QStringLiteral("the record holds %1")
                                                                      .arg(record->integer(property.idUid.id))
                                                                : QStringLiteral("there is no such record")));
            visit(*record);
        } catch (const StoreError &e) {
            if (!onDamaged || e.damagedEntity().isEmpty())
                throw;
            onDamaged(e);
        }
    }
}

std::size_t StoreTransaction::recordCount(const ModelEntity &entity)
{
    MDB_stat stat{};
    checkLmdb(mdb_stat(_txn.handle(), recordsDbi(entity), &stat), "mdb_stat");
    return stat.ms_entries;
}

std::uint64_t StoreTransaction::lastId(const ModelEntity &entity)
{
    const QByteArray key = sequenceKey(entity);
    const std::optional<MDB_val> value =
        _txn.get(_engine.metaDbi(), MDB_val{static_cast<std::size_t>(key.size()), const_cast<char *>(key.data())});
    if (!value)
        return 0;
    const std::optional<std::uint64_t> id = idOf(*value);
    if (!id)
        throw StoreError(QStringLiteral("The id sequence of %1 is damaged. Restore the folder from a backup.")
                             .arg(entity.name),
                         MDB_CORRUPTED);
    return *id;
}

std::uint64_t StoreTransaction::highestStoredId(const ModelEntity &entity)
{
    LmdbCursor cursor = LmdbCursor::open(_txn, recordsDbi(entity));
    MDB_val key{}, value{};
    if (!cursor.get(key, value, MDB_LAST))
        return 0;
    return idOf(key).value_or(0);
}

void StoreTransaction::setLastId(const ModelEntity &entity, std::uint64_t id)
{
    const QByteArray key = sequenceKey(entity);
    _txn.put(_engine.metaDbi(), MDB_val{static_cast<std::size_t>(key.size()), const_cast<char *>(key.data())},
             idValue(id));
}

std::uint64_t StoreTransaction::nextId(const ModelEntity &entity)
{
    const std::uint64_t last = lastId(entity);
    // Past its top the sequence would start again at 0 and hand out the ids of stored records.
    if (last == std::numeric_limits<std::uint64_t>::max())
        throw StoreError(QStringLiteral("the id sequence of %1 stands at its highest value (%2), so a new record "
                                        "cannot get an id; nothing was stored. The sequence is damaged: run "
                                        "\"vantor-db check\" and restore the folder from a backup.")
                             .arg(entity.name)
                             .arg(last),
                         EOVERFLOW);
    const std::uint64_t id = last + 1;
    if (_txn.get(recordsDbi(entity), idValue(id)))
        throw StoreError(QStringLiteral("the id sequence of %1 would give id %2, which a stored record already has; "
                                        "nothing was stored or overwritten. Quit Vantor and start it again, so that "
                                        "the sequence is set above the stored ids.")
                             .arg(entity.name)
                             .arg(id),
                         MDB_KEYEXIST);
    setLastId(entity, id);
    return id;
}

void StoreTransaction::putRecord(const ModelEntity &entity, std::uint64_t id,
                                 const std::function<void(flatbuffers::FlatBufferBuilder &)> &build)
{
    flatbuffers::FlatBufferBuilder &fbb = _engine.builder();
    fbb.Clear();
    fbb.ForceDefaults(true);
    build(fbb);
    const std::span<const std::uint8_t> bytes(fbb.GetBufferPointer(), fbb.GetSize());

    // An id given by the caller (not by nextId) still keeps every later new id above it.
    if (id > lastId(entity))
        setLastId(entity, id);
    updateIndexes(entity, id, bytes);
    _txn.put(recordsDbi(entity), idValue(id),
             MDB_val{bytes.size(), const_cast<std::uint8_t *>(bytes.data())});
    // The builder is kept for the next record; the room a long one took is given back.
    if (bytes.size() > retainedBuilderBytes)
        fbb.Reset();
}

void StoreTransaction::updateIndexes(const ModelEntity &entity, std::uint64_t id, std::span<const std::uint8_t> bytes)
{
    struct Change {
        const ModelProperty *property;
        std::optional<std::uint64_t> before;
        std::uint64_t now;
    };
    QVarLengthArray<Change, 4> changes;
    std::optional<RecordView> fresh;
    std::optional<RecordView> old;
    for (const auto &p : entity.properties) {
        if (p.index.id == 0)
            continue;
        if (!fresh) {
            fresh.emplace(entity, id, bytes, _newScratch);
            old = record(entity, id);
        }
        const auto now = static_cast<std::uint64_t>(fresh->integer(p.idUid.id));
        const auto before = old ? std::optional(static_cast<std::uint64_t>(old->integer(p.idUid.id))) : std::nullopt;
        if (before != now)
            changes.append({&p, before, now});
    }
    // Every old value is read before the first change, which may move the pages the views point into.
    const MDB_val idVal = idValue(id);
    for (const Change &c : changes) {
        const MDB_dbi dbi = indexDbi(*c.property);
        const bool skipZero = skipsZero(*c.property);
        if (c.before && !(*c.before == 0 && skipZero))
            _txn.del(dbi, idValue(*c.before), &idVal);
        if (!(c.now == 0 && skipZero))
            _txn.put(dbi, idValue(c.now), idVal, MDB_NODUPDATA);
    }
}

bool StoreTransaction::removeRecord(const ModelEntity &entity, std::uint64_t id)
{
    const std::optional<RecordView> old = record(entity, id);
    if (!old)
        return false;
    QVarLengthArray<std::uint64_t, 4> values;
    for (const auto &p : entity.properties) {
        if (p.index.id != 0)
            values.append(static_cast<std::uint64_t>(old->integer(p.idUid.id)));
    }
    // Every value is read before the first deletion, which may move the pages the view points into.
    const MDB_val idVal = idValue(id);
    qsizetype next = 0;
    for (const auto &p : entity.properties) {
        if (p.index.id == 0)
            continue;
        const std::uint64_t value = values.at(next++);
        if (!(value == 0 && skipsZero(p)))
            _txn.del(indexDbi(p), idValue(value), &idVal);
    }
    _txn.del(recordsDbi(entity), idValue(id));
    return true;
}

void StoreTransaction::onRollback(std::function<void()> undo)
{
    _undo.push_back(std::move(undo));
}

void StoreTransaction::commit()
{
    _txn.commit();
    _undo.clear();
}

void StoreTransaction::rollback() noexcept
{
    _txn.abort();
    for (auto it = _undo.rbegin(); it != _undo.rend(); ++it)
        (*it)();
    _undo.clear();
}
