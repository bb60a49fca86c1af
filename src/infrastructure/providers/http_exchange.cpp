#include "infrastructure/providers/http_exchange.h"

#include "infrastructure/providers/network_failure.h"
#include "infrastructure/providers/sse_line_splitter.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>

#include <QCoro/QCoroNetwork>

#include <coroutine>
#include <memory>

namespace {

/// Aborts a reply that is still running and releases it; for a reply whose reader went away.
struct ReplyRelease {
    void operator()(QNetworkReply *reply) const
    {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, ReplyRelease>;

/// Resumes the awaiting coroutine when the reply has bytes to read or has finished. The
/// connections end with the awaiter, so a coroutine destroyed while waiting is never resumed.
class ReplyActivity
{
public:
    explicit ReplyActivity(QNetworkReply *reply)
        : m_reply(reply)
    {
    }
    ReplyActivity(const ReplyActivity &) = delete;
    ReplyActivity &operator=(const ReplyActivity &) = delete;
    ~ReplyActivity() { disconnect(); }

    bool await_ready() const { return m_reply->bytesAvailable() > 0 || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        const auto resume = [this, waiting] {
            disconnect();
            waiting.resume(); // may destroy this awaiter: touch nothing after it
        };
        m_readyRead = QObject::connect(m_reply, &QIODevice::readyRead, m_reply, resume);
        m_finished = QObject::connect(m_reply, &QNetworkReply::finished, m_reply, resume);
    }
    void await_resume() const noexcept {}

private:
    void disconnect()
    {
        QObject::disconnect(m_readyRead);
        QObject::disconnect(m_finished);
    }

    QNetworkReply *m_reply;
    QMetaObject::Connection m_readyRead;
    QMetaObject::Connection m_finished;
};

/// Keeps the certificate problems reported for a reply; disconnects when it goes out of scope.
class SslErrorLog
{
public:
    explicit SslErrorLog(QNetworkReply *reply)
        : m_connection(QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                                        [this](const QList<QSslError> &errors) { m_errors += errors; }))
    {
    }
    SslErrorLog(const SslErrorLog &) = delete;
    SslErrorLog &operator=(const SslErrorLog &) = delete;
    ~SslErrorLog() { QObject::disconnect(m_connection); }

    [[nodiscard]] const QList<QSslError> &errors() const { return m_errors; }

private:
    QList<QSslError> m_errors;
    QMetaObject::Connection m_connection;
};

std::optional<int> statusOf(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

constexpr qsizetype readChunkSize = 64 * 1024;

} // namespace

QUrl HttpExchange::address(const QUrl &base, QByteArrayView encodedPathAndQuery)
{
    QByteArray text = base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    text.append(encodedPathAndQuery);
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QNetworkRequest HttpExchange::request(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

QNetworkRequest HttpExchange::streamRequest(const QUrl &url)
{
    QNetworkRequest streamed = request(url);
    streamed.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Asking for the body as it is keeps Qt from decompressing (and holding back) the stream.
    streamed.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    return streamed;
}

QCoro::AsyncGenerator<QString> HttpExchange::stream(QNetworkAccessManager &network, QNetworkRequest request,
                                                    QByteArray body, LineReader readLine)
{
    ReplyHandle reply(network.post(request, body));
    body = QByteArray(); // Qt keeps its own copy while sending
    const SslErrorLog sslErrors(reply.get());
    SseLineSplitter splitter;
    QByteArray chunk(readChunkSize, Qt::Uninitialized);
    bool headersChecked = false;
    QString failure;
    bool done = false;

    while (!done) {
        co_await ReplyActivity(reply.get());

        if (!headersChecked) {
            if (const auto status = statusOf(*reply)) {
                headersChecked = true;
                if (!isSuccess(*status)) {
                    failure = NetworkFailure::describeStatus(*status);
                    break;
                }
            } else if (reply->isFinished()) {
                failure = NetworkFailure::describeTransport(*reply, false, sslErrors.errors());
                break;
            } else {
                continue;
            }
        }

        while (!done && reply->bytesAvailable() > 0) {
            const qint64 got = reply->read(chunk.data(), chunk.size());
            if (got <= 0)
                break;
            splitter.feed(QByteArrayView(chunk.constData(), got));
            QUtf8StringView line;
            for (;;) {
                const auto result = splitter.nextLine(line);
                if (result == SseLineSplitter::Result::needMore)
                    break;
                if (result == SseLineSplitter::Result::malformed) {
                    failure = QStringLiteral("the reply was not valid UTF-8");
                    done = true;
                    break;
                }
                LineOutcome outcome = readLine(line);
                if (outcome.kind == LineOutcome::Kind::piece) {
                    co_yield outcome.text;
                } else if (outcome.kind != LineOutcome::Kind::nothing) {
                    if (outcome.kind == LineOutcome::Kind::failure)
                        failure = std::move(outcome.text);
                    done = true;
                    break;
                }
            }
        }
        if (done || !reply->isFinished() || reply->bytesAvailable() > 0)
            continue;

        done = true;
        if (reply->error() != QNetworkReply::NoError) {
            failure = NetworkFailure::describeTransport(*reply, true, sslErrors.errors());
            break;
        }
        QUtf8StringView line;
        const auto result = splitter.finish(line);
        if (result == SseLineSplitter::Result::malformed) {
            failure = QStringLiteral("the reply was not valid UTF-8");
        } else if (result == SseLineSplitter::Result::line) {
            LineOutcome outcome = readLine(line);
            if (outcome.kind == LineOutcome::Kind::piece)
                co_yield outcome.text;
            else if (outcome.kind == LineOutcome::Kind::failure)
                failure = std::move(outcome.text);
        }
    }

    reply.reset(); // the exchange is over: release the reply before the last piece
    if (!failure.isEmpty()) {
        failure.prepend(QStringLiteral("Error: "));
        co_yield failure;
    }
}

QCoro::Task<std::optional<QJsonDocument>> HttpExchange::getJson(QNetworkAccessManager &network,
                                                                QNetworkRequest request)
{
    ReplyHandle reply(network.get(request));
    co_await qCoro(reply.get()).waitForFinished();
    const auto status = statusOf(*reply);
    if (reply->error() != QNetworkReply::NoError || !status || !isSuccess(*status))
        co_return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        co_return std::nullopt;
    co_return document;
}
