#pragma once

#include <QString>

/**
 * @brief Colours code for a code block, through GNU source-highlight and the palette in Theme.
 *
 * The fence's language picks the language definition: the common names and file extensions
 * (`cpp`, `py`, `ts`, `console`, `yml`, ...) are mapped to the library's languages; a language it
 * does not know, or none, is drawn plain rather than guessed.
 */
class CodeHighlighter
{
public:
    /// The language definition file for a fence's language ("cpp.lang"), empty for plain text.
    [[nodiscard]] static QString languageFile(const QString &fence);
    /// @p code as rich text, one line per line, coloured for @p fence.
    [[nodiscard]] static QString toRichText(const QString &code, const QString &fence);
};
