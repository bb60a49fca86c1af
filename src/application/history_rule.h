#pragma once

#include "application/chat_records.h"
#include "core/providers/base_ai_provider.h"

#include <QList>

/// Which of a chat's stored messages make its conversation, and which of those go to the model.
/// The one rule for the exchange that sends them and for the estimate of what sending costs.
class HistoryRule
{
public:
    /// The conversation as it now stands: every message but the earlier versions of replaced ones.
    [[nodiscard]] static QList<MessageRef> conversation(const QList<MessageRef> &messages);
    /// What of @p conversation is sent as history: a damaged message has no text to send, and a
    /// failed answer is no answer.
    [[nodiscard]] static bool isSent(const MessageRecord &message);
    /// @p conversation as the messages handed to a provider.
    [[nodiscard]] static QList<ChatMessage> sent(const QList<MessageRef> &conversation);
};
