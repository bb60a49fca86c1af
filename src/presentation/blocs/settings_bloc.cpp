#include "presentation/blocs/settings_bloc.h"

#include "application/app_services.h"
#include "core/pricing/price_table.h"
#include "core/providers/provider_address.h"
#include "core/providers/provider_catalog.h"
#include "presentation/formatting/display_text.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace {

/// The models offered for @p row while the service's own list is unknown: its built-in or typed
/// ones, less the built-in models the price data says the service has shut down (a user's typed
/// model is their call).
QStringList offeredUnlisted(const ProviderInfo &row)
{
    if (!row.builtIn)
        return row.fallbackModels;
    QStringList models;
    for (const QString &model : row.fallbackModels) {
        if (!PriceTable::isRetired(row.id, model))
            models.append(model);
    }
    return models;
}

} // namespace

SettingsBloc::SettingsBloc(AppServices &services, QObject *parent)
    : Bloc(QStringLiteral("SettingsBloc"), SettingsState{}, parent)
    , _services(services)
{
    on(&SettingsBloc::_onLoadSettings);
    on(&SettingsBloc::_onSaveApiKey);
    on(&SettingsBloc::_onDeleteApiKey);
    on(&SettingsBloc::_onUpdateBudget);
    on(&SettingsBloc::_onAddProvider);
    on(&SettingsBloc::_onChangeProvider);
    on(&SettingsBloc::_onRemoveProvider);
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
        QMap<QString, QString> failures;
        const auto loaded = [&](OrderedMap<QString, QStringList> models, bool more) {
            return state().copyWith({.apiKeys = keys,
                                     .providers = _services.providers.rows(),
                                     .modelListFailures = failures,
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
        // service that stalls delays no other. Until they arrive, each provider in use is
        // offered with the list known before, or its built-in or typed one.
        OrderedMap<QString, QStringList> models;
        std::vector<std::pair<ProviderInfo, QCoro::Task<ModelListing>>> fetches;
        for (const ProviderInfo &row : _services.providers.rows()) {
            BaseAIProvider *provider = _services.providers.find(row.id);
            const auto key = keys.constFind(row.id);
            if (!provider || (key == keys.cend() && row.needsKey))
                continue;
            models.insert(row.id, state().availableModels.value(row.id, offeredUnlisted(row)));
            const QString apiKey = key == keys.cend() ? QString() : *key;
            if (!apiKey.isEmpty() && !ProviderAddress::carriesKeySafely(row.address)) {
                failures.insert(row.id, ProviderAddress::keyInTheClear(row.address));
                continue;
            }
            fetches.emplace_back(row, provider->listModels(apiKey));
        }
        emitState(loaded(models, !fetches.empty()));
        if (fetches.empty())
            co_return;
        for (auto &[row, fetch] : fetches) {
            ModelListing listing = co_await std::move(fetch);
            if (!self)
                co_return;
            QStringList list = listing.failure.isEmpty() ? std::move(listing.models) : offeredUnlisted(row);
            if (!listing.failure.isEmpty())
                failures.insert(row.id, listing.failure);
            else {
                PriceTable::setListed(row.id, std::move(listing.prices)); // a router's own prices
                _services.providers.setListedImageInput(row.id, listing.imageModels, listing.textModels);
            }
            // A user row's typed models are offered beside the service's list.
            if (!row.builtIn) {
                for (const QString &typed : std::as_const(row.fallbackModels)) {
                    if (!list.contains(typed))
                        list.append(typed);
                }
            }
            models.insert(row.id, std::move(list));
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
    BaseAIProvider *provider = _services.providers.find(event.providerId);
    const ProviderInfo *row = findProviderInfo(event.providerId);
    if (!provider || !row)
        co_return;
    if (!ProviderAddress::carriesKeySafely(row->address)) {
        // Kept, never sent: the row says why no answer can come until its address is https.
        emitState(state().copyWith({.error = state().error, .refusal = ProviderAddress::keyInTheClear(row->address)}));
        co_return;
    }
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

bool SettingsBloc::_changeProviders(const std::function<void()> &change)
{
    try {
        change();
    } catch (const ProviderRowError &refused) {
        emitState(state().copyWith({.refusal = QString::fromUtf8(refused.what())}));
        return false;
    } catch (const std::exception &failure) {
        _publishFailure(failure);
        return false;
    }
    emitState(state().copyWith({.providers = _services.providers.rows()}));
    add(LoadSettings{});
    return true;
}

QCoro::Task<> SettingsBloc::_onAddProvider(const AddProvider &event)
{
    // A key for an address that would carry it in the clear is refused before anything is kept.
    if (!event.apiKey.isEmpty() && !ProviderRegistry::problem(event.draft)
        && !ProviderAddress::carriesKeySafely(QUrl(event.draft.address.trimmed()))) {
        emitState(state().copyWith({.refusal = ProviderAddress::keyInTheClear(QUrl(event.draft.address.trimmed()))}));
        co_return;
    }
    QString id;
    if (!_changeProviders([&] { id = _services.providers.add(event.draft); }))
        co_return;
    if (!event.apiKey.isEmpty())
        add(SaveApiKey(id, event.apiKey));
}

QCoro::Task<> SettingsBloc::_onChangeProvider(const ChangeProvider &event)
{
    _changeProviders([&] { _services.providers.change(event.providerId, event.draft); });
    co_return;
}

QCoro::Task<> SettingsBloc::_onRemoveProvider(const RemoveProvider &event)
{
    if (!_changeProviders([&] { _services.providers.remove(event.providerId); }))
        co_return;
    if (state().apiKeys.contains(event.providerId))
        co_await _reloadAfter(_services.keys.remove(event.providerId));
}
