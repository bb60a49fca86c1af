#pragma once

#include "presentation/screens/chat/message_list_model.h"
#include "presentation/screens/chat/sidebar/session_list_model.h"

#include "presentation/blocs/chat_bloc.h"
#include "presentation/blocs/settings_bloc.h"
#include "presentation/attachments/attachment_actions.h"
#include "presentation/formatting/display_text.h"

#include "core/providers/chat_models.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <tuple>

/**
 * @brief Everything the chat screen shows and does, decided from the chat and settings states.
 *
 * Created by the screen, which hands it `ChatBloc` and `SettingsBloc` (the root's, made and
 * loaded at that first lookup); follows both and turns the screen's actions into chat events.
 * The screen itself only binds to these properties.
 */
class ChatScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatBloc *chatBloc READ chatBloc WRITE setChatBloc NOTIFY chatBlocChanged)
    Q_PROPERTY(SettingsBloc *settingsBloc READ settingsBloc WRITE setSettingsBloc NOTIFY settingsBlocChanged)
    /// The files waiting to go with the next prompt (VantorApp.attachments).
    Q_PROPERTY(AttachmentActions *attachments READ attachments WRITE setAttachments NOTIFY attachmentsChanged)
    /// The sidebar rows (sessionId, title, rawTitle, selected).
    Q_PROPERTY(QAbstractItemModel *sessions READ sessions CONSTANT)
    /// The chat area's list (content, markdown, role, isUser, authorName, meta, isStreaming, thinking).
    Q_PROPERTY(QAbstractItemModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY chatChanged)
    Q_PROPERTY(qint64 currentSessionId READ currentSessionId NOTIFY chatChanged)
    /// What the current session's priced messages cost (DisplayText::money); "$0.00" without a
    /// session. Answers without a known price are not in it: unpricedText tells of them.
    Q_PROPERTY(QString sessionCostText READ sessionCostText NOTIFY chatChanged)
    /// The open chat's title and what it talks to ("OpenAI · gpt-4o"), over the chat.
    Q_PROPERTY(QString chatTitle READ chatTitle NOTIFY chatChanged)
    Q_PROPERTY(QString chatModelText READ chatModelText NOTIFY chatChanged)
    /// The open chat's model identifier ("gpt-4o"), empty without a chat.
    Q_PROPERTY(QString chatModel READ chatModel NOTIFY chatChanged)
    /// The caption under it, marked when part of the figure is an estimate.
    Q_PROPERTY(QString sessionCostCaption READ sessionCostCaption NOTIFY chatChanged)
    /// What the figure leaves out: "2 answers: price unknown", or "price unknown" while the
    /// chat's model has no known price and nothing is left out yet; empty otherwise.
    Q_PROPERTY(QString unpricedText READ unpricedText NOTIFY chatChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY chatChanged)
    /// The current session's model has no known price: its answers count at an estimate.
    Q_PROPERTY(bool priceUnknown READ priceUnknown NOTIFY chatChanged)
    /// The spend of the current calendar month, as the chat state totals it: what the budget holds.
    Q_PROPERTY(double totalSpend READ totalSpend NOTIFY budgetChanged)
    /// The cost panel's month so far ("This month: $1.2345", marked when partly estimated).
    Q_PROPERTY(QString monthSpendText READ monthSpendText NOTIFY budgetChanged)
    /// The cost panel's month-end projection at the month's pace so far.
    Q_PROPERTY(QString monthProjectionText READ monthProjectionText NOTIFY budgetChanged)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY budgetChanged)
    Q_PROPERTY(bool bannerExceeded READ bannerExceeded NOTIFY budgetChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY budgetChanged)
    Q_PROPERTY(bool inputBlocked READ inputBlocked NOTIFY budgetChanged)
    /// What replaces the input while it is blocked: the budget reached, or a total that cannot be
    /// computed with its cause.
    Q_PROPERTY(QString inputBlockedText READ inputBlockedText NOTIFY budgetChanged)
    /// A failure to tell in the chat (a prompt or answer that could not be stored); empty when
    /// there is none. Stays until the next send or dismissNotice().
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    /// The notice is that the chat's provider has no key: the screen offers to open Settings.
    Q_PROPERTY(bool noticeOpensSettings READ noticeOpensSettings NOTIFY noticeChanged)
    /// The row whose prompt "Edit" changes, and the row whose answer "Regenerate" (or "Retry")
    /// asks again; -1 when there is none or the current session's answer is in progress.
    Q_PROPERTY(int editableRow READ editableRow NOTIFY chatChanged)
    Q_PROPERTY(int regenerableRow READ regenerableRow NOTIFY chatChanged)
    /// The providers a new chat can use: those with a stored key, in the key map's order.
    Q_PROPERTY(QStringList providers READ providers NOTIFY settingsChanged)
    /// No credential store runs: why the new-chat dialog has no provider to offer.
    Q_PROPERTY(bool credentialStoreMissing READ credentialStoreMissing NOTIFY settingsChanged)
    /// The first start: no chat was ever stored (deleted ones count) and, once the settings are
    /// read, no provider can be used (none has a key, none works without one). The screen greets
    /// and leads to Settings instead of showing an empty chat area.
    Q_PROPERTY(bool welcome READ welcome NOTIFY welcomeChanged)

public:
    explicit ChatScreenModel(QObject *parent = nullptr);
    ~ChatScreenModel() override;

    [[nodiscard]] ChatBloc *chatBloc() const { return _chat; }
    void setChatBloc(ChatBloc *bloc);
    [[nodiscard]] SettingsBloc *settingsBloc() const { return _settings; }
    void setSettingsBloc(SettingsBloc *bloc);
    [[nodiscard]] AttachmentActions *attachments() const { return _attachments; }
    void setAttachments(AttachmentActions *attachments);

    [[nodiscard]] QAbstractItemModel *sessions() { return &_sessions; }
    [[nodiscard]] QAbstractItemModel *messages() { return &_messages; }
    [[nodiscard]] bool hasSession() const;
    [[nodiscard]] qint64 currentSessionId() const;
    [[nodiscard]] QString chatTitle() const;
    [[nodiscard]] QString chatModelText() const;
    [[nodiscard]] QString chatModel() const;
    [[nodiscard]] QString sessionCostText() const;
    [[nodiscard]] QString sessionCostCaption() const;
    [[nodiscard]] QString unpricedText() const;
    [[nodiscard]] bool isStreaming() const;
    [[nodiscard]] bool priceUnknown() const;
    [[nodiscard]] double totalSpend() const { return _totalSpend; }
    [[nodiscard]] QString monthSpendText() const;
    [[nodiscard]] QString monthProjectionText() const;
    [[nodiscard]] bool bannerVisible() const;
    [[nodiscard]] bool bannerExceeded() const;
    [[nodiscard]] QString bannerText() const { return _budget.bannerText; }
    [[nodiscard]] bool inputBlocked() const { return _budget.inputBlocked; }
    [[nodiscard]] QString inputBlockedText() const { return _budget.blockedText; }
    [[nodiscard]] QString notice() const { return _notice; }
    [[nodiscard]] bool noticeOpensSettings() const { return _noticeOpensSettings; }
    [[nodiscard]] int editableRow() const;
    [[nodiscard]] int regenerableRow() const;
    [[nodiscard]] QStringList providers() const;
    [[nodiscard]] bool credentialStoreMissing() const { return _settings && _settings->state().credentialStoreMissing; }
    [[nodiscard]] bool welcome() const { return _welcome; }

    /// The chat models a new chat with @p provider can use, grouped by family, newest first;
    /// empty when none are known.
    Q_INVOKABLE [[nodiscard]] QStringList modelsFor(const QString &provider) const;
    /// The model picker's rows for @p provider, in the order of modelsFor, keeping those whose id
    /// and family hold every word of @p filter (in any case). Each row: model, family, price (per
    /// million tokens, or "price unknown"), firstOfFamily (the row heads its family's group).
    Q_INVOKABLE [[nodiscard]] QVariantList modelChoices(const QString &provider, const QString &filter) const;
    /// The model preselected for @p provider: the one of its newest chat while still offered,
    /// else its newest model; empty when it has none.
    Q_INVOKABLE [[nodiscard]] QString firstModelFor(const QString &provider) const;
    /// A provider as the new-chat dialog names it ("OPENAI").
    Q_INVOKABLE [[nodiscard]] static QString providerLabel(const QString &provider);
    /// Whether "Start" can be clicked with @p model chosen.
    Q_INVOKABLE [[nodiscard]] static bool canStart(const QString &model);

    /// Opens the chat @p id at its end, read back to its message @p reaching (0: its newest page).
    Q_INVOKABLE void selectSession(qint64 id, qint64 reaching = 0);
    /// Reads the open chat's next page of earlier messages (asked once per page, however often
    /// the list asks while it nears its start).
    Q_INVOKABLE void loadEarlier();
    /// Reads the open chat's earlier messages back to its message @p messageId, when that one is
    /// not read yet.
    Q_INVOKABLE void revealMessage(qint64 messageId);
    Q_INVOKABLE void newSession(const QString &provider, const QString &model);
    /// Sends @p text exactly as typed, with the files waiting to go, with the current session's
    /// provider and model; returns false, sending nothing, when both are blank, no session is
    /// current, the session's answer is still in progress, its provider has no key, or an image
    /// waits and the model reads none (said in the notice).
    Q_INVOKABLE bool sendMessage(const QString &text);
    /// Stops the current session's answer in progress; false when none is.
    Q_INVOKABLE bool stopAnswer();
    /// Asks again for the current session's last answer (also "Retry" on a failed one).
    Q_INVOKABLE void regenerate();
    /// Replaces the current session's last prompt by @p text and asks again; false, doing
    /// nothing, under the rules of sendMessage.
    Q_INVOKABLE bool editPrompt(const QString &text);
    /// The text of the message shown in row @p row (for the editor of "Edit").
    Q_INVOKABLE [[nodiscard]] QString messageText(int row) const;
    /// Puts the Markdown source of the message shown in row @p row on the clipboard.
    Q_INVOKABLE void copyMessage(int row) const;
    /// Flips the message of row @p row to its previous (-1) or next (+1) version.
    Q_INVOKABLE void showVersion(int row, int step);
    /// Renames to @p title without surrounding white space; returns false, sending nothing, when
    /// that is empty.
    Q_INVOKABLE bool renameSession(qint64 id, const QString &title);
    /// Stores again the current session's answers that could not be stored.
    Q_INVOKABLE void retrySave();
    /// Deletes the chat @p id for good (see DeleteSession).
    Q_INVOKABLE void deleteSession(qint64 id);
    Q_INVOKABLE void dismissNotice();

    /// What the messages of @p session spent, each by the one spend rule, split by what is known.
    [[nodiscard]] static SpendTally sessionCost(const OpenSessionRef &session);

Q_SIGNALS:
    void chatBlocChanged();
    void settingsBlocChanged();
    void attachmentsChanged();
    void chatChanged();
    void budgetChanged();
    void settingsChanged();
    void noticeChanged();
    void welcomeChanged();
    /// A sent prompt could not be stored and was not sent: @p text goes back into the input.
    void promptReturned(const QString &text);

private:
    [[nodiscard]] QList<ChatModel> _chatModels(const QString &provider) const;
    void _onChatState();
    void _onSettingsState();
    void _updateBudget();
    void _setNotice(const QString &notice, bool opensSettings = false);
    /// False, with the notice set, when the current session's provider is known to have no key.
    bool _keyIsThere();
    void _updateWelcome();

    QPointer<ChatBloc> _chat;
    QPointer<SettingsBloc> _settings;
    QPointer<AttachmentActions> _attachments;
    SessionListModel _sessions;
    MessageListModel _messages;
    /// The chat and reading that loadEarlier() last asked to read on from, and how many earlier
    /// messages it had then.
    std::tuple<std::uint64_t, std::uint64_t, qsizetype> _earlierAsked{0, 0, -1};
    double _totalSpend = 0.0;
    bool _spendEstimated = false;
    MonthWindow _month;
    QString _spendUnknown;
    QString _notice;
    bool _noticeOpensSettings = false;
    BudgetStatus _budget;
    bool _welcome = false;
};
