#pragma once

#include <QList>
#include <QString>

/**
 * @brief One drawn block of a message: a paragraph, a heading, a piece of a code block, a table
 * or a rule, with the lists and quotes around it folded into its indent and marker.
 *
 * Inline text is kept as rich text (bold, italics, strike-through, inline code, links) for a
 * text item; code is kept as its plain lines and highlighted when it is drawn.
 */
struct MarkdownBlock {
    enum class Kind { Paragraph, Heading, Code, Table, Rule };
    /// The alignment of a table column, from its delimiter row.
    enum class Align { Default, Left, Center, Right };

    Kind kind = Kind::Paragraph;
    /// A heading's level, 1 to 6.
    int level = 0;
    /// Paragraphs and headings: rich text. Code: the plain lines of this piece.
    QString text;
    /// Code: the fence's language as written ("ts", "c++"), empty without one.
    QString language;
    /// How many lists hold the block.
    int listDepth = 0;
    /// How many quotes hold the block.
    int quoteDepth = 0;
    /// The list marker drawn beside the block's first line ("•", "3."), empty for none.
    QString marker;
    /// A task item: -1 none, 0 open, 1 done.
    int task = -1;
    /// Continues the block before it without a gap: the later pieces of a long paragraph or code
    /// block.
    bool continued = false;
    /// Code: more pieces of the same block follow.
    bool continues = false;
    /// Tables: the rows of rich-text cells, the header row first.
    QList<QStringList> cells;
    QList<Align> alignments;

    friend bool operator==(const MarkdownBlock &, const MarkdownBlock &) = default;
};
