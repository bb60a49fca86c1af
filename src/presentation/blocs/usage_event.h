#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/// Base of the events the usage state machine handles.
struct UsageEvent {
    virtual ~UsageEvent() = default;
};

/// Load the figures; an absent field means no filter of that kind.
struct LoadUsage : UsageEvent {
    static constexpr const char *name = "LoadUsage";
    LoadUsage() = default;
    LoadUsage(std::optional<QDateTime> start, std::optional<QDateTime> end, std::optional<QString> provider)
        : start(std::move(start))
        , end(std::move(end))
        , provider(std::move(provider))
    {
    }
    /// Local midnight that begins the first chosen day.
    const std::optional<QDateTime> start;
    /// Local midnight that begins the last chosen day; that whole day counts.
    const std::optional<QDateTime> end;
    const std::optional<QString> provider;
};
