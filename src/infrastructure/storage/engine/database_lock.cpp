#include "infrastructure/storage/engine/database_lock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QByteArray lockFile(const QString &directory)
{
    return QFile::encodeName(QDir(directory).filePath(QLatin1String(DatabaseLock::fileName)));
}

QByteArray readAll(int fd)
{
    QByteArray text;
    char chunk[512];
    off_t at = 0;
    // The holder's lines are short; more than a few KiB is not ours to read.
    while (text.size() < 4096) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(chunk, n);
        at += n;
    }
    return text;
}

} // namespace

DatabaseLock::Attempt DatabaseLock::take(const QString &directory, const QByteArray &holder)
{
    const QByteArray path = lockFile(directory);
    // Not inherited by children (a browser opened for a link would hold the lock after we end).
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return {nullptr, {}, QStringLiteral("cannot open the lock file %1: %2")
                                 .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)))};
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        Attempt refused;
        if (error == EWOULDBLOCK)
            refused.holder = readAll(fd);
        else
            refused.error = QStringLiteral("cannot lock %1: %2")
                                .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
        ::close(fd);
        return refused;
    }
    std::unique_ptr<DatabaseLock> lock(new DatabaseLock(fd));
    lock->describe(holder);
    return {std::move(lock), {}, {}};
}

QByteArray DatabaseLock::holderOf(const QString &directory)
{
    const int fd = ::open(lockFile(directory).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    QByteArray text;
    // Only a held lock has a holder: what a process that ended left in the file says nothing.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        text = readAll(fd);
    ::close(fd);
    return text;
}

DatabaseLock::DatabaseLock(int fd)
    : _fd(fd)
{
}

DatabaseLock::~DatabaseLock()
{
    // Closing the only descriptor lets go of the lock. The file stays: removing it would let a
    // later process lock a new file while another still holds the old one.
    ::close(_fd);
}

void DatabaseLock::describe(const QByteArray &holder)
{
    if (::ftruncate(_fd, 0) != 0)
        return; // what the file says is advice; the lock is what counts
    qsizetype done = 0;
    while (done < holder.size()) {
        const ssize_t n = ::pwrite(_fd, holder.constData() + done, static_cast<std::size_t>(holder.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}
