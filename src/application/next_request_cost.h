#pragma once

#include "application/chat_records.h"
#include "application/month_spend.h"
#include "core/pricing/price_book.h"

#include <cstdint>
#include <optional>

/// What sending a draft in a chat would cost: as input, the chat's standing instructions, the
/// history the exchange would send (HistoryRule) and the draft; as output, the thinking its
/// reasoning effort asks for; at the model's price. The answer itself is not guessed.
struct NextRequestCost {
    std::int64_t inputTokens = 0;
    /// The thinking a chosen effort typically costs (billed as output); 0 without one.
    std::int64_t thinkingTokens = 0;
    /// Absent when the model has no known price.
    std::optional<double> dollars;
    /// The month's spend and this request pass the limit (priced at the fixed table when the
    /// model has no known price).
    bool pastLimit = false;

    /// The thinking tokens @p effort typically costs: what the services budget for it.
    [[nodiscard]] static std::int64_t thinkingFor(const QString &effort);

    /// Sending @p draft with @p attachments in @p session at @p prices, with @p spend spent under
    /// @p budget. The history's files are sent again with it, and counted: an image by its
    /// service's rule (imageTokens), a file sent as text by the length rule.
    [[nodiscard]] static NextRequestCost of(const OpenSession &session, const QString &draft, const PriceBook &prices,
                                            const MonthSpend &spend, const BudgetSettings &budget,
                                            const QList<AttachmentRecord> &attachments = {});
};
