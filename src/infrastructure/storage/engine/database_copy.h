#pragma once

#include <lmdb.h>

#include <QString>
#include <QStringList>

/// Whole-database copies: LMDB's compacting copy written beside its target and then moved into
/// place, so that a reader of the target finds the old file or the new one, never half of either.
class DatabaseCopy
{
public:
    /// How many upgrade backups are kept beside a database.
    static constexpr int keptBackups = 3;

    /// Writes a compacted copy of @p env (a consistent snapshot, also while others write) to the
    /// file @p target, replacing it atomically. Throws StoreError.
    static void compactInto(MDB_env *env, const QString &target);

    /// Copies the live database in @p directory to a new folder @p destination, as a compacted
    /// database of its own. Reads through LMDB's lock table, so that the program may keep
    /// writing meanwhile. Throws StoreError when there is no database or @p destination already
    /// holds one.
    static void backup(const QString &directory, const QString &destination);

    /// Replaces the database in @p directory by the copy in the folder @p source. The caller makes
    /// sure that nothing has the database open. Throws StoreError when @p source holds no whole
    /// database.
    static void restore(const QString &source, const QString &directory);

    /// The folder beside the database in @p directory that holds its upgrade backups.
    [[nodiscard]] static QString backupFolder(const QString &directory);
    /// The upgrade backups in @p directory's backup folder, oldest first.
    [[nodiscard]] static QStringList upgradeBackups(const QString &directory);
    /// Copies @p env, the database in @p directory written with the layout @p layout, into a new
    /// upgrade backup and removes all but the newest keptBackups. Returns the new backup's folder.
    static QString makeUpgradeBackup(MDB_env *env, const QString &directory, const QByteArray &layout);

    /// The size in bytes of the data file in @p directory; 0 when there is none.
    [[nodiscard]] static qint64 dataFileSize(const QString &directory);
};
