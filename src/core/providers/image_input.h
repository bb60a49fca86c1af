#pragma once

#include "core/providers/provider_catalog.h"

#include <QString>

/// Whether a model reads images in a prompt.
enum class ImageInput { takes, refuses, unknown };

/// Whether @p model of @p row reads images: what the user set for it first (the row's
/// `imageModels` and `textModels`), then what the service's list said (a router's), then what is
/// known of the service's models (OpenAI's chat
/// models since GPT-4o and the o-series past o1-mini, every Gemini model, Claude 3 and later);
/// unknown for any other (a local server's, a compatible service's).
[[nodiscard]] ImageInput imageInput(const ProviderInfo &row, const QString &model);
