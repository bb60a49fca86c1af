#pragma once

#include "core/providers/base_ai_provider.h"

#include <QUrl>

#include <memory>
#include <vector>

/// The base addresses of the model services; the build's settings unless a test points elsewhere.
struct ProviderEndpoints {
    QUrl openai;
    QUrl gemini;

    /// The addresses set for the build.
    [[nodiscard]] static ProviderEndpoints defaults();
};

/// A fresh pair of providers, each with its own HTTP client: OpenAI, then Gemini.
[[nodiscard]] std::vector<std::unique_ptr<BaseAIProvider>> makeProviders(const ProviderEndpoints &endpoints);
