#pragma once

#include "infrastructure/providers/http_provider.h"

/// The Google Gemini API: streamed content generation as server-sent events, and the model list.
///
/// The key travels in the query ("key"); no authentication header is sent. Error texts never
/// show the address, so the key never reaches the screen or the store. Only models whose name
/// contains "gemini" are offered.
class GeminiProvider final : public HttpProvider
{
public:
    using HttpProvider::HttpProvider;

private:
    [[nodiscard]] QByteArray modelListTarget(const QString &apiKey) const override;
    [[nodiscard]] QByteArray streamTarget(const QString &apiKey, const QString &model) const override;
    [[nodiscard]] std::optional<QStringList> modelsIn(const QJsonDocument &reply) const override;
    /// {"contents":[{"role":…,"parts":[{"text":…}]},…]}, replies with the role "model", the prompt
    /// as the last user turn, then the standing instructions and the generation settings the
    /// options set; the model is named in the target.
    [[nodiscard]] QByteArray streamBody(const QList<ChatMessage> &history, const QString &model,
                                        const ChatMessage &prompt, const RequestOptions &options,
                                        const QStringList &leftOut) const override;
    /// "temperature", "maxOutputTokens", "thinkingLevel", "thinkingBudget", "includeThoughts".
    [[nodiscard]] QStringList modelParameters() const override;
    [[nodiscard]] HttpExchange::LineReader eventReader() const override;
};
