#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

class DatabaseLock;

/**
 * @brief Keeps one running copy of the program per database.
 *
 * The first copy holds the database folder's lock (DatabaseLock), which every path to the folder
 * meets, and listens on a local socket whose path it writes into the lock file. A later copy finds
 * the lock held, reads the socket's path there, tells the first one to bring its window forward,
 * and gives way; when it cannot reach it, or `vantor-db` holds the lock, it is refused with a
 * reason. A copy that crashed holds nothing: the kernel lets go of its lock.
 */
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /// @p databaseDirectory is the folder one copy owns (made, private, when missing);
    /// @p runtimeDir holds the socket (the user's runtime folder when empty).
    explicit SingleInstance(QString databaseDirectory, QString runtimeDir = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        first,   ///< this copy runs; it listens for later ones
        forward, ///< another copy runs and was asked to come forward
        refused, ///< another program holds the database and could not be asked (see errorText())
        failed,  ///< the folder or its lock could not be used (see errorText())
    };

    /// Takes the lock and listens, or asks the copy holding it to come forward.
    [[nodiscard]] Claim claim();

    /// Why a claim was refused or failed, for a line on standard error.
    [[nodiscard]] QString errorText() const { return _error; }

    /// The socket's path (for tests).
    [[nodiscard]] QString socketPath() const { return _socketPath; }

Q_SIGNALS:
    /// A later copy asked this one to bring its window forward.
    void activationRequested();

private:
    bool _makeFolder();
    void _listen();
    bool _askToComeForward(const QString &socketPath);

    QString _directory;
    QString _runtimeDir;
    QString _socketPath;
    std::unique_ptr<DatabaseLock> _lock;
    std::unique_ptr<QLocalServer> _server;
    QString _error;
};
