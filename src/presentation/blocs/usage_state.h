#pragma once

#include "core/pricing/message_spend.h"
#include "core/pricing/token_usage.h"
#include "application/chat_records.h"
#include "core/utils/ordered_map.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

using CostMap = OrderedMap<QString, double>;

/// Spending figures over the stored messages that passed the last load's filters.
struct UsageState {
    /// The counted messages, oldest first.
    QList<MessageRef> items;
    /// The session of each item, in the same order, as the load read it; null for a message
    /// whose session is gone. The screens name a message's provider and model from it.
    QList<SessionRef> itemSessions;
    /// Cost per provider, model and local day ("yyyy-MM-dd"), keys in the order first met;
    /// "unknown" stands for a message without a session.
    CostMap costByProvider;
    CostMap costByModel;
    CostMap dailyCost;
    /// What each item counts for (MessageSpend's rule), in the same order as `items`.
    QList<MessageSpend> itemSpends;
    /// Cost per chat: the session's id, 0 for a message without a session; keys in the order first met.
    OrderedMap<std::uint64_t, double> costBySession;
    /// The items' spend from the services' own counts at a known price, and the rest (estimates).
    double reportedCost = 0.0;
    double estimatedCost = 0.0;
    /// The answers' token counts added up (reported or estimated); prompts carry none.
    TokenUsage tokens;
    /// The filters of the last load: the first and the last chosen day (local midnight), provider.
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    std::optional<QString> provider;
    bool isLoading = false;
    std::optional<QString> error;

    struct Changes {
        bool isLoading = false;
        std::optional<QList<MessageRef>> items;
        std::optional<QList<SessionRef>> itemSessions;
        std::optional<CostMap> costByProvider;
        std::optional<CostMap> costByModel;
        std::optional<CostMap> dailyCost;
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        std::optional<QString> provider;
        std::optional<QString> error; ///< absent clears the error
    };

    [[nodiscard]] UsageState copyWith(Changes changes) const
    {
        UsageState next = *this;
        next.isLoading = changes.isLoading;
        if (changes.items)
            next.items = std::move(*changes.items);
        if (changes.itemSessions)
            next.itemSessions = std::move(*changes.itemSessions);
        if (changes.costByProvider)
            next.costByProvider = std::move(*changes.costByProvider);
        if (changes.costByModel)
            next.costByModel = std::move(*changes.costByModel);
        if (changes.dailyCost)
            next.dailyCost = std::move(*changes.dailyCost);
        if (changes.start)
            next.start = std::move(changes.start);
        if (changes.end)
            next.end = std::move(changes.end);
        if (changes.provider)
            next.provider = std::move(changes.provider);
        next.error = std::move(changes.error);
        return next;
    }
};
