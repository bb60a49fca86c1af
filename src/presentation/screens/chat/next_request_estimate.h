#pragma once

#include "presentation/blocs/chat_bloc.h"
#include "presentation/blocs/settings_bloc.h"
#include "presentation/attachments/attachment_actions.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>


/**
 * @brief What sending the text being typed would cost (NextRequestCost: the history the exchange
 * would send and the prompt as input tokens, at the model's price), and whether that takes the
 * month past the limit.
 */
class NextRequestEstimate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatBloc *chatBloc READ chatBloc WRITE setChatBloc NOTIFY chatBlocChanged)
    Q_PROPERTY(SettingsBloc *settingsBloc READ settingsBloc WRITE setSettingsBloc NOTIFY settingsBlocChanged)
    /// The files waiting to go with it (VantorApp.attachments).
    Q_PROPERTY(AttachmentActions *attachments READ attachments WRITE setAttachments NOTIFY attachmentsChanged)
    /// The text in the input, as typed.
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    /// "Next request: about 1,530 input tokens with the chat so far, $0.0038", with the warning when it would pass the limit; empty
    /// while the draft is blank or no chat is open.
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool pastLimit READ pastLimit NOTIFY changed)

public:
    explicit NextRequestEstimate(QObject *parent = nullptr);

    [[nodiscard]] ChatBloc *chatBloc() const { return _chat; }
    void setChatBloc(ChatBloc *bloc);
    [[nodiscard]] SettingsBloc *settingsBloc() const { return _settings; }
    void setSettingsBloc(SettingsBloc *bloc);
    [[nodiscard]] AttachmentActions *attachments() const { return _attachments; }
    void setAttachments(AttachmentActions *attachments);
    [[nodiscard]] QString draft() const { return _draft; }
    void setDraft(const QString &draft);
    [[nodiscard]] QString text() const { return _text; }
    [[nodiscard]] bool pastLimit() const { return _pastLimit; }

Q_SIGNALS:
    void chatBlocChanged();
    void settingsBlocChanged();
    void draftChanged();
    void attachmentsChanged();
    void changed();

private:
    void _update();

    QPointer<ChatBloc> _chat;
    QPointer<SettingsBloc> _settings;
    QPointer<AttachmentActions> _attachments;
    QString _draft;
    QString _text;
    bool _pastLimit = false;
};
