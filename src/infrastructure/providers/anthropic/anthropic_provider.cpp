#include "infrastructure/providers/anthropic/anthropic_provider.h"

#include "core/providers/model_parameters.h"
#include "infrastructure/providers/anthropic/anthropic_event_reader.h"
#include "infrastructure/providers/model_lists.h"
#include "infrastructure/providers/provider_factory.h"
#include "infrastructure/providers/stream/json_writer.h"

#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {

[[maybe_unused]] const bool registered = ProviderFactory::add<AnthropicProvider>(ProviderKind::anthropic);

/// The most pages of the model list read: far more models than the service offers.
constexpr int maxModelPages = 20;

const QString temperature = QStringLiteral("temperature");
const QString maxTokens = QStringLiteral("max_tokens");
const QString thinking = QStringLiteral("thinking");
const QString outputConfig = QStringLiteral("output_config");

/// The thinking budget in tokens for low, medium and high efforts (the service takes 1,024 at
/// least), below the largest answer of every model that thinks (Opus 4: 32,000).
constexpr qint64 thinkingBudgets[] = {4096, 12288, 24576};

/// The room an answer keeps beside the thinking budget when the largest answer must be raised.
constexpr qint64 answerRoom = 4096;

} // namespace

QByteArray AnthropicProvider::modelListTarget(const QString &) const
{
    return QByteArrayLiteral("/models?limit=1000");
}

QByteArray AnthropicProvider::streamTarget(const QString &, const QString &) const
{
    return QByteArrayLiteral("/messages");
}

void AnthropicProvider::authorize(QNetworkRequest &request, const QString &apiKey) const
{
    if (!apiKey.isEmpty())
        request.setRawHeader(QByteArrayLiteral("x-api-key"), apiKey.toUtf8());
    request.setRawHeader(QByteArrayLiteral("anthropic-version"), QByteArrayLiteral("2023-06-01"));
}

std::optional<QStringList> AnthropicProvider::modelsIn(const QJsonDocument &reply) const
{
    return ModelLists::every(reply);
}

QCoro::Task<ModelListing> AnthropicProvider::listModels(QString apiKey)
{
    ModelListing listing;
    QByteArray target = modelListTarget(apiKey);
    for (int page = 0; page < maxModelPages; ++page) {
        QNetworkRequest request = HttpExchange::request(HttpExchange::address(baseUrl(), target));
        authorize(request, apiKey);
        const HttpExchange::JsonReply reply = co_await HttpExchange::getJsonReply(network(), request, limits().modelList);
        if (!reply.document)
            co_return ModelListing{.models = {}, .failure = reply.failure};
        std::optional<QStringList> models = modelsIn(*reply.document);
        if (!models)
            co_return ModelListing{.models = {}, .failure = QStringLiteral("the reply was not a model list")};
        listing.models += *models;
        const QJsonObject fields = reply.document->object();
        const QString last = fields.value(QLatin1String("last_id")).toString();
        if (!fields.value(QLatin1String("has_more")).toBool() || last.isEmpty())
            break;
        target = modelListTarget(apiKey) + "&after_id=" + last.toUtf8().toPercentEncoding();
    }
    co_return listing;
}

int AnthropicProvider::defaultMaxTokens(const QString &model)
{
    // The largest answer each family allows (Anthropic's model pages); an unknown model gets the
    // smallest, which every model takes. "claude-opus-4-5-20251101": family opus, version 4.5.
    static const QRegularExpression named(QStringLiteral("(opus|sonnet|haiku|fable|mythos)-(\\d)(?!\\d)(?:-(\\d)(?!\\d))?"));
    if (const QRegularExpressionMatch match = named.match(model); match.hasMatch()) {
        const int major = match.captured(2).toInt();
        const int minor = match.captured(3).toInt();
        if (major >= 5)
            return 128000;
        if (major == 4)
            return match.captured(1) == QLatin1String("opus") && minor < 5 ? 32000 : 64000;
    }
    if (model.contains(QLatin1String("3-7-sonnet")))
        return 64000;
    if (model.contains(QLatin1String("3-5-")))
        return 8192;
    return 4096;
}

QStringList AnthropicProvider::modelParameters() const
{
    return {temperature, maxTokens, thinking, outputConfig};
}

// The chat's options as the Messages API takes them:
// - standing instructions: the top-level "system";
// - the longest answer: "max_tokens", which the service requires: the family's largest answer
//   unless set (or refused);
// - reasoning effort, on a model that thinks adaptively (Claude 4.6 on): "output_config":
//   {"effort": …}, with "thinking": {"type": "adaptive", "display": "summarized"} always sent, as
//   such a model may think unasked and shows nothing of it otherwise (4.7 on refuse a budget);
// - reasoning effort, on Claude 3.7 to 4.5: "thinking": {"type": "enabled", "budget_tokens":
//   4,096, 12,288 or 24,576}; the budget counts within max_tokens and must stay below it, so a
//   longest answer set beside it is raised by the budget, and the default is raised above the
//   budget when it is smaller;
// - temperature: "temperature", left out while thinking is on, which refuses it.
QByteArray AnthropicProvider::streamBody(const QList<ChatMessage> &history, const QString &model,
                                         const ChatMessage &prompt, const RequestOptions &options,
                                         const QStringList &leftOut) const
{
    const ModelParameters::AnthropicThinking kind = ModelParameters::anthropicThinking(model);
    const bool adaptive = kind == ModelParameters::AnthropicThinking::adaptive && !leftOut.contains(thinking);
    const bool thinks = adaptive || (!options.reasoningEffort.isEmpty() && !leftOut.contains(thinking));
    const qint64 budget = thinks && !adaptive
        ? byEffort(options.reasoningEffort, thinkingBudgets[0], thinkingBudgets[1], thinkingBudgets[2])
        : 0;
    qint64 longest = defaultMaxTokens(model);
    if (options.maxOutputTokens && !leftOut.contains(maxTokens))
        longest = *options.maxOutputTokens + budget;
    else if (longest <= budget)
        longest = budget + answerRoom;

    JsonWriter json;
    json.beginObject().key("model").value(model).key("max_tokens").value(longest);
    if (!options.systemPrompt.isEmpty())
        json.key("system").value(options.systemPrompt);
    json.key("messages").beginArray();
    // A message with images sends content blocks: the images first, as the service advises,
    // then the text.
    const auto message = [&json](const ChatMessage &sent) {
        json.beginObject().key("role").value(messageRoleName(sent.role));
        const QString text = withAttachedText(sent.content, sent.attachments);
        if (!hasImages(sent.attachments)) {
            json.key("content").value(text).endObject();
            return;
        }
        json.key("content").beginArray();
        for (const MessageAttachment &file : sent.attachments) {
            if (!file.isImage())
                continue;
            json.beginObject().key("type").value(QStringView(u"image")).key("source").beginObject();
            json.key("type").value(QStringView(u"base64")).key("media_type").value(file.mimeType);
            json.key("data").base64Value({}, file.image).endObject().endObject();
        }
        json.beginObject().key("type").value(QStringView(u"text")).key("text").value(text).endObject();
        json.endArray().endObject();
    };
    for (const ChatMessage &sent : history)
        message(sent);
    message(prompt);
    json.endArray();
    if (adaptive) {
        json.key("thinking").beginObject().key("type").value(QStringView(u"adaptive"));
        json.key("display").value(QStringView(u"summarized")).endObject();
        if (!options.reasoningEffort.isEmpty() && !leftOut.contains(outputConfig))
            json.key("output_config").beginObject().key("effort").value(options.reasoningEffort).endObject();
    } else if (thinks) {
        json.key("thinking").beginObject().key("type").value(QStringView(u"enabled")).key("budget_tokens").value(budget).endObject();
    }
    if (options.temperature && !thinks && !leftOut.contains(temperature))
        json.key("temperature").value(*options.temperature);
    json.key("stream").value(true).endObject();
    return json.take();
}

HttpExchange::LineReader AnthropicProvider::eventReader() const
{
    // The counts come over several events: each exchange reads with a reader of its own.
    return [reader = std::make_shared<AnthropicEventReader>()](QUtf8StringView line) { return reader->readLine(line); };
}
