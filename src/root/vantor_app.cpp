#include "vantor_app.h"

#include "application/app_services.h"
#include "infrastructure/providers/provider_endpoints.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/secure_storage_service.h"

#include <QQmlEngine>
#include <QTimer>

#include <cmath>

namespace {
VantorApp *runningRoot = nullptr;

/// Messages read between two turns of the event loop while the totals are built: a few
/// milliseconds of work, so the splash stays smooth.
constexpr std::size_t messagesPerStep = 4000;
} // namespace

VantorApp::VantorApp(std::unique_ptr<ObjectBoxStore> store, std::unique_ptr<SecureStorageService> keys,
                     const ProviderEndpoints &endpoints, QObject *parent)
    : QObject(parent)
    , _store(std::move(store))
    , _keys(std::move(keys))
    , _services(std::make_unique<AppServices>(*_store, *_keys, endpoints))
{
    runningRoot = this;
    _prepareTotals();
}

void VantorApp::_prepareTotals()
{
    try {
        if (!_services->ledger.totalsNeedBuilding())
            return;
        _totalsBuild = _services->ledger.buildTotals();
    } catch (const std::exception &failure) {
        qWarning("Could not prepare the usage totals: %s", failure.what());
        return;
    }
    auto *timer = new QTimer(this);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        bool done = true;
        try {
            done = !_totalsBuild->step(messagesPerStep);
            if (done)
                _totalsBuild->finish();
        } catch (const std::exception &failure) {
            // The figures stay as they are; the next start tries again.
            qWarning("Could not build the usage totals: %s", failure.what());
            done = true;
        }
        if (!done) {
            Q_EMIT preparingProgressed();
            return;
        }
        timer->deleteLater();
        _totalsBuild.reset();
        Q_EMIT preparingProgressed();
        Q_EMIT preparingChanged();
    });
    timer->start();
}

QString VantorApp::preparingText() const
{
    if (!_totalsBuild)
        return {};
    const int percent = static_cast<int>(std::floor(_totalsBuild->progress() * 100.0));
    return QStringLiteral("Counting the costs of your chats\u2026 %1%").arg(percent);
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

AttachmentActions *VantorApp::attachments()
{
    if (!_attachments) {
        _attachments = std::make_unique<AttachmentActions>(_services->attachments);
        QQmlEngine::setObjectOwnership(_attachments.get(), QQmlEngine::CppOwnership);
    }
    return _attachments.get();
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
