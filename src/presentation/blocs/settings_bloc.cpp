#include "presentation/blocs/settings_bloc.h"

#include "application/app_services.h"
#include "presentation/formatting/display_text.h"

#include <QPointer>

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
        OrderedMap<QString, QStringList> models;
        // One provider after the other, never in parallel.
        for (const auto &provider : _services.providers.providers()) {
            const auto key = keys.constFind(provider->id());
            if (key == keys.cend())
                continue;
            QStringList list = co_await provider->getAvailableModels(*key);
            if (!self)
                co_return;
            models.insert(provider->id(), std::move(list));
        }
        const BudgetSettings budget = _services.ledger.budget();
        emitState(state().copyWith({.apiKeys = keys,
                                    .availableModels = std::move(models),
                                    .budgetLimit = budget.limit,
                                    .blockOnLimit = budget.blockOnLimit,
                                    .isLoading = false,
                                    .credentialStoreMissing = storeMissing,
                                    .error = storeMissing ? std::optional(DisplayText::noCredentialStore())
                                                          : std::nullopt}));
    } catch (const std::exception &failure) {
        // Keys, models and budget of the previous state stay.
        if (self)
            emitState(state().copyWith({.isLoading = false, .error = QString::fromUtf8(failure.what())}));
    }
}

QCoro::Task<> SettingsBloc::_onSaveApiKey(const SaveApiKey &event)
{
    co_await _reloadAfter(_services.keys.save(event.providerId, event.apiKey));
}

QCoro::Task<> SettingsBloc::_onDeleteApiKey(const DeleteApiKey &event)
{
    co_await _reloadAfter(_services.keys.remove(event.providerId));
}

QCoro::Task<> SettingsBloc::_reloadAfter(QCoro::Task<> keyChange)
{
    QPointer<SettingsBloc> self(this);
    try {
        co_await std::move(keyChange);
    } catch (const KeyStoreError &failure) {
        if (self && failure.unavailable())
            emitState(state().copyWith({.credentialStoreMissing = true, .error = DisplayText::noCredentialStore()}));
        else if (self)
            _publishFailure(failure);
        co_return;
    } catch (const std::exception &failure) {
        if (self)
            _publishFailure(failure);
        co_return;
    }
    if (self)
        add(LoadSettings{});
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
