#pragma once

#include "presentation/blocs/chat_bloc.h"
#include "presentation/screens/chat/chat_options.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

/**
 * @brief The chat settings of the chat shown: its standing instructions and parameters as the
 * fields show them, which of them its model takes, and saving them to the chat or as a preset.
 */
class ChatOptionsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatBloc *chatBloc READ chatBloc WRITE setChatBloc NOTIFY chatBlocChanged)
    Q_PROPERTY(bool hasChat READ hasChat NOTIFY changed)
    Q_PROPERTY(QString systemPrompt READ systemPrompt NOTIFY changed)
    /// Empty while the service's default holds.
    Q_PROPERTY(QString temperature READ temperature NOTIFY changed)
    Q_PROPERTY(QString maxOutputTokens READ maxOutputTokens NOTIFY changed)
    /// "", "low", "medium" or "high".
    Q_PROPERTY(QString reasoningEffort READ reasoningEffort NOTIFY changed)
    /// Whether the chat's model takes a temperature, and an effort.
    Q_PROPERTY(bool offersTemperature READ offersTemperature NOTIFY changed)
    Q_PROPERTY(bool offersEffort READ offersEffort NOTIFY changed)
    /// Whether the chat's model reads images: Qt.Checked, Qt.Unchecked, or Qt.PartiallyChecked
    /// while nothing is known of it (an image is then sent, and the service decides).
    Q_PROPERTY(int readsImages READ readsImages NOTIFY changed)
    /// Why the last save was refused (the field and the rule); empty after one that worked.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit ChatOptionsModel(QObject *parent = nullptr);

    [[nodiscard]] ChatBloc *chatBloc() const { return _chat; }
    void setChatBloc(ChatBloc *bloc);

    [[nodiscard]] bool hasChat() const;
    [[nodiscard]] QString systemPrompt() const { return _shown.systemPrompt; }
    [[nodiscard]] QString temperature() const { return _shown.temperature; }
    [[nodiscard]] QString maxOutputTokens() const { return _shown.maxOutputTokens; }
    [[nodiscard]] QString reasoningEffort() const { return _shown.reasoningEffort; }
    [[nodiscard]] bool offersTemperature() const;
    [[nodiscard]] bool offersEffort() const;
    [[nodiscard]] QString error() const { return _error; }
    [[nodiscard]] int readsImages() const;
    /// Keeps that the chat's model reads images (@p reads) or not, for every chat with it.
    Q_INVOKABLE void setReadsImages(bool reads);

    /// Gives the chat shown these settings for its next requests; false (with `error`) when a
    /// field does not read.
    Q_INVOKABLE bool apply(const QString &systemPrompt, const QString &temperature, const QString &maxOutputTokens,
                           const QString &reasoningEffort);
    /// Stores these settings, with the chat's provider and model, as the preset @p name.
    Q_INVOKABLE bool saveAsPreset(const QString &name, const QString &systemPrompt, const QString &temperature,
                                  const QString &maxOutputTokens, const QString &reasoningEffort, bool makeDefault);

Q_SIGNALS:
    void chatBlocChanged();
    void changed();
    void errorChanged();

private:
    void _onChatState();
    [[nodiscard]] std::optional<RequestOptions> _read(const QString &systemPrompt, const QString &temperature,
                                                      const QString &maxOutputTokens, const QString &reasoningEffort);
    void _setError(const QString &error);

    QPointer<ChatBloc> _chat;
    OpenSessionRef _session;
    TypedOptions _shown;
    int _reads = -1;
    QString _error;
};
