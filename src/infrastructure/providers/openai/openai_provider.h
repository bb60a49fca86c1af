#pragma once

#include "infrastructure/providers/http_provider.h"

/// The OpenAI API, and every service that speaks it (local model servers, routers, hosted
/// services): chat completions streamed as server-sent events, and the model list.
///
/// The key, when there is one, travels in the "Authorization" header. The built-in row offers
/// only OpenAI's chat models; a row the user added offers every model its service lists.
class OpenAIProvider final : public HttpProvider
{
public:
    using HttpProvider::HttpProvider;

private:
    [[nodiscard]] QByteArray modelListTarget(const QString &apiKey) const override;
    [[nodiscard]] QByteArray streamTarget(const QString &apiKey, const QString &model) const override;
    void authorize(QNetworkRequest &request, const QString &apiKey) const override;
    [[nodiscard]] std::optional<QStringList> modelsIn(const QJsonDocument &reply) const override;
    /// A router's list prices each model (OpenRouter: `pricing.prompt`, `.completion`,
    /// `.input_cache_read`, `.input_cache_write`, dollars per token as text).
    [[nodiscard]] QList<ModelPrice> pricesIn(const QJsonDocument &reply) const override;
    /// A router's list says what each model reads (OpenRouter: `architecture.input_modalities`).
    void imageInputIn(const QJsonDocument &reply, QStringList &images, QStringList &texts) const override;
    /// {"model":…,"messages":[{"role":…,"content":…},…],"stream":true,"stream_options":{"include_usage":true}},
    /// the standing instructions as the first message, the prompt as the last user turn, and the
    /// parameters the options set.
    [[nodiscard]] QByteArray streamBody(const QList<ChatMessage> &history, const QString &model,
                                        const ChatMessage &prompt, const RequestOptions &options,
                                        const QStringList &leftOut) const override;
    /// "stream_options", which some compatible services refuse.
    [[nodiscard]] QStringList optionalParameters() const override;
    /// "temperature", "max_tokens", "max_completion_tokens", "reasoning_effort".
    [[nodiscard]] QStringList modelParameters() const override;
    [[nodiscard]] HttpExchange::LineReader eventReader() const override;
};
