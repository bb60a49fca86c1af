#pragma once

#include <QString>

#include <cstdint>
#include <optional>

/// What one stored message counts for in spend: the budget, the cost panel and the usage figures
/// all count a message by this one rule.
struct MessageSpend {
    /// The figures of a stored message that the rule reads.
    struct Figures {
        std::optional<double> cost;
        std::optional<std::int64_t> inputTokens;
        std::optional<std::int64_t> outputTokens;
        bool tokensEstimated = false;
        std::optional<double> estimatedCost;
    };

    /// US dollars.
    double dollars = 0.0;
    /// Not the service's own counts at a known price: estimated counts, a model without a
    /// known price, or a message stored before counts were kept.
    bool estimated = false;
    /// An answer with counts but no known price for its model, counted at the fixed table.
    bool priceUnknown = false;

    bool operator==(const MessageSpend &) const = default;

    /// Whether @p dollars is a spend at all: a finite number of 0 or more.
    [[nodiscard]] static bool isValidDollars(double dollars);

    /// The message's `cost` when it has one; else, for an answer with counts, those counts at
    /// the fixed table for @p model; else its `estimatedCost` (0 when absent). A stored cost that
    /// is not a finite number of 0 or more gives NaN dollars: damage, which no total hides.
    [[nodiscard]] static MessageSpend of(const Figures &figures, const QString &model);
};

/// What @p message (a stored message, or a record of one: anything with the fields MessageSpend
/// reads) counts for in spend, in a session with @p model.
template<class Message>
[[nodiscard]] MessageSpend spendOf(const Message &message, const QString &model)
{
    return MessageSpend::of({.cost = message.cost,
                             .inputTokens = message.inputTokens,
                             .outputTokens = message.outputTokens,
                             .tokensEstimated = message.tokensEstimated,
                             .estimatedCost = message.estimatedCost},
                            model);
}

/// Messages' spend added up as a chat's cost panel shows it.
struct SpendTally {
    /// The reported and estimated parts of the messages with a known price.
    double reported = 0.0;
    double estimated = 0.0;
    /// Answers with counts but no known price for the model (MessageSpend::priceUnknown).
    int unpricedAnswers = 0;

    void add(const MessageSpend &spend)
    {
        if (spend.priceUnknown)
            ++unpricedAnswers;
        else if (spend.estimated)
            estimated += spend.dollars;
        else
            reported += spend.dollars;
    }
    /// Takes back what add(@p spend) added.
    void remove(const MessageSpend &spend)
    {
        if (spend.priceUnknown)
            --unpricedAnswers;
        else if (spend.estimated)
            estimated -= spend.dollars;
        else
            reported -= spend.dollars;
    }
    SpendTally &operator+=(const SpendTally &other)
    {
        reported += other.reported;
        estimated += other.estimated;
        unpricedAnswers += other.unpricedAnswers;
        return *this;
    }
    [[nodiscard]] double known() const { return reported + estimated; }
};
