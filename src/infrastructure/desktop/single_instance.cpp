#include "infrastructure/desktop/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView activateRequest = "activate\n";

/// A short, stable file name for @p key: the key itself may be a long path with any characters.
QString baseName(const QString &key)
{
    // One folder spelled two ways ("a/b/", "a/./b") is one key.
    const QString clean = QDir::cleanPath(QDir(key).absolutePath());
    const QByteArray digest = QCryptographicHash::hash(clean.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return u"vantor-"_s + QString::fromLatin1(digest);
}

QString runtimeFolder(const QString &given)
{
    if (!given.isEmpty())
        return given;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString lockPath(const QString &key, const QString &runtimeDir)
{
    return runtimeFolder(runtimeDir) + u'/' + baseName(key) + u".lock"_s;
}

} // namespace

std::unique_ptr<QLockFile> SingleInstance::lockWhileNotRunning(const QString &key, const QString &runtimeDir)
{
    auto lock = std::make_unique<QLockFile>(lockPath(key, runtimeDir));
    lock->setStaleLockTime(0);
    return lock->tryLock(0) ? std::move(lock) : nullptr;
}

SingleInstance::SingleInstance(const QString &key, QString runtimeDir, QObject *parent)
    : QObject(parent)
    , _socketPath(runtimeFolder(runtimeDir) + u'/' + baseName(key) + u".socket"_s)
    , _lock(lockPath(key, runtimeDir))
{
    // A lock is never stale while its process runs, however long that is.
    _lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (_server)
        _server->close();
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!_lock.tryLock(0)) {
        if (_lock.error() == QLockFile::LockFailedError)
            return _askRunningCopy() ? Claim::forward : Claim::failed;
        _error = u"cannot create the lock file beside %1"_s.arg(_socketPath);
        return Claim::failed;
    }
    // The lock is ours, so any socket left here belongs to a copy that is gone.
    QLocalServer::removeServer(_socketPath);
    _server = std::make_unique<QLocalServer>();
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_socketPath)) {
        _error = u"cannot listen on %1: %2"_s.arg(_socketPath, _server->errorString());
        return Claim::failed;
    }
    connect(_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = _server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine())
                    return;
                if (peer->readLine() == activateRequest)
                    Q_EMIT activationRequested();
                peer->disconnectFromServer();
            });
        }
    });
    return Claim::first;
}

bool SingleInstance::_askRunningCopy()
{
    // The running copy may have taken the lock a moment ago and not be listening yet.
    QElapsedTimer waited;
    waited.start();
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(_socketPath);
        if (socket.waitForConnected(500))
            break;
        if (waited.hasExpired(3000)) {
            _error = u"another copy holds the lock but does not answer on %1"_s.arg(_socketPath);
            return false;
        }
        QThread::msleep(100);
    }
    socket.write(activateRequest.data(), activateRequest.size());
    socket.waitForBytesWritten(1000);
    socket.waitForDisconnected(1000);
    return true;
}
