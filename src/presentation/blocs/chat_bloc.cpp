#include "presentation/blocs/chat_bloc.h"

#include "core/utils/cost_estimator.h"
#include "infrastructure/storage/chat_archive.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/secure_storage_service.h"
#include "infrastructure/storage/user_prices.h"
#include "infrastructure/storage/engine/store_error.h"
#include "presentation/formatting/display_text.h"
#include "presentation/ui_log.h"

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
    on(&ChatBloc::_onRetrySave);
    on(&ChatBloc::_onSetModelPrice);
    on(&ChatBloc::_onDeleteSession);
}

ChatBloc::~ChatBloc() = default;

QCoro::Task<> ChatBloc::_onLoadSessions(const LoadSessions &)
{
    auto all = _store.store().box<ChatSessionEntity>().getAll();
    QList<SessionPtr> sessions(all.begin(), all.end());
    const MonthWindow month = MonthWindow::containing(QDateTime::currentDateTime());
    QString unknownBecause;
    bool estimated = false;
    // Every stored session counts, a deleted one too: what was spent stays spent.
    const double totalSpend = _spendOf(sessions, month, estimated, unknownBecause);
    std::optional<QList<ModelPrice>> prices;
    try {
        prices = userPrices(_store);
    } catch (const StoreError &e) {
        qCWarning(lcUi, "%s", e.what()); // the prices last read stay shown
    }
    emitState(state().copyWith({.sessions = std::move(sessions),
                                .totalSpend = totalSpend,
                                .month = month,
                                .spendEstimated = estimated,
                                .userPrices = std::move(prices),
                                .spendUnknown = std::move(unknownBecause)}));
    co_return;
}

QCoro::Task<> ChatBloc::_onSetModelPrice(const SetModelPrice &event)
{
    PriceOverrideEntity price(event.providerId, event.model, event.inputPerMillion, event.cachedInputPerMillion,
                              event.outputPerMillion);
    _store.store().box<PriceOverrideEntity>().put(price);
    add(LoadSessions{});
    co_return;
}

double ChatBloc::_spendOf(const QList<SessionPtr> &sessions, const MonthWindow &month, bool &estimated,
                          QString &unknownBecause)
{
    // Messages are only ever added to a session, and a change to a stored one (a replaced
    // version, a deleted chat's emptied text) keeps its time and its cost: a session whose stored
    // count is what it was keeps its month's spend, and only the sessions that gained messages
    // (after an exchange, the one it ran in) are read again, or all of them once a month begins.
    QHash<std::uint64_t, SessionTally> tallies;
    tallies.reserve(sessions.size());
    double total = 0.0;
    estimated = false;
    try {
        for (const SessionPtr &session : sessions) {
            const auto known = _tallies.constFind(session->id);
            const bool current = known != _tallies.cend() && known->month.startMs == month.startMs
                && session->messages.storedCount() == known->messages;
            const SessionTally tally = current ? *known : tallyStoredMessages(*session, month);
            tallies.insert(session->id, tally);
            total += tally.cost;
            estimated = estimated || tally.priceUnknown;
        }
    } catch (const StoreError &e) {
        // Fails closed: the screen blocks or warns with this cause instead of an old total.
        qCWarning(lcUi, "%s", e.what());
        unknownBecause = DisplayText::storeFailureCause(e);
        estimated = state().spendEstimated;
        return state().totalSpend;
    }
    _tallies = std::move(tallies);
    return total;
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
    SessionPtr session = _store.store().box<ChatSessionEntity>().get(event.sessionId);
    if (session) {
        // A message that cannot be read is shown as damaged; the others are shown as usual.
        session->messages.loadReplacingDamaged([](const StoreError &error) {
            auto standIn = std::make_shared<ChatMessageEntity>(QString(), QStringLiteral("damaged"));
            standIn->id = error.damagedId();
            standIn->damaged = true;
            return standIn;
        });
    }
    emitState(state().copyWith({.currentSession = std::move(session)}));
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

QCoro::Task<> ChatBloc::_onDeleteSession(const DeleteSession &event)
{
    ChatArchive::deleteSession(_store.store(), event.sessionId);
    if (state().currentSession && state().currentSession->id == event.sessionId) {
        ChatState next = state();
        next.currentSession = nullptr;
        emitState(std::move(next));
    }
    add(LoadSessions{});
    co_return;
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
    QStringList sentTexts;
    history.reserve(static_cast<qsizetype>(session->messages.size()));
    for (const auto &message : session->messages) {
        if (!message->damaged) {
            history.append(ChatMessage{message->content, messageRoleFromText(message->role)});
            sentTexts.append(message->content);
        }
    }
    sentTexts.append(event.content);

    try {
        _storeMessage(*session, pricedMessage(event.content, QStringLiteral("user"), event.model));
    } catch (const StoreError &e) {
        // Nothing is sent: the prompt goes back to the input, and the session's list never held it.
        emitState(state().copyWith({.notice = DisplayText::promptNotSaved(QString::fromUtf8(e.what())),
                                    .returnedPrompt = event.content}));
        co_return;
    }

    emitState(state().copyWith({.isStreaming = true, .partialResponse = QString()}));

    QString reply;
    const auto report = std::make_shared<ReplyReport>();
    try {
        auto stream = provider->sendMessageStream(*apiKey, history, event.model, event.content, report);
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

    const MessagePtr answer = pricedMessage(reply, QStringLiteral("assistant"), event.model);
    try {
        recordCost(*answer, _priceBook().costOf(event.model, report->usage, sentTexts, reply));
    } catch (const StoreError &e) {
        // The user's prices cannot be read: the answer is stored without a cost, counted at its estimate.
        qCWarning(lcUi, "%s", e.what());
    }
    try {
        _storeMessage(*session, answer);
        emitState(state().copyWith({.isStreaming = false, .partialResponse = QString()}));
    } catch (const StoreError &e) {
        // The answer stays on screen, kept here, until the user has it stored again.
        QList<UnsavedReply> unsaved = state().unsavedReplies;
        unsaved.append(UnsavedReply{session, answer, QString::fromUtf8(e.what())});
        emitState(state().copyWith({.unsavedReplies = std::move(unsaved),
                                    .notice = DisplayText::replyNotSaved(QString::fromUtf8(e.what())),
                                    .isStreaming = false,
                                    .partialResponse = QString()}));
    }
    add(LoadSessions{});
}

QCoro::Task<> ChatBloc::_onRetrySave(const RetrySave &event)
{
    QList<UnsavedReply> unsaved = state().unsavedReplies;
    QString notice;
    bool stored = false;
    for (auto it = unsaved.begin(); it != unsaved.end();) {
        if (it->session->id != event.sessionId) {
            ++it;
            continue;
        }
        try {
            _storeMessage(*it->session, it->message);
        } catch (const StoreError &e) {
            it->error = QString::fromUtf8(e.what());
            notice = DisplayText::replyNotSaved(it->error);
            break;
        }
        // The session shown may be a later read of the same session, which holds its own list.
        const SessionPtr &current = state().currentSession;
        if (current && current != it->session && current->id == event.sessionId)
            current->messages.addStored(it->message);
        it = unsaved.erase(it);
        stored = true;
    }
    emitState(state().copyWith({.unsavedReplies = std::move(unsaved), .notice = std::move(notice)}));
    if (stored)
        add(LoadSessions{});
    co_return;
}

MessagePtr ChatBloc::pricedMessage(const QString &content, const QString &role, const QString &model)
{
    // A prompt is priced as input, everything else (the answer) as output.
    const std::int64_t tokens = CostEstimator::estimateTokens(content);
    const bool isPrompt = role == QLatin1String("user");
    auto message = std::make_shared<ChatMessageEntity>(content, role);
    message->estimatedTokens = tokens;
    message->estimatedCost = CostEstimator::estimateCost(isPrompt ? tokens : 0, model, isPrompt ? 0 : tokens);
    if (isPrompt)
        message->cost = 0.0; // the exchange's cost, its input included, is on its answer
    return message;
}

void ChatBloc::recordCost(ChatMessageEntity &answer, const ExchangeCost &cost)
{
    answer.inputTokens = cost.usage.input;
    answer.cachedInputTokens = cost.usage.cachedInput;
    answer.outputTokens = cost.usage.output;
    answer.reasoningTokens = cost.usage.reasoning;
    answer.tokensEstimated = cost.estimated;
    answer.cost = cost.dollars;
    answer.priceEntry = cost.priceEntry;
}

PriceBook ChatBloc::_priceBook() const
{
    return PriceBook(PriceTable::shipped(), userPrices(_store));
}

void ChatBloc::_storeMessage(ChatSessionEntity &session, const MessagePtr &message)
{
    // Only the message is written, never the session: this session object may be older than
    // its stored record (renamed meanwhile), and writing it would put the old title back.
    message->session.setTargetId(session.id);
    _store.store().box<ChatMessageEntity>().put(*message);
    session.messages.addStored(message);
}
