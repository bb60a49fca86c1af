#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

/**
 * @brief The lock that lets one program at a time write a database: a file in the database folder,
 * held with flock(2).
 *
 * The lock belongs to the folder itself, so every path that leads to it (a symlinked home, a
 * relative path) meets the same lock, whatever the environment of the process. The kernel lets go
 * of it when its holder ends, however it ends. The holder writes a few lines about itself into the
 * file (who it is; for the program, where it listens), which a refused caller reads to say who
 * holds the database.
 */
class DatabaseLock
{
public:
    /// The lock file's name in a database folder.
    static constexpr const char *fileName = "vantor.lock";

    struct Attempt {
        /// The lock, held; null when another process holds it or it could not be taken.
        std::unique_ptr<DatabaseLock> lock;
        /// When another process holds it: what the holder wrote about itself (may be empty while
        /// it is still writing).
        QByteArray holder;
        /// When the lock file could not be made or locked: why.
        QString error;
    };

    /// Tries to take the lock of the existing folder @p directory without waiting; once taken,
    /// @p holder replaces what the file said.
    [[nodiscard]] static Attempt take(const QString &directory, const QByteArray &holder);

    /// What the process holding the lock of @p directory wrote about itself; empty when nobody
    /// holds it or nothing could be read.
    [[nodiscard]] static QByteArray holderOf(const QString &directory);

    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;
    ~DatabaseLock();

    /// Replaces what the file says about the holder.
    void describe(const QByteArray &holder);

private:
    explicit DatabaseLock(int fd);

    int _fd;
};
