#include "presentation/screens/chat/next_request_estimate.h"

#include "application/prices.h"
#include "application/next_request_cost.h"
#include "presentation/formatting/spend_text.h"

NextRequestEstimate::NextRequestEstimate(QObject *parent)
    : QObject(parent)
{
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

void NextRequestEstimate::setAttachments(AttachmentActions *attachments)
{
    if (_attachments == attachments)
        return;
    if (_attachments)
        disconnect(_attachments, nullptr, this, nullptr);
    _attachments = attachments;
    if (_attachments)
        connect(_attachments, &AttachmentActions::draftsChanged, this, &NextRequestEstimate::_update);
    Q_EMIT attachmentsChanged();
    _update();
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
    const OpenSessionRef session = _chat ? _chat->state().currentSession : nullptr;
    const QList<AttachmentRecord> attachments = _attachments ? _attachments->records() : QList<AttachmentRecord>();
    if (session && (!_draft.trimmed().isEmpty() || !attachments.isEmpty())) {
        const ChatState &chat = _chat->state();
        const BudgetSettings budget{.limit = _settings ? _settings->state().budgetLimit : 0.0,
                                    .blockOnLimit = _settings && _settings->state().blockOnLimit};
        const NextRequestCost cost
            = NextRequestCost::of(*session, _draft, priceBookWith(chat.userPrices), chat.monthSpend(), budget, attachments);
        pastLimit = cost.pastLimit;
        text = SpendText::nextRequest(cost.inputTokens, cost.dollars, pastLimit, cost.thinkingTokens);
    }
    if (text == _text && pastLimit == _pastLimit)
        return;
    _text = text;
    _pastLimit = pastLimit;
    Q_EMIT changed();
}
