#pragma once

#include "core/providers/base_ai_provider.h"
#include "infrastructure/providers/provider_endpoints.h"
#include "presentation/blocs/bloc.h"
#include "presentation/blocs/chat_event.h"
#include "presentation/blocs/chat_state.h"

class ObjectBoxStore;
class SecureStorageService;

/**
 * @brief The state machine behind the chat screen: sessions, the current session, and the
 * exchange with a provider while a reply streams in.
 *
 * Every prompt and every reply is stored with its estimated tokens and cost. Exchanges run side
 * by side; each writes to the session that was current when it began.
 */
class ChatBloc : public Bloc<ChatState, ChatEvent>
{
    Q_OBJECT

public:
    ChatBloc(ObjectBoxStore &store, SecureStorageService &keys,
             const ProviderEndpoints &endpoints = ProviderEndpoints::defaults(), QObject *parent = nullptr);
    ~ChatBloc() override;

private:
    QCoro::Task<> _onLoadSessions(const LoadSessions &event);
    QCoro::Task<> _onNewSession(const NewSession &event);
    QCoro::Task<> _onSelectSession(const SelectSession &event);
    QCoro::Task<> _onSendMessage(const SendMessage &event);
    QCoro::Task<> _onRenameSession(const RenameSession &event);

    ObjectBoxStore &_store;
    SecureStorageService &_keys;
    std::vector<std::unique_ptr<BaseAIProvider>> _providers;
};
