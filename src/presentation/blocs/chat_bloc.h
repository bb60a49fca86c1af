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

    /// An answer shorter than this (in UTF-16 units) is published with each piece; a longer one
    /// once for the pieces that arrived together.
    static constexpr qsizetype publishedPerPieceBelow = 16 * 1024;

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
    QCoro::Task<> _onStopAnswer(const StopAnswer &event);
    QCoro::Task<> _onRegenerate(const Regenerate &event);
    QCoro::Task<> _onEditPrompt(const EditPrompt &event);

    /// One request and its answer, as a handler has prepared it.
    struct Exchange {
        /// The session object the exchange runs in, whatever is selected later.
        SessionPtr session;
        QString providerId;
        QString model;
        /// The prompt sent after the history.
        QString prompt;
        /// The messages sent before the prompt.
        QList<MessagePtr> history;
        /// The answer the new one replaces (kept as an earlier version); null for none.
        MessagePtr replacing;
        /// A new version of the last prompt to store before asking (edit): it replaces that prompt.
        MessagePtr replacingPrompt;
    };
    /// Reads the key and runs @p exchange: stores the prompt when it is new, streams the answer
    /// into the state and stores it, marked when it failed or was stopped. The session must be
    /// reserved in `_running`; it is released at the end.
    QCoro::Task<> _run(Exchange exchange);
    /// The session's messages as the conversation now stands: earlier versions left out.
    [[nodiscard]] static QList<MessagePtr> _conversation(const ChatSessionEntity &session);
    /// Stores @p replaced as an earlier version of @p replacement, which becomes the newest one.
    void _storeAsEarlierVersion(ChatSessionEntity &session, const MessagePtr &replaced, const MessagePtr &replacement);
    /// Gives a session's first prompt's title to a chat that still has the default one.
    void _titleFromFirstPrompt(std::uint64_t sessionId, const QString &prompt);
    /// Remembers @p sessionId as the chat open last.
    void _rememberOpen(std::uint64_t sessionId);
    /// The current session when it is @p sessionId and no answer is in progress in it; else null.
    [[nodiscard]] SessionPtr _idleCurrent(std::uint64_t sessionId) const;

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
    /// The sessions with an exchange under way (from the key read on), and how to stop each.
    QHash<std::uint64_t, std::shared_ptr<ReplyReport>> _running;
    /// The chat open last has been opened again (once, at the first load).
    bool _reopened = false;
};
