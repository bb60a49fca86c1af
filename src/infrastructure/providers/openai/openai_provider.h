#pragma once

#include "core/providers/base_ai_provider.h"

#include <QUrl>

#include <memory>

class QNetworkAccessManager;

/// The OpenAI API: chat completions streamed as server-sent events, and the model list.
///
/// The key travels in the "Authorization" header. The provider must outlive the sequences and
/// tasks it hands out.
class OpenAIProvider final : public BaseAIProvider
{
public:
    /// @p baseUrl is the service's address; every path is appended to it.
    explicit OpenAIProvider(QUrl baseUrl = OpenAIProvider::defaultBaseUrl());
    ~OpenAIProvider() override;

    /// The address set for the build (VANTOR_OPENAI_BASE_URL).
    [[nodiscard]] static QUrl defaultBaseUrl();
    /// The models offered when the list cannot be fetched: those of the price table.
    [[nodiscard]] static QStringList fallbackModels();
    /// {"model":…,"messages":[{"role":…,"content":…},…],"stream":true}, the prompt as the last user turn.
    [[nodiscard]] static QByteArray requestBody(const QList<ChatMessage> &history, const QString &model,
                                                const QString &prompt);

    [[nodiscard]] QString id() const override;
    QCoro::Task<QStringList> getAvailableModels(QString apiKey) override;
    QCoro::AsyncGenerator<QString> sendMessageStream(QString apiKey, QList<ChatMessage> history, QString model,
                                                     QString prompt) override;

private:
    QUrl m_baseUrl;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
