#include "infrastructure/providers/gemini/gemini_provider.h"

#include "core/providers/chat_models.h"
#include "core/providers/model_parameters.h"
#include "infrastructure/providers/gemini/gemini_event_reader.h"
#include "infrastructure/providers/model_lists.h"
#include "infrastructure/providers/provider_factory.h"
#include "infrastructure/providers/stream/json_writer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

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

[[maybe_unused]] const bool registered = ProviderFactory::add<GeminiProvider>(ProviderKind::gemini);

const QString temperature = QStringLiteral("temperature");
const QString maxOutputTokens = QStringLiteral("maxOutputTokens");
const QString thinkingLevel = QStringLiteral("thinkingLevel");
const QString thinkingBudget = QStringLiteral("thinkingBudget");
const QString includeThoughts = QStringLiteral("includeThoughts");

using Thinking = ModelParameters::GeminiThinking;

Thinking thinkingOf(const QString &model)
{
    return ModelParameters::geminiThinking(model);
}

/// The thinking level for @p effort. Gemini 3 Pro knows only "low" and "high": "medium" asks it
/// for its default, "high"; the later models take "medium" as it is.
QString levelFor(const QString &model, const QString &effort)
{
    if (effort == QLatin1String(ReasoningEffort::medium) && model.contains(QLatin1String("gemini-3-pro")))
        return QString::fromLatin1(ReasoningEffort::high);
    return effort;
}

/// The thinking budget in tokens for low, medium and high efforts, within what every 2.5 model
/// takes (Flash-Lite at least 512, Flash at most 24,576).
constexpr qint64 thinkingBudgets[] = {1024, 8192, 24576};

/// "key=…" as the query's last parameter, or nothing without a key.
QByteArray keyParameter(const QString &apiKey, char separator)
{
    return apiKey.isEmpty() ? QByteArray() : separator + ("key=" + queryValue(apiKey));
}

} // namespace

QByteArray GeminiProvider::modelListTarget(const QString &apiKey) const
{
    return "/models" + keyParameter(apiKey, '?');
}

QByteArray GeminiProvider::streamTarget(const QString &apiKey, const QString &model) const
{
    return "/models/" + pathSegment(model) + ":streamGenerateContent?alt=sse" + keyParameter(apiKey, '&');
}

std::optional<QStringList> GeminiProvider::modelsIn(const QJsonDocument &reply) const
{
    return ModelLists::gemini(reply, info().filtersModels);
}

QStringList GeminiProvider::modelParameters() const
{
    return {temperature, maxOutputTokens, thinkingLevel, thinkingBudget, includeThoughts};
}

// The chat's options as generateContent takes them:
// - standing instructions: "systemInstruction": {"parts": [{"text": …}]};
// - temperature, the longest answer: generationConfig.temperature, .maxOutputTokens;
// - reasoning effort: generationConfig.thinkingConfig.thinkingLevel "low", "medium" or "high"
//   from Gemini 3 on; .thinkingBudget of 1,024, 8,192 or 24,576 tokens for Gemini 2.5;
// - a model that thinks is always asked for its thoughts (thinkingConfig.includeThoughts), which
//   come as parts marked "thought".
QByteArray GeminiProvider::streamBody(const QList<ChatMessage> &history, const QString &model,
                                      const ChatMessage &prompt, const RequestOptions &options,
                                      const QStringList &leftOut) const
{
    JsonWriter json;
    const auto parts = [&json](const QString &text) {
        json.key("parts").beginArray().beginObject().key("text").value(text).endObject().endArray();
    };
    // The text is the first part; each image follows as inline data in plain base64.
    const auto content = [&json](const ChatMessage &message) {
        json.beginObject().key("role").value(message.role == MessageRole::user ? QStringView(u"user")
                                                                                : QStringView(u"model"));
        json.key("parts").beginArray();
        json.beginObject().key("text").value(withAttachedText(message.content, message.attachments)).endObject();
        for (const MessageAttachment &file : message.attachments) {
            if (!file.isImage())
                continue;
            json.beginObject().key("inline_data").beginObject().key("mime_type").value(file.mimeType);
            json.key("data").base64Value({}, file.image).endObject().endObject();
        }
        json.endArray().endObject();
    };
    json.beginObject().key("contents").beginArray();
    for (const ChatMessage &message : history)
        content(message);
    content(prompt);
    json.endArray();
    if (!options.systemPrompt.isEmpty()) {
        json.key("systemInstruction").beginObject();
        parts(options.systemPrompt);
        json.endObject();
    }

    const auto sent = [&leftOut](const QString &name) { return !leftOut.contains(name); };
    const Thinking thinking = thinkingOf(model);
    const bool effort = !options.reasoningEffort.isEmpty();
    const bool level = effort && thinking == Thinking::level && sent(thinkingLevel);
    const bool budget = effort && thinking == Thinking::budget && sent(thinkingBudget);
    const bool thoughts = thinking != Thinking::none && sent(includeThoughts);
    const bool temperatureSet = options.temperature && sent(temperature);
    const bool longestSet = options.maxOutputTokens && sent(maxOutputTokens);
    if (temperatureSet || longestSet || level || budget || thoughts) {
        json.key("generationConfig").beginObject();
        if (temperatureSet)
            json.key("temperature").value(*options.temperature);
        if (longestSet)
            json.key("maxOutputTokens").value(qint64(*options.maxOutputTokens));
        if (level || budget || thoughts) {
            json.key("thinkingConfig").beginObject();
            if (level)
                json.key("thinkingLevel").value(levelFor(model, options.reasoningEffort));
            if (budget)
                json.key("thinkingBudget").value(
                    byEffort(options.reasoningEffort, thinkingBudgets[0], thinkingBudgets[1], thinkingBudgets[2]));
            if (thoughts)
                json.key("includeThoughts").value(true);
            json.endObject();
        }
        json.endObject();
    }
    json.endObject();
    return json.take();
}

HttpExchange::LineReader GeminiProvider::eventReader() const
{
    return &GeminiEventReader::readLine;
}
