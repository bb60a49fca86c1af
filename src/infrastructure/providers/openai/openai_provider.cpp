#include "infrastructure/providers/openai/openai_provider.h"

#include "core/providers/chat_models.h"
#include "infrastructure/providers/openai/openai_event_reader.h"
#include "infrastructure/providers/provider_factory.h"
#include "infrastructure/providers/stream/json_writer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>

namespace {

[[maybe_unused]] const bool registered = ProviderFactory::add<OpenAIProvider>(QStringLiteral("openai"));

} // namespace

QByteArray OpenAIProvider::modelListTarget(const QString &) const
{
    return QByteArrayLiteral("/v1/models");
}

QByteArray OpenAIProvider::streamTarget(const QString &, const QString &) const
{
    return QByteArrayLiteral("/v1/chat/completions");
}

void OpenAIProvider::authorize(QNetworkRequest &request, const QString &apiKey) const
{
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + apiKey.toUtf8());
}

std::optional<QStringList> OpenAIProvider::modelsIn(const QJsonDocument &reply) const
{
    const QJsonValue data = reply.object().value(QLatin1String("data"));
    if (!data.isArray())
        return std::nullopt;
    QStringList models;
    for (const QJsonValue &entry : data.toArray()) {
        const QJsonValue id = entry.toObject().value(QLatin1String("id"));
        if (!entry.isObject() || !id.isString())
            return std::nullopt;
        // The list also holds embedding, speech and image models, which cannot chat.
        if (QString name = id.toString(); ChatModels::isChatModel(this->id(), name))
            models.append(std::move(name));
    }
    return models;
}

QByteArray OpenAIProvider::streamBody(const QList<ChatMessage> &history, const QString &model,
                                      const QString &prompt) const
{
    JsonWriter json;
    json.beginObject().key("model").value(model).key("messages").beginArray();
    for (const ChatMessage &message : history) {
        json.beginObject().key("role").value(messageRoleName(message.role));
        json.key("content").value(message.content).endObject();
    }
    json.beginObject().key("role").value(QStringView(u"user")).key("content").value(prompt).endObject();
    json.endArray().key("stream").value(true);
    // Without this the stream carries no token counts; with it a last chunk holds them.
    json.key("stream_options").beginObject().key("include_usage").value(true).endObject();
    json.endObject();
    return json.take();
}

HttpExchange::LineReader OpenAIProvider::eventReader() const
{
    return &OpenAIEventReader::readLine;
}
