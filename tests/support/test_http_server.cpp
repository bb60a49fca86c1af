#include "test_http_server.h"

#include <QFile>
#include <QPointer>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <functional>

#include <sys/socket.h>

namespace vantor::test {

namespace {

QByteArray readFixture(const char *name)
{
    QFile file(QStringLiteral(VANTOR_TEST_FIXTURES_DIR "/tls/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("test fixture %s is missing", name);
    return file.readAll();
}

/// Hands each accepted socket descriptor on, so the server can wrap it in TLS first.
class Listener : public QTcpServer
{
public:
    std::function<void(qintptr)> onConnection;

protected:
    void incomingConnection(qintptr handle) override { onConnection(handle); }
};

/// One accepted connection: reads a request, then plays a scripted reply back.
struct Connection {
    QPointer<QTcpSocket> socket;
    QByteArray received;
    bool answered = false;
    bool chunked = true;
    ScriptedReply reply;
    QByteArray head; ///< goes out with the first write
    QList<QByteArray> writes;
    qsizetype nextWrite = 0;
};

} // namespace

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

ScriptedReply ScriptedReply::eventStream(QByteArray body, QList<qsizetype> cuts)
{
    ScriptedReply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    reply.body = std::move(body);
    reply.cuts = std::move(cuts);
    return reply;
}

ScriptedReply ScriptedReply::json(int status, QByteArray reason, QByteArray body)
{
    ScriptedReply reply;
    reply.status = status;
    reply.reason = std::move(reason);
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = std::move(body);
    return reply;
}

struct TestHttpServer::Private {
    Private(TestHttpServer *owner, Transport kind)
        : q(owner)
        , transport(kind)
    {
    }

    TestHttpServer *q;
    Transport transport;
    Listener listener;
    QList<ScriptedReply> script;
    QList<RecordedRequest> requests;
    int connections = 0;
    int closed = 0;
    std::shared_ptr<Connection> held;

    void accept(qintptr handle);
    void onReadable(const std::shared_ptr<Connection> &connection);
    void answer(const std::shared_ptr<Connection> &connection);
    void writeNext(const std::shared_ptr<Connection> &connection);
    void writeBody(Connection &connection, const QByteArray &bytes);
    void end(Connection &connection, bool abruptly);
};

TestHttpServer::TestHttpServer(Transport transport, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, transport))
{
    d->listener.onConnection = [this](qintptr handle) { d->accept(handle); };
}

TestHttpServer::~TestHttpServer()
{
    if (d->held && d->held->socket)
        d->held->socket->abort();
}

bool TestHttpServer::listen()
{
    return d->listener.listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpServer::url() const
{
    QUrl url;
    url.setScheme(d->transport == Transport::tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(d->listener.serverPort());
    return url;
}

void TestHttpServer::enqueue(ScriptedReply reply)
{
    d->script.append(std::move(reply));
}

const QList<RecordedRequest> &TestHttpServer::requests() const
{
    return d->requests;
}

int TestHttpServer::connectionCount() const
{
    return d->connections;
}

int TestHttpServer::closedCount() const
{
    return d->closed;
}

bool TestHttpServer::sendOnHeldReply(const QByteArray &bytes)
{
    if (!d->held || !d->held->socket || d->held->socket->state() != QAbstractSocket::ConnectedState)
        return false;
    d->writeBody(*d->held, bytes);
    d->held->socket->flush();
    return true;
}

void TestHttpServer::endHeldReply(bool abruptly)
{
    if (d->held)
        d->end(*d->held, abruptly);
    d->held.reset();
}

QSslCertificate TestHttpServer::certificate()
{
    return QSslCertificate(readFixture("test-only-localhost.crt"), QSsl::Pem);
}

void TestHttpServer::Private::accept(qintptr handle)
{
    auto connection = std::make_shared<Connection>();
    QTcpSocket *socket = nullptr;
    if (transport == Transport::tls) {
        auto *tls = new QSslSocket(&listener);
        if (!tls->setSocketDescriptor(handle)) {
            delete tls;
            return;
        }
        tls->setLocalCertificate(certificate());
        tls->setPrivateKey(QSslKey(readFixture("test-only-localhost.key"), QSsl::Ec, QSsl::Pem));
        // A client that refuses the certificate simply goes away.
        QObject::connect(tls, &QSslSocket::sslErrors, tls, [tls] { tls->abort(); });
        tls->startServerEncryption();
        socket = tls;
    } else {
        socket = new QTcpSocket(&listener);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
    }
    // Services stream events without waiting to fill a packet.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ++connections;
    connection->socket = socket;
    QObject::connect(socket, &QIODevice::readyRead, socket, [this, connection] { onReadable(connection); });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] {
        ++closed;
        socket->deleteLater();
        emit q->connectionClosed();
    });
}

void TestHttpServer::Private::onReadable(const std::shared_ptr<Connection> &connection)
{
    connection->received += connection->socket->readAll();
    if (connection->answered)
        return;
    const qsizetype headEnd = connection->received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;

    RecordedRequest request;
    const QList<QByteArray> lines = connection->received.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2)
        return;
    request.method = requestLine[0];
    const QByteArray target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
        request.headers.append({name, value});
    }
    const qsizetype bodyStart = headEnd + 4;
    if (connection->received.size() - bodyStart < contentLength)
        return; // the body is still coming
    request.body = connection->received.mid(bodyStart, contentLength);
    requests.append(std::move(request));
    connection->answered = true;
    answer(connection);
}

void TestHttpServer::Private::answer(const std::shared_ptr<Connection> &connection)
{
    ScriptedReply reply;
    if (script.isEmpty()) {
        reply.status = 500;
        reply.reason = "No Scripted Reply";
    } else {
        reply = script.takeFirst();
    }
    if (reply.status < 0)
        return; // silent: the client waits for a reply that never comes
    if (reply.status == 0) {
        // A reset (RST), not an orderly close: no lingering.
        const linger noLinger{1, 0};
        ::setsockopt(int(connection->socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        connection->socket->abort();
        return;
    }
    connection->chunked = !reply.closeDelimited;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    for (const auto &[name, value] : reply.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            connection->chunked = false;
        head += name + ": " + value + "\r\n";
    }
    if (connection->chunked)
        head += "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n\r\n";

    qsizetype from = 0;
    for (const qsizetype cut : reply.cuts) {
        if (cut > from && cut < reply.body.size()) {
            connection->writes.append(reply.body.mid(from, cut - from));
            from = cut;
        }
    }
    if (from < reply.body.size())
        connection->writes.append(reply.body.mid(from));
    connection->reply = std::move(reply);
    connection->head = std::move(head);
    writeNext(connection);
}

void TestHttpServer::Private::writeNext(const std::shared_ptr<Connection> &connection)
{
    if (!connection->socket)
        return;
    if (connection->writes.isEmpty())
        writeBody(*connection, {}); // the head alone
    if (connection->nextWrite < connection->writes.size()) {
        writeBody(*connection, connection->writes[connection->nextWrite++]);
        connection->socket->flush();
        if (connection->nextWrite < connection->writes.size()) {
            QTimer::singleShot(connection->reply.pause, connection->socket, [this, connection] { writeNext(connection); });
            return;
        }
    }
    switch (connection->reply.ending) {
    case ScriptedReply::Ending::complete: end(*connection, false); break;
    case ScriptedReply::Ending::dropConnection:
        // The pause lets the last write arrive on its own before the connection breaks.
        QTimer::singleShot(connection->reply.pause, connection->socket, [this, connection] { end(*connection, true); });
        break;
    case ScriptedReply::Ending::closeUnfinished:
        QTimer::singleShot(connection->reply.pause, connection->socket,
                           [connection] { connection->socket->disconnectFromHost(); });
        break;
    case ScriptedReply::Ending::holdOpen: held = connection; break;
    }
}

void TestHttpServer::Private::writeBody(Connection &connection, const QByteArray &bytes)
{
    QByteArray out = std::exchange(connection.head, {});
    if (!bytes.isEmpty())
        out += connection.chunked ? QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n" : bytes;
    connection.socket->write(out);
}

void TestHttpServer::Private::end(Connection &connection, bool abruptly)
{
    if (!connection.socket)
        return;
    if (abruptly) {
        // Let what was written reach the client, then cut the connection without ending the body.
        connection.socket->flush();
        connection.socket->abort();
        return;
    }
    if (connection.chunked)
        connection.socket->write("0\r\n\r\n");
    connection.socket->disconnectFromHost();
}

} // namespace vantor::test
