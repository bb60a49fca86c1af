#include "infrastructure/providers/provider_endpoints.h"

#include "infrastructure/providers/gemini/gemini_provider.h"
#include "infrastructure/providers/openai/openai_provider.h"

ProviderEndpoints ProviderEndpoints::defaults()
{
    return {OpenAIProvider::defaultBaseUrl(), GeminiProvider::defaultBaseUrl()};
}

std::vector<std::unique_ptr<BaseAIProvider>> makeProviders(const ProviderEndpoints &endpoints)
{
    std::vector<std::unique_ptr<BaseAIProvider>> providers;
    providers.push_back(std::make_unique<OpenAIProvider>(endpoints.openai));
    providers.push_back(std::make_unique<GeminiProvider>(endpoints.gemini));
    return providers;
}
