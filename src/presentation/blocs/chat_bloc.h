#pragma once

#include "application/exchange_runner.h"
#include "core/providers/base_ai_provider.h"
#include "presentation/blocs/bloc.h"
#include "presentation/blocs/chat_event.h"
#include "presentation/blocs/chat_state.h"

#include <QHash>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <cstdint>

class AppServices;

/**
 * @brief The state machine behind the chat screen: sessions, the current session, and the
 * exchanges under way.
 *
 * It turns events into states: the ledger reads and writes the chats, the exchange runner runs
 * each request. Exchanges run side by side, one per session at most; each writes to the session
 * it began in. Each load of the sessions also totals the spend of the current calendar month
 * (`totalSpend`).
 */
class ChatBloc : public Bloc<ChatState, ChatEvent>
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit ChatBloc(AppServices &services, QObject *parent = nullptr);
    ~ChatBloc() override;

    /// An answer shorter than this (in UTF-16 units) is published with each piece; a longer one
    /// once for the pieces that arrived together, and no more often than publishInterval says.
    static constexpr qsizetype publishedPerPieceBelow = 16 * 1024;
    /// From this length (UTF-16 units) the stored answer is shown a turn of the event loop after
    /// it was stored, so that storing it and showing it are never one long stall.
    static constexpr qsizetype longAnswer = 1024 * 1024;
    /// How long a published answer of @p length (UTF-16 units) stands before the next: each
    /// publication copies the whole text once (GrowingText::whole), so the pause grows with it (25 ms
    /// a mebi-unit, a second at most), bounding that copying to a small share of a core.
    [[nodiscard]] static int publishInterval(qsizetype length)
    {
        return int(std::min<qsizetype>(1000, length * 25 / (1024 * 1024)));
    }

private:
    QCoro::Task<> _onLoadSessions(const LoadSessions &event);
    QCoro::Task<> _onNewSession(const NewSession &event);
    QCoro::Task<> _onSelectSession(const SelectSession &event);
    QCoro::Task<> _onLoadEarlier(const LoadEarlier &event);
    QCoro::Task<> _onSendMessage(const SendMessage &event);
    QCoro::Task<> _onRenameSession(const RenameSession &event);
    QCoro::Task<> _onRetrySave(const RetrySave &event);
    QCoro::Task<> _onSetModelPrice(const SetModelPrice &event);
    QCoro::Task<> _onUpdatePrices(const UpdatePrices &event);
    QCoro::Task<> _onSetPriceCheck(const SetPriceCheck &event);
    QCoro::Task<> _onSetChatOptions(const SetChatOptions &event);
    QCoro::Task<> _onSetImageInput(const SetImageInput &event);
    QCoro::Task<> _onSavePreset(const SavePreset &event);
    QCoro::Task<> _onRemovePreset(const RemovePreset &event);
    QCoro::Task<> _onCheckPricesIfDue(const CheckPricesIfDue &event);
    QCoro::Task<> _onDeleteSession(const DeleteSession &event);
    QCoro::Task<> _onStopAnswer(const StopAnswer &event);
    QCoro::Task<> _onRegenerate(const Regenerate &event);
    QCoro::Task<> _onEditPrompt(const EditPrompt &event);

    /// Runs @p plan through the exchange runner and turns what happens into states: the answer
    /// growing, then the stored records, or why nothing was sent or stored.
    QCoro::Task<> _run(ExchangePlan plan);
    /// The current session when it is @p sessionId and no answer is in progress in it; else null.
    [[nodiscard]] OpenSessionRef _idleCurrent(std::uint64_t sessionId) const;
    /// The current session with @p records put in place (a record with a known id replaces it,
    /// a new one is appended) when it is @p sessionId; null when another session is shown.
    [[nodiscard]] OpenSessionRef _withRecords(std::uint64_t sessionId, const QList<MessageRef> &records) const;

    AppServices &_services;
    /// The sessions with an exchange under way (from the key read on), and how to stop each.
    QHash<std::uint64_t, std::shared_ptr<ReplyReport>> _running;
    /// Numbers each opening of a session (OpenSession::opening).
    std::uint64_t _openings = 0;
    /// The chat open last has been opened again (once, at the first load).
    bool _reopened = false;
    /// Asks whether the weekly price update is due, from the first load on.
    QTimer *_priceCheckTimer = nullptr;
};
