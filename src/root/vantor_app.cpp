#include "vantor_app.h"

#include "application/app_services.h"
#include "infrastructure/providers/provider_endpoints.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/secure_storage_service.h"

#include <QQmlEngine>

namespace {
VantorApp *runningRoot = nullptr;
}

VantorApp::VantorApp(std::unique_ptr<ObjectBoxStore> store, std::unique_ptr<SecureStorageService> keys,
                     const ProviderEndpoints &endpoints, QObject *parent)
    : QObject(parent)
    , _store(std::move(store))
    , _keys(std::move(keys))
    , _services(std::make_unique<AppServices>(*_store, *_keys, endpoints))
{
    runningRoot = this;
}

VantorApp::~VantorApp()
{
    if (runningRoot == this)
        runningRoot = nullptr;
}

VantorApp *VantorApp::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(runningRoot, "VantorApp", "the screens were loaded before start-up made the root");
    QQmlEngine::setObjectOwnership(runningRoot, QQmlEngine::CppOwnership);
    return runningRoot;
}

ChatBloc &VantorApp::chatBloc()
{
    if (!_chat) {
        _chat = std::make_unique<ChatBloc>(*_services);
        _chat->add(LoadSessions{});
        linkSearchToChats();
    }
    return *_chat;
}

SettingsBloc &VantorApp::settingsBloc()
{
    if (!_settings) {
        _settings = std::make_unique<SettingsBloc>(*_services);
        _settings->add(LoadSettings{});
    }
    return *_settings;
}

UsageBloc &VantorApp::usageBloc()
{
    if (!_usage) {
        _usage = std::make_unique<UsageBloc>(_services->ledger);
        _usage->add(LoadUsage{});
    }
    return *_usage;
}

ArchiveActions *VantorApp::archive()
{
    if (!_archive) {
        _archive = std::make_unique<ArchiveActions>(_services->archive);
        linkSearchToChats();
    }
    return _archive.get();
}

void VantorApp::linkSearchToChats()
{
    if (_chat && _archive)
        connect(_chat.get(), &BlocBase::stateChanged, _archive->searchResults(), &SearchResultsModel::storeChanged);
}
