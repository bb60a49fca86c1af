#include "infrastructure/desktop/single_instance.h"

#include "infrastructure/storage/engine/database_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView activateRequest = "activate\n";
constexpr QByteArrayView socketLine = "socket ";

QString runtimeFolder(const QString &given)
{
    if (!given.isEmpty())
        return given;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

/// The first line the holder wrote (who it is), or a stand-in.
QString holderName(const QByteArray &holder)
{
    const QByteArray first = holder.left(holder.indexOf('\n')).trimmed();
    return first.isEmpty() ? u"another program"_s : QString::fromUtf8(first);
}

QString socketOf(const QByteArray &holder)
{
    for (const QByteArray &line : holder.split('\n')) {
        if (line.startsWith(socketLine))
            return QFile::decodeName(line.mid(socketLine.size()));
    }
    return {};
}

} // namespace

SingleInstance::SingleInstance(QString databaseDirectory, QString runtimeDir, QObject *parent)
    : QObject(parent)
    , _directory(std::move(databaseDirectory))
    , _runtimeDir(std::move(runtimeDir))
{
}

SingleInstance::~SingleInstance()
{
    if (_server)
        _server->close();
}

bool SingleInstance::_makeFolder()
{
    if (QFileInfo(_directory).isDir())
        return true;
    // Private from its first moment, whatever the umask; the parents are not ours to narrow.
    const QByteArray name = QFile::encodeName(_directory);
    if (QDir().mkpath(QFileInfo(_directory).absolutePath())
        && (::mkdir(name.constData(), S_IRWXU) == 0 || errno == EEXIST) && QFileInfo(_directory).isDir())
        return true;
    _error = u"cannot create the database folder %1; check that you may write there"_s.arg(_directory);
    return false;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!_makeFolder())
        return Claim::failed;
    const QByteArray self = "Vantor (process " + QByteArray::number(::getpid()) + ")\n";
    // The holder may have taken the lock a moment ago and not have written or listened yet, or
    // may end meanwhile: ask again for a few seconds.
    QElapsedTimer waited;
    waited.start();
    QByteArray holder;
    while (true) {
        DatabaseLock::Attempt attempt = DatabaseLock::take(_directory, self);
        if (!attempt.error.isEmpty()) {
            _error = attempt.error;
            return Claim::failed;
        }
        if (attempt.lock) {
            _lock = std::move(attempt.lock);
            _listen();
            if (_server)
                _lock->describe(self + socketLine.toByteArray() + QFile::encodeName(_socketPath) + '\n');
            return Claim::first;
        }
        if (!attempt.holder.isEmpty())
            holder = attempt.holder;
        if (_askToComeForward(socketOf(holder)))
            return Claim::forward;
        if (waited.hasExpired(3000))
            break;
        QThread::msleep(100);
    }
    const QString name = holderName(holder);
    _error = name.startsWith(u"Vantor "_s)
        ? u"Vantor is already running with the database in %1 %2, and its window could not be brought forward. "
          "Switch to it, or quit it and start Vantor again."_s.arg(_directory, name.mid(7))
        : u"The database in %1 is in use by %2. Start Vantor again when it has finished."_s.arg(_directory, name);
    return Claim::refused;
}

void SingleInstance::_listen()
{
    // Named after the folder itself (symlinks resolved), so one folder reached two ways is one name.
    const QString folder = QFileInfo(_directory).canonicalFilePath();
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    _socketPath = runtimeFolder(_runtimeDir) + u"/vantor-"_s + QString::fromLatin1(digest) + u".socket"_s;
    // The lock is ours, so any socket left here belongs to a copy that is gone.
    QLocalServer::removeServer(_socketPath);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(_socketPath)) {
        // The lock alone keeps a second copy out; it only cannot bring this window forward.
        std::fprintf(stderr, "Vantor: a later start cannot bring this window forward: cannot listen on %s: %s\n",
                     qUtf8Printable(_socketPath), qUtf8Printable(server->errorString()));
        return;
    }
    _server = std::move(server);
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
}

bool SingleInstance::_askToComeForward(const QString &socketPath)
{
    if (socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(500))
        return false;
    socket.write(activateRequest.data(), activateRequest.size());
    socket.waitForBytesWritten(1000);
    socket.waitForDisconnected(1000);
    return true;
}
