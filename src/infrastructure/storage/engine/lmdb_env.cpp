#include "infrastructure/storage/engine/lmdb_env.h"

#include "infrastructure/storage/engine/store_error.h"

#include <QFile>
#include <QFileInfo>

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
        if (_env)
            mdb_env_close(_env);
        _env = std::exchange(other._env, nullptr);
    }
    return *this;
}

LmdbEnv::~LmdbEnv()
{
    if (_env)
        mdb_env_close(_env);
}

void LmdbEnv::setMaxDbs(unsigned count)
{
    checkLmdb(mdb_env_set_maxdbs(_env, count), "mdb_env_set_maxdbs");
}

void LmdbEnv::setMapSize(std::size_t bytes)
{
    checkLmdb(mdb_env_set_mapsize(_env, bytes), "mdb_env_set_mapsize", QStringLiteral("resizing the database map"));
}

void LmdbEnv::open(const QString &directory, unsigned flags, mdb_mode_t mode)
{
    checkLmdb(mdb_env_open(_env, QFile::encodeName(directory).constData(), flags, mode), "mdb_env_open",
              QStringLiteral("opening the database in %1").arg(directory));
}

std::size_t LmdbEnv::mapSize() const
{
    MDB_envinfo info{};
    checkLmdb(mdb_env_info(_env, &info), "mdb_env_info");
    return info.me_mapsize;
}

void LmdbEnv::releaseMappedPages() const
{
    // LMDB names the map's address only for a fixed map: find the mapping of the data file.
    const char *path = nullptr;
    if (mdb_env_get_path(_env, &path) != MDB_SUCCESS || !path)
        return;
    // The maps name the file by its real path, whatever path the database was opened by.
    const QByteArray dataFile
        = QFile::encodeName(QFileInfo(QFile::decodeName(QByteArray(path) + "/data.mdb")).canonicalFilePath());
    if (dataFile.isEmpty())
        return;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    // "start-end perms offset dev inode path"
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (!line.endsWith(dataFile))
            continue;
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        bool startOk = false, endOk = false;
        const auto start = line.left(dash).toULongLong(&startOk, 16);
        const auto end = line.mid(dash + 1, space - dash - 1).toULongLong(&endOk, 16);
        if (startOk && endOk && end > start)
            ::madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
    }
}

int LmdbEnv::clearStaleReaders()
{
    int dead = 0;
    checkLmdb(mdb_reader_check(_env, &dead), "mdb_reader_check");
    return dead;
}
