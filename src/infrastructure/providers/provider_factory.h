#pragma once

#include "core/providers/base_ai_provider.h"
#include "core/providers/provider_catalog.h"
#include "infrastructure/providers/stream/network_limits.h"

#include <QUrl>

#include <memory>

/// Builds a provider from its catalog identifier.
///
/// Each provider's folder registers how to build it with a static in its source, so this file
/// names none of them: a new provider is a folder, a catalog row and a line in the build.
class ProviderFactory
{
public:
    /// Builds the provider described by @p info, reaching the service at @p address within
    /// @p limits.
    using Maker = std::unique_ptr<BaseAIProvider> (*)(const ProviderInfo &info, QUrl address,
                                                      const NetworkLimits &limits);

    /// Records @p make as the way to build the provider @p id; returns true so that a provider's
    /// source can register itself in the initializer of a static.
    static bool add(const QString &id, Maker make);

    /// Registers @p Provider, built from the catalog row, the service's address and the limits,
    /// as the provider @p id.
    template<class Provider>
    static bool add(const QString &id)
    {
        return add(id, [](const ProviderInfo &info, QUrl address, const NetworkLimits &limits)
                           -> std::unique_ptr<BaseAIProvider> {
            return std::make_unique<Provider>(info, std::move(address), limits);
        });
    }

    /// A fresh provider for the catalog row @p id at @p address, or nullptr when the catalog does
    /// not hold @p id or no provider registered for it.
    [[nodiscard]] static std::unique_ptr<BaseAIProvider> make(const QString &id, QUrl address,
                                                              const NetworkLimits &limits = {});
};
