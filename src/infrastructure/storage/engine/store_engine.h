#pragma once

#include "infrastructure/storage/engine/lmdb_env.h"
#include "infrastructure/storage/engine/lmdb_txn.h"
#include "infrastructure/storage/engine/model.h"
#include "infrastructure/storage/engine/text_cache.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace flatbuffers {
class FlatBufferBuilder;
}

class StoreTransaction;

/// The open database behind a Store: one LMDB environment holding, per entity, its records keyed
/// by id, per index its entries, and a meta table with the model and the id sequences.
///
/// Every call runs synchronously on the caller's thread, which is the engine's one thread except
/// for readOnAnyThread(). Reads take a snapshot each; writes run in one write transaction each,
/// which grows the map and runs again when the map is full.
class StoreEngine
{
public:
    struct Options {
        /// Opens with MDB_RDONLY and MDB_NOLOCK and writes nothing: no folder, no file (not even the
        /// lock file), no table. Another process writing meanwhile may make the reading fail.
        bool readOnly = false;
        /// The map size to start with; 0 for the default. The map grows when it fills.
        std::size_t initialMapSize = 0;
        /// Before a database written with an older model is first written with this one, a
        /// compacted copy goes into its backup folder (see DatabaseCopy::makeUpgradeBackup).
        bool backupBeforeUpgrade = false;
        /// Checks every page of the data file before LMDB reads it (LmdbFileCheck::Depth::everyPage),
        /// not only its meta pages and table roots: for a caller that reads the whole file anyway.
        bool checkEveryPage = false;
        /// For small edits of a copy written with an older model (an upgrade backup): the stored
        /// model stays as it is and no table is made or repaired, so that the version that wrote
        /// it still reads it. A table only this model has is absent; a write that needs it fails.
        bool keepLayout = false;
    };

    static constexpr std::size_t defaultMapSize = std::size_t{64} << 20;

    /// Opens the database in the existing folder @p directory. For writing, the folder and its
    /// files are first made private (see makeFolderPrivate), a missing database is created, and
    /// an id sequence found below its entity's highest stored id is raised (each said on standard
    /// output). Throws StoreError when the folder or (read-only) the database is missing, when the
    /// data file is not whole (LmdbFileCheck), when the folder holds no Vantor database or its
    /// tables cannot be found, when LMDB fails, or when the database was written with a model that
    /// conflicts with @p model. Tables are made only in a database that has never been written.
    [[nodiscard]] static std::shared_ptr<StoreEngine> open(const QString &directory, const Model &model,
                                                           Options options);

    StoreEngine(const StoreEngine &) = delete;
    StoreEngine &operator=(const StoreEngine &) = delete;
    ~StoreEngine();

    [[nodiscard]] const Model &model() const { return _model; }
    [[nodiscard]] const QString &directory() const { return _directory; }
    [[nodiscard]] std::size_t mapSize() const { return _env.mapSize(); }
    /// Lets go of the map's resident pages (see LmdbEnv::releaseMappedPages): for a tool that
    /// reads the whole database once, so that its resident memory stays bounded. Safe during a
    /// read; the records read stay where they are.
    void releaseMappedPages() const { _env.releaseMappedPages(); }

    /// A read transaction on the current snapshot.
    [[nodiscard]] StoreTransaction read();
    /// A read transaction on the current snapshot that may be used on another thread while the
    /// engine's thread goes on reading and writing. Until it ends the map is neither grown nor
    /// replaced: a write that needs a larger map, and compact(), wait for it. A map another
    /// process grew is adopted only by the engine's thread: until then this throws StoreError
    /// with MDB_MAP_RESIZED.
    [[nodiscard]] StoreTransaction readOnAnyThread();

    /// Runs @p work in a write transaction and commits it. When the map fills, the transaction is
    /// rolled back, the map doubled and @p work run again. On any other failure nothing is stored,
    /// the transaction's rollback actions run, and the error passes to the caller.
    void write(const std::function<void(StoreTransaction &)> &work);

    /// Rewrites the database into a fresh, compacted data file that replaces the old one, so that
    /// the pages of removed data are gone from the disk, and goes on with the new file; then its
    /// upgrade backups the same way. Call it
    /// with no transaction of this engine open. Returns the data file's size before and after.
    std::pair<qint64, qint64> compact();

private:
    // A transaction reaches the tables, the shared builder and text cache, and hands its read
    // snapshot back for reuse.
    friend class StoreTransaction;

    StoreEngine(LmdbEnv env, const Model &model, const QString &directory, bool readOnly);

    [[nodiscard]] MDB_dbi recordsDbi(std::uint32_t entityId) const { return _records.at(entityId); }
    [[nodiscard]] MDB_dbi indexDbi(std::uint32_t indexId) const { return _indexes.at(indexId); }
    [[nodiscard]] MDB_dbi metaDbi() const { return _meta; }
    [[nodiscard]] flatbuffers::FlatBufferBuilder &builder() { return *_builder; }
    [[nodiscard]] TextCache &texts() { return _texts; }
    /// Takes back a finished read transaction to renew it for the next read.
    void recycle(LmdbTxn &&txn) noexcept;

    /// Creates a whole new database file in @p directory, which has none.
    static void create(const QString &directory, const Model &model, Options options);
    void loadSchema();
    /// The model the database in @p env was last written with; empty for a new database.
    [[nodiscard]] static QByteArray storedModel(MDB_env *env);
    void repairIdSequences();
    [[nodiscard]] LmdbTxn begin(unsigned flags);
    void growMap();

    LmdbEnv _env;
    Model _model;
    QString _directory;
    bool _readOnly;
    bool _keepLayout = false;
    MDB_dbi _meta = 0;
    std::vector<MDB_dbi> _records; // by entity id
    std::vector<MDB_dbi> _indexes; // by index id
    std::unique_ptr<flatbuffers::FlatBufferBuilder> _builder;
    TextCache _texts;
    std::optional<LmdbTxn> _idleReader;
    /// Held shared by the transactions of readOnAnyThread(), exclusively while the map moves.
    std::shared_mutex _mapInUse;
};
