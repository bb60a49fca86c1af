#include "infrastructure/storage/session_tally.h"

#include "infrastructure/storage/objectbox_entities.h"

SessionTally tallyStoredMessages(const ChatSessionEntity &session, const MonthWindow &month)
{
    SessionTally tally;
    tally.month = month;
    session.messages.forEachStoredRecord([&](const RecordView &r) {
        ++tally.messages;
        if (!month.contains(r.integer(ChatMessageProperty::timestamp)))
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

MessageSpend spendOf(const ChatMessageEntity &message, const QString &model)
{
    return MessageSpend::of({.cost = message.cost,
                             .inputTokens = message.inputTokens,
                             .outputTokens = message.outputTokens,
                             .tokensEstimated = message.tokensEstimated,
                             .estimatedCost = message.estimatedCost},
                            model);
}
