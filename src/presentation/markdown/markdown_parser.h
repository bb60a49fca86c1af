#pragma once

#include "presentation/markdown/markdown_block.h"

/**
 * @brief Reads GitHub Flavored Markdown into the blocks a message is drawn from.
 *
 * Headings, paragraphs, fenced and indented code, block quotes, nested and task lists, tables,
 * strike-through, automatic links and rules. Raw HTML is shown as the text it is. A fence that
 * is still open (an answer streaming in) runs to the end of the text as code.
 *
 * Long paragraphs and code blocks are cut into pieces of bounded size (see paragraphPiece and
 * codePiece), and a table too large for a grid is drawn as text (tableColumns), so that a piece streaming into the end of a long block lays out only the last
 * piece.
 */
class MarkdownParser
{
public:
    /// A paragraph is cut at the first space after this many characters of text, outside any
    /// emphasis or link.
    static constexpr int paragraphPiece = 2000;
    /// A code block is cut after this many lines.
    static constexpr int codePiece = 30;
    /// A table is drawn as a grid up to this many columns and cells (every cell is an item on
    /// screen); a larger one is drawn as text, one line per row with " | " between its cells,
    /// cut into pieces like a paragraph.
    static constexpr int tableColumns = 100;
    static constexpr int tableCells = 5000;

    /// How a single line break inside a paragraph is shown: joined into a space, as Markdown
    /// reads an answer, or kept, for a prompt shown as it was typed.
    enum class LineBreaks { joined, kept };

    /// A place where the text can be read again from, the blocks before it unchanged by
    /// anything that follows: the start of a paragraph or heading outside any list or quote, or
    /// the cut between two pieces of such a paragraph before a letter.
    struct Resume {
        /// Where in the text, in UTF-16 code units from the start of the text parsed.
        qsizetype position = 0;
        /// How many blocks come before it.
        qsizetype blocks = 0;
        /// Whether the block read from here continues the piece before it (a cut paragraph).
        bool continued = false;
    };

    [[nodiscard]] static QList<MarkdownBlock> parse(const QString &markdown, LineBreaks lineBreaks = LineBreaks::joined);
    /// As parse(), also telling where the text may be read again from, in order (@p resumes).
    [[nodiscard]] static QList<MarkdownBlock> parse(QStringView markdown, LineBreaks lineBreaks, QList<Resume> &resumes);
};
