#pragma once

#include "core/pricing/message_spend.h"
#include "core/pricing/token_usage.h"
#include "application/chat_records.h"
#include "application/usage_log.h"
#include "core/utils/ordered_map.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

using CostMap = OrderedMap<QString, double>;

/// Spending figures over the stored messages that passed the last load's filters, read from the
/// usage totals; the messages themselves are read a page at a time through `log`.
struct UsageState {
    /// The counted messages, oldest first, read on demand; null before the first load.
    std::shared_ptr<const UsageLog> log;
    /// How many messages are counted, and how many of them are answers (the log's rows).
    qsizetype messageCount = 0;
    qsizetype answerCount = 0;
    /// Cost per provider, model and local day ("yyyy-MM-dd"), keys in the order first met
    /// (oldest day first); "unknown" stands for a message without a session.
    CostMap costByProvider;
    CostMap costByModel;
    CostMap dailyCost;
    /// Cost per chat: the session's id, 0 for a message without a session; keys in the order first met.
    OrderedMap<std::uint64_t, double> costBySession;
    /// The chats `costBySession` names; a chat that is gone is absent.
    QHash<std::uint64_t, SessionRef> sessions;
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
