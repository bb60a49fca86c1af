#pragma once

#include "presentation/markdown/block_heights.h"
#include "presentation/markdown/markdown_block.h"
#include "presentation/markdown/markdown_parser.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

/**
 * @brief A message's Markdown as a list of blocks, one row each, for a bubble to draw lazily.
 *
 * Only the rows whose block changed are announced: while an answer streams in, a piece changes
 * only its last block, or adds one, and the rows before it keep their drawn items. While the
 * text grows (`growing`), it is read again only from the last place the parser says nothing
 * after it can change (MarkdownParser::Resume), so a piece costs what the end of the answer
 * costs, not the whole answer; once it stops growing, a text of up to wholeReadLimit is read
 * again whole (a link defined at the end, say, reaches back). A longer text is always read
 * again from its last resume point: its answer's last change may come after it stopped growing. Code is highlighted when a row is first asked
 * for, so a long message costs highlighting only for what is drawn.
 *
 * At the width the message is drawn at, it also estimates the height of each block and of the
 * whole (BlockHeights), by which a very long message is placed without drawing it.
 */
class MarkdownBlockModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    /// The width the blocks are drawn at, for the estimates.
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(qreal estimatedHeight READ estimatedHeight NOTIFY estimatedHeightChanged)
    /// Whether a line break inside a paragraph is shown as typed (a prompt) rather than joined.
    Q_PROPERTY(bool keepLineBreaks READ keepLineBreaks WRITE setKeepLineBreaks NOTIFY keepLineBreaksChanged)
    /// Where the text comes from: the display text of row `sourceRow` of `source`, read again
    /// when that row changes. The text goes from model to model without passing through a
    /// property declared in QML, which would keep every text it held (a streaming answer at each
    /// of its lengths) until the script engine collects them.
    Q_PROPERTY(QAbstractItemModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int sourceRow READ sourceRow WRITE setSourceRow NOTIFY sourceRowChanged)
    /// Whether the text is still growing at its end (an answer streaming in): its last row then
    /// ends in a cursor.
    Q_PROPERTY(bool growing READ growing WRITE setGrowing NOTIFY growingChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, ///< "paragraph", "heading", "code", "table" or "rule"
        LevelRole,                   ///< a heading's level
        RichTextRole,                ///< paragraphs and headings: their text; code: highlighted
        CodeRole,                    ///< code: the plain lines of the piece
        LanguageRole,
        ListDepthRole,
        QuoteDepthRole,
        MarkerRole,
        TaskRole,          ///< -1 no task, 0 open, 1 done
        ContinuedRole,     ///< joins the block before it without a gap
        ContinuesRole,     ///< code: more pieces follow
        CellsRole,         ///< tables: the cells, row by row, as one flat list
        ColumnsRole,       ///< tables: the number of columns
        AlignmentsRole,    ///< tables: "left", "center" or "right" per column
        CodeStartRole,     ///< code: the row of the block's first piece
        CodeColumnsRole,   ///< code: the longest line of the whole block, in columns
    };

    /// The longest text read again whole when it stops growing; a longer one keeps the blocks
    /// read as it grew (each read from a resume point on), and is drawn so until it is opened
    /// afresh.
    static constexpr qsizetype wholeReadLimit = 1024 * 1024;

    explicit MarkdownBlockModel(QObject *parent = nullptr);

    [[nodiscard]] bool growing() const { return _growing; }
    void setGrowing(bool growing);

    [[nodiscard]] QString markdown() const { return _markdown; }
    void setMarkdown(const QString &markdown);

    [[nodiscard]] QAbstractItemModel *source() const { return _source; }
    void setSource(QAbstractItemModel *source);
    [[nodiscard]] int sourceRow() const { return _sourceRow; }
    void setSourceRow(int row);

    [[nodiscard]] bool keepLineBreaks() const { return _keepLineBreaks; }
    void setKeepLineBreaks(bool keep);

    [[nodiscard]] qreal width() const { return _width; }
    void setWidth(qreal width);
    [[nodiscard]] qreal estimatedHeight() const { return _heights.total(); }
    /// The row whose estimated place holds @p y, and a row's estimated top and height.
    [[nodiscard]] Q_INVOKABLE int rowAt(qreal y) const { return _heights.rowAt(y); }
    [[nodiscard]] Q_INVOKABLE qreal rowTop(int row) const { return _heights.top(row); }
    [[nodiscard]] Q_INVOKABLE qreal rowHeight(int row) const { return _heights.height(row); }

    /// The row of the first piece of the code block row @p row is a piece of.
    [[nodiscard]] int codeStartOf(int row) const;
    /// The longest line of the whole code block row @p row is a piece of, a tab as 8 columns.
    [[nodiscard]] int codeColumnsOf(int row) const;

    /// The whole code block that row @p row is a piece of.
    [[nodiscard]] Q_INVOKABLE QString codeOf(int row) const;
    /// The first match of @p query, ignoring case and accents as the search does, in the text the
    /// rows draw: {row, cell, start, length}, with start and length in the positions of the row's
    /// text item (its plain text); in a table, of the text item of the cell at `cell` in the
    /// cells role, else cell is -1. row is -1 when no row shows the match.
    [[nodiscard]] Q_INVOKABLE QVariantMap findMatch(const QString &query) const;

    [[nodiscard]] const QList<MarkdownBlock> &blocks() const { return _blocks; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void markdownChanged();
    void sourceChanged();
    void sourceRowChanged();
    void keepLineBreaksChanged();
    void growingChanged();
    void widthChanged();
    void estimatedHeightChanged();

private:
    /// Puts @p tail in place of the blocks from @p first on, announcing only the changed rows.
    void _replaceFrom(qsizetype first, QList<MarkdownBlock> tail);
    [[nodiscard]] MarkdownParser::LineBreaks _lineBreaks() const;
    void _readSource();

    QString _markdown;
    QPointer<QAbstractItemModel> _source;
    int _sourceRow = -1;
    bool _growing = false;
    /// Where the text may be read again from, in order.
    QList<MarkdownParser::Resume> _resumes;
    bool _keepLineBreaks = false;
    QList<MarkdownBlock> _blocks;
    qreal _width = 600;
    BlockHeights _heights;
    /// Highlighted code by row, made when first asked for; empty until then.
    mutable QStringList _highlighted;
    /// The longest line of each row's own text, -1 until first asked for.
    mutable QList<int> _columns;
};
