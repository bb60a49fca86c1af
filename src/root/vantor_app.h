#pragma once

#include "presentation/archive/archive_actions.h"
#include "presentation/attachments/attachment_actions.h"
#include "presentation/blocs/chat_bloc.h"
#include "presentation/blocs/settings_bloc.h"
#include "presentation/blocs/usage_bloc.h"
#include "application/chat_ledger.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppServices;
class ObjectBoxStore;
class ProviderEndpoints;
class QJSEngine;
class QQmlEngine;
class SecureStorageService;

/**
 * @brief The application root: owns the open store, the key service and the application layer
 * over them (AppServices) for the life of the process, and provides the three state machines to
 * every screen.
 *
 * Each state machine is created the first time a screen asks for it and is sent its first event
 * at once (LoadSessions, LoadSettings, LoadUsage); later requests get the same instance. QML
 * reaches the root as the singleton `VantorApp` and hands its machines to the screen models.
 */
class VantorApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Each state machine, made and sent its load event at the first read.
    Q_PROPERTY(ChatBloc *chatBloc READ chatBlocPointer CONSTANT)
    Q_PROPERTY(SettingsBloc *settingsBloc READ settingsBlocPointer CONSTANT)
    Q_PROPERTY(UsageBloc *usageBloc READ usageBlocPointer CONSTANT)
    /// Search, export and compaction of the stored data.
    Q_PROPERTY(ArchiveActions *archive READ archive CONSTANT)
    /// The files waiting to go with the next prompt, and a sent message's files.
    Q_PROPERTY(AttachmentActions *attachments READ attachments CONSTANT)
    /// The stored data is being prepared (the usage totals built at the first start of a version
    /// that keeps them): the splash stays and says how far it is.
    Q_PROPERTY(bool preparing READ preparing NOTIFY preparingChanged)
    /// "Counting the costs of your chats… 45%" while preparing.
    Q_PROPERTY(QString preparingText READ preparingText NOTIFY preparingProgressed)

public:
    /// The model services are reached at @p endpoints.
    VantorApp(std::unique_ptr<ObjectBoxStore> store, std::unique_ptr<SecureStorageService> keys,
              const ProviderEndpoints &endpoints, QObject *parent = nullptr);
    ~VantorApp() override;

    /// The QML singleton: the running root (owned by C++).
    static VantorApp *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    [[nodiscard]] ChatBloc &chatBloc();
    [[nodiscard]] SettingsBloc &settingsBloc();
    [[nodiscard]] UsageBloc &usageBloc();

    /// Whether the usage state machine exists yet (it is made at its first lookup).
    [[nodiscard]] bool hasUsageBloc() const { return _usage != nullptr; }

    [[nodiscard]] ObjectBoxStore &store() const { return *_store; }
    [[nodiscard]] ArchiveActions *archive();
    [[nodiscard]] AttachmentActions *attachments();

    [[nodiscard]] bool preparing() const { return _totalsBuild != nullptr; }
    [[nodiscard]] QString preparingText() const;

Q_SIGNALS:
    void preparingChanged();
    void preparingProgressed();

private:
    /// Builds the usage totals a step at a time between events, when the store needs them.
    void _prepareTotals();
    [[nodiscard]] ChatBloc *chatBlocPointer() { return &chatBloc(); }
    [[nodiscard]] SettingsBloc *settingsBlocPointer() { return &settingsBloc(); }
    [[nodiscard]] UsageBloc *usageBlocPointer() { return &usageBloc(); }
    /// Once both exist: what the chats store or delete brings the search index up to date.
    void linkSearchToChats();

    std::unique_ptr<ObjectBoxStore> _store;
    std::unique_ptr<SecureStorageService> _keys;
    /// Made before the state machines and ended after them.
    std::unique_ptr<AppServices> _services;
    std::unique_ptr<ChatBloc> _chat;
    std::unique_ptr<SettingsBloc> _settings;
    std::unique_ptr<UsageBloc> _usage;
    std::unique_ptr<ArchiveActions> _archive;
    std::unique_ptr<AttachmentActions> _attachments;
    std::unique_ptr<ChatLedger::TotalsBuild> _totalsBuild;
};
