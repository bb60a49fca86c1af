#include "infrastructure/providers/http_provider.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

HttpProvider::HttpProvider(const ProviderInfo &info, QUrl baseUrl, NetworkLimits limits)
    : _info(info)
    , _baseUrl(std::move(baseUrl))
    , _limits(limits)
    , _network(std::make_unique<QNetworkAccessManager>())
{
}

HttpProvider::~HttpProvider() = default;

QString HttpProvider::id() const
{
    return _info.id;
}

QStringList HttpProvider::fallbackModels() const
{
    return _info.fallbackModels;
}

void HttpProvider::authorize(QNetworkRequest &, const QString &) const
{
}

QNetworkRequest HttpProvider::_modelListRequest(const QString &apiKey) const
{
    QNetworkRequest request = HttpExchange::request(HttpExchange::address(_baseUrl, modelListTarget(apiKey)));
    authorize(request, apiKey);
    return request;
}

QCoro::Task<QStringList> HttpProvider::getAvailableModels(QString apiKey)
{
    const std::optional<QJsonDocument> reply =
        co_await HttpExchange::getJson(*_network, _modelListRequest(apiKey), _limits.modelList);
    std::optional<QStringList> models = reply ? modelsIn(*reply) : std::nullopt;
    co_return models ? std::move(*models) : fallbackModels();
}

QCoro::Task<KeyCheck> HttpProvider::checkKey(QString apiKey)
{
    const HttpExchange::JsonReply reply =
        co_await HttpExchange::getJsonReply(*_network, _modelListRequest(apiKey), _limits.modelList);
    if (reply.status && (*reply.status == 401 || *reply.status == 403))
        co_return KeyCheck{.verdict = KeyCheck::Verdict::refused, .detail = reply.failure};
    if (reply.document)
        co_return KeyCheck{.verdict = KeyCheck::Verdict::accepted};
    co_return KeyCheck{.verdict = KeyCheck::Verdict::unreachable, .detail = reply.failure};
}

QCoro::AsyncGenerator<QString> HttpProvider::sendMessageStream(QString apiKey, QList<ChatMessage> history,
                                                               QString model, QString prompt,
                                                               std::shared_ptr<ReplyReport> report)
{
    QNetworkRequest request =
        HttpExchange::streamRequest(HttpExchange::address(_baseUrl, streamTarget(apiKey, model)));
    authorize(request, apiKey);
    return HttpExchange::stream(*_network, std::move(request), streamBody(history, model, prompt), eventReader(),
                                _limits, std::move(report));
}
