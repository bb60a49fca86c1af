#include "infrastructure/storage/engine/database_copy.h"

#include "infrastructure/storage/engine/lmdb_env.h"
#include "infrastructure/storage/engine/lmdb_file_check.h"
#include "infrastructure/storage/engine/store_error.h"
#include "infrastructure/storage/engine/store_log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

void syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString dataFileIn(const QString &directory)
{
    return QDir(directory).filePath(QLatin1String(LmdbFileCheck::dataFileName));
}

/// Moves @p from over @p to and makes both the file and the move durable.
void replaceFile(const QString &from, const QString &to)
{
    syncPath(from, O_RDONLY);
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int error = errno;
        QFile::remove(from);
        checkLmdb(error, "rename", QStringLiteral("moving %1 to %2").arg(from, to));
    }
    syncPath(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw StoreError(QStringLiteral("Could not create the folder %1. Check that you may write there.").arg(path),
                         EACCES);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

void DatabaseCopy::compactInto(MDB_env *env, const QString &target)
{
    // LMDB's copy follows every page it is led to: a loop in a damaged tree would have it write
    // without end. Every page is checked first, so the copy writes each page of the source at
    // most once and is never larger than it.
    const char *source = nullptr;
    checkLmdb(mdb_env_get_path(env, &source), "mdb_env_get_path");
    (void)LmdbFileCheck::verify(QFile::decodeName(source), LmdbFileCheck::Depth::everyPage);
    const QString partial = target + QStringLiteral(".partial");
    const QByteArray name = QFile::encodeName(partial);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        checkLmdb(errno, "open", QStringLiteral("creating %1").arg(partial));
    const int rc = mdb_env_copyfd2(env, fd, MDB_CP_COMPACT);
    const int synced = rc == MDB_SUCCESS && ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    if (rc != MDB_SUCCESS || synced != 0) {
        QFile::remove(partial);
        checkLmdb(rc != MDB_SUCCESS ? rc : synced, "mdb_env_copyfd2", QStringLiteral("copying the database to %1").arg(target));
    }
    replaceFile(partial, target);
}

void DatabaseCopy::backup(const QString &directory, const QString &destination)
{
    // Here only whether there is one: the copy checks every page.
    if (!LmdbFileCheck::verify(directory))
        throw StoreError(QStringLiteral("There is no database in %1.").arg(directory), ENOENT);
    if (QFileInfo::exists(dataFileIn(destination)))
        throw StoreError(QStringLiteral("%1 already holds a database; choose a new folder for the backup.")
                             .arg(destination),
                         EEXIST);
    makeFolder(destination);
    LmdbEnv env = LmdbEnv::create();
    // Read-only but with the lock table: the reader slot keeps the writer from reusing the pages
    // of the snapshot being copied.
    env.open(directory, MDB_RDONLY | MDB_NOTLS);
    compactInto(env.handle(), dataFileIn(destination));
}

void DatabaseCopy::restore(const QString &source, const QString &directory)
{
    if (!LmdbFileCheck::verify(source, LmdbFileCheck::Depth::everyPage))
        throw StoreError(QStringLiteral("%1 holds no whole database to restore; nothing was changed.").arg(source),
                         ENOENT);
    makeFolder(directory);
    const QString staged = dataFileIn(directory) + QStringLiteral(".restore");
    QFile::remove(staged);
    if (!QFile::copy(dataFileIn(source), staged))
        throw StoreError(QStringLiteral("Could not copy %1 into %2; nothing was changed.").arg(source, directory),
                         EIO);
    QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner);
    replaceFile(staged, dataFileIn(directory));
    // The lock table described the file that was replaced.
    QFile::remove(QDir(directory).filePath(QStringLiteral("lock.mdb")));
}

QString DatabaseCopy::backupFolder(const QString &directory)
{
    return QDir(directory).filePath(QStringLiteral("backups"));
}

QStringList DatabaseCopy::upgradeBackups(const QString &directory)
{
    const QDir folder(backupFolder(directory));
    QStringList names = folder.entryList({QStringLiteral("vantor-*.mdb")}, QDir::Dirs | QDir::NoDotAndDotDot,
                                         QDir::Name);
    for (QString &name : names)
        name = folder.filePath(name);
    return names;
}

QString DatabaseCopy::makeUpgradeBackup(MDB_env *env, const QString &directory, const QByteArray &layout)
{
    // The names sort by time, so that the oldest is first.
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(layout, QCryptographicHash::Sha256).toHex().left(8));
    const QString name = QStringLiteral("vantor-%1-%2.mdb")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")), tag);
    const QString folder = QDir(backupFolder(directory)).filePath(name);
    makeFolder(folder);
    compactInto(env, dataFileIn(folder));
    qCDebug(lcStore) << "backed up" << directory << "to" << folder << "before storing a newer data model";

    QStringList all = upgradeBackups(directory);
    while (all.size() > keptBackups)
        QDir(all.takeFirst()).removeRecursively();
    return folder;
}

qint64 DatabaseCopy::dataFileSize(const QString &directory)
{
    return QFileInfo(dataFileIn(directory)).size();
}
