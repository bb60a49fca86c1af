#pragma once

#include "application/chat_records.h"
#include "core/pricing/token_usage.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

/// What the messages of one chat stamped on one local day add up to (kept as they are stored).
struct UsageTotalRecord {
    /// 0 for messages without a chat.
    std::uint64_t sessionId = 0;
    /// The local day as the number yyyymmdd (LocalDays).
    std::int64_t day = 0;
    QString provider;
    QString model;
    std::int64_t messages = 0;
    /// How many of them are answers (the rows of the usage log).
    std::int64_t answers = 0;
    /// The answers' token counts (reported or estimated); prompts carry none.
    TokenUsage tokens;
    /// The messages' text-length estimates added up.
    std::int64_t estimatedTokens = 0;
    /// US dollars by MessageSpend's rule, and the part of it that is an estimate.
    double cost = 0.0;
    double estimatedCost = 0.0;
    /// Answers counted at the fixed table: no price was known for their model.
    std::int64_t priceUnknownMessages = 0;
    /// The newest message's time, milliseconds since the epoch.
    std::int64_t lastMessageMs = 0;
};

/// Which usage counts: whole local days from `firstDay` to `lastDay` (both counted, either absent
/// for no bound) and one provider when given.
struct UsageFilter {
    std::optional<std::int64_t> firstDay;
    std::optional<std::int64_t> lastDay;
    std::optional<QString> providerId;

    [[nodiscard]] bool admits(const UsageTotalRecord &total) const
    {
        return (!firstDay || total.day >= *firstDay) && (!lastDay || total.day <= *lastDay)
            && (!providerId || total.provider == *providerId);
    }
};

/// The usage totals that passed a filter, by day and then chat, with the chats they name.
struct UsageReport {
    QList<UsageTotalRecord> totals;
    /// Every chat a total names; a chat that is gone is absent.
    QHash<std::uint64_t, SessionRef> sessions;
};

/// One row of the usage log: a stored message, its text cut to what a log row shows, and the
/// chat it belongs to.
struct UsageEntry {
    MessageRef message;
    /// Null for a message whose chat is gone.
    SessionRef session;
};
