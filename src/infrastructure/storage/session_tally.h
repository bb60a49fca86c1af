#pragma once

#include "core/pricing/message_spend.h"
#include "core/utils/month_window.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

class ChatMessageEntity;
class ChatSessionEntity;

/// What the stored messages of one session spent in one month.
struct SessionTally {
    /// How many messages are stored for the session (in every month).
    std::size_t messages = 0;
    /// The month `cost` covers.
    MonthWindow month;
    /// The spend of the messages stamped in `month` (MessageSpend's rule).
    double cost = 0.0;
    /// Part of `cost` is an answer's counts at the fixed table: no price is known for its model.
    bool priceUnknown = false;
    /// The time of the newest stored message (milliseconds since the epoch), in any month.
    std::optional<std::int64_t> lastMessageMs;
};

/// Counts the stored messages of @p session and sums the spend of those stamped in @p month, in
/// one read transaction, reading a few fields alone: no message or text is built and the
/// session's list is not loaded, so a large history costs no memory. Messages added to the
/// session but not stored yet are not counted. Throws StoreError when a record is damaged.
[[nodiscard]] SessionTally tallyStoredMessages(const ChatSessionEntity &session, const MonthWindow &month);

