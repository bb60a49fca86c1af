#pragma once

#include <lmdb.h>

#include <QString>

#include <cstddef>

/// An LMDB environment (one database folder), closed when the object goes away. Move-only.
class LmdbEnv
{
public:
    /// A new, not yet opened environment.
    [[nodiscard]] static LmdbEnv create();

    LmdbEnv(LmdbEnv &&other) noexcept;
    LmdbEnv &operator=(LmdbEnv &&other) noexcept;
    LmdbEnv(const LmdbEnv &) = delete;
    LmdbEnv &operator=(const LmdbEnv &) = delete;
    ~LmdbEnv();

    void setMaxDbs(unsigned count);
    /// Sets the map size; 0 adopts the size another process has grown the map to.
    /// Allowed before open and, after it, only while this process has no write transaction.
    void setMapSize(std::size_t bytes);
    void open(const QString &directory, unsigned flags, mdb_mode_t mode = 0600);

    /// The current map size in bytes.
    [[nodiscard]] std::size_t mapSize() const;
    /// Unmaps the pages of the map this process has touched (they stay in the page cache and come
    /// back at the next read of them), so that they no longer count in its resident memory.
    void releaseMappedPages() const;
    /// Clears the reader slots of processes that ended without releasing them; returns how many.
    int clearStaleReaders();

    [[nodiscard]] MDB_env *handle() const { return _env; }

private:
    explicit LmdbEnv(MDB_env *env) : _env(env) {}

    MDB_env *_env = nullptr;
};
