#include "infrastructure/providers/http_provider.h"

#include "core/providers/provider_address.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

HttpProvider::HttpProvider(const ProviderInfo &info, QUrl baseUrl, NetworkLimits limits)
    : _info(info)
    , _baseUrl(std::move(baseUrl))
    , _limits(limits)
    , _network(std::make_unique<QNetworkAccessManager>())
    , _leftOut(info.leftOutParameters)
{
    if (_baseUrl.path().isEmpty() || _baseUrl.path() == QLatin1String("/"))
        _baseUrl.setPath(providerKindApiPath(info.kind));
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

std::optional<QString> HttpProvider::_keyRefusal(const QString &apiKey) const
{
    // The row's address, and where requests go (the same, unless a test points them elsewhere).
    for (const QUrl &address : {_info.address, _baseUrl}) {
        if (!apiKey.isEmpty() && !address.isEmpty() && !ProviderAddress::carriesKeySafely(address))
            return ProviderAddress::keyInTheClear(address);
    }
    return std::nullopt;
}

QNetworkRequest HttpProvider::_modelListRequest(const QString &apiKey) const
{
    QNetworkRequest request = HttpExchange::request(HttpExchange::address(_baseUrl, modelListTarget(apiKey)));
    authorize(request, apiKey);
    return request;
}

QCoro::Task<QStringList> HttpProvider::getAvailableModels(QString apiKey)
{
    ModelListing listing = co_await listModels(std::move(apiKey));
    co_return listing.failure.isEmpty() ? std::move(listing.models) : fallbackModels();
}

QCoro::Task<ModelListing> HttpProvider::listModels(QString apiKey)
{
    if (const auto refusal = _keyRefusal(apiKey))
        co_return ModelListing{.models = {}, .failure = *refusal};
    const HttpExchange::JsonReply reply =
        co_await HttpExchange::getJsonReply(*_network, _modelListRequest(apiKey), _limits.modelList);
    if (!reply.document)
        co_return ModelListing{.models = {}, .failure = reply.failure};
    std::optional<QStringList> models = modelsIn(*reply.document);
    if (!models)
        co_return ModelListing{.models = {}, .failure = QStringLiteral("the reply was not a model list")};
    ModelListing listing{.models = std::move(*models), .failure = {}, .prices = pricesIn(*reply.document)};
    imageInputIn(*reply.document, listing.imageModels, listing.textModels);
    co_return listing;
}

QList<ModelPrice> HttpProvider::pricesIn(const QJsonDocument &) const
{
    return {};
}

void HttpProvider::imageInputIn(const QJsonDocument &, QStringList &, QStringList &) const
{
}

QCoro::Task<KeyCheck> HttpProvider::checkKey(QString apiKey)
{
    if (const auto refusal = _keyRefusal(apiKey))
        co_return KeyCheck{.verdict = KeyCheck::Verdict::unreachable, .detail = *refusal};
    const HttpExchange::JsonReply reply =
        co_await HttpExchange::getJsonReply(*_network, _modelListRequest(apiKey), _limits.modelList);
    if (reply.status && (*reply.status == 401 || *reply.status == 403))
        co_return KeyCheck{.verdict = KeyCheck::Verdict::refused, .detail = reply.failure};
    if (reply.document)
        co_return KeyCheck{.verdict = KeyCheck::Verdict::accepted};
    co_return KeyCheck{.verdict = KeyCheck::Verdict::unreachable, .detail = reply.failure};
}

QStringList HttpProvider::optionalParameters() const
{
    return {};
}

qint64 HttpProvider::byEffort(const QString &effort, qint64 low, qint64 medium, qint64 high)
{
    if (effort == QLatin1String(ReasoningEffort::low))
        return low;
    if (effort == QLatin1String(ReasoningEffort::medium))
        return medium;
    return high;
}

QStringList HttpProvider::modelParameters() const
{
    return {};
}

QCoro::AsyncGenerator<QString> HttpProvider::sendMessageStream(QString apiKey, QList<ChatMessage> history,
                                                               QString model, QString prompt,
                                                               std::shared_ptr<ReplyReport> report,
                                                               RequestOptions options,
                                                               QList<MessageAttachment> attachments)
{
    const ChatMessage asked{std::move(prompt), MessageRole::user, std::move(attachments)};
    if (!report)
        report = std::make_shared<ReplyReport>();
    if (const auto refusal = _keyRefusal(apiKey)) {
        report->failure = *refusal;
        QString said = QStringLiteral("Error: ") + *refusal;
        co_yield said;
        co_return;
    }
    const QStringList serviceWide = optionalParameters();
    const QStringList perModel = modelParameters();
    QList<QByteArray> watched;
    for (const QString &name : serviceWide + perModel)
        watched.append(name.toLatin1());
    // A refusal that names a field the request can do without asks once more without it. Each
    // new request leaves out at least one more of the watched fields, so they are few.
    for (;;) {
        QNetworkRequest request =
            HttpExchange::streamRequest(HttpExchange::address(_baseUrl, streamTarget(apiKey, model)));
        authorize(request, apiKey);
        const QStringList leftOut = _leftOut + _leftOutByModel.value(model);
        auto stream = HttpExchange::stream(*_network, std::move(request),
                                           streamBody(history, model, asked, options, leftOut), eventReader(),
                                           _limits, report, watched);
        bool yielded = false;
        bool again = false;
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
            if (report->failure && !yielded) {
                for (const QString &name : std::as_const(report->refusedParameters)) {
                    if (leftOut.contains(name))
                        continue;
                    if (serviceWide.contains(name))
                        _leftOut.append(name);
                    else if (perModel.contains(name))
                        _leftOutByModel[model].append(name);
                    else
                        continue;
                    again = true;
                }
                if (again) {
                    report->failure.reset();
                    report->refusedParameters.clear();
                    break;
                }
            }
            yielded = true;
            co_yield *it;
        }
        if (!again)
            co_return;
    }
}

QStringList HttpProvider::leftOutParameters() const
{
    return _leftOut;
}

void HttpProvider::setLeftOutParameters(QStringList names)
{
    _leftOut = std::move(names);
}
