#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <memory>
#include <utility>

namespace vantor::test {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

/// One request as the server received it; path and query exactly as sent (percent-encoded).
struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    HttpHeaders headers;
    QByteArray body;

    /// The value of header @p name (case-insensitive), or an empty array.
    [[nodiscard]] QByteArray header(QByteArrayView name) const;
};

/// A reply the server plays back. The head and the body's first piece go out in one write, the
/// rest of the body in writes cut at the given offsets, with a pause before each write after the
/// first; as chunked transfer coding (one chunk per write) unless the headers hold a
/// Content-Length (which may announce more than the body holds) or the reply is close-delimited.
/// A status of 0 resets the connection unanswered; a negative status keeps it open unanswered.
struct ScriptedReply {
    enum class Ending {
        complete,       ///< end the body properly and close the connection
        dropConnection, ///< close the connection abruptly after the last write, body unfinished
        closeUnfinished, ///< close the connection properly after the last write, body unfinished
        holdOpen,       ///< keep the connection open; see TestHttpServer::sendOnHeldReply()
    };

    int status = 200;
    QByteArray reason = "OK";
    HttpHeaders headers;
    QByteArray body;
    QList<qsizetype> cuts;
    std::chrono::milliseconds pause{0};
    Ending ending = Ending::complete;
    /// Neither chunked nor of announced length: the body ends where the connection closes.
    bool closeDelimited = false;

    /// A 200 reply of content type "text/event-stream".
    [[nodiscard]] static ScriptedReply eventStream(QByteArray body, QList<qsizetype> cuts = {});
    /// A reply with a JSON body.
    [[nodiscard]] static ScriptedReply json(int status, QByteArray reason, QByteArray body);
};

/// A scriptable HTTP/1.1 server on 127.0.0.1 at a port the OS picks, plain or over TLS with a
/// throwaway test certificate. It records every request and answers each with the next scripted
/// reply (500 when none is left), one request per connection.
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    enum class Transport { plain, tls };

    explicit TestHttpServer(Transport transport = Transport::plain, QObject *parent = nullptr);
    ~TestHttpServer() override;

    /// Starts listening; false if no port could be had.
    bool listen();
    /// "http://127.0.0.1:<port>" or "https://…".
    [[nodiscard]] QUrl url() const;

    void enqueue(ScriptedReply reply);
    [[nodiscard]] const QList<RecordedRequest> &requests() const;

    /// Connections accepted so far, and how many of them have been closed (by either side).
    [[nodiscard]] int connectionCount() const;
    [[nodiscard]] int closedCount() const;

    /// Writes more body bytes (one chunk) on the reply held open; false when it is gone.
    bool sendOnHeldReply(const QByteArray &bytes);
    /// Ends the held reply properly, or drops its connection when @p abruptly.
    void endHeldReply(bool abruptly = false);

    /// The throwaway certificate the TLS server presents.
    [[nodiscard]] static QSslCertificate certificate();

signals:
    void connectionClosed();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vantor::test
