#include "infrastructure/storage/engine/lmdb_env.h"

#include "infrastructure/storage/engine/map_fault_guard.h"
#include "infrastructure/storage/engine/store_error.h"

#include <QFile>

#include <utility>

#include <sys/mman.h>

LmdbEnv LmdbEnv::create()
{
    MDB_env *env = nullptr;
    checkLmdb(mdb_env_create(&env), "mdb_env_create", QStringLiteral("creating the database environment"));
    return LmdbEnv(env);
}

LmdbEnv::LmdbEnv(LmdbEnv &&other) noexcept : _env(std::exchange(other._env, nullptr)) {}

LmdbEnv &LmdbEnv::operator=(LmdbEnv &&other) noexcept
{
    if (this != &other) {
        if (_env) {
            MapFaultGuard::forget(_env);
            mdb_env_close(_env);
        }
        _env = std::exchange(other._env, nullptr);
    }
    return *this;
}

LmdbEnv::~LmdbEnv()
{
    if (_env) {
        MapFaultGuard::forget(_env);
        mdb_env_close(_env);
    }
}

void LmdbEnv::setMaxDbs(unsigned count)
{
    checkLmdb(mdb_env_set_maxdbs(_env, count), "mdb_env_set_maxdbs");
}

void LmdbEnv::setMapSize(std::size_t bytes)
{
    checkLmdb(mdb_env_set_mapsize(_env, bytes), "mdb_env_set_mapsize", QStringLiteral("resizing the database map"));
    MapFaultGuard::mapMoved(_env);
}

void LmdbEnv::open(const QString &directory, unsigned flags, mdb_mode_t mode)
{
    MapFaultGuard::watch(_env);
    checkLmdb(mdb_env_open(_env, QFile::encodeName(directory).constData(), flags, mode), "mdb_env_open",
              QStringLiteral("opening the database in %1").arg(directory));
    MapFaultGuard::mapMoved(_env);
}

std::size_t LmdbEnv::mapSize() const
{
    MDB_envinfo info{};
    checkLmdb(mdb_env_info(_env, &info), "mdb_env_info");
    return info.me_mapsize;
}

void LmdbEnv::releaseMappedPages() const
{
    for (const auto &[start, end] : mappedRanges(_env))
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}

int LmdbEnv::clearStaleReaders()
{
    int dead = 0;
    checkLmdb(mdb_reader_check(_env, &dead), "mdb_reader_check");
    return dead;
}
