#pragma once

#include <QString>

/// Base of the events the settings state machine handles.
struct SettingsEvent {
    virtual ~SettingsEvent() = default;
};

struct LoadSettings : SettingsEvent {
    static constexpr const char *name = "LoadSettings";
};

struct SaveApiKey : SettingsEvent {
    static constexpr const char *name = "SaveApiKey";
    SaveApiKey(QString providerId, QString apiKey)
        : providerId(std::move(providerId))
        , apiKey(std::move(apiKey))
    {
    }
    const QString providerId;
    const QString apiKey;
};

struct DeleteApiKey : SettingsEvent {
    static constexpr const char *name = "DeleteApiKey";
    explicit DeleteApiKey(QString providerId)
        : providerId(std::move(providerId))
    {
    }
    const QString providerId;
};

struct UpdateBudget : SettingsEvent {
    static constexpr const char *name = "UpdateBudget";
    UpdateBudget(double budgetLimit, bool blockOnLimit)
        : budgetLimit(budgetLimit)
        , blockOnLimit(blockOnLimit)
    {
    }
    const double budgetLimit;
    const bool blockOnLimit;
};
