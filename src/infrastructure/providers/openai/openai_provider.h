#pragma once

#include "infrastructure/providers/http_provider.h"

/// The OpenAI API: chat completions streamed as server-sent events, and the model list.
///
/// The key travels in the "Authorization" header. Only models whose identifier contains "gpt"
/// are offered.
class OpenAIProvider final : public HttpProvider
{
public:
    using HttpProvider::HttpProvider;

private:
    [[nodiscard]] QByteArray modelListTarget(const QString &apiKey) const override;
    [[nodiscard]] QByteArray streamTarget(const QString &apiKey, const QString &model) const override;
    void authorize(QNetworkRequest &request, const QString &apiKey) const override;
    [[nodiscard]] std::optional<QStringList> modelsIn(const QJsonDocument &reply) const override;
    /// {"model":…,"messages":[{"role":…,"content":…},…],"stream":true,"stream_options":{"include_usage":true}},
    /// the prompt as the last user turn.
    [[nodiscard]] QByteArray streamBody(const QList<ChatMessage> &history, const QString &model,
                                        const QString &prompt) const override;
    [[nodiscard]] HttpExchange::LineReader eventReader() const override;
};
