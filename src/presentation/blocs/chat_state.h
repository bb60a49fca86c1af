#pragma once

#include "core/pricing/model_price.h"
#include "core/utils/month_window.h"
#include "infrastructure/storage/objectbox_entities.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

using SessionPtr = std::shared_ptr<ChatSessionEntity>;
using MessagePtr = std::shared_ptr<ChatMessageEntity>;

/// An answer that arrived but could not be stored: kept here, shown in its session, until
/// `RetrySave` stores it.
struct UnsavedReply {
    /// The session object the exchange ran in.
    SessionPtr session;
    /// The priced answer, not stored (id 0).
    MessagePtr message;
    /// Why it could not be stored.
    QString error;
};

/// What the chat screen draws: the stored sessions, the one being shown, and the reply in progress.
struct ChatState {
    /// Every stored session as last loaded, ascending id. A QList, so that the copy each new
    /// state makes (one per streamed piece) shares it instead of copying a thousand pointers.
    QList<SessionPtr> sessions;
    /// The session shown and written to; an object of its own, not one of `sessions`.
    SessionPtr currentSession;
    bool isStreaming = false;
    /// The reply received so far in the running exchange; empty outside an exchange.
    QString partialResponse;
    /// The spend of the current local calendar month (`month`): every stored message stamped in
    /// it, of every stored session (deleted chats and replaced versions included), taken when the
    /// sessions were last loaded.
    double totalSpend = 0.0;
    /// The month `totalSpend` covers.
    MonthWindow month;
    /// Part of `totalSpend` is an estimate at the fixed table: an answer's model has no known price.
    bool spendEstimated = false;
    /// The prices the user set, oldest first, as last loaded with the sessions.
    QList<ModelPrice> userPrices;
    /// Why `totalSpend` could not be computed at the last load ("a stored message is damaged
    /// (ChatMessage 12)"); empty when it is the current total.
    QString spendUnknown;
    /// Answers that could not be stored, oldest first.
    QList<UnsavedReply> unsavedReplies;
    /// A failure to tell the user in the chat (a prompt or answer that could not be stored).
    /// Like `returnedPrompt`, it is carried by one state only: every copyWith that does not give
    /// it clears it.
    QString notice;
    /// A prompt that could not be stored, handed back to the input.
    QString returnedPrompt;

    struct Changes {
        std::optional<QList<SessionPtr>> sessions;
        std::optional<double> totalSpend;
        std::optional<MonthWindow> month;
        std::optional<bool> spendEstimated;
        std::optional<QList<ModelPrice>> userPrices;
        std::optional<QString> spendUnknown;
        std::optional<QList<UnsavedReply>> unsavedReplies;
        QString notice;
        QString returnedPrompt;
        SessionPtr currentSession; ///< null keeps the current one: it is never cleared
        std::optional<bool> isStreaming;
        std::optional<QString> partialResponse;
    };

    /// A copy with every given field replaced.
    [[nodiscard]] ChatState copyWith(Changes changes) const
    {
        ChatState next = *this;
        if (changes.sessions)
            next.sessions = std::move(*changes.sessions);
        if (changes.totalSpend)
            next.totalSpend = *changes.totalSpend;
        if (changes.month)
            next.month = *changes.month;
        if (changes.spendEstimated)
            next.spendEstimated = *changes.spendEstimated;
        if (changes.userPrices)
            next.userPrices = std::move(*changes.userPrices);
        if (changes.spendUnknown)
            next.spendUnknown = std::move(*changes.spendUnknown);
        if (changes.unsavedReplies)
            next.unsavedReplies = std::move(*changes.unsavedReplies);
        next.notice = std::move(changes.notice);
        next.returnedPrompt = std::move(changes.returnedPrompt);
        if (changes.currentSession)
            next.currentSession = std::move(changes.currentSession);
        if (changes.isStreaming)
            next.isStreaming = *changes.isStreaming;
        if (changes.partialResponse)
            next.partialResponse = std::move(*changes.partialResponse);
        return next;
    }
};
