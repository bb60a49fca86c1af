#pragma once

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

/// Text as search compares it: case folded, with accents and other combining marks dropped after
/// compatibility decomposition ("Ǆ" and "dž" both fold to "dz", "Café" to "cafe").
class TextFold
{
public:
    /// @p text folded. With @p origin, also the index in @p text of the character each folded
    /// UTF-16 unit came from, so that a match in the folded text can be marked in the original.
    [[nodiscard]] static QString fold(QStringView text, std::vector<qsizetype> *origin = nullptr);
    /// The UTF-8 text @p utf8 folded, appended to @p out as UTF-8.
    static void appendFoldedUtf8(std::span<const char> utf8, QByteArray &out);
};
