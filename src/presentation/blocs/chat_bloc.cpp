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
#include <QScopeGuard>
#include <QTimer>

#include <stdexcept>
#include <tuple>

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
    on(&ChatBloc::_onStopAnswer);
    on(&ChatBloc::_onRegenerate);
    on(&ChatBloc::_onEditPrompt);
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
    // At start, the chat open last is opened again.
    std::uint64_t reopen = 0;
    if (!std::exchange(_reopened, true) && !state().currentSession) {
        const auto settings = _store.store().box<AppSettingsEntity>().getAll();
        const std::uint64_t last = settings.empty() ? 0 : settings.front()->lastSessionId;
        for (const SessionPtr &session : std::as_const(sessions)) {
            if (session->id == last && !session->deletedAt)
                reopen = last;
        }
    }
    emitState(state().copyWith({.sessions = std::move(sessions),
                                .totalSpend = totalSpend,
                                .month = month,
                                .spendEstimated = estimated,
                                .userPrices = std::move(prices),
                                .spendUnknown = std::move(unknownBecause)}));
    if (reopen)
        add(SelectSession(reopen));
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
    if (session)
        _rememberOpen(session->id);
    emitState(state().copyWith({.currentSession = std::move(session)}));
    co_return;
}

void ChatBloc::_rememberOpen(std::uint64_t sessionId)
{
    try {
        // The settings screen writes the same record: read it right before writing it back.
        auto box = _store.store().box<AppSettingsEntity>();
        auto all = box.getAll();
        auto record = all.empty() ? std::make_shared<AppSettingsEntity>() : all.front();
        if (record->lastSessionId == sessionId)
            return;
        record->lastSessionId = sessionId;
        box.put(*record);
    } catch (const StoreError &e) {
        // Only the next start's choice of chat is lost.
        qCWarning(lcUi, "%s", e.what());
    }
}

void ChatBloc::_titleFromFirstPrompt(std::uint64_t sessionId, const QString &prompt)
{
    auto box = _store.store().box<ChatSessionEntity>();
    const auto stored = box.get(sessionId);
    const ChatSessionEntity untitled{QString(), QString()};
    if (!stored || stored->title != untitled.title)
        return;
    const QString title = DisplayText::titleFromPrompt(prompt);
    if (title.isEmpty())
        return;
    stored->title = title;
    box.put(*stored);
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
    // An answer still streaming into the chat stops; its end stores no text (see _run).
    if (const auto running = _running.value(event.sessionId))
        running->stop();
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
    if (!session || _running.contains(session->id))
        co_return;
    if (!findProvider(_providers, event.providerId))
        throw std::invalid_argument("no provider is known as \"" + event.providerId.toStdString() + '"');
    Exchange exchange{.session = session, .providerId = event.providerId, .model = event.model, .prompt = event.content,
                      .history = _conversation(*session)};
    if (exchange.history.isEmpty())
        _titleFromFirstPrompt(session->id, event.content);
    co_await _run(std::move(exchange));
}

QCoro::Task<> ChatBloc::_onRegenerate(const Regenerate &event)
{
    const SessionPtr session = _idleCurrent(event.sessionId);
    if (!session)
        co_return;
    QList<MessagePtr> conversation = _conversation(*session);
    // Only the last answer, and only after its prompt.
    if (conversation.size() < 2 || conversation.constLast()->role == QLatin1String("user")
        || conversation.constLast()->damaged || conversation.at(conversation.size() - 2)->role != QLatin1String("user"))
        co_return;
    const MessagePtr answer = conversation.takeLast();
    const MessagePtr prompt = conversation.takeLast();
    // Built apart from the co_await: GCC 12 mishandles a braced temporary inside one.
    Exchange exchange{.session = session, .providerId = session->selectedProvider, .model = session->selectedModel,
                      .prompt = prompt->content, .history = std::move(conversation), .replacing = answer};
    co_await _run(std::move(exchange));
}

QCoro::Task<> ChatBloc::_onEditPrompt(const EditPrompt &event)
{
    const SessionPtr session = _idleCurrent(event.sessionId);
    if (!session || event.content.trimmed().isEmpty())
        co_return;
    QList<MessagePtr> conversation = _conversation(*session);
    MessagePtr answer;
    if (!conversation.isEmpty() && conversation.constLast()->role != QLatin1String("user"))
        answer = conversation.takeLast();
    if (conversation.isEmpty() || conversation.constLast()->role != QLatin1String("user"))
        co_return;
    const MessagePtr prompt = conversation.takeLast();
    Exchange exchange{.session = session, .providerId = session->selectedProvider, .model = session->selectedModel,
                      .prompt = event.content, .history = std::move(conversation), .replacing = answer,
                      .replacingPrompt = prompt};
    co_await _run(std::move(exchange));
}

QCoro::Task<> ChatBloc::_onStopAnswer(const StopAnswer &event)
{
    if (const auto running = _running.value(event.sessionId))
        running->stop();
    co_return;
}

SessionPtr ChatBloc::_idleCurrent(std::uint64_t sessionId) const
{
    const SessionPtr &session = state().currentSession;
    if (!session || session->id != sessionId || _running.contains(sessionId))
        return nullptr;
    return session;
}

QList<MessagePtr> ChatBloc::_conversation(const ChatSessionEntity &session)
{
    QList<MessagePtr> messages;
    messages.reserve(static_cast<qsizetype>(session.messages.size()));
    for (const auto &message : session.messages) {
        if (!message->superseded)
            messages.append(message);
    }
    return messages;
}

QCoro::Task<> ChatBloc::_run(Exchange exchange)
{
    const SessionPtr session = exchange.session;
    const std::uint64_t sessionId = session->id;
    BaseAIProvider *provider = findProvider(_providers, exchange.providerId);
    if (!provider)
        throw std::invalid_argument("no provider is known as \"" + exchange.providerId.toStdString() + '"');

    // Reserved from here on: a second prompt in this session is refused while this one runs.
    const auto report = std::make_shared<ReplyReport>();
    _running.insert(sessionId, report);
    QPointer<ChatBloc> self(this);
    const auto release = qScopeGuard([self, sessionId, report] {
        if (self && self->_running.value(sessionId) == report)
            self->_running.remove(sessionId);
    });

    const std::optional<QString> apiKey = co_await _keys.getApiKey(exchange.providerId);
    if (!self)
        co_return;
    if (!apiKey) {
        // Nothing is sent or stored: the text goes back to the input, and the user learns why.
        emitState(state().copyWith({.notice = DisplayText::noApiKey(exchange.providerId),
                                    .returnedPrompt = exchange.replacingPrompt ? QString() : exchange.prompt,
                                    .keyMissing = true}));
        co_return;
    }

    // A failed answer is no answer: it is never sent back to the model.
    QList<ChatMessage> history;
    QStringList sentTexts;
    for (const MessagePtr &message : std::as_const(exchange.history)) {
        if (!message->damaged && message->outcome != ChatMessageEntity::failedOutcome) {
            history.append(ChatMessage{message->content, messageRoleFromText(message->role)});
            sentTexts.append(message->content);
        }
    }
    sentTexts.append(exchange.prompt);

    const bool newPrompt = !exchange.replacing || exchange.replacingPrompt;
    if (newPrompt) {
        try {
            const MessagePtr prompt = pricedMessage(exchange.prompt, QStringLiteral("user"), exchange.model);
            if (exchange.replacingPrompt)
                _storeAsEarlierVersion(*session, exchange.replacingPrompt, prompt);
            else
                _storeMessage(*session, prompt);
        } catch (const StoreError &e) {
            // Nothing is sent: the prompt goes back to the input, and the session's list never held it.
            emitState(state().copyWith({.notice = DisplayText::promptNotSaved(QString::fromUtf8(e.what())),
                                        .returnedPrompt = exchange.prompt}));
            co_return;
        }
    }

    auto answers = state().answers;
    answers.insert(sessionId, AnswerInProgress{QString(), exchange.replacing ? exchange.replacing->id : 0});
    emitState(state().copyWith({.answers = std::move(answers)}));
    const auto publish = [&](const QString &text) {
        auto now = state().answers;
        now[sessionId].text = text;
        emitState(state().copyWith({.answers = std::move(now)}));
    };

    QString reply;
    QString failure;
    // Every state holds the whole text, and adding a piece to a text a state still shares copies
    // it: a long answer is published once for the pieces that arrived together, not per piece,
    // or its cost would grow with the square of its length.
    QTimer publishLater;
    publishLater.setSingleShot(true);
    connect(&publishLater, &QTimer::timeout, this, [&publish, &reply] { publish(reply); });
    try {
        auto stream = provider->sendMessageStream(*apiKey, history, exchange.model, exchange.prompt, report);
        auto it = co_await stream.begin();
        while (it != stream.end() && !report->stopped()) {
            if (!self)
                co_return;
            if (report->failure) {
                failure = *it; // the last piece says what failed; it is not part of the answer
                break;
            }
            reply += *it;
            if (reply.size() < publishedPerPieceBelow)
                publish(reply);
            else if (!publishLater.isActive())
                publishLater.start(0);
            co_await ++it;
        }
    } catch (const std::exception &e) {
        failure = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    publishLater.stop();

    MessagePtr answer;
    if (!failure.isEmpty()) {
        // Kept so that nothing the user saw is lost, but priced at nothing: no answer was had.
        answer = std::make_shared<ChatMessageEntity>(reply.isEmpty() ? failure : reply + QStringLiteral("\n\n") + failure,
                                                     QStringLiteral("assistant"), currentDateTime(), 0, 0.0);
        answer->outcome = ChatMessageEntity::failedOutcome;
        recordCost(*answer, ExchangeCost{.usage = {}, .estimated = false, .dollars = 0.0, .priceEntry = {}});
    } else {
        answer = pricedMessage(reply, QStringLiteral("assistant"), exchange.model);
        const bool stopped = report->stopped();
        if (stopped)
            answer->outcome = ChatMessageEntity::stoppedOutcome;
        try {
            // A stopped answer never had the service's counts: it is costed at its estimate.
            recordCost(*answer, _priceBook().costOf(exchange.model, stopped ? std::nullopt : report->usage, sentTexts, reply));
        } catch (const StoreError &e) {
            // The user's prices cannot be read: the answer is stored without a cost, counted at its estimate.
            qCWarning(lcUi, "%s", e.what());
        }
    }

    auto settled = state().answers;
    settled.remove(sessionId);
    try {
        // A chat deleted while its answer streamed keeps what the answer cost, not its text.
        if (const auto stored = _store.store().box<ChatSessionEntity>().get(sessionId); stored && stored->deletedAt)
            answer->content.clear();
        if (exchange.replacing)
            _storeAsEarlierVersion(*session, exchange.replacing, answer);
        else
            _storeMessage(*session, answer);
        emitState(state().copyWith({.answers = std::move(settled)}));
        // The chat was left and opened again meanwhile: the object shown is a later read.
        if (const SessionPtr &shown = state().currentSession; shown && shown != session && shown->id == sessionId)
            add(SelectSession(sessionId));
    } catch (const StoreError &e) {
        // The answer stays on screen, kept here, until the user has it stored again.
        QList<UnsavedReply> unsaved = state().unsavedReplies;
        unsaved.append(UnsavedReply{session, answer, QString::fromUtf8(e.what())});
        emitState(state().copyWith({.unsavedReplies = std::move(unsaved),
                                    .notice = DisplayText::replyNotSaved(QString::fromUtf8(e.what())),
                                    .answers = std::move(settled)}));
    }
    add(LoadSessions{});
}

void ChatBloc::_storeAsEarlierVersion(ChatSessionEntity &session, const MessagePtr &replaced, const MessagePtr &replacement)
{
    const std::uint64_t first = replaced->versionOf != 0 ? replaced->versionOf : replaced->id;
    const auto before = std::make_pair(replaced->versionOf, replaced->superseded);
    replaced->versionOf = first;
    replaced->superseded = true;
    replacement->versionOf = first;
    replacement->session.setTargetId(session.id);
    try {
        // Both or neither: a version is never marked replaced without the one replacing it.
        const Store &store = _store.store();
        const auto box = store.box<ChatMessageEntity>();
        store.engine().write([&](StoreTransaction &txn) {
            box.putIn(txn, *replaced);
            box.putIn(txn, *replacement);
        });
        EntityBinding<ChatMessageEntity>::afterPut(store, *replacement);
        session.messages.addStored(replacement);
    } catch (const StoreError &) {
        std::tie(replaced->versionOf, replaced->superseded) = before;
        replacement->versionOf = 0;
        throw;
    }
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
