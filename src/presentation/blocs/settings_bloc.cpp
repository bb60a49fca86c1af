#include "presentation/blocs/settings_bloc.h"

#include "application/app_services.h"
#include "core/providers/provider_catalog.h"
#include "presentation/formatting/display_text.h"

#include <QPointer>

#include <utility>
#include <vector>

SettingsBloc::SettingsBloc(AppServices &services, QObject *parent)
    : Bloc(QStringLiteral("SettingsBloc"), SettingsState{}, parent)
    , _services(services)
{
    on(&SettingsBloc::_onLoadSettings);
    on(&SettingsBloc::_onSaveApiKey);
    on(&SettingsBloc::_onDeleteApiKey);
    on(&SettingsBloc::_onUpdateBudget);
}

SettingsBloc::~SettingsBloc() = default;

void SettingsBloc::_publishFailure(const std::exception &failure)
{
    emitState(state().copyWith({.error = QString::fromUtf8(failure.what())}));
}

QCoro::Task<> SettingsBloc::_onLoadSettings(const LoadSettings &)
{
    emitState(state().copyWith({.isLoading = true}));
    QPointer<SettingsBloc> self(this);
    try {
        QMap<QString, QString> keys;
        bool storeMissing = false;
        try {
            keys = co_await _services.keys.all();
        } catch (const KeyStoreError &failure) {
            if (!failure.unavailable())
                throw;
            // Without a credential store the budget still loads; no key can be read.
            storeMissing = true;
        }
        if (!self)
            co_return;
        const BudgetSettings budget = _services.ledger.budget();
        const auto loaded = [&](OrderedMap<QString, QStringList> models, bool more) {
            return state().copyWith({.apiKeys = keys,
                                     .availableModels = std::move(models),
                                     .budgetLimit = budget.limit,
                                     .blockOnLimit = budget.blockOnLimit,
                                     .isLoading = false,
                                     .modelsLoading = more,
                                     .credentialStoreMissing = storeMissing,
                                     .error = storeMissing ? std::optional(DisplayText::noCredentialStore())
                                                           : std::nullopt});
        };
        // Every list is asked for at once (a task runs up to its first wait when made), so a
        // service that stalls delays no other. Until they arrive, each provider with a key is
        // offered with the list known before, or the built-in one.
        OrderedMap<QString, QStringList> models;
        std::vector<std::pair<QString, QCoro::Task<QStringList>>> fetches;
        for (const auto &provider : _services.providers.providers()) {
            const auto key = keys.constFind(provider->id());
            if (key == keys.cend())
                continue;
            const ProviderInfo *info = findProviderInfo(provider->id());
            models.insert(provider->id(), state().availableModels.value(
                                              provider->id(), info ? info->fallbackModels : QStringList()));
            fetches.emplace_back(provider->id(), provider->getAvailableModels(*key));
        }
        emitState(loaded(models, !fetches.empty()));
        if (fetches.empty())
            co_return;
        for (auto &[id, fetch] : fetches) {
            QStringList list = co_await std::move(fetch);
            if (!self)
                co_return;
            models.insert(id, std::move(list));
        }
        emitState(loaded(std::move(models), false));
    } catch (const std::exception &failure) {
        // Keys, models and budget of the previous state stay.
        if (self)
            emitState(state().copyWith({.isLoading = false, .modelsLoading = false,
                                        .error = QString::fromUtf8(failure.what())}));
    }
}

QCoro::Task<> SettingsBloc::_onSaveApiKey(const SaveApiKey &event)
{
    QPointer<SettingsBloc> self(this);
    if (!co_await _reloadAfter(_services.keys.save(event.providerId, event.apiKey)) || !self)
        co_return;
    BaseAIProvider *provider = findProvider(_services.providers.providers(), event.providerId);
    if (!provider)
        co_return;
    // The key is kept whatever the service says: one cheap call tells the user whether it works.
    const int round = ++_keyCheckRounds[event.providerId];
    QStringList checking = state().keysBeingChecked;
    checking.append(event.providerId);
    QMap<QString, KeyCheck> checks = state().keyChecks;
    checks.remove(event.providerId);
    emitState(state().copyWith({.keyChecks = checks, .keysBeingChecked = checking, .error = state().error}));
    const KeyCheck check = co_await provider->checkKey(event.apiKey);
    // A key saved (or removed) again meanwhile has the last word.
    if (!self || _keyCheckRounds.value(event.providerId) != round)
        co_return;
    checking = state().keysBeingChecked;
    checking.removeAll(event.providerId);
    checks = state().keyChecks;
    checks.insert(event.providerId, check);
    emitState(state().copyWith({.keyChecks = checks, .keysBeingChecked = checking, .error = state().error}));
}

QCoro::Task<> SettingsBloc::_onDeleteApiKey(const DeleteApiKey &event)
{
    ++_keyCheckRounds[event.providerId];
    QMap<QString, KeyCheck> checks = state().keyChecks;
    QStringList checking = state().keysBeingChecked;
    if (checks.remove(event.providerId) > 0 || checking.removeAll(event.providerId) > 0)
        emitState(state().copyWith({.keyChecks = checks, .keysBeingChecked = checking, .error = state().error}));
    co_await _reloadAfter(_services.keys.remove(event.providerId));
}

QCoro::Task<bool> SettingsBloc::_reloadAfter(QCoro::Task<> keyChange)
{
    QPointer<SettingsBloc> self(this);
    try {
        co_await std::move(keyChange);
    } catch (const KeyStoreError &failure) {
        if (self && failure.unavailable())
            emitState(state().copyWith({.credentialStoreMissing = true, .error = DisplayText::noCredentialStore()}));
        else if (self)
            _publishFailure(failure);
        co_return false;
    } catch (const std::exception &failure) {
        if (self)
            _publishFailure(failure);
        co_return false;
    }
    if (self)
        add(LoadSettings{});
    co_return true;
}

QCoro::Task<> SettingsBloc::_onUpdateBudget(const UpdateBudget &event)
{
    try {
        _services.ledger.saveBudget(BudgetSettings{.limit = event.budgetLimit, .blockOnLimit = event.blockOnLimit});
    } catch (const std::exception &failure) {
        _publishFailure(failure);
        co_return;
    }
    emitState(state().copyWith({.budgetLimit = event.budgetLimit, .blockOnLimit = event.blockOnLimit}));
}
