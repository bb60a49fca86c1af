#pragma once

#include "core/providers/base_ai_provider.h"
#include "core/providers/provider_catalog.h"
#include "infrastructure/providers/stream/http_exchange.h"
#include "infrastructure/providers/stream/network_limits.h"

#include <QHash>
#include <QJsonDocument>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

/// A model service reached over HTTP: the model list fetched as JSON, the reply streamed as
/// server-sent events.
///
/// It takes its identity (id, fallback models) from its catalog row and runs both exchanges
/// through HttpExchange; a subclass says only what its service differs in: the request targets,
/// where the key goes, the body and how the reply's lines and model list are read. The provider
/// must outlive the sequences and tasks it hands out.
class HttpProvider : public BaseAIProvider
{
public:
    /// The service described by @p info at @p baseUrl (every target is appended to it; an
    /// address without a path takes its kind's version path, "/v1"); every exchange is held to
    /// @p limits. Subclasses take this constructor as their own.
    HttpProvider(const ProviderInfo &info, QUrl baseUrl, NetworkLimits limits = {});
    ~HttpProvider() override;

    /// The catalog row's id.
    [[nodiscard]] QString id() const final;
    /// The models offered when the list cannot be fetched: the catalog row's fallback list.
    [[nodiscard]] QStringList fallbackModels() const;

    /// The service's list as modelsIn() reads it; the fallback list on any failure (transport,
    /// status, time limit, text that is not JSON, a list modelsIn() finds malformed).
    QCoro::Task<QStringList> getAvailableModels(QString apiKey) final;
    QCoro::Task<ModelListing> listModels(QString apiKey) override;
    [[nodiscard]] QStringList leftOutParameters() const final;
    void setLeftOutParameters(QStringList names) final;
    /// Asks for the model list with @p apiKey: 401 or 403 is a refusal.
    QCoro::Task<KeyCheck> checkKey(QString apiKey) final;
    QCoro::AsyncGenerator<QString> sendMessageStream(QString apiKey, QList<ChatMessage> history, QString model,
                                                     QString prompt, std::shared_ptr<ReplyReport> report = {},
                                                     RequestOptions options = {},
                                                     QList<MessageAttachment> attachments = {}) final;

protected:
    /// The percent-encoded path and query of the model list request for @p apiKey.
    [[nodiscard]] virtual QByteArray modelListTarget(const QString &apiKey) const = 0;
    /// The percent-encoded path and query of the streamed request for @p model and @p apiKey.
    [[nodiscard]] virtual QByteArray streamTarget(const QString &apiKey, const QString &model) const = 0;
    /// Adds what carries @p apiKey besides the target (a header) to both requests; by default
    /// nothing.
    virtual void authorize(QNetworkRequest &request, const QString &apiKey) const;
    /// The model identifiers in the service's list @p reply, or nothing when it is malformed.
    [[nodiscard]] virtual std::optional<QStringList> modelsIn(const QJsonDocument &reply) const = 0;
    /// The prices the service publishes in its list @p reply; by default none.
    [[nodiscard]] virtual QList<ModelPrice> pricesIn(const QJsonDocument &reply) const;
    /// What the list @p reply says of the models' input: those that read images, and those that
    /// read none; by default nothing.
    virtual void imageInputIn(const QJsonDocument &reply, QStringList &images, QStringList &texts) const;
    /// The JSON body asking for the reply to @p prompt after @p history as @p options say, without
    /// the fields in @p leftOut.
    [[nodiscard]] virtual QByteArray streamBody(const QList<ChatMessage> &history, const QString &model,
                                                const ChatMessage &prompt, const RequestOptions &options,
                                                const QStringList &leftOut) const = 0;
    /// The body fields the service may refuse and the request can do without; a refusal that
    /// names one sends the request again without it, and the service is never sent it again.
    [[nodiscard]] virtual QStringList optionalParameters() const;
    /// The body fields that carry a chat's options (temperature, the longest answer, the
    /// reasoning), which one model takes and another refuses: a refusal that names one sends the
    /// request again without it, and that model is not sent it again while the provider lives.
    [[nodiscard]] virtual QStringList modelParameters() const;
    /// The catalog row the provider was built from.
    [[nodiscard]] const ProviderInfo &info() const { return _info; }
    [[nodiscard]] const QUrl &baseUrl() const { return _baseUrl; }
    [[nodiscard]] const NetworkLimits &limits() const { return _limits; }
    [[nodiscard]] QNetworkAccessManager &network() const { return *_network; }
    /// @p low, @p medium or @p high as @p effort (a ReasoningEffort) names; @p high for any other.
    [[nodiscard]] static qint64 byEffort(const QString &effort, qint64 low, qint64 medium, qint64 high);
    /// Reads one line of the streamed reply.
    [[nodiscard]] virtual HttpExchange::LineReader eventReader() const = 0;

private:
    /// The model list's request, authorised with @p apiKey: the list and a key's check ask alike.
    [[nodiscard]] QNetworkRequest _modelListRequest(const QString &apiKey) const;
    /// Why @p apiKey may not go to this provider's address (plain http to another machine), or
    /// nothing. Checked here, where every request is made, as well as where a row is kept.
    [[nodiscard]] std::optional<QString> _keyRefusal(const QString &apiKey) const;

    ProviderInfo _info;
    QUrl _baseUrl;
    NetworkLimits _limits;
    std::unique_ptr<QNetworkAccessManager> _network;
    QStringList _leftOut;
    /// modelParameters() a model refused, by model id.
    QHash<QString, QStringList> _leftOutByModel;
};
