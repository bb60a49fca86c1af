#include "raw_lmdb.h"

#include "infrastructure/storage/engine/lmdb_txn.h"
#include "infrastructure/storage/engine/store_error.h"

namespace {

MDB_val integerKey(const std::uint64_t &key) { return MDB_val { sizeof key, const_cast<std::uint64_t *>(&key) }; }

} // namespace

RawLmdb::RawLmdb(const QString &directory)
    : _env(LmdbEnv::create())
{
    _env.setMaxDbs(16);
    _env.open(directory, MDB_NOTLS);
}

QByteArray RawLmdb::get(const char *table, std::uint64_t key)
{
    LmdbTxn txn = LmdbTxn::begin(_env.handle(), MDB_RDONLY);
    const auto value = txn.get(txn.openDbi(table, MDB_INTEGERKEY), integerKey(key));
    return value ? QByteArray(static_cast<const char *>(value->mv_data), static_cast<qsizetype>(value->mv_size))
                 : QByteArray();
}

void RawLmdb::put(const char *table, std::uint64_t key, const QByteArray &value)
{
    LmdbTxn txn = LmdbTxn::begin(_env.handle());
    txn.put(txn.openDbi(table, MDB_INTEGERKEY), integerKey(key),
        MDB_val { static_cast<std::size_t>(value.size()), const_cast<char *>(value.constData()) });
    txn.commit();
}

void RawLmdb::putIndexEntry(const char *table, std::uint64_t key, std::uint64_t id)
{
    LmdbTxn txn = LmdbTxn::begin(_env.handle());
    txn.put(txn.openDbi(table, MDB_DUPSORT | MDB_INTEGERKEY | MDB_DUPFIXED | MDB_INTEGERDUP), integerKey(key),
        integerKey(id));
    txn.commit();
}

void RawLmdb::deleteIndexEntry(const char *table, std::uint64_t key, std::uint64_t id)
{
    LmdbTxn txn = LmdbTxn::begin(_env.handle());
    const MDB_val value = integerKey(id);
    txn.del(txn.openDbi(table, MDB_DUPSORT | MDB_INTEGERKEY | MDB_DUPFIXED | MDB_INTEGERDUP), integerKey(key), &value);
    txn.commit();
}

void RawLmdb::putText(const char *table, const QByteArray &key, const QByteArray &value)
{
    LmdbTxn txn = LmdbTxn::begin(_env.handle());
    txn.put(txn.openDbi(table, MDB_CREATE),
        MDB_val { static_cast<std::size_t>(key.size()), const_cast<char *>(key.data()) },
        MDB_val { static_cast<std::size_t>(value.size()), const_cast<char *>(value.constData()) });
    txn.commit();
}

void RawLmdb::drop(const char *table)
{
    LmdbTxn txn = LmdbTxn::begin(_env.handle());
    checkLmdb(mdb_drop(txn.handle(), txn.openDbi(table, 0), 1), "mdb_drop");
    txn.commit();
}
