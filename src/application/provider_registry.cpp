#include "application/provider_registry.h"

#include "infrastructure/providers/provider_endpoints.h"

ProviderRegistry::ProviderRegistry(const ProviderEndpoints &endpoints)
    : _providers(makeProviders(endpoints))
{
}

ProviderRegistry::~ProviderRegistry() = default;

BaseAIProvider *ProviderRegistry::find(const QString &providerId) const
{
    return findProvider(_providers, providerId);
}
