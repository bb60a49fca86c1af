#include "infrastructure/providers/openai/openai_provider.h"

#include "core/pricing/price_table.h"
#include "core/providers/model_parameters.h"
#include "infrastructure/providers/model_lists.h"
#include "infrastructure/providers/openai/openai_event_reader.h"
#include "infrastructure/providers/provider_factory.h"
#include "infrastructure/providers/stream/json_writer.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {

[[maybe_unused]] const bool registered = ProviderFactory::add<OpenAIProvider>(ProviderKind::openAiCompatible);

const QString streamOptions = QStringLiteral("stream_options");
const QString temperature = QStringLiteral("temperature");
const QString maxTokens = QStringLiteral("max_tokens");
const QString maxCompletionTokens = QStringLiteral("max_completion_tokens");
const QString reasoningEffort = QStringLiteral("reasoning_effort");

using ModelParameters::OpenAiModel;

} // namespace

QByteArray OpenAIProvider::modelListTarget(const QString &) const
{
    return QByteArrayLiteral("/models");
}

QByteArray OpenAIProvider::streamTarget(const QString &, const QString &) const
{
    return QByteArrayLiteral("/chat/completions");
}

void OpenAIProvider::authorize(QNetworkRequest &request, const QString &apiKey) const
{
    // A model server on the user's machine takes no key: none is sent.
    if (!apiKey.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + apiKey.toUtf8());
}

std::optional<QStringList> OpenAIProvider::modelsIn(const QJsonDocument &reply) const
{
    return info().filtersModels ? ModelLists::openAi(reply) : ModelLists::every(reply);
}

QList<ModelPrice> OpenAIProvider::pricesIn(const QJsonDocument &reply) const
{
    const QString origin = QStringLiteral("from the model list of %1, read %2")
                               .arg(baseUrl().host(), QDate::currentDate().toString(Qt::ISODate));
    return PriceTable::fromModelList(id(), reply, origin);
}

void OpenAIProvider::imageInputIn(const QJsonDocument &reply, QStringList &images, QStringList &texts) const
{
    for (const QJsonValue &entry : reply.object().value(QLatin1String("data")).toArray()) {
        const QJsonObject model = entry.toObject();
        const QJsonValue modalities =
            model.value(QLatin1String("architecture")).toObject().value(QLatin1String("input_modalities"));
        if (!modalities.isArray())
            continue;
        (modalities.toArray().contains(QLatin1String("image")) ? images : texts)
            .append(model.value(QLatin1String("id")).toString());
    }
}

QStringList OpenAIProvider::optionalParameters() const
{
    return {streamOptions};
}

QStringList OpenAIProvider::modelParameters() const
{
    return {temperature, maxTokens, maxCompletionTokens, reasoningEffort};
}

// The chat's options as the Chat Completions API takes them:
// - standing instructions: a first message {"role":"system"}; OpenAI's reasoning models take
//   them as {"role":"developer"} instead;
// - temperature: "temperature"; left out for OpenAI's reasoning models, which refuse any value
//   but 1 (GPT-5.1 on only while they reason);
// - the longest answer: "max_completion_tokens" for OpenAI, whose reasoning models refuse
//   "max_tokens"; "max_tokens" for every other service (Ollama, vLLM, llama.cpp, routers);
// - reasoning effort: "reasoning_effort", "low", "medium" or "high"; left out for OpenAI's models
//   that do not reason, which refuse it.
QByteArray OpenAIProvider::streamBody(const QList<ChatMessage> &history, const QString &model,
                                      const ChatMessage &prompt, const RequestOptions &options,
                                      const QStringList &leftOut) const
{
    const bool openAi = info().builtIn;
    const OpenAiModel known = openAi ? OpenAiModel::of(model, options.reasoningEffort) : OpenAiModel{};
    JsonWriter json;
    json.beginObject().key("model").value(model).key("messages").beginArray();
    if (!options.systemPrompt.isEmpty()) {
        json.beginObject().key("role").value(known.reasons ? QStringView(u"developer") : QStringView(u"system"));
        json.key("content").value(options.systemPrompt).endObject();
    }
    // A message with images sends its content as parts: the text, then each image as a data
    // address; any other message keeps the plain text every compatible service reads.
    const auto message = [&json](const ChatMessage &sent) {
        json.beginObject().key("role").value(messageRoleName(sent.role));
        const QString text = withAttachedText(sent.content, sent.attachments);
        if (!hasImages(sent.attachments)) {
            json.key("content").value(text).endObject();
            return;
        }
        json.key("content").beginArray();
        json.beginObject().key("type").value(QStringView(u"text")).key("text").value(text).endObject();
        for (const MessageAttachment &file : sent.attachments) {
            if (!file.isImage())
                continue;
            json.beginObject().key("type").value(QStringView(u"image_url")).key("image_url").beginObject();
            json.key("url").base64Value(QByteArray("data:" + file.mimeType.toLatin1() + ";base64,"), file.image);
            json.endObject().endObject();
        }
        json.endArray().endObject();
    };
    for (const ChatMessage &sent : history)
        message(sent);
    message(prompt);
    json.endArray().key("stream").value(true);
    // Without this the stream carries no token counts; with it a last chunk holds them. Some
    // compatible services refuse the field: it is then left out and the answers are estimated.
    if (!leftOut.contains(streamOptions))
        json.key("stream_options").beginObject().key("include_usage").value(true).endObject();
    if (options.temperature && !known.fixedTemperature && !leftOut.contains(temperature))
        json.key("temperature").value(*options.temperature);
    const QString &longest = openAi ? maxCompletionTokens : maxTokens;
    if (options.maxOutputTokens && !leftOut.contains(longest))
        json.key(longest.toLatin1()).value(qint64(*options.maxOutputTokens));
    if (!options.reasoningEffort.isEmpty() && (!openAi || known.reasons) && !leftOut.contains(reasoningEffort))
        json.key("reasoning_effort").value(options.reasoningEffort);
    json.endObject();
    return json.take();
}

HttpExchange::LineReader OpenAIProvider::eventReader() const
{
    return &OpenAIEventReader::readLine;
}
