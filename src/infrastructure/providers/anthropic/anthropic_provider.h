#pragma once

#include "infrastructure/providers/http_provider.h"

/// Anthropic's Messages API: replies streamed as server-sent events, and the paged model list.
///
/// The key travels in the "x-api-key" header with "anthropic-version: 2023-06-01". The service
/// requires a largest answer size: each request sets one by the model's family.
class AnthropicProvider final : public HttpProvider
{
public:
    using HttpProvider::HttpProvider;

    /// The list, page by page ("has_more", "last_id"), up to a bounded number of pages.
    QCoro::Task<ModelListing> listModels(QString apiKey) override;

    /// The "max_tokens" a request for @p model sets: the family's largest answer.
    [[nodiscard]] static int defaultMaxTokens(const QString &model);

private:
    [[nodiscard]] QByteArray modelListTarget(const QString &apiKey) const override;
    [[nodiscard]] QByteArray streamTarget(const QString &apiKey, const QString &model) const override;
    void authorize(QNetworkRequest &request, const QString &apiKey) const override;
    [[nodiscard]] std::optional<QStringList> modelsIn(const QJsonDocument &reply) const override;
    /// {"model":…,"max_tokens":…,"messages":[{"role":…,"content":…},…],"stream":true}, the prompt
    /// as the last user turn, with the standing instructions ("system") and the parameters the
    /// options set.
    [[nodiscard]] QByteArray streamBody(const QList<ChatMessage> &history, const QString &model,
                                        const ChatMessage &prompt, const RequestOptions &options,
                                        const QStringList &leftOut) const override;
    /// "temperature", "max_tokens" (then the family's largest answer is sent), "thinking".
    [[nodiscard]] QStringList modelParameters() const override;
    [[nodiscard]] HttpExchange::LineReader eventReader() const override;
};
