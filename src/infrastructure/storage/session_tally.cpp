#include "infrastructure/storage/session_tally.h"

#include "infrastructure/storage/objectbox_entities.h"

#include <algorithm>

SessionTally tallyStoredMessages(const ChatSessionEntity &session, const MonthWindow &month)
{
    SessionTally tally;
    tally.month = month;
    session.messages.forEachStoredRecord([&](const RecordView &r) {
        ++tally.messages;
        const std::int64_t at = r.integer(ChatMessageProperty::timestamp);
        tally.lastMessageMs = std::max(tally.lastMessageMs.value_or(at), at);
        if (!month.contains(at))
            return;
        const MessageSpend spend = MessageSpend::of({.cost = r.optionalReal(ChatMessageProperty::cost),
                                                     .inputTokens = r.optionalInteger(ChatMessageProperty::inputTokens),
                                                     .outputTokens = r.optionalInteger(ChatMessageProperty::outputTokens),
                                                     .tokensEstimated = r.boolean(ChatMessageProperty::tokensEstimated),
                                                     .estimatedCost = r.optionalReal(ChatMessageProperty::estimatedCost)},
                                                    session.selectedModel);
        tally.cost += spend.dollars;
        tally.priceUnknown = tally.priceUnknown || spend.priceUnknown;
    });
    return tally;
}
