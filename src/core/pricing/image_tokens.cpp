#include "core/pricing/image_tokens.h"

#include <algorithm>
#include <cmath>

namespace {

/// @p width × @p height scaled down (never up) so that neither side exceeds @p box.
std::pair<double, double> fitted(double width, double height, double box)
{
    const double scale = std::min(1.0, box / std::max(width, height));
    return {width * scale, height * scale};
}

std::int64_t tiles(double width, double height, double tile)
{
    return static_cast<std::int64_t>(std::ceil(width / tile) * std::ceil(height / tile));
}

} // namespace

std::int64_t imageTokens(ProviderKind kind, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    switch (kind) {
    case ProviderKind::gemini:
        if (width <= 384 && height <= 384)
            return 258;
        return 258 * tiles(width, height, 768);
    case ProviderKind::anthropic: {
        // A larger image is scaled down by the service until it costs about 1,600 tokens.
        const auto [w, h] = fitted(width, height, 1568);
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(w * h / 750.0)), 1, 1600);
    }
    case ProviderKind::openAiCompatible:
        break;
    }
    auto [w, h] = fitted(width, height, 2048);
    if (const double shortSide = std::min(w, h); shortSide > 768) {
        w *= 768 / shortSide;
        h *= 768 / shortSide;
    }
    return 85 + 170 * tiles(w, h, 512);
}

std::int64_t imageTokens(ProviderKind kind, const QList<AttachmentRecord> &attachments)
{
    std::int64_t tokens = 0;
    for (const AttachmentRecord &a : attachments) {
        if (a.isImage())
            tokens += imageTokens(kind, a.width, a.height);
    }
    return tokens;
}
