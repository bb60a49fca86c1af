#include "presentation/screens/chat/next_request_estimate.h"

#include "core/utils/cost_estimator.h"
#include "presentation/formatting/spend_text.h"

NextRequestEstimate::NextRequestEstimate(QObject *parent)
    : QObject(parent)
{
}

NextRequestEstimate::Cost NextRequestEstimate::costOf(const ChatSessionEntity &session, const QString &draft,
                                                      const PriceBook &prices, double monthSpend, double limit)
{
    Cost cost;
    cost.inputTokens = CostEstimator::estimateTokens(draft);
    for (const auto &message : session.messages) {
        if (!message->damaged && !message->superseded)
            cost.inputTokens += CostEstimator::estimateTokens(message->content);
    }
    double forLimit = 0.0;
    if (const auto price = prices.find(session.selectedModel)) {
        cost.dollars = price->costOf(TokenUsage{.input = cost.inputTokens});
        forLimit = *cost.dollars;
    } else {
        forLimit = CostEstimator::estimateCost(cost.inputTokens, session.selectedModel, 0);
    }
    cost.pastLimit = limit > 0.0 && monthSpend + forLimit > limit;
    return cost;
}

void NextRequestEstimate::setChatBloc(ChatBloc *bloc)
{
    if (follow(_chat, bloc, this, &NextRequestEstimate::_update)) {
        _update();
        Q_EMIT chatBlocChanged();
    }
}

void NextRequestEstimate::setSettingsBloc(SettingsBloc *bloc)
{
    if (follow(_settings, bloc, this, &NextRequestEstimate::_update)) {
        _update();
        Q_EMIT settingsBlocChanged();
    }
}

void NextRequestEstimate::setDraft(const QString &draft)
{
    if (draft == _draft)
        return;
    _draft = draft;
    Q_EMIT draftChanged();
    _update();
}

void NextRequestEstimate::_update()
{
    QString text;
    bool pastLimit = false;
    const SessionPtr session = _chat ? _chat->state().currentSession : nullptr;
    if (session && !_draft.trimmed().isEmpty()) {
        const ChatState &chat = _chat->state();
        const double limit = _settings ? _settings->state().budgetLimit : 0.0;
        const Cost cost = costOf(*session, _draft, PriceBook(PriceTable::shipped(), chat.userPrices), chat.totalSpend, limit);
        pastLimit = cost.pastLimit;
        text = SpendText::nextRequest(cost.dollars, pastLimit);
    }
    if (text == _text && pastLimit == _pastLimit)
        return;
    _text = text;
    _pastLimit = pastLimit;
    Q_EMIT changed();
}
