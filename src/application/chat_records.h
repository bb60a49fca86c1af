#pragma once

#include "core/attachments/attachment_record.h"
#include "core/pricing/message_spend.h"
#include "core/providers/base_ai_provider.h"
#include "core/time/date_time.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

/// A stored message as the rules and the screens see it: plain values read from the store, with
/// no way back to it. Shared between states (a long chat is never copied per state), never changed.
struct MessageRecord {
    static inline const QString failedOutcome = QStringLiteral("failed");
    static inline const QString stoppedOutcome = QStringLiteral("stopped");

    /// 0 until stored.
    std::uint64_t id = 0;
    QString content;
    /// "user", "assistant", or "damaged" for a stored message that cannot be read.
    QString role;
    DateTime timestamp = currentDateTime();
    /// The text-length estimate, kept on every message.
    std::optional<std::int64_t> estimatedTokens;
    std::optional<double> estimatedCost;
    /// What an answer's exchange cost (absent on prompts and on answers from before counts were kept).
    std::optional<std::int64_t> inputTokens;
    std::optional<std::int64_t> cachedInputTokens;
    std::optional<std::int64_t> cacheWriteTokens;
    std::optional<std::int64_t> outputTokens;
    std::optional<std::int64_t> reasoningTokens;
    bool tokensEstimated = false;
    std::optional<double> cost;
    QString priceEntry;
    /// Empty, `failedOutcome` or `stoppedOutcome`.
    QString outcome;
    /// The id of the first version; 0 while the message has one version.
    std::uint64_t versionOf = 0;
    /// Replaced by a newer version: counted in spend, not sent again.
    bool superseded = false;
    /// The model's thinking before the answer, as the service sent it; never sent again.
    QString reasoning;
    /// The files sent with a prompt, sent again with it as history.
    QList<AttachmentRecord> attachments;
    /// A stand-in for a stored message that cannot be read: it has only its id.
    bool damaged = false;

    [[nodiscard]] bool isPrompt() const { return role == QLatin1String("user"); }
    [[nodiscard]] bool failed() const { return outcome == failedOutcome; }
};
using MessageRef = std::shared_ptr<const MessageRecord>;


/// A stored chat session: its record, without its messages.
struct SessionRecord {
    std::uint64_t id = 0;
    QString title;
    DateTime createdAt;
    QString selectedModel;
    QString selectedProvider;
    /// When the chat was deleted: it stays as a tombstone that keeps its costs.
    std::optional<DateTime> deletedAt;
    /// Its standing instructions and parameters, sent with every request.
    RequestOptions options;
    /// The time of its newest stored message, as of the last count of its messages.
    std::optional<DateTime> lastMessageAt;
};
using SessionRef = std::shared_ptr<const SessionRecord>;

/// What the stored messages of a chat before the first one read add to its figures, read without
/// their texts: a long chat is read from its end, a page at a time.
struct EarlierMessages {
    /// How many stored messages (every version) come before the first one read.
    qsizetype count = 0;
    /// Of those sent again as history (HistoryRule::isSent): the estimate of their texts in
    /// tokens, and their files.
    std::int64_t sentTextTokens = 0;
    QList<AttachmentRecord> sentAttachments;
    /// Their spend, as the cost panel adds it up.
    SpendTally spend;
};

/// A chat as it is open: its record and its newest messages in stored order (every version,
/// earlier ones marked), each message shared with the states before, and the figures of the
/// messages before them (none when every message is read).
struct OpenSession : SessionRecord {
    QList<MessageRef> messages;
    EarlierMessages earlier;
    /// Which reading of the session this is: the same number while it only gains or changes
    /// messages, a new one each time the chat is opened again.
    std::uint64_t opening = 0;
};
using OpenSessionRef = std::shared_ptr<const OpenSession>;

/// A stored preset: a named way to start chats.
struct PresetRecord {
    /// 0 until stored.
    std::uint64_t id = 0;
    QString name;
    QString provider;
    QString model;
    RequestOptions options;
    /// The preset a new chat starts from unless another is chosen.
    bool isDefault = false;

    friend bool operator==(const PresetRecord &, const PresetRecord &) = default;
};
