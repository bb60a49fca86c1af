#include "presentation/blocs/chat_bloc.h"

#include "core/utils/cost_estimator.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/secure_storage_service.h"

#include <QPointer>

#include <stdexcept>

ChatBloc::ChatBloc(ObjectBoxStore &store, SecureStorageService &keys, const ProviderEndpoints &endpoints,
                   QObject *parent)
    : Bloc(QStringLiteral("ChatBloc"), ChatState{}, parent)
    , _store(store)
    , _keys(keys)
    , _providers(makeProviders(endpoints))
{
    on(&ChatBloc::_onLoadSessions);
    on(&ChatBloc::_onNewSession);
    on(&ChatBloc::_onSelectSession);
    on(&ChatBloc::_onSendMessage);
    on(&ChatBloc::_onRenameSession);
}

ChatBloc::~ChatBloc() = default;

QCoro::Task<> ChatBloc::_onLoadSessions(const LoadSessions &)
{
    auto all = _store.store().box<ChatSessionEntity>().getAll();
    emitState(state().copyWith({.sessions = QList<SessionPtr>(all.begin(), all.end())}));
    co_return;
}

QCoro::Task<> ChatBloc::_onNewSession(const NewSession &event)
{
    ChatSessionEntity session(event.model, event.providerId);
    const auto id = _store.store().box<ChatSessionEntity>().put(session);
    add(LoadSessions{});
    add(SelectSession(id));
    co_return;
}

QCoro::Task<> ChatBloc::_onSelectSession(const SelectSession &event)
{
    emitState(state().copyWith({.currentSession = _store.store().box<ChatSessionEntity>().get(event.sessionId)}));
    co_return;
}

QCoro::Task<> ChatBloc::_onRenameSession(const RenameSession &event)
{
    auto box = _store.store().box<ChatSessionEntity>();
    const auto session = box.get(event.sessionId);
    if (!session)
        co_return;
    session->title = event.newTitle;
    box.put(*session);
    add(LoadSessions{});
}

QCoro::Task<> ChatBloc::_onSendMessage(const SendMessage &event)
{
    // The exchange stays with the session that was current when it began, whatever is selected later.
    const SessionPtr session = state().currentSession;
    if (!session)
        co_return;

    BaseAIProvider *provider = findProvider(_providers, event.providerId);
    if (!provider)
        throw std::invalid_argument("no provider is known as \"" + event.providerId.toStdString() + '"');

    QPointer<ChatBloc> self(this);
    const std::optional<QString> apiKey = co_await _keys.getApiKey(event.providerId);
    if (!self || !apiKey)
        co_return;

    QList<ChatMessage> history;
    history.reserve(static_cast<qsizetype>(session->messages.size()));
    for (const auto &message : session->messages)
        history.append(ChatMessage{message->content, messageRoleFromText(message->role)});

    auto box = _store.store().box<ChatSessionEntity>();
    const std::int64_t inputTokens = CostEstimator::estimateTokens(event.content);
    auto prompt = std::make_shared<ChatMessageEntity>(event.content, QStringLiteral("user"));
    prompt->estimatedTokens = inputTokens;
    prompt->estimatedCost = CostEstimator::estimateCost(inputTokens, event.model, 0);
    session->messages.add(prompt);
    box.put(*session);

    emitState(state().copyWith({.isStreaming = true, .partialResponse = QString()}));

    QString reply;
    try {
        auto stream = provider->sendMessageStream(*apiKey, history, event.model, event.content);
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            if (!self)
                co_return;
            reply += *it;
            emitState(state().copyWith({.partialResponse = reply}));
            co_await ++it;
        }
    } catch (const std::exception &failure) {
        reply = QStringLiteral("Error: ") + QString::fromUtf8(failure.what());
        if (self)
            emitState(state().copyWith({.partialResponse = reply}));
    }
    if (!self)
        co_return;

    const std::int64_t outputTokens = CostEstimator::estimateTokens(reply);
    auto answer = std::make_shared<ChatMessageEntity>(reply, QStringLiteral("assistant"));
    answer->estimatedTokens = outputTokens;
    answer->estimatedCost = CostEstimator::estimateCost(0, event.model, outputTokens);
    session->messages.add(answer);
    box.put(*session);

    emitState(state().copyWith({.isStreaming = false, .partialResponse = QString()}));
    add(LoadSessions{});
}
