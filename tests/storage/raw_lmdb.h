#pragma once

#include "infrastructure/storage/engine/lmdb_env.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

/// Direct access to a database folder's LMDB tables, past the store: for reading the stored bytes
/// as they are and for damaging them on purpose. Never open it while a Store on the same folder is
/// open in this process.
class RawLmdb
{
public:
    explicit RawLmdb(const QString &directory);

    /// The value under @p key in the integer-keyed table @p table ("records/1"); empty when absent.
    [[nodiscard]] QByteArray get(const char *table, std::uint64_t key);
    void put(const char *table, std::uint64_t key, const QByteArray &value);
    /// Adds the entry @p key -> @p id to the index table @p table ("index/1").
    void putIndexEntry(const char *table, std::uint64_t key, std::uint64_t id);
    /// Removes the entry @p key -> @p id from the index table @p table.
    void deleteIndexEntry(const char *table, std::uint64_t key, std::uint64_t id);
    /// Stores @p value under the text key @p key in @p table (made when missing; nullptr: the
    /// main table).
    void putText(const char *table, const QByteArray &key, const QByteArray &value);
    /// Deletes the table @p table and its entries.
    void drop(const char *table);

private:
    LmdbEnv _env;
};
