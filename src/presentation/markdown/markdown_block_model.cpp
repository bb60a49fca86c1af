/*
 * Keeps a message's Markdown as parsed blocks and tells views about as few rows as it can. Text
 * arrives through setMarkdown, directly or read from a source row by _readSource; it is parsed
 * whole or from a resume point, and _replaceFrom merges the result into the rows. _highlighted and
 * _columns are caches with one entry per row of _blocks, so the three must change size together,
 * which _replaceFrom does. data() fills the caches on demand and adds the streaming cursor, which
 * is never stored in the text, the blocks or the caches.
 */
#include "presentation/markdown/markdown_block_model.h"

#include "core/text/text_fold.h"
#include "presentation/markdown/code_highlighter.h"
#include "presentation/markdown/markdown_parser.h"

#include <QTextDocument>

#include <algorithm>
#include <utility>

MarkdownBlockModel::MarkdownBlockModel(QObject *parent)
    : QAbstractListModel(parent)
{}

void MarkdownBlockModel::setSource(QAbstractItemModel *source)
{
    if (source == _source)
        return;
    // Drops every connection from the old source at once; otherwise its changes would still
    // trigger reads of the new one.
    if (_source)
        disconnect(_source, nullptr, this, nullptr);
    _source = source;
    if (_source) {
        connect(_source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                    // An empty role list means, by Qt's convention, that any role may have
                    // changed, so it counts as a change of the text.
                    if (_sourceRow >= first.row() && _sourceRow <= last.row()
                        && (roles.isEmpty() || roles.contains(Qt::DisplayRole)))
                        _readSource();
                });
        // Another row may now stand at the row read.
        connect(_source, &QAbstractItemModel::modelReset, this, &MarkdownBlockModel::_readSource);
        connect(_source, &QAbstractItemModel::layoutChanged, this, &MarkdownBlockModel::_readSource);
        // Rows added or taken after the row read leave it where it is (a chat grows at its end).
        const auto rowsChanged = [this](const QModelIndex &, int first, int) {
            // With row 5 read, an insertion at 5 or before puts another row there, or fills a row
            // that did not exist yet; one at 6 changes nothing.
            if (first <= _sourceRow)
                _readSource();
        };
        connect(_source, &QAbstractItemModel::rowsInserted, this, rowsChanged);
        connect(_source, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
        connect(_source, &QAbstractItemModel::rowsMoved, this, &MarkdownBlockModel::_readSource);
    }
    _readSource();
    Q_EMIT sourceChanged();
}

void MarkdownBlockModel::setSourceRow(int row)
{
    if (row == _sourceRow)
        return;
    _sourceRow = row;
    _readSource();
    Q_EMIT sourceRowChanged();
}

void MarkdownBlockModel::_readSource()
{
    // Without a source the present text stays, so a model fed through setMarkdown is not emptied.
    if (!_source)
        return;
    const QModelIndex at = _source->index(_sourceRow, 0);
    // A row the source does not have reads as empty text, which clears the blocks left from an
    // earlier row.
    setMarkdown(at.isValid() ? at.data(Qt::DisplayRole).toString() : QString());
}

void MarkdownBlockModel::setKeepLineBreaks(bool keep)
{
    if (keep == _keepLineBreaks)
        return;
    _keepLineBreaks = keep;
    // Read the same text again by the new rule: only the blocks it changes are announced.
    const QString text = std::exchange(_markdown, QString());
    // The exchange emptied _markdown, so setMarkdown does not return early on equal text. It also
    // rules out resuming at any point past position 0, since such a point lies beyond the emptied
    // text, so blocks read by the old rule are not kept.
    setMarkdown(text);
    Q_EMIT keepLineBreaksChanged();
}

MarkdownParser::LineBreaks MarkdownBlockModel::_lineBreaks() const
{
    return _keepLineBreaks ? MarkdownParser::LineBreaks::kept : MarkdownParser::LineBreaks::joined;
}

void MarkdownBlockModel::setGrowing(bool growing)
{
    if (growing == _growing)
        return;
    // Set before the text is read again: setMarkdown looks at this flag to choose between a whole
    // and a partial read.
    _growing = growing;
    if (!_growing && _markdown.size() <= wholeReadLimit) {
        // Read whole once more: only the blocks that come out otherwise are announced.
        const QString text = std::exchange(_markdown, QString());
        setMarkdown(text);
    }
    // The cursor comes or goes at the end of the last row.
    if (!_blocks.isEmpty())
        Q_EMIT dataChanged(index(int(_blocks.size() - 1)), index(int(_blocks.size() - 1)));
    Q_EMIT growingChanged();
}

void MarkdownBlockModel::setMarkdown(const QString &markdown)
{
    if (markdown == _markdown)
        return;
    // Growing, or too long to read whole on the GUI thread (the text that ends a long answer may
    // come before or after it stops growing): read again from the last resume point before which
    // nothing changed.
    if ((_growing || markdown.size() > wholeReadLimit) && !_resumes.isEmpty()) {
        // Copied rather than referenced, because the appends to _resumes below may move the list's
        // storage while the point is still needed.
        const MarkdownParser::Resume from = _resumes.last();
        // The point holds only if both texts reach it, its blocks still exist, and the text before
        // it is identical. An edit further up fails the comparison and falls through to the whole
        // read.
        if (from.position <= markdown.size() && from.position <= _markdown.size() && from.blocks <= _blocks.size()
            && QStringView(markdown).first(from.position) == QStringView(_markdown).first(from.position)) {
            _markdown = markdown;
            QList<MarkdownParser::Resume> later;
            QList<MarkdownBlock> tail = MarkdownParser::parse(QStringView(markdown).sliced(from.position), _lineBreaks(), later);
            // The parser sees only the text from the resume point on and cannot know that its
            // first block carries on the one before, so the point's own flag is put back.
            if (!tail.isEmpty())
                tail.first().continued = tail.first().continued || from.continued;
            for (MarkdownParser::Resume resume : later) {
                if (resume.position == 0)
                    continue; // the point read from, as it was found
                // The new points count from where this read began. If it began at position 500
                // with 4 blocks before it, a point at 120 after 2 blocks becomes position 620 with
                // 6 blocks.
                resume.position += from.position;
                resume.blocks += from.blocks;
                _resumes.append(resume);
            }
            _replaceFrom(from.blocks, std::move(tail));
            return;
        }
    }
    _markdown = markdown;
    // The whole read also hands _resumes to the parser, which supplies the points for later
    // partial reads.
    QList<MarkdownBlock> blocks = MarkdownParser::parse(QStringView(markdown), _lineBreaks(), _resumes);
    _replaceFrom(0, std::move(blocks));
}

void MarkdownBlockModel::_replaceFrom(qsizetype first, QList<MarkdownBlock> tail)
{
    // Example: 5 rows, first 3 and a tail of 4 give after 7 and shared 5. If row 3 is equal and
    // row 4 differs, same stops at 4, row 4 is announced as changed, and rows 5 and 6 are inserted
    // from tail[2] and tail[3].
    const qsizetype before = _blocks.size();
    const qsizetype after = first + tail.size();
    const qsizetype shared = std::min(before, after);
    qsizetype same = first;
    while (same < shared && _blocks[same] == tail[same - first])
        ++same;
    // A code block that runs on into the changed rows: its earlier pieces scroll as wide as it.
    const bool codeRunsOn = same > 0 && _blocks[same - 1].kind == MarkdownBlock::Kind::Code && _blocks[same - 1].continues;
    // Must be measured before the rows change, to be compared with the new width at the end.
    const int columnsBefore = codeRunsOn ? codeColumnsOf(int(same - 1)) : 0;
    if (same < shared) {
        for (qsizetype i = same; i < shared; ++i) {
            _blocks[i] = std::move(tail[i - first]);
            // Both caches describe the old block: an empty string and -1 mark them to be made
            // again when asked for.
            _highlighted[i].clear();
            _columns[i] = -1;
        }
        Q_EMIT dataChanged(index(int(same)), index(int(shared - 1)));
    }
    if (after > before) {
        // Qt requires the row count to change only between the begin and end calls, so the blocks
        // and both caches grow inside them.
        beginInsertRows({}, int(before), int(after - 1));
        _blocks.reserve(after);
        for (qsizetype i = before - first; i < tail.size(); ++i)
            _blocks.append(std::move(tail[i]));
        _highlighted.resize(after);
        _columns.resize(after, -1);
        endInsertRows();
    } else if (after < before) {
        // Only surplus rows at the end are removed; changed rows before them were already
        // overwritten in place.
        beginRemoveRows({}, int(after), int(before - 1));
        _blocks.resize(after);
        _highlighted.resize(after);
        _columns.resize(after);
        endRemoveRows();
    }
    // The cursor ends the last row: the row that stopped being the last and the one that became
    // it are drawn again, now that the rows are in place (a changed row was announced before).
    if (_growing && before != after) {
        // Going from 5 rows to 7, row 4 loses the cursor and is announced, while row 6 was just
        // inserted and needs no signal. Going from 7 to 5, row 6 is gone and row 4 gains the
        // cursor.
        for (const qsizetype row : {before - 1, after - 1}) {
            if (row >= 0 && row < after && row < before)
                Q_EMIT dataChanged(index(int(row)), index(int(row)));
        }
    }
    // The earlier pieces have the same text as before, so only their shared column count is
    // announced, from the block's first piece to the last unchanged row.
    if (codeRunsOn && codeColumnsOf(int(same - 1)) != columnsBefore)
        Q_EMIT dataChanged(index(codeStartOf(int(same - 1))), index(int(same - 1)), {CodeColumnsRole});
    const qreal height = _heights.total();
    // Rows before same are unchanged, so their estimates are kept. The old total is taken first,
    // so that a height that stays the same raises no signal.
    _heights.update(_blocks, same, _width);
    Q_EMIT markdownChanged();
    if (_heights.total() != height)
        Q_EMIT estimatedHeightChanged();
}

void MarkdownBlockModel::setWidth(qreal width)
{
    if (qFuzzyCompare(width, _width))
        return;
    _width = width;
    // Every estimate depends on the width, so all rows are measured again from row 0.
    _heights.update(_blocks, 0, _width);
    Q_EMIT widthChanged();
    Q_EMIT estimatedHeightChanged();
}

int MarkdownBlockModel::codeStartOf(int row) const
{
    if (row < 0 || row >= _blocks.size())
        return -1;
    // Steps back over pieces that continue the one before. A row that is not code is returned
    // unchanged, so callers that need code check the kind themselves.
    while (row > 0 && _blocks[row].continued && _blocks[row].kind == MarkdownBlock::Kind::Code)
        --row;
    return row;
}

int MarkdownBlockModel::codeColumnsOf(int row) const
{
    const int first = codeStartOf(row);
    if (first < 0 || _blocks[first].kind != MarkdownBlock::Kind::Code)
        return 0;
    int widest = 0;
    for (int i = first; i < _blocks.size(); ++i) {
        // Each piece is measured once and cached, so while code streams in only new or changed
        // pieces are counted again.
        if (_columns[i] < 0) {
            int columns = 0;
            // Starting from 0 marks a piece without text as measured; left at -1 it would be
            // counted at every call.
            _columns[i] = 0;
            for (const QChar c : _blocks[i].text) {
                // A tab moves on to the next multiple of 8: in "ab", tab, "c" the count goes 1, 2,
                // 8, 9. A line break starts again at 0.
                columns = c == u'\n' ? 0 : columns + (c == u'\t' ? 8 - columns % 8 : 1);
                _columns[i] = std::max(_columns[i], columns);
            }
        }
        widest = std::max(widest, _columns[i]);
        if (!_blocks[i].continues)
            break;
    }
    return widest;
}

QString MarkdownBlockModel::codeOf(int row) const
{
    if (row < 0 || row >= _blocks.size() || _blocks[row].kind != MarkdownBlock::Kind::Code)
        return {};
    const int first = codeStartOf(row);
    QString code = _blocks[first].text;
    // The pieces are stored without the line break between them, so it is put back here. The bound
    // on i + 1 covers a last row that still says more follows. Reading from the blocks keeps the
    // cursor out of the result.
    for (int i = first; i + 1 < _blocks.size() && _blocks[i].continues; ++i)
        code += u'\n' + _blocks[i + 1].text;
    return code;
}

QVariantMap MarkdownBlockModel::findMatch(const QString &query) const
{
    // The positions of a rich-text item are those of its document's plain text.
    const auto inRichText = [&query](const QString &html) {
        // Searching the HTML itself would match tag names and give positions that count markup, so
        // the text is laid into a document first.
        QTextDocument document;
        document.setHtml(html);
        return TextFold::find(document.toPlainText(), query);
    };
    const auto found = [](qsizetype row, qsizetype cell, TextFold::Span match) {
        return QVariantMap{{QStringLiteral("row"), int(row)},
                           {QStringLiteral("cell"), int(cell)},
                           {QStringLiteral("start"), int(match.start)},
                           {QStringLiteral("length"), int(match.length)}};
    };
    // Each row, and each table cell, is searched by itself from the top, so a match that would run
    // across two of them is not found.
    for (qsizetype row = 0; row < _blocks.size(); ++row) {
        const MarkdownBlock &block = _blocks[row];
        std::optional<TextFold::Span> match;
        switch (block.kind) {
        case MarkdownBlock::Kind::Code:
            // Highlighting draws the code's own characters: its plain lines are the item's text.
            match = TextFold::find(block.text, query);
            break;
        case MarkdownBlock::Kind::Paragraph:
        case MarkdownBlock::Kind::Heading: match = inRichText(block.text); break;
        case MarkdownBlock::Kind::Table: {
            // Counted as the cells role lists them: each row filled up to the column count.
            qsizetype first = 0;
            for (const QStringList &cells : block.cells) {
                for (qsizetype i = 0; i < cells.size(); ++i) {
                    if (const auto inCell = inRichText(cells[i]))
                        return found(row, first + i, *inCell);
                }
                // Short rows count as full ones, as CellsRole pads them. With 3 columns and a
                // first row of 2 cells, the second cell of the next row is 3 + 1 = 4.
                first += std::max(cells.size(), block.alignments.size());
            }
            break;
        }
        case MarkdownBlock::Kind::Rule: break;
        }
        if (match)
            return found(row, -1, *match);
    }
    return found(-1, -1, {});
}

int MarkdownBlockModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_blocks.size());
}

QVariant MarkdownBlockModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MarkdownBlock &block = _blocks.at(index.row());
    // While the text grows, its last row ends in a cursor. It is added here, not to the text, so
    // that the growing answer is never copied whole to carry it.
    const bool cursor = _growing && index.row() == _blocks.size() - 1;
    static const QString cursorMark = QStringLiteral(" \u2588");
    switch (role) {
    case KindRole: {
        static const QString kinds[] = {QStringLiteral("paragraph"), QStringLiteral("heading"), QStringLiteral("code"),
                                        QStringLiteral("table"), QStringLiteral("rule")};
        // Indexed by the enum's value, so the names must stay in the order of MarkdownBlock::Kind.
        return kinds[int(block.kind)];
    }
    case LevelRole:
        return block.level;
    case RichTextRole: {
        if (block.kind != MarkdownBlock::Kind::Code)
            return cursor ? block.text + cursorMark : block.text;
        // An empty entry means not highlighted yet. The result is stored without the cursor, so it
        // stays right when the cursor moves to another row.
        if (_highlighted[index.row()].isEmpty())
            _highlighted[index.row()] = CodeHighlighter::toRichText(block.text, block.language);
        const QString &rich = _highlighted[index.row()];
        static const QLatin1String preEnd("</pre>");
        if (!cursor || !rich.endsWith(preEnd))
            return rich;
        // The mark goes in before the closing tag to stay within the preformatted text, and into a
        // copy so that the cached one is left as it was.
        QString withCursor = rich;
        return withCursor.insert(rich.size() - preEnd.size(), cursorMark);
    }
    case CodeRole:
        if (block.kind != MarkdownBlock::Kind::Code)
            return QString();
        return cursor ? block.text + cursorMark : block.text;
    case LanguageRole:
        return block.language;
    case CodeStartRole:
        return codeStartOf(index.row());
    case CodeColumnsRole:
        return codeColumnsOf(index.row());
    case ListDepthRole:
        return block.listDepth;
    case QuoteDepthRole:
        return block.quoteDepth;
    case MarkerRole:
        return block.marker;
    case TaskRole:
        return block.task;
    case ContinuedRole:
        return block.continued;
    case ContinuesRole:
        return block.continues;
    case CellsRole: {
        QStringList cells;
        for (const QStringList &row : block.cells) {
            cells += row;
            // Padding short rows to the column count keeps later cells in their columns: in a flat
            // list of 3 columns, row 2 must start at entry 6. findMatch counts cells by the same
            // rule.
            for (qsizetype i = row.size(); i < block.alignments.size(); ++i)
                cells.append(QString());
        }
        if (cursor && !cells.isEmpty())
            cells.last() += cursorMark;
        return cells;
    }
    case ColumnsRole:
        return int(block.alignments.size());
    case AlignmentsRole: {
        // Indexed by MarkdownBlock::Align, whose first value, Default, is drawn as left; a change
        // to the enum's order must be made here too.
        static const QString names[] = {QStringLiteral("left"), QStringLiteral("left"), QStringLiteral("center"),
                                        QStringLiteral("right")};
        QStringList alignments;
        for (MarkdownBlock::Align align : block.alignments)
            alignments.append(names[int(align)]);
        return alignments;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    // QML delegates reach the roles by these names, so a new role needs an entry here as well as a
    // case in data().
    return {{KindRole, "kind"},           {LevelRole, "level"},           {RichTextRole, "richText"},
            {CodeRole, "code"},           {LanguageRole, "language"},     {ListDepthRole, "listDepth"},
            {QuoteDepthRole, "quoteDepth"}, {MarkerRole, "marker"},       {TaskRole, "task"},
            {ContinuedRole, "continued"}, {ContinuesRole, "continues"},   {CellsRole, "cells"},
            {ColumnsRole, "columns"},     {AlignmentsRole, "alignments"},
            {CodeStartRole, "codeStart"}, {CodeColumnsRole, "codeColumns"}};
}
