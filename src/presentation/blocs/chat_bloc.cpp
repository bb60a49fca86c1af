#include "presentation/blocs/chat_bloc.h"

#include "application/app_services.h"
#include "application/history_rule.h"
#include "application/ledger_error.h"
#include "presentation/formatting/display_text.h"
#include "presentation/formatting/settings_text.h"
#include "presentation/ui_log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>

ChatBloc::ChatBloc(AppServices &services, QObject *parent)
    : Bloc(QStringLiteral("ChatBloc"), ChatState{}, parent)
    , _services(services)
{
    on(&ChatBloc::_onLoadSessions);
    on(&ChatBloc::_onNewSession);
    on(&ChatBloc::_onSelectSession);
    on(&ChatBloc::_onLoadEarlier);
    on(&ChatBloc::_onSendMessage);
    on(&ChatBloc::_onRenameSession);
    on(&ChatBloc::_onRetrySave);
    on(&ChatBloc::_onSetModelPrice);
    on(&ChatBloc::_onUpdatePrices);
    on(&ChatBloc::_onSetPriceCheck);
    on(&ChatBloc::_onSetChatOptions);
    on(&ChatBloc::_onSetImageInput);
    on(&ChatBloc::_onSavePreset);
    on(&ChatBloc::_onRemovePreset);
    on(&ChatBloc::_onCheckPricesIfDue);
    on(&ChatBloc::_onDeleteSession);
    on(&ChatBloc::_onStopAnswer);
    on(&ChatBloc::_onRegenerate);
    on(&ChatBloc::_onEditPrompt);
}

ChatBloc::~ChatBloc() = default;

QCoro::Task<> ChatBloc::_onLoadSessions(const LoadSessions &)
{
    ChatLedger &ledger = _services.ledger;
    // Every stored session counts, a deleted one too: what was spent stays spent.
    LedgerOverview overview = ledger.overview(MonthWindow::containing(QDateTime::currentDateTime()));
    std::optional<QList<ModelPrice>> prices;
    std::optional<QList<PresetRecord>> presets;
    try {
        prices = ledger.userPrices();
        presets = ledger.presets();
    } catch (const LedgerError &e) {
        qCWarning(lcUi, "%s", e.what()); // the prices and presets last read stay shown
    }
    // At start, the chat open last is opened again.
    std::uint64_t reopen = 0;
    if (!std::exchange(_reopened, true) && !state().currentSession) {
        const std::uint64_t last = ledger.lastOpenSession();
        for (const SessionRef &session : std::as_const(overview.sessions)) {
            if (session->id == last && !session->deletedAt)
                reopen = last;
        }
    }
    // At the first load, where prices are updated from and whether weekly.
    ChatState::PriceImport priceImport = state().priceImport;
    if (!_priceCheckTimer) {
        try {
            const ChatLedger::PriceCheck stored = ledger.priceCheck();
            priceImport.address = stored.address;
            priceImport.weekly = stored.weekly;
        } catch (const LedgerError &e) {
            qCWarning(lcUi, "%s", e.what());
        }
    }
    emitState(state().copyWith({.sessions = std::move(overview.sessions),
                                .totalSpend = overview.spend.dollars,
                                .month = overview.spend.month,
                                .spendEstimated = overview.spend.estimated,
                                .userPrices = std::move(prices),
                                .priceImport = std::move(priceImport),
                                .presets = std::move(presets),
                                .spendUnknown = std::move(overview.spend.unknownBecause)}));
    if (reopen)
        add(SelectSession(reopen));
    if (!_priceCheckTimer) {
        // The weekly price update is looked at now and every few hours while the program runs.
        _priceCheckTimer = new QTimer(this);
        _priceCheckTimer->setInterval(std::chrono::hours(6));
        connect(_priceCheckTimer, &QTimer::timeout, this, [this] { add(CheckPricesIfDue{}); });
        _priceCheckTimer->start();
        add(CheckPricesIfDue{});
    }
    co_return;
}

QCoro::Task<> ChatBloc::_onSetModelPrice(const SetModelPrice &event)
{
    _services.ledger.setUserPrice(event.providerId, event.model, event.inputPerMillion, event.cachedInputPerMillion,
                                  event.outputPerMillion);
    add(LoadSessions{});
    co_return;
}

QCoro::Task<> ChatBloc::_onUpdatePrices(const UpdatePrices &event)
{
    QPointer<ChatBloc> self(this);
    ChatState::PriceImport next{.revision = state().priceImport.revision};
    try {
        const bool address = event.source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
            || event.source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
        // Not a conditional expression: GCC 12 miscompiles a co_await inside one.
        QByteArray bytes;
        if (address)
            bytes = co_await _services.priceFiles.fetch(QUrl(event.source.trimmed()));
        else
            bytes = PriceFiles::read(event.source);
        if (!self)
            co_return;
        // As they are now: the weekly check may have been turned off while the file came.
        next.address = state().priceImport.address;
        next.weekly = state().priceImport.weekly;
        const ChatLedger::PriceFileCheck check = _services.ledger.checkPriceFile(bytes);
        if (!check.bigChanges.isEmpty() && !event.confirmed) {
            next.bigChanges = check.bigChanges;
            next.pendingSource = event.source;
        } else {
            const QString origin = address ? event.source.trimmed() : QFileInfo(event.source).fileName();
            _services.ledger.importPriceFile(bytes, origin);
            if (address) { // the address the next update (and the weekly one) starts from
                next.address = origin;
                _services.ledger.savePriceCheck({.address = next.address, .weekly = next.weekly});
            }
            next.outcome = SettingsText::pricesUpdated(check.models, origin);
            ++next.revision;
        }
    } catch (const LedgerError &e) {
        if (!self)
            co_return;
        next.address = state().priceImport.address;
        next.weekly = state().priceImport.weekly;
        next.outcome = QString::fromUtf8(e.what());
        next.failed = true;
    }
    const bool imported = next.revision != state().priceImport.revision;
    emitState(state().copyWith({.priceImport = next}));
    // The sessions' prices and the costs shown are made again with the new data.
    if (imported)
        add(LoadSessions{});
}

QCoro::Task<> ChatBloc::_onSetPriceCheck(const SetPriceCheck &event)
{
    ChatState::PriceImport next = state().priceImport;
    const QString address = event.address.trimmed();
    if (event.weekly && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        next.outcome = SettingsText::weeklyNeedsHttps();
        next.failed = true;
        next.weekly = false;
        emitState(state().copyWith({.priceImport = next}));
        co_return;
    }
    try {
        _services.ledger.savePriceCheck({.address = address, .weekly = event.weekly});
        next.address = address;
        next.weekly = event.weekly;
        next.outcome.clear();
        next.failed = false;
    } catch (const LedgerError &e) {
        next.outcome = QString::fromUtf8(e.what());
        next.failed = true;
    }
    emitState(state().copyWith({.priceImport = next}));
    if (next.weekly)
        add(CheckPricesIfDue{});
}

QCoro::Task<> ChatBloc::_onCheckPricesIfDue(const CheckPricesIfDue &)
{
    try {
        if (_services.ledger.priceCheckDue(QDateTime::currentDateTime()))
            add(UpdatePrices(_services.ledger.priceCheck().address));
    } catch (const LedgerError &e) {
        qCWarning(lcUi, "the weekly price check could not be read: %s", e.what());
    }
    co_return;
}

QCoro::Task<> ChatBloc::_onSetImageInput(const SetImageInput &event)
{
    try {
        _services.providers.setImageInput(event.providerId, event.model, event.reads);
    } catch (const LedgerError &e) {
        emitState(state().copyWith({.notice = QString::fromUtf8(e.what())}));
        co_return;
    }
    // The catalog changed, not the chats: a new state lets the screens read it again.
    emitState(state().copyWith({}));
}

QCoro::Task<> ChatBloc::_onSetChatOptions(const SetChatOptions &event)
{
    try {
        if (!_services.ledger.setSessionOptions(event.sessionId, event.options))
            co_return;
    } catch (const LedgerError &e) {
        emitState(state().copyWith({.notice = QString::fromUtf8(e.what())}));
        co_return;
    }
    // The chat shown takes them at once: its next request (and the cost line) uses them.
    if (const OpenSessionRef &shown = state().currentSession; shown && shown->id == event.sessionId) {
        auto next = std::make_shared<OpenSession>(*shown);
        next->options = event.options;
        emitState(state().copyWith({.currentSession = std::move(next)}));
    }
}

QCoro::Task<> ChatBloc::_onSavePreset(const SavePreset &event)
{
    try {
        _services.ledger.savePreset(event.preset);
        emitState(state().copyWith({.presets = _services.ledger.presets()}));
    } catch (const LedgerError &e) {
        emitState(state().copyWith({.notice = QString::fromUtf8(e.what())}));
    }
    co_return;
}

QCoro::Task<> ChatBloc::_onRemovePreset(const RemovePreset &event)
{
    try {
        _services.ledger.removePreset(event.presetId);
        emitState(state().copyWith({.presets = _services.ledger.presets()}));
    } catch (const LedgerError &e) {
        emitState(state().copyWith({.notice = QString::fromUtf8(e.what())}));
    }
    co_return;
}

QCoro::Task<> ChatBloc::_onNewSession(const NewSession &event)
{
    const auto id = _services.ledger.createSession(event.providerId, event.model, event.options);
    add(LoadSessions{});
    add(SelectSession(id));
    co_return;
}

QCoro::Task<> ChatBloc::_onSelectSession(const SelectSession &event)
{
    OpenSessionRef session = _services.ledger.open(event.sessionId, ++_openings, ChatLedger::messagePage, event.reaching);
    if (session) {
        try {
            _services.ledger.rememberOpen(session->id);
        } catch (const LedgerError &e) {
            qCWarning(lcUi, "%s", e.what()); // only the next start's choice of chat is lost
        }
    }
    emitState(state().copyWith({.currentSession = std::move(session)}));
    co_return;
}

QCoro::Task<> ChatBloc::_onLoadEarlier(const LoadEarlier &event)
{
    const OpenSessionRef &shown = state().currentSession;
    if (!shown || shown->id != event.sessionId || shown->earlier.count == 0)
        co_return;
    if (OpenSessionRef next = _services.ledger.withEarlier(*shown, ChatLedger::messagePage, event.reaching))
        emitState(state().copyWith({.currentSession = std::move(next)}));
}

QCoro::Task<> ChatBloc::_onRenameSession(const RenameSession &event)
{
    if (_services.ledger.renameSession(event.sessionId, event.newTitle))
        add(LoadSessions{});
    co_return;
}

QCoro::Task<> ChatBloc::_onDeleteSession(const DeleteSession &event)
{
    // An answer still streaming into the chat stops; its end stores no text.
    if (const auto running = _running.value(event.sessionId))
        running->stop();
    _services.ledger.deleteSession(event.sessionId);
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
    const OpenSessionRef session = state().currentSession;
    if (!session || _running.contains(session->id))
        co_return;
    ExchangePlan plan{.sessionId = session->id, .providerId = event.providerId, .model = event.model,
                      .prompt = event.content, .attachments = event.attachments,
                      .conversation = HistoryRule::conversation(_services.ledger.allMessages(*session)),
                      .options = session->options};
    co_await _run(std::move(plan));
}

QCoro::Task<> ChatBloc::_onRegenerate(const Regenerate &event)
{
    const OpenSessionRef session = _idleCurrent(event.sessionId);
    if (!session)
        co_return;
    QList<MessageRef> conversation = HistoryRule::conversation(_services.ledger.allMessages(*session));
    // Only the last answer, and only after its prompt.
    if (conversation.size() < 2 || conversation.constLast()->isPrompt() || conversation.constLast()->damaged
        || !conversation.at(conversation.size() - 2)->isPrompt())
        co_return;
    const MessageRef answer = conversation.takeLast();
    const MessageRef prompt = conversation.takeLast();
    // Built apart from the co_await: GCC 12 mishandles a braced temporary inside one.
    ExchangePlan plan{.sessionId = session->id, .providerId = session->selectedProvider,
                      .model = session->selectedModel, .prompt = prompt->content, .attachments = prompt->attachments,
                      .conversation = std::move(conversation), .replacing = answer, .options = session->options};
    co_await _run(std::move(plan));
}

QCoro::Task<> ChatBloc::_onEditPrompt(const EditPrompt &event)
{
    const OpenSessionRef session = _idleCurrent(event.sessionId);
    if (!session || event.content.trimmed().isEmpty())
        co_return;
    QList<MessageRef> conversation = HistoryRule::conversation(_services.ledger.allMessages(*session));
    MessageRef answer;
    if (!conversation.isEmpty() && !conversation.constLast()->isPrompt())
        answer = conversation.takeLast();
    if (conversation.isEmpty() || !conversation.constLast()->isPrompt())
        co_return;
    const MessageRef prompt = conversation.takeLast();
    ExchangePlan plan{.sessionId = session->id, .providerId = session->selectedProvider,
                      .model = session->selectedModel, .prompt = event.content, .attachments = prompt->attachments,
                      .conversation = std::move(conversation), .replacing = answer, .replacingPrompt = prompt,
                      .options = session->options};
    co_await _run(std::move(plan));
}

QCoro::Task<> ChatBloc::_onStopAnswer(const StopAnswer &event)
{
    if (const auto running = _running.value(event.sessionId))
        running->stop();
    co_return;
}

OpenSessionRef ChatBloc::_idleCurrent(std::uint64_t sessionId) const
{
    const OpenSessionRef &session = state().currentSession;
    if (!session || session->id != sessionId || _running.contains(sessionId))
        return nullptr;
    return session;
}

OpenSessionRef ChatBloc::_withRecords(std::uint64_t sessionId, const QList<MessageRef> &records) const
{
    const OpenSessionRef &shown = state().currentSession;
    if (!shown || shown->id != sessionId)
        return nullptr;
    auto next = std::make_shared<OpenSession>(*shown);
    for (const MessageRef &record : records) {
        // A record already listed (an earlier version, now marked) stands near the end.
        const auto known = std::find_if(next->messages.rbegin(), next->messages.rend(),
                                        [&](const MessageRef &m) { return m->id == record->id; });
        if (known != next->messages.rend())
            *known = record;
        else
            next->messages.append(record);
        next->lastMessageAt = std::max(next->lastMessageAt.value_or(record->timestamp), record->timestamp);
    }
    return next;
}

QCoro::Task<> ChatBloc::_run(ExchangePlan plan)
{
    const std::uint64_t sessionId = plan.sessionId;
    const bool firstPrompt = plan.conversation.isEmpty() && !plan.replacing && !plan.replacingPrompt;
    const QString prompt = plan.prompt;
    const bool editing = plan.replacingPrompt != nullptr;
    // Only a prompt typed in the input goes back to it when nothing is sent.
    const bool typed = !plan.replacing && !editing;
    const QString providerId = plan.providerId;
    // A typed prompt's files go back to the input with it.
    const QList<AttachmentRecord> returned = typed ? plan.attachments : QList<AttachmentRecord>();

    // The history sent is what the chat shows. An answer that could not be stored is shown but
    // not in the stored conversation, and storing it after a later exchange would put it out of
    // order: until it is stored, nothing more is sent in its chat.
    if (std::any_of(state().unsavedReplies.cbegin(), state().unsavedReplies.cend(),
                    [sessionId](const UnsavedReply &reply) { return reply.sessionId == sessionId; })) {
        emitState(state().copyWith({.notice = DisplayText::replyStillUnsaved(),
                                    .returnedPrompt = typed ? prompt : QString(), .returnedAttachments = returned}));
        co_return;
    }

    // Reserved from here on: a second prompt in this session is refused while this one runs.
    const auto report = std::make_shared<ReplyReport>();
    _running.insert(sessionId, report);
    QPointer<ChatBloc> self(this);
    const auto release = qScopeGuard([self, sessionId, report] {
        if (self && self->_running.value(sessionId) == report)
            self->_running.remove(sessionId);
    });

    // Every state holds the whole text, and each read of a grown text copies it: a long answer
    // is published once for the pieces that arrived together, not per piece, or its cost would
    // grow with the square of its length.
    // The runner's own text, read when the timer fires.
    const GrowingText *latest = nullptr;
    const QString *latestThought = nullptr;
    const auto publish = [this, sessionId, &latest, &latestThought] {
        auto now = state().answers;
        if (latest)
            now[sessionId].text = latest->whole();
        if (latestThought)
            now[sessionId].reasoning = *latestThought;
        emitState(state().copyWith({.answers = std::move(now)}));
    };
    QTimer publishLater;
    publishLater.setSingleShot(true);
    connect(&publishLater, &QTimer::timeout, this, [&publish] { publish(); });
    // The thinking, then the answer, each published like the answer alone was.
    const auto arrived = [&](qsizetype grown) {
        if (grown < publishedPerPieceBelow)
            publish();
        else if (!publishLater.isActive())
            publishLater.start(publishInterval(grown));
    };
    ExchangeListener listener{
        .alive = [self] { return !self.isNull(); },
        .started =
            [this, sessionId, firstPrompt, prompt](const QList<MessageRef> &stored, std::uint64_t replacingId) {
                try {
                    if (firstPrompt)
                        _services.ledger.titleUntitled(sessionId, DisplayText::titleFromPrompt(prompt));
                } catch (const LedgerError &e) {
                    qCWarning(lcUi, "%s", e.what()); // the chat keeps its default title; the answer goes on
                }
                auto answers = state().answers;
                answers.insert(sessionId, AnswerInProgress{QString(), replacingId});
                emitState(state().copyWith({.currentSession = _withRecords(sessionId, stored),
                                            .answers = std::move(answers)}));
            },
        .text =
            [&](const GrowingText &text) {
                latest = &text;
                arrived(text.size());
            },
        .reasoning =
            [&](const QString &reasoning) {
                latestThought = &reasoning;
                arrived(reasoning.size());
            },
    };
    const MessageRef replacing = plan.replacing;
    const ExchangeResult result = co_await _services.exchanges.run(std::move(plan), report, std::move(listener));
    if (!self)
        co_return;
    publishLater.stop();
    // Storing a long answer took the GUI thread for tens of milliseconds: the window draws a
    // frame before the screens take the stored answer in its place.
    if (result.answer && result.answer->content.size() >= longAnswer) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self)
            co_return;
    }

    using Outcome = ExchangeResult::Outcome;
    auto settled = state().answers;
    settled.remove(sessionId);
    switch (result.outcome) {
    case Outcome::abandoned:
        co_return;
    case Outcome::overBudget:
        // Nothing is sent or stored: the text goes back to the input, and the user learns why.
        emitState(state().copyWith({.notice = DisplayText::budgetRefused(result.budget.spendUnknown),
                                    .returnedPrompt = typed ? prompt : QString(), .returnedAttachments = returned}));
        co_return;
    case Outcome::noKey:
        emitState(state().copyWith({.notice = DisplayText::noApiKey(providerId),
                                    .returnedPrompt = editing ? QString() : prompt,
                                    .returnedAttachments = returned, .keyMissing = true}));
        co_return;
    case Outcome::providerUnusable:
    case Outcome::attachmentsRefused:
        emitState(state().copyWith(
            {.notice = result.error, .returnedPrompt = editing ? QString() : prompt, .returnedAttachments = returned}));
        co_return;
    case Outcome::promptNotStored:
        // Nothing is sent: the prompt goes back to the input, and the session's list never held it.
        emitState(state().copyWith({.notice = DisplayText::promptNotSaved(result.error), .returnedPrompt = prompt,
                                    .returnedAttachments = returned}));
        co_return;
    case Outcome::answerNotStored: {
        // The answer stays on screen, kept here, until the user has it stored again.
        QList<UnsavedReply> unsaved = state().unsavedReplies;
        unsaved.append(UnsavedReply{sessionId, result.answer, replacing, result.error});
        emitState(state().copyWith({.unsavedReplies = std::move(unsaved),
                                    .notice = DisplayText::replyNotSaved(result.error),
                                    .currentSession = _withRecords(sessionId, result.stored),
                                    .answers = std::move(settled)}));
        break;
    }
    case Outcome::stored:
        emitState(state().copyWith({.currentSession = _withRecords(sessionId, result.stored), .answers = std::move(settled)}));
        break;
    }
    add(LoadSessions{});
}

QCoro::Task<> ChatBloc::_onRetrySave(const RetrySave &event)
{
    QList<UnsavedReply> unsaved = state().unsavedReplies;
    QString notice;
    QList<MessageRef> stored;
    for (auto it = unsaved.begin(); it != unsaved.end();) {
        if (it->sessionId != event.sessionId) {
            ++it;
            continue;
        }
        try {
            if (it->replacing) {
                const auto versions = _services.ledger.storeVersion(it->sessionId, *it->replacing, *it->message);
                stored += {versions.replaced, versions.replacement};
            } else {
                stored.append(_services.ledger.storeMessage(it->sessionId, *it->message));
            }
        } catch (const LedgerError &e) {
            it->error = QString::fromUtf8(e.what());
            notice = DisplayText::replyNotSaved(it->error);
            break;
        }
        it = unsaved.erase(it);
    }
    emitState(state().copyWith({.unsavedReplies = std::move(unsaved),
                                .notice = std::move(notice),
                                .currentSession = _withRecords(event.sessionId, stored)}));
    if (!stored.isEmpty())
        add(LoadSessions{});
    co_return;
}
