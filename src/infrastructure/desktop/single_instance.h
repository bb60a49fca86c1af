#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

/**
 * @brief Keeps one running copy of the program per database.
 *
 * The first copy holds a lock file and listens on a local socket, both in the user's runtime
 * folder and named after the database folder. A later copy finds the lock held, tells the first
 * one through the socket to bring its window forward, and gives way. A lock left by a copy that
 * crashed is taken over (the lock file names a process that no longer runs), and so is its
 * socket.
 */
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /// @p key names what one copy owns (the database folder); @p runtimeDir holds the lock and the
    /// socket (the user's runtime folder when empty).
    explicit SingleInstance(const QString &key, QString runtimeDir = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        first,   ///< this copy runs; it listens for later ones
        forward, ///< another copy runs and was asked to come forward
        failed,  ///< neither: the lock or the socket could not be used (see errorText())
    };

    /// Takes the lock and listens, or asks the copy holding it to come forward.
    [[nodiscard]] Claim claim();

    /// Why a claim failed, for a line on standard error.
    [[nodiscard]] QString errorText() const { return _error; }

    /// Takes the lock a running copy would hold for @p key and returns it held, so that no copy
    /// starts while the caller works on the database; null when a copy runs (or the lock cannot
    /// be made).
    [[nodiscard]] static std::unique_ptr<QLockFile> lockWhileNotRunning(const QString &key,
                                                                        const QString &runtimeDir = QString());

    /// The socket's path (for tests).
    [[nodiscard]] QString socketPath() const { return _socketPath; }

Q_SIGNALS:
    /// A later copy asked this one to bring its window forward.
    void activationRequested();

private:
    bool _askRunningCopy();

    QString _socketPath;
    QLockFile _lock;
    std::unique_ptr<QLocalServer> _server;
    QString _error;
};
