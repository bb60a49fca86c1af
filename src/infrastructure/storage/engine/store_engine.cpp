#include "infrastructure/storage/engine/store_engine.h"

#include "infrastructure/storage/diagnostics.h"
#include "infrastructure/storage/engine/database_copy.h"
#include "infrastructure/storage/engine/lmdb_file_check.h"
#include "infrastructure/storage/engine/private_folder.h"
#include "infrastructure/storage/engine/store_error.h"
#include "infrastructure/storage/engine/store_log.h"
#include "infrastructure/storage/engine/store_transaction.h"

#include <flatbuffers/flatbuffers.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

const char *const modelKey = "model";

/// The handle of a table the stored model does not have (see Options::keepLayout): LMDB refuses it.
constexpr MDB_dbi absentTable = ~MDB_dbi{0};

MDB_val textKey(const char *text) { return MDB_val { std::strlen(text), const_cast<char *>(text) }; }

QByteArray dbiName(const char *kind, std::uint32_t id) { return QByteArray(kind) + '/' + QByteArray::number(id); }

/// The tables the model record @p stored names: each entity's records and each index.
QSet<QByteArray> tablesNamedIn(const QByteArray &stored)
{
    QSet<QByteArray> tables;
    for (const QByteArray &line : stored.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f[0] == "entity" && f.size() > 1)
            tables.insert("records/" + f[1]);
        else if (f[0] == "index" && f.size() > 3)
            tables.insert("index/" + f[3]);
    }
    return tables;
}

LmdbEnv newEnvironment(const Model &model, std::size_t mapSize)
{
    LmdbEnv env = LmdbEnv::create();
    std::uint32_t indexes = 0;
    for (const auto &e : model.entities) {
        for (const auto &p : e.properties)
            indexes += p.index.id != 0 ? 1 : 0;
    }
    env.setMaxDbs(static_cast<unsigned>(1 + model.entities.size() + indexes));
    env.setMapSize(mapSize ? mapSize : StoreEngine::defaultMapSize);
    return env;
}

void syncFolder(const QString &directory)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::shared_ptr<StoreEngine> StoreEngine::open(const QString &directory, const Model &model, Options options)
{
    if (!options.readOnly)
        makeFolderPrivate(directory);
    if (!LmdbFileCheck::verify(directory, options.checkEveryPage ? LmdbFileCheck::Depth::everyPage
                                                                 : LmdbFileCheck::Depth::roots)) {
        if (options.readOnly)
            throw StoreError(QStringLiteral("There is no database in %1.").arg(directory), ENOENT);
        create(directory, model, options);
    }

    LmdbEnv env = newEnvironment(model, options.initialMapSize);
    // Read-only: no lock file either, so that a read-only copy can be read and nothing is written.
    env.open(directory, options.readOnly ? MDB_NOTLS | MDB_RDONLY | MDB_NOLOCK : MDB_NOTLS);
    if (!options.readOnly) {
        // Slots left by a process that was killed while reading.
        if (const int cleared = env.clearStaleReaders())
            qCDebug(lcStore) << "cleared" << cleared << "reader slots of ended processes in" << directory;
    }

    if (!options.readOnly && !options.keepLayout && options.backupBeforeUpgrade) {
        const QByteArray stored = storedModel(env.handle());
        if (!stored.isEmpty() && stored != model.describe() && model.conflictWith(stored).isEmpty())
            DatabaseCopy::makeUpgradeBackup(env.handle(), directory, stored);
    }

    std::shared_ptr<StoreEngine> engine(new StoreEngine(std::move(env), model, directory, options.readOnly));
    engine->_keepLayout = options.keepLayout;
    engine->loadSchema();
    if (!options.readOnly && !options.keepLayout)
        engine->repairIdSequences();
    qCDebug(lcStore) << "opened" << directory << (options.readOnly ? "read-only" : "for writing") << "with a map of"
                     << engine->mapSize() << "bytes";
    return engine;
}

void StoreEngine::create(const QString &directory, const Model &model, Options options)
{
    // The new database is made whole under another name and only then given its own, so that a
    // data file is never found half made: an empty or cut data file is always damage.
    const QDir dir(directory);
    const QString fresh = dir.filePath(QStringLiteral("data.mdb.new"));
    const QString freshLock = fresh + QStringLiteral("-lock");
    QFile::remove(fresh); // left by a start that ended while creating
    QFile::remove(freshLock);
    {
        LmdbEnv env = newEnvironment(model, options.initialMapSize);
        env.open(fresh, MDB_NOTLS | MDB_NOSUBDIR);
        StoreEngine(std::move(env), model, directory, false).loadSchema();
    }
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray to = QFile::encodeName(dir.filePath(QLatin1String(LmdbFileCheck::dataFileName)));
    // link() does not replace a data file another process made meanwhile; rename() serves where
    // the file system has no links.
    if (::link(from.constData(), to.constData()) != 0 && errno != EEXIST
        && ::rename(from.constData(), to.constData()) != 0)
        checkLmdb(errno, "rename", QStringLiteral("creating the database in %1").arg(directory));
    QFile::remove(fresh);
    QFile::remove(freshLock);
    syncFolder(directory);
    qCDebug(lcStore) << "created a new database in" << directory;
}

StoreEngine::StoreEngine(LmdbEnv env, const Model &model, const QString &directory, bool readOnly)
    : _env(std::move(env))
    , _model(model)
    , _directory(directory)
    , _readOnly(readOnly)
    , _builder(std::make_unique<flatbuffers::FlatBufferBuilder>(1024))
{
}

StoreEngine::~StoreEngine() = default;

QByteArray StoreEngine::storedModel(MDB_env *env)
{
    LmdbTxn txn = LmdbTxn::begin(env, MDB_RDONLY);
    MDB_dbi meta = 0;
    try {
        meta = txn.openDbi("meta", 0);
    } catch (const StoreError &) {
        return {}; // a new database; loadSchema says what else it may be
    }
    const std::optional<MDB_val> value = txn.get(meta, textKey(modelKey));
    return value ? QByteArray(static_cast<const char *>(value->mv_data), static_cast<qsizetype>(value->mv_size))
                 : QByteArray();
}

std::pair<qint64, qint64> StoreEngine::compact()
{
    if (_readOnly)
        throw StoreError(
            QStringLiteral("The database in %1 is open read-only; it cannot be compacted.").arg(_directory), EACCES);
    const std::unique_lock mapMoves(_mapInUse);
    const qint64 before = DatabaseCopy::dataFileSize(_directory);
    _idleReader.reset();
    const QString dataFile = QDir(_directory).filePath(QLatin1String(LmdbFileCheck::dataFileName));
    DatabaseCopy::compactInto(_env.handle(), dataFile);
    // The environment still maps the replaced file: go on with the new one.
    const std::size_t mapSize = _env.mapSize();
    _env = newEnvironment(_model, mapSize);
    _env.open(_directory, MDB_NOTLS);
    _records.clear();
    _indexes.clear();
    loadSchema();
    // The upgrade backups too: what was removed from the database (a deleted chat's text, which
    // deleting removes from them as well) leaves their files here.
    for (const QString &backup : DatabaseCopy::upgradeBackups(_directory)) {
        LmdbEnv copy = LmdbEnv::create();
        copy.open(backup, MDB_NOTLS);
        DatabaseCopy::compactInto(copy.handle(), QDir(backup).filePath(QLatin1String(LmdbFileCheck::dataFileName)));
    }
    const qint64 after = DatabaseCopy::dataFileSize(_directory);
    qCDebug(lcStore) << "compacted" << _directory << "from" << before << "to" << after << "bytes";
    return {before, after};
}

void StoreEngine::loadSchema()
{
    // Called on an environment just opened, which has the current map size: nothing to adopt
    // (and compact() holds the lock that adopting takes).
    LmdbTxn txn = LmdbTxn::begin(_env.handle(), _readOnly ? MDB_RDONLY : 0);
    // Only a database that has never been written to gets its tables made here; in any other
    // file, tables that cannot be found mean the file is not ours, or not whole.
    const bool fresh = !_readOnly && !_keepLayout && mdb_txn_id(txn.handle()) == 1;
    const QString notOurs
        = QStringLiteral("The folder %1 holds no Vantor database: it has no Vantor data model record, "
                         "so it belongs to another program or its tables cannot be found where its "
                         "meta page says. It was not opened and nothing was changed. Move the "
                         "folder aside, or restore it from a backup.")
              .arg(_directory);
    try {
        _meta = txn.openDbi("meta", fresh ? MDB_CREATE : 0);
    } catch (const StoreError &e) {
        if (e.code() == MDB_NOTFOUND || e.code() == MDB_INCOMPATIBLE)
            throw StoreError(notOurs, ENOENT);
        throw;
    }

    const QByteArray wanted = _model.describe();
    const std::optional<MDB_val> value = txn.get(_meta, textKey(modelKey));
    if (!value && !fresh)
        throw StoreError(notOurs, ENOENT);
    const QByteArray stored = value
        ? QByteArray(static_cast<const char *>(value->mv_data), static_cast<qsizetype>(value->mv_size))
        : QByteArray();
    if (value) {
        const QString conflict = _model.conflictWith(stored);
        if (!conflict.isEmpty())
            throw StoreError(QStringLiteral("The database in %1 was written with a different data model: %2. It was "
                                            "not opened, so that nothing is read wrongly. Open it with the version "
                                            "of Vantor that wrote it, or move the folder aside to start afresh.")
                                 .arg(_directory, conflict),
                MDB_INCOMPATIBLE);
    }
    if (!_readOnly && !_keepLayout && wanted != stored) {
        qCDebug(lcStore) << "storing the data model in" << _directory << (value ? "(changed)" : "(new database)");
        txn.put(_meta, textKey(modelKey),
            MDB_val { static_cast<std::size_t>(wanted.size()), const_cast<char *>(wanted.constData()) });
    }

    // A table the stored model names must be there; one that only this model has is made, unless
    // the database is open read-only.
    const QSet<QByteArray> named = tablesNamedIn(stored);
    const auto openTable = [&](const QByteArray &name, unsigned flags) {
        const bool known = named.contains(name);
        if (_keepLayout && !known)
            return absentTable;
        try {
            return txn.openDbi(name.constData(), flags | (!_readOnly && !known ? MDB_CREATE : 0));
        } catch (const StoreError &e) {
            if (e.code() != MDB_NOTFOUND && e.code() != MDB_INCOMPATIBLE)
                throw;
            if (known)
                throw StoreError(QStringLiteral("The database in %1 is damaged: its table %2 cannot be found where its "
                                                "meta page says. It was not opened and nothing was changed. Restore "
                                                "the folder from a backup.")
                                     .arg(_directory, QString::fromLatin1(name)),
                    MDB_CORRUPTED);
            throw StoreError(QStringLiteral("The database in %1 was written by an older version of Vantor; open it "
                                            "once with Vantor to bring it up to date.")
                                 .arg(_directory),
                MDB_INCOMPATIBLE);
        }
    };
    for (const auto &e : _model.entities) {
        if (_records.size() <= e.idUid.id)
            _records.resize(e.idUid.id + 1);
        _records[e.idUid.id] = openTable(dbiName("records", e.idUid.id), MDB_INTEGERKEY);
        for (const auto &p : e.properties) {
            if (p.index.id == 0)
                continue;
            if (_indexes.size() <= p.index.id)
                _indexes.resize(p.index.id + 1);
            _indexes[p.index.id]
                = openTable(dbiName("index", p.index.id), MDB_DUPSORT | MDB_INTEGERKEY | MDB_DUPFIXED | MDB_INTEGERDUP);
        }
    }
    txn.commit();
}

void StoreEngine::repairIdSequences()
{
    // A sequence below the highest stored id would hand out the id of a stored record, and the
    // next new record would overwrite it.
    const auto findFaults = [this](StoreTransaction &txn) {
        std::vector<std::pair<const ModelEntity *, std::optional<std::uint64_t>>> faults;
        for (const auto &e : _model.entities) {
            const std::uint64_t highest = txn.highestStoredId(e);
            std::optional<std::uint64_t> last;
            try {
                last = txn.lastId(e);
            } catch (const StoreError &error) {
                if (error.code() != MDB_CORRUPTED)
                    throw;
            }
            if (!last || *last < highest)
                faults.emplace_back(&e, last);
        }
        return faults;
    };
    {
        StoreTransaction txn = read();
        if (findFaults(txn).empty())
            return;
    }
    QStringList repaired;
    write([&](StoreTransaction &txn) {
        repaired.clear();
        for (const auto &[entity, last] : findFaults(txn)) {
            const std::uint64_t highest = txn.highestStoredId(*entity);
            txn.setLastId(*entity, highest);
            repaired
                << QStringLiteral("Vantor: repaired the id sequence of %1 in %2: it %3, so a new record would "
                                  "have overwritten a stored one; new records now get ids above %4")
                       .arg(entity->name, _directory,
                           last ? QStringLiteral("stood at %1, below its highest stored id %2").arg(*last).arg(highest)
                                : QStringLiteral("was unreadable"))
                       .arg(highest);
        }
    });
    for (const QString &line : repaired)
        printDiagnosticLine(line);
}

LmdbTxn StoreEngine::begin(unsigned flags)
{
    try {
        return LmdbTxn::begin(_env.handle(), flags);
    } catch (const StoreError &e) {
        if (e.code() != MDB_MAP_RESIZED)
            throw;
    }
    // Another process grew the map: adopt its size and try again.
    const std::unique_lock mapMoves(_mapInUse);
    _env.setMapSize(0);
    qCDebug(lcStore) << "adopted the map size another process set:" << _env.mapSize() << "bytes";
    return LmdbTxn::begin(_env.handle(), flags);
}

StoreTransaction StoreEngine::read()
{
    if (_idleReader) {
        LmdbTxn txn = std::move(*_idleReader);
        _idleReader.reset();
        try {
            txn.renew();
            return StoreTransaction(*this, std::move(txn), false);
        } catch (const StoreError &e) {
            // A fresh transaction reports (or recovers from) whatever the renewal met.
            qCDebug(lcStore) << "renewing a read transaction failed, beginning a new one:" << e.what();
        }
    }
    return StoreTransaction(*this, begin(MDB_RDONLY), false);
}

StoreTransaction StoreEngine::readOnAnyThread()
{
    std::shared_lock mapInUse(_mapInUse);
    LmdbTxn txn = LmdbTxn::begin(_env.handle(), MDB_RDONLY);
    return StoreTransaction(*this, std::move(txn), std::move(mapInUse));
}

void StoreEngine::recycle(LmdbTxn &&txn) noexcept
{
    if (_idleReader)
        return; // txn aborts as it goes out of scope
    txn.reset();
    _idleReader.emplace(std::move(txn));
}

void StoreEngine::write(const std::function<void(StoreTransaction &)> &work)
{
    if (_readOnly)
        throw StoreError(
            QStringLiteral("The database in %1 is open read-only; nothing can be saved.").arg(_directory), EACCES);
    for (;;) {
        StoreTransaction txn(*this, begin(0), true);
        try {
            work(txn);
            txn.commit();
            return;
        } catch (const StoreError &e) {
            txn.rollback();
            if (e.code() != MDB_MAP_FULL)
                throw;
        } catch (...) {
            txn.rollback();
            throw;
        }
        growMap();
    }
}

void StoreEngine::growMap()
{
    const std::size_t size = _env.mapSize() * 2;
    qCDebug(lcStore) << "the map of" << _directory << "is full; growing it to" << size << "bytes";
    const std::unique_lock mapMoves(_mapInUse);
    _env.setMapSize(size);
}
