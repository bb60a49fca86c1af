#pragma once

#include <QColor>

/// Contrast arithmetic of WCAG 2.1: relative luminance, the contrast ratio of two colours, and a
/// translucent colour laid over an opaque one.
class Contrast
{
public:
    /// The relative luminance of @p colour's red, green and blue (its alpha is ignored), 0 to 1.
    [[nodiscard]] static double luminance(const QColor &colour);

    /// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
    [[nodiscard]] static double ratio(const QColor &first, const QColor &second);

    /// @p top drawn with its alpha over the opaque @p below; the result is opaque.
    [[nodiscard]] static QColor over(const QColor &top, const QColor &below);
};
