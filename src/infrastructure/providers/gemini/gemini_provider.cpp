#include "infrastructure/providers/gemini/gemini_provider.h"

#include "core/providers/chat_models.h"
#include "infrastructure/providers/gemini/gemini_event_reader.h"
#include "infrastructure/providers/provider_factory.h"
#include "infrastructure/providers/stream/json_writer.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

/// Percent-encodes what may not stand in a path segment ('/', '?', '#', '%', spaces, ...).
QByteArray pathSegment(const QString &text)
{
    return text.toUtf8().toPercentEncoding("!$&'()*+,;=:@");
}

/// Percent-encodes what may not stand in a query value ('&', '=', '+', '#', '%', spaces, ...).
QByteArray queryValue(const QString &text)
{
    return text.toUtf8().toPercentEncoding("!$'()*,;:@/?");
}

/// The text form of a model's "name" member: "null" when it is absent.
QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(value.toDouble());
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default: return QStringLiteral("null");
    }
}

[[maybe_unused]] const bool registered = ProviderFactory::add<GeminiProvider>(QStringLiteral("gemini"));

} // namespace

QByteArray GeminiProvider::modelListTarget(const QString &apiKey) const
{
    return "/v1beta/models?key=" + queryValue(apiKey);
}

QByteArray GeminiProvider::streamTarget(const QString &apiKey, const QString &model) const
{
    return "/v1beta/models/" + pathSegment(model) + ":streamGenerateContent?alt=sse&key=" + queryValue(apiKey);
}

std::optional<QStringList> GeminiProvider::modelsIn(const QJsonDocument &reply) const
{
    const QJsonValue entries = reply.object().value(QLatin1String("models"));
    if (!entries.isArray())
        return std::nullopt;
    QStringList models;
    for (const QJsonValue &entry : entries.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject fields = entry.toObject();
        const QString name = textForm(fields.value(QLatin1String("name")));
        QString model = name.sliced(name.lastIndexOf(QLatin1Char('/')) + 1);
        // Only a model that generates content answers a chat; the others embed, count or talk live.
        const QJsonArray methods = fields.value(QLatin1String("supportedGenerationMethods")).toArray();
        const bool generates = methods.contains(QLatin1String("generateContent"))
            || methods.contains(QLatin1String("streamGenerateContent"));
        if (generates && ChatModels::isChatModel(id(), model))
            models.append(std::move(model));
    }
    return models;
}

QByteArray GeminiProvider::streamBody(const QList<ChatMessage> &history, const QString &,
                                      const QString &prompt) const
{
    JsonWriter json;
    const auto content = [&json](QStringView role, const QString &text) {
        json.beginObject().key("role").value(role).key("parts").beginArray();
        json.beginObject().key("text").value(text).endObject();
        json.endArray().endObject();
    };
    json.beginObject().key("contents").beginArray();
    for (const ChatMessage &message : history)
        content(message.role == MessageRole::user ? QStringView(u"user") : QStringView(u"model"), message.content);
    content(u"user", prompt);
    json.endArray().endObject();
    return json.take();
}

HttpExchange::LineReader GeminiProvider::eventReader() const
{
    return &GeminiEventReader::readLine;
}
