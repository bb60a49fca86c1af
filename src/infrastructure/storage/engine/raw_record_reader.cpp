#include "infrastructure/storage/engine/raw_record_reader.h"

#include "infrastructure/storage/engine/lmdb_cursor.h"
#include "infrastructure/storage/engine/store_transaction.h"

namespace {

MDB_val numberValue(const std::uint64_t &n)
{
    return MDB_val{sizeof n, const_cast<std::uint64_t *>(&n)};
}

void forEachEntry(const LmdbTxn &txn, MDB_dbi dbi, const RawRecordReader::Visit &visit)
{
    LmdbCursor cursor = LmdbCursor::open(txn, dbi);
    MDB_val key{}, value{};
    for (bool more = cursor.get(key, value, MDB_FIRST); more; more = cursor.get(key, value, MDB_NEXT))
        visit(bytesOf(key), bytesOf(value));
}

} // namespace

void RawRecordReader::forEachRecord(const ModelEntity &entity, const Visit &visit) const
{
    forEachEntry(_txn._txn, _txn.recordsDbi(entity), visit);
}

void RawRecordReader::forEachIndexEntry(const ModelProperty &property, const Visit &visit) const
{
    forEachEntry(_txn._txn, _txn.indexDbi(property), visit);
}

std::optional<std::span<const std::uint8_t>> RawRecordReader::record(const ModelEntity &entity, std::uint64_t id) const
{
    const std::optional<MDB_val> value = _txn._txn.get(_txn.recordsDbi(entity), numberValue(id));
    if (!value)
        return std::nullopt;
    return bytesOf(*value);
}

bool RawRecordReader::hasIndexEntry(const ModelProperty &property, std::uint64_t value, std::uint64_t id) const
{
    LmdbCursor cursor = LmdbCursor::open(_txn._txn, _txn.indexDbi(property));
    MDB_val key = numberValue(value), data = numberValue(id);
    return cursor.get(key, data, MDB_GET_BOTH);
}
