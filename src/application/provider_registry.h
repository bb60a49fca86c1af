#pragma once

#include "core/providers/base_ai_provider.h"

#include <QString>

#include <memory>
#include <vector>

class ProviderEndpoints;

/**
 * @brief The model services the application can use, one provider object each, built at run
 * time from the catalog and the addresses they are reached at. Owned by the root; the chat's
 * exchanges and the settings' model lists share its providers.
 */
class ProviderRegistry
{
public:
    explicit ProviderRegistry(const ProviderEndpoints &endpoints);
    ~ProviderRegistry();
    ProviderRegistry(const ProviderRegistry &) = delete;
    ProviderRegistry &operator=(const ProviderRegistry &) = delete;

    /// The provider @p providerId, or nullptr for an identifier the registry does not hold.
    [[nodiscard]] BaseAIProvider *find(const QString &providerId) const;
    /// Every provider, in the order screens list them.
    [[nodiscard]] const std::vector<std::unique_ptr<BaseAIProvider>> &providers() const { return _providers; }

private:
    std::vector<std::unique_ptr<BaseAIProvider>> _providers;
};
