#include "infrastructure/storage/chat_archive.h"

#include "infrastructure/storage/engine/box.h"

#include <QDateTime>
#include <QTimeZone>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString isoUtc(DateTime time)
{
    return QDateTime::fromMSecsSinceEpoch(toEpochMilliseconds(time), Qt::UTC).toString(Qt::ISODateWithMs);
}

template<class T>
void putOptional(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (value)
        object.insert(key, static_cast<double>(*value));
}

QJsonObject messageJson(const ChatMessageEntity &m)
{
    QJsonObject o{
        {QStringLiteral("id"), static_cast<double>(m.id)},
        {QStringLiteral("role"), m.role},
        {QStringLiteral("timestamp"), isoUtc(m.timestamp)},
        {QStringLiteral("content"), m.content},
        {QStringLiteral("tokensEstimated"), m.tokensEstimated},
        {QStringLiteral("priceEntry"), m.priceEntry},
        {QStringLiteral("outcome"), m.outcome},
        {QStringLiteral("versionOf"), static_cast<double>(m.versionOf)},
        {QStringLiteral("superseded"), m.superseded},
    };
    putOptional(o, QStringLiteral("estimatedTokens"), m.estimatedTokens);
    putOptional(o, QStringLiteral("estimatedCost"), m.estimatedCost);
    putOptional(o, QStringLiteral("inputTokens"), m.inputTokens);
    putOptional(o, QStringLiteral("cachedInputTokens"), m.cachedInputTokens);
    putOptional(o, QStringLiteral("outputTokens"), m.outputTokens);
    putOptional(o, QStringLiteral("reasoningTokens"), m.reasoningTokens);
    putOptional(o, QStringLiteral("cost"), m.cost);
    return o;
}

QString roleName(const QString &role)
{
    if (role == QLatin1String("user"))
        return QStringLiteral("User");
    if (role == QLatin1String("assistant"))
        return QStringLiteral("Assistant");
    return role;
}

} // namespace

bool ChatArchive::deleteSession(const Store &store, std::uint64_t sessionId)
{
    const auto sessions = store.box<ChatSessionEntity>();
    const auto session = sessions.get(sessionId);
    if (!session || session->deletedAt)
        return false;
    const auto messages = store.box<ChatMessageEntity>();
    store.engine().write([&](StoreTransaction &txn) {
        for (const auto &message : session->messages) {
            message->content.clear();
            messages.putIn(txn, *message);
        }
        session->title.clear();
        session->deletedAt = currentDateTime();
        sessions.putIn(txn, *session);
    });
    return true;
}

QString ChatArchive::markdown(const ChatSessionEntity &session)
{
    QString text = QStringLiteral("# %1\n\nProvider: %2  \nModel: %3\n")
                       .arg(session.title, session.selectedProvider, session.selectedModel);
    for (const auto &m : session.messages) {
        text += QStringLiteral("\n## %1 · %2\n\n%3\n")
                    .arg(roleName(m->role),
                         toLocalQDateTime(m->timestamp).toString(QStringLiteral("yyyy-MM-dd HH:mm")), m->content);
    }
    return text;
}

QJsonObject ChatArchive::json(const ChatSessionEntity &session)
{
    QJsonArray messages;
    for (const auto &m : session.messages)
        messages.append(messageJson(*m));
    QJsonObject o{
        {QStringLiteral("id"), static_cast<double>(session.id)},
        {QStringLiteral("title"), session.title},
        {QStringLiteral("createdAt"), isoUtc(session.createdAt)},
        {QStringLiteral("selectedProvider"), session.selectedProvider},
        {QStringLiteral("selectedModel"), session.selectedModel},
        {QStringLiteral("messages"), messages},
    };
    if (session.deletedAt)
        o.insert(QStringLiteral("deletedAt"), isoUtc(*session.deletedAt));
    return o;
}

QByteArray ChatArchive::jsonLine(const ChatSessionEntity &session)
{
    return QJsonDocument(json(session)).toJson(QJsonDocument::Compact) + '\n';
}

void ChatArchive::forEachJsonLine(const Store &store, const std::function<void(const QByteArray &)> &write)
{
    for (const auto &session : store.box<ChatSessionEntity>().getAll()) {
        if (!session->deletedAt)
            write(jsonLine(*session));
    }
}
