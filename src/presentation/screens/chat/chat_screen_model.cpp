#include "presentation/screens/chat/chat_screen_model.h"

#include "core/providers/image_input.h"
#include "presentation/attachments/attachment_text.h"

#include "application/prices.h"
#include "core/providers/provider_catalog.h"
#include "presentation/formatting/spend_text.h"

#include <QDateTime>
#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

ChatScreenModel::ChatScreenModel(QObject *parent)
    : QObject(parent)
{
}

ChatScreenModel::~ChatScreenModel() = default;

void ChatScreenModel::setChatBloc(ChatBloc *bloc)
{
    if (!follow(_chat, bloc, this, &ChatScreenModel::_onChatState))
        return;
    if (_chat)
        _onChatState();
    Q_EMIT chatBlocChanged();
}

void ChatScreenModel::setSettingsBloc(SettingsBloc *bloc)
{
    if (!follow(_settings, bloc, this, &ChatScreenModel::_onSettingsState))
        return;
    if (_settings)
        _onSettingsState();
    Q_EMIT settingsBlocChanged();
}

void ChatScreenModel::setAttachments(AttachmentActions *attachments)
{
    if (_attachments == attachments)
        return;
    _attachments = attachments;
    Q_EMIT attachmentsChanged();
}

bool ChatScreenModel::hasSession() const
{
    return _chat && _chat->state().currentSession;
}

qint64 ChatScreenModel::currentSessionId() const
{
    return hasSession() ? static_cast<qint64>(_chat->state().currentSession->id) : 0;
}

QString ChatScreenModel::chatTitle() const
{
    return hasSession() ? _chat->state().currentSession->title : QString();
}

QString ChatScreenModel::chatModelText() const
{
    if (!hasSession())
        return {};
    const OpenSessionRef &session = _chat->state().currentSession;
    return DisplayText::chatModel(session->selectedProvider, session->selectedModel);
}

QString ChatScreenModel::chatModel() const
{
    return hasSession() ? _chat->state().currentSession->selectedModel : QString();
}

QString ChatScreenModel::sessionCostText() const
{
    return DisplayText::money(_chat ? sessionCost(_chat->state().currentSession).known() : 0.0);
}

QString ChatScreenModel::sessionCostCaption() const
{
    const SpendTally cost = _chat ? sessionCost(_chat->state().currentSession) : SpendTally{};
    return DisplayText::costCaption(SpendText::sessionCost(), cost.reported, cost.estimated);
}

QString ChatScreenModel::unpricedText() const
{
    if (!hasSession())
        return {};
    const int unpriced = sessionCost(_chat->state().currentSession).unpricedAnswers;
    if (unpriced > 0)
        return SpendText::unpricedAnswers(unpriced);
    return priceUnknown() ? SpendText::priceUnknown() : QString();
}

QString ChatScreenModel::monthSpendText() const
{
    return SpendText::monthSoFar(_totalSpend, _spendEstimated);
}

QString ChatScreenModel::monthProjectionText() const
{
    return SpendText::monthProjection(_month.projectedSpend(_totalSpend, QDateTime::currentMSecsSinceEpoch()));
}

bool ChatScreenModel::priceUnknown() const
{
    if (!hasSession())
        return false;
    const ChatState &state = _chat->state();
    return !priceBookWith(state.userPrices).find(state.currentSession->selectedProvider, state.currentSession->selectedModel);
}

bool ChatScreenModel::isStreaming() const
{
    return _chat && _chat->state().isStreaming;
}

bool ChatScreenModel::bannerVisible() const
{
    return _budget.level != BudgetStatus::Level::none;
}

bool ChatScreenModel::bannerExceeded() const
{
    return _budget.level == BudgetStatus::Level::exceeded;
}

QStringList ChatScreenModel::providers() const
{
    if (!_settings)
        return {};
    // The catalog's order (the built-in rows, then the user's); a provider is offered once it
    // can answer: it has a key, or needs none.
    const SettingsState &state = _settings->state();
    QStringList providers;
    for (const ProviderInfo &row : providerCatalog()) {
        if (!row.removed && (state.apiKeys.contains(row.id) || !row.needsKey))
            providers.append(row.id);
    }
    return providers;
}

QList<ChatModel> ChatScreenModel::_chatModels(const QString &provider) const
{
    return _settings ? ChatModels::ordered(provider, _settings->state().availableModels.value(provider))
                     : QList<ChatModel>();
}

QStringList ChatScreenModel::modelsFor(const QString &provider) const
{
    QStringList ids;
    for (const ChatModel &model : _chatModels(provider))
        ids.append(model.id);
    return ids;
}

QVariantList ChatScreenModel::modelChoices(const QString &provider, const QString &filter) const
{
    const QStringList words = filter.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const PriceBook prices = priceBookWith(_chat ? _chat->state().userPrices : QList<ModelPrice>());
    QVariantList rows;
    QString family;
    for (const ChatModel &model : _chatModels(provider)) {
        const QString searched = model.id + QLatin1Char(' ') + model.family;
        const bool kept = std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
            return searched.contains(word, Qt::CaseInsensitive);
        });
        if (!kept)
            continue;
        rows.append(QVariantMap{{QStringLiteral("model"), model.id},
                                {QStringLiteral("family"), model.family},
                                {QStringLiteral("price"), SpendText::perMillion(prices.find(provider, model.id))},
                                {QStringLiteral("firstOfFamily"), model.family != family}});
        family = model.family;
    }
    return rows;
}

QString ChatScreenModel::firstModelFor(const QString &provider) const
{
    const QStringList models = modelsFor(provider);
    if (models.isEmpty())
        return {};
    if (_chat) {
        // Sessions are held oldest first: the last one with this provider is its newest chat.
        const QList<SessionRef> &sessions = _chat->state().sessions;
        const auto newest = std::find_if(sessions.crbegin(), sessions.crend(), [&](const SessionRef &session) {
            return session->selectedProvider == provider;
        });
        if (newest != sessions.crend() && models.contains((*newest)->selectedModel))
            return (*newest)->selectedModel;
    }
    return models.constFirst();
}

QString ChatScreenModel::providerLabel(const QString &provider)
{
    return DisplayText::providerLabel(provider);
}

bool ChatScreenModel::canStart(const QString &model)
{
    return !model.isEmpty();
}

void ChatScreenModel::selectSession(qint64 id, qint64 reaching)
{
    if (_chat)
        _chat->add(SelectSession(static_cast<std::uint64_t>(id), static_cast<std::uint64_t>(reaching)));
}

void ChatScreenModel::loadEarlier()
{
    const OpenSessionRef session = _chat ? _chat->state().currentSession : nullptr;
    if (!session || session->earlier.count == 0)
        return;
    const std::tuple asked{session->id, session->opening, session->earlier.count};
    if (asked == _earlierAsked)
        return;
    _earlierAsked = asked;
    _chat->add(LoadEarlier(session->id));
}

void ChatScreenModel::revealMessage(qint64 messageId)
{
    const OpenSessionRef session = _chat ? _chat->state().currentSession : nullptr;
    if (session && session->earlier.count > 0 && messageId > 0 && _messages.rowOf(messageId) < 0)
        _chat->add(LoadEarlier(session->id, static_cast<std::uint64_t>(messageId)));
}

void ChatScreenModel::newSession(const QString &provider, const QString &model)
{
    if (_chat && canStart(model))
        _chat->add(NewSession(provider, model));
}

bool ChatScreenModel::sendMessage(const QString &text)
{
    const QList<AttachmentRecord> waiting = _attachments ? _attachments->records() : QList<AttachmentRecord>();
    if (!_chat || (text.trimmed().isEmpty() && waiting.isEmpty()) || (_attachments && _attachments->busy()))
        return false;
    const OpenSessionRef session = _chat->state().currentSession;
    if (!session || _chat->state().isStreaming || !_keyIsThere())
        return false;
    // Refused here, before anything is stored or sent: the service would refuse it and bill it.
    const ProviderInfo *row = findProviderInfo(session->selectedProvider);
    if (row && imageInput(*row, session->selectedModel) == ImageInput::refuses
        && std::any_of(waiting.begin(), waiting.end(), [](const AttachmentRecord &a) { return a.isImage(); })) {
        _setNotice(AttachmentText::modelReadsNoImages(session->selectedModel));
        return false;
    }
    _setNotice(QString());
    _chat->add(SendMessage(text, session->selectedProvider, session->selectedModel,
                           _attachments ? _attachments->take() : QList<AttachmentRecord>()));
    return true;
}

bool ChatScreenModel::_keyIsThere()
{
    // The settings state knows the stored keys once loaded; the chat state machine checks again.
    const OpenSessionRef &session = _chat->state().currentSession;
    const ProviderInfo *row = findProviderInfo(session->selectedProvider);
    if (row && row->removed) {
        _setNotice(DisplayText::providerRemoved(row->displayName), true);
        return false;
    }
    if (!_settings || _settings->state().isLoading || (row && !row->needsKey)
        || _settings->state().apiKeys.contains(session->selectedProvider))
        return true;
    _setNotice(DisplayText::noApiKey(session->selectedProvider), true);
    return false;
}

bool ChatScreenModel::stopAnswer()
{
    if (!isStreaming())
        return false;
    _chat->add(StopAnswer(_chat->state().currentSession->id));
    return true;
}

void ChatScreenModel::regenerate()
{
    if (regenerableRow() < 0 || !_keyIsThere())
        return;
    _setNotice(QString());
    _chat->add(Regenerate(_chat->state().currentSession->id));
}

bool ChatScreenModel::editPrompt(const QString &text)
{
    if (text.trimmed().isEmpty() || editableRow() < 0 || !_keyIsThere())
        return false;
    _setNotice(QString());
    _chat->add(EditPrompt(_chat->state().currentSession->id, text));
    return true;
}

int ChatScreenModel::editableRow() const
{
    return hasSession() && !isStreaming() ? _messages.lastPromptRow() : -1;
}

int ChatScreenModel::regenerableRow() const
{
    return hasSession() && !isStreaming() ? _messages.lastAnswerRow() : -1;
}

QString ChatScreenModel::messageText(int row) const
{
    return _messages.contentAt(row);
}

void ChatScreenModel::copyMessage(int row) const
{
    if (row >= 0 && row < _messages.rowCount())
        QGuiApplication::clipboard()->setText(_messages.contentAt(row));
}

void ChatScreenModel::showVersion(int row, int step)
{
    _messages.showVersion(row, step);
}

bool ChatScreenModel::renameSession(qint64 id, const QString &title)
{
    const QString trimmed = title.trimmed();
    if (!_chat || trimmed.isEmpty())
        return false;
    _chat->add(RenameSession(static_cast<std::uint64_t>(id), trimmed));
    return true;
}

void ChatScreenModel::retrySave()
{
    if (hasSession())
        _chat->add(RetrySave(_chat->state().currentSession->id));
}

void ChatScreenModel::dismissNotice()
{
    _setNotice(QString());
}

void ChatScreenModel::_setNotice(const QString &notice, bool opensSettings)
{
    if (notice == _notice && opensSettings == _noticeOpensSettings)
        return;
    _notice = notice;
    _noticeOpensSettings = opensSettings;
    Q_EMIT noticeChanged();
}

SpendTally ChatScreenModel::sessionCost(const OpenSessionRef &session)
{
    if (!session)
        return {};
    SpendTally cost = session->earlier.spend;
    for (const auto &message : session->messages)
        cost.add(spendOf(*message, session->selectedModel));
    return cost;
}

void ChatScreenModel::_onChatState()
{
    const ChatState &state = _chat->state();
    _sessions.update(state.sessions, state.currentSession ? state.currentSession->id : 0);
    // A streamed piece changes none of this model's own properties: the bindings on them are not
    // woken for each piece.
    const bool onlyTheAnswerGrew = _messages.update(state);
    // Only a new total can move the budget: streamed pieces leave the banner alone.
    if (state.totalSpend != _totalSpend || state.spendUnknown != _spendUnknown
        || state.spendEstimated != _spendEstimated || state.month.startMs != _month.startMs) {
        _totalSpend = state.totalSpend;
        _spendEstimated = state.spendEstimated;
        _month = state.month;
        _spendUnknown = state.spendUnknown;
        _updateBudget();
    }
    // A notice and a returned prompt each come in one state only.
    if (!state.notice.isEmpty())
        _setNotice(state.notice, state.keyMissing);
    if (!onlyTheAnswerGrew) {
        _updateWelcome();
        Q_EMIT chatChanged();
    }
    if (_attachments)
        _attachments->restore(state.returnedAttachments);
    if (!state.returnedPrompt.isEmpty())
        Q_EMIT promptReturned(state.returnedPrompt);
}

void ChatScreenModel::_onSettingsState()
{
    _updateBudget();
    _updateWelcome();
    Q_EMIT settingsChanged();
}

void ChatScreenModel::_updateWelcome()
{
    // The settings are read once their rows are there: before that no key is known, and a
    // user with keys would be greeted for a moment at every start.
    const bool settingsRead = _settings && !_settings->state().isLoading && !_settings->state().providers.isEmpty();
    const bool welcome = settingsRead && _chat && _chat->state().sessions.isEmpty() && providers().isEmpty();
    if (welcome == _welcome)
        return;
    _welcome = welcome;
    Q_EMIT welcomeChanged();
}

void ChatScreenModel::_updateBudget()
{
    if (!_settings)
        return;
    const SettingsState &settings = _settings->state();
    _budget = DisplayText::budgetStatus(_totalSpend, settings.budgetLimit, settings.blockOnLimit, _spendUnknown);
    Q_EMIT budgetChanged();
}

void ChatScreenModel::deleteSession(qint64 id)
{
    if (_chat)
        _chat->add(DeleteSession(static_cast<std::uint64_t>(id)));
}
