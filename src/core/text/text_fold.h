#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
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
    /// A part of a text, in UTF-16 units.
    struct Span {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    /// Where the first match of @p query (folded, then trimmed) stands in @p text (folded): the
    /// whole characters of @p text it covers; nothing for no match or a blank query.
    [[nodiscard]] static std::optional<Span> find(QStringView text, QStringView query);
    /// The UTF-8 text @p utf8 folded, appended to @p out as UTF-8.
    static void appendFoldedUtf8(std::span<const char> utf8, QByteArray &out);
};
