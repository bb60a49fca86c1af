#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// One model offered for a new chat, with the family it is listed under.
struct ChatModel {
    QString id;
    /// "GPT-4o", "o-series", "Gemini 2.5"; "Other" for a model of no known family.
    QString family;

    friend bool operator==(const ChatModel &, const ChatModel &) = default;
};

/**
 * @brief Which of a service's models can answer a chat, and the order they are offered in.
 *
 * A service lists speech, image, embedding and other models beside its chat models; those fail
 * in a chat request, so they are never offered. The rest are grouped by family, the newest
 * family first, and within a family the newest model first.
 */
namespace ChatModels {

/// Whether @p model of @p provider ("openai", "gemini") answers a chat request. A provider the
/// rule does not know keeps every model.
[[nodiscard]] bool isChatModel(const QString &provider, const QString &model);

/// The family @p model is listed under.
[[nodiscard]] QString family(const QString &provider, const QString &model);

/// The chat models among @p models, each once, grouped by family in the order described above.
[[nodiscard]] QList<ChatModel> ordered(const QString &provider, const QStringList &models);

} // namespace ChatModels
