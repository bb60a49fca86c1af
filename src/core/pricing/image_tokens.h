#pragma once

#include "core/attachments/attachment_record.h"
#include "core/providers/provider_catalog.h"

#include <QList>

#include <cstdint>

/// The input tokens an image of @p width × @p height pixels costs at a service of @p kind, by
/// the rule each service publishes for the size it reads images at:
/// - OpenAI and compatible services: fitted into 2048 × 2048, then its short side to 768;
///   85 tokens and 170 more per 512-pixel tile;
/// - Gemini: 258 tokens up to 384 × 384, else 258 per 768-pixel tile;
/// - Anthropic: fitted into 1568 pixels on its long side, width × height / 750, at most 1,600.
[[nodiscard]] std::int64_t imageTokens(ProviderKind kind, int width, int height);

/// The input tokens the images among @p attachments cost at a service of @p kind.
[[nodiscard]] std::int64_t imageTokens(ProviderKind kind, const QList<AttachmentRecord> &attachments);
