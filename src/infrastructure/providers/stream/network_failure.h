#pragma once

#include <QList>
#include <QString>

#include <chrono>

class QNetworkReply;
class QSslError;

/// Describes why an exchange with a model service failed, in words a person can act on.
///
/// The descriptions are built only from the failure kind, the HTTP status and the service's host
/// and port. They never quote Qt's error strings, which repeat the request address with its query,
/// where a key may travel.
class NetworkFailure
{
public:
    /// "HTTP 401 Unauthorized: check the API key in Settings" and the like.
    [[nodiscard]] static QString describeStatus(int status);

    /// The transport failure of @p reply. @p streaming tells whether part of the reply body had
    /// already arrived; @p sslErrors are the certificate problems reported for the connection.
    [[nodiscard]] static QString describeTransport(const QNetworkReply &reply, bool streaming,
                                                   const QList<QSslError> &sslErrors);

    /// A body that ended before all of it arrived.
    [[nodiscard]] static QString describeCutShort();
    /// A body that ended in good order but never said the answer was whole.
    [[nodiscard]] static QString describeEndedEarly();

    /// "host" or "host:port" of @p reply's request, never its path or query.
    [[nodiscard]] static QString endpoint(const QNetworkReply &reply);
    /// "120 s", or "250 ms" for a limit that is not whole seconds.
    [[nodiscard]] static QString describeDuration(std::chrono::milliseconds duration);
    /// "8 MiB", or KiB or bytes for a size that is not whole mebibytes.
    [[nodiscard]] static QString describeSize(qsizetype bytes);
};
