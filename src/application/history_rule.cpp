#include "application/history_rule.h"

QList<MessageRef> HistoryRule::conversation(const QList<MessageRef> &messages)
{
    QList<MessageRef> conversation;
    conversation.reserve(messages.size());
    for (const MessageRef &message : messages) {
        if (!message->superseded)
            conversation.append(message);
    }
    return conversation;
}

bool HistoryRule::isSent(const MessageRecord &message)
{
    return !message.superseded && !message.damaged && !message.failed();
}

QList<ChatMessage> HistoryRule::sent(const QList<MessageRef> &conversation)
{
    QList<ChatMessage> history;
    for (const MessageRef &message : conversation) {
        if (isSent(*message))
            history.append(ChatMessage{message->content, messageRoleFromText(message->role)});
    }
    return history;
}
