#pragma once

#include "core/pricing/price_book.h"
#include "core/providers/base_ai_provider.h"
#include "infrastructure/providers/provider_endpoints.h"
#include "infrastructure/storage/session_tally.h"
#include "presentation/blocs/bloc.h"
#include "presentation/blocs/chat_event.h"
#include "presentation/blocs/chat_state.h"

#include <QHash>

#include <cstdint>
#include <QtQml/qqmlregistration.h>

class ObjectBoxStore;
class SecureStorageService;

/**
 * @brief The state machine behind the chat screen: sessions, the current session, and the
 * exchange with a provider while a reply streams in.
 *
 * Every prompt and every reply is stored with its estimated tokens and cost. Exchanges run side
 * by side; each writes to the session that was current when it began. Each load of the
 * sessions also totals the spend of the current calendar month (`totalSpend`).
 */
class ChatBloc : public Bloc<ChatState, ChatEvent>
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    ChatBloc(ObjectBoxStore &store, SecureStorageService &keys,
             const ProviderEndpoints &endpoints = ProviderEndpoints::defaults(), QObject *parent = nullptr);
    ~ChatBloc() override;

    /// A message of @p content and @p role priced for @p model: a prompt ("user") as input
    /// tokens, anything else as output tokens.
    [[nodiscard]] static MessagePtr pricedMessage(const QString &content, const QString &role, const QString &model);
    /// Puts the counts, the cost and the price entry of @p cost on @p answer.
    static void recordCost(ChatMessageEntity &answer, const ExchangeCost &cost);

private:
    QCoro::Task<> _onLoadSessions(const LoadSessions &event);
    QCoro::Task<> _onNewSession(const NewSession &event);
    QCoro::Task<> _onSelectSession(const SelectSession &event);
    QCoro::Task<> _onSendMessage(const SendMessage &event);
    QCoro::Task<> _onRenameSession(const RenameSession &event);
    QCoro::Task<> _onRetrySave(const RetrySave &event);
    QCoro::Task<> _onSetModelPrice(const SetModelPrice &event);
    QCoro::Task<> _onDeleteSession(const DeleteSession &event);

    /// The prices answers are costed at now: the user's own (stored) over the shipped table.
    [[nodiscard]] PriceBook _priceBook() const;
    /// Stores @p message in @p session and adds it to the session's list; throws StoreError,
    /// leaving the list as it was, when it cannot be stored.
    void _storeMessage(ChatSessionEntity &session, const MessagePtr &message);
    /// The spend in @p month of the stored messages of every session in @p sessions, read without
    /// loading the messages; @p estimated tells whether part of it is a fixed-table estimate for
    /// a model without a known price. When they cannot be read, @p unknownBecause says why and
    /// the previous total is returned.
    [[nodiscard]] double _spendOf(const QList<SessionPtr> &sessions, const MonthWindow &month, bool &estimated,
                                  QString &unknownBecause);

    ObjectBoxStore &_store;
    SecureStorageService &_keys;
    std::vector<std::unique_ptr<BaseAIProvider>> _providers;
    /// What each listed session's stored messages added up to when last read.
    QHash<std::uint64_t, SessionTally> _tallies;
};
