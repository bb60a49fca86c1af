#pragma once

#include "application/chat_records.h"
#include "application/month_spend.h"
#include "core/pricing/model_price.h"
#include "core/utils/month_window.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

/// An answer that arrived but could not be stored: kept here, shown in its session, until
/// `RetrySave` stores it.
struct UnsavedReply {
    /// The session the exchange ran in.
    std::uint64_t sessionId = 0;
    /// The priced answer, not stored (id 0).
    MessageRef message;
    /// The answer it replaces (kept as an earlier version once it is stored); null for none.
    MessageRef replacing;
    /// Why it could not be stored.
    QString error;
};

/// An answer in progress in one session.
struct AnswerInProgress {
    /// The text received so far.
    QString text;
    /// The id of the answer this one will replace (regenerate, edit), hidden meanwhile; 0 for none.
    std::uint64_t replacing = 0;
    /// The model's thinking received so far (before and beside the answer); empty when none.
    QString reasoning;
};

/// What the chat screen draws: the stored sessions, the one being shown, and the answers in progress.
struct ChatState {
    /// Every stored session as last loaded, ascending id, deleted ones too. A QList, so that the
    /// copy each new state makes (one per streamed piece) shares it.
    QList<SessionRef> sessions;
    /// The session shown, with its messages; null until one is opened.
    OpenSessionRef currentSession;
    /// The answers in progress, by session id: each is drawn only in its own session, and a
    /// session in this map takes no other prompt.
    QHash<std::uint64_t, AnswerInProgress> answers;
    /// Whether the current session's answer is in progress (follows `answers` and `currentSession`).
    bool isStreaming = false;
    /// The current session's answer received so far; empty outside an exchange.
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
    /// Where the last update of the price data stands.
    struct PriceImport {
        /// What came of it ("Prices updated: 212 models from …" or why not); empty before any.
        QString outcome;
        bool failed = false;
        /// Models whose price the file would change more than ten times: the update waits for
        /// the user to confirm (`pendingSource`).
        QStringList bigChanges;
        QString pendingSource;
        /// Counts the updates, so that the prices shown are made again.
        int revision = 0;
        /// The https address prices are updated from, and whether that happens weekly.
        QString address;
        bool weekly = false;
        friend bool operator==(const PriceImport &, const PriceImport &) = default;
    };
    PriceImport priceImport;
    /// The stored presets, by name, as last loaded with the sessions.
    QList<PresetRecord> presets;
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
    /// The files of a prompt that was not sent, handed back with it. Carried by one state only.
    QList<AttachmentRecord> returnedAttachments;
    /// The notice is that the provider has no stored key (the screen offers to open Settings).
    /// Carried by one state only, like `notice`.
    bool keyMissing = false;

    struct Changes {
        std::optional<QList<SessionRef>> sessions;
        std::optional<double> totalSpend;
        std::optional<MonthWindow> month;
        std::optional<bool> spendEstimated;
        std::optional<QList<ModelPrice>> userPrices;
        std::optional<PriceImport> priceImport;
        std::optional<QList<PresetRecord>> presets;
        std::optional<QString> spendUnknown;
        std::optional<QList<UnsavedReply>> unsavedReplies;
        QString notice;
        QString returnedPrompt;
        QList<AttachmentRecord> returnedAttachments;
        bool keyMissing = false;
        OpenSessionRef currentSession; ///< null keeps the current one
        std::optional<QHash<std::uint64_t, AnswerInProgress>> answers;
    };

    /// Whether an answer is in progress in session @p sessionId.
    [[nodiscard]] bool streamsIn(std::uint64_t sessionId) const { return answers.contains(sessionId); }

    /// The month's spend as the budget policy reads it.
    [[nodiscard]] MonthSpend monthSpend() const
    {
        return MonthSpend{.month = month, .dollars = totalSpend, .estimated = spendEstimated, .unknownBecause = spendUnknown};
    }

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
        if (changes.priceImport)
            next.priceImport = std::move(*changes.priceImport);
        if (changes.presets)
            next.presets = std::move(*changes.presets);
        if (changes.spendUnknown)
            next.spendUnknown = std::move(*changes.spendUnknown);
        if (changes.unsavedReplies)
            next.unsavedReplies = std::move(*changes.unsavedReplies);
        next.notice = std::move(changes.notice);
        next.returnedPrompt = std::move(changes.returnedPrompt);
        next.returnedAttachments = std::move(changes.returnedAttachments);
        next.keyMissing = changes.keyMissing;
        if (changes.currentSession)
            next.currentSession = std::move(changes.currentSession);
        if (changes.answers)
            next.answers = std::move(*changes.answers);
        const auto shown = next.currentSession ? next.answers.constFind(next.currentSession->id) : next.answers.cend();
        next.isStreaming = shown != next.answers.cend();
        next.partialResponse = next.isStreaming ? shown->text : QString();
        return next;
    }
};
