#include "presentation/markdown/markdown_parser.h"

#include "presentation/theme/theme.h"

#include <QHash>

#include <md4c.h>

// md4c rather than cmark-gfm: it is a single small C library that reports blocks and spans as
// events, so the blocks are built in one pass without a tree to walk or free, and it reads the
// same GitHub dialect (tables, task lists, strike-through, permissive autolinks).

namespace {

QString escaped(const char *text, MD_SIZE size)
{
    // The parser's text is a slice of a larger buffer, not a zero-terminated string, so size is
    // what ends it.
    return QString::fromUtf8(text, qsizetype(size)).toHtmlEscaped();
}

/// Appends @p text to @p out escaped as toHtmlEscaped escapes it, each run between the four
/// characters that need it in one copy: a long answer is read again at every piece.
void appendEscaped(QString &out, QStringView text)
{
    // Start of the run not yet copied. For "a<b", the "<" at 1 copies "a" and its entity and moves
    // this to 2, and the last line copies "b".
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char *entity = c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : c == u'&' ? "&amp;" : c == u'"' ? "&quot;" : nullptr;
        if (!entity)
            continue;
        out += text.mid(from, i - from);
        out += QLatin1String(entity);
        from = i + 1;
    }
    out += text.mid(from);
}

QString attribute(const MD_ATTRIBUTE &attribute)
{
    // A code block without a language has an attribute of size 0, which gives an empty string.
    return QString::fromUtf8(attribute.text, qsizetype(attribute.size));
}

/// A character reference as the character it names; unknown names stay as written.
QString entity(const QString &reference)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("&amp;"), QStringLiteral("&")},   {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},    {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&apos;"), QStringLiteral("'")},  {QStringLiteral("&nbsp;"), QStringLiteral("\u00a0")},
        {QStringLiteral("&copy;"), QStringLiteral("\u00a9")}, {QStringLiteral("&mdash;"), QStringLiteral("\u2014")},
        {QStringLiteral("&ndash;"), QStringLiteral("\u2013")}, {QStringLiteral("&hellip;"), QStringLiteral("\u2026")},
    };
    if (reference.startsWith(QLatin1String("&#"))) {
        const bool hex = reference.size() > 2 && (reference[2] == u'x' || reference[2] == u'X');
        bool ok = false;
        // Cuts off the prefix and the semicolon: "&#65;" has 5 characters, so 2 are taken from
        // position 2, "65"; "&#x41;" has 6, so 2 are taken from position 3, "41" in base 16. Both
        // name "A".
        const uint code = reference.mid(hex ? 3 : 2, reference.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
        // Zero, surrogates and numbers beyond Unicode's last code point name no character that can
        // be shown, and a number too large for uint clears ok. They all become the replacement
        // character.
        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
        return QStringLiteral("\ufffd");
    }
    return named.value(reference, reference);
}

class Builder
{
public:
    Builder(QByteArrayView source, MarkdownParser::LineBreaks lineBreaks)
        : _source(source)
        , _counted(source.begin())
        , _keepLineBreaks(lineBreaks == MarkdownParser::LineBreaks::kept)
    {}

    QList<MarkdownBlock> blocks;
    QList<MarkdownParser::Resume> resumes;

    int enterBlock(MD_BLOCKTYPE type, void *detail)
    {
        if (type != MD_BLOCK_TH && type != MD_BLOCK_TD && type != MD_BLOCK_TR && type != MD_BLOCK_THEAD
            && type != MD_BLOCK_TBODY)
            _endLoose();
        switch (type) {
        case MD_BLOCK_DOC:
            break;
        case MD_BLOCK_QUOTE:
            ++_quoteDepth;
            break;
        case MD_BLOCK_UL:
            _lists.append({false, 0});
            break;
        case MD_BLOCK_OL:
            _lists.append({true, static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start});
            break;
        case MD_BLOCK_LI: {
            auto *item = static_cast<MD_BLOCK_LI_DETAIL *>(detail);
            List &list = _lists.last();
            static const QString bullets[] = {QStringLiteral("\u2022"), QStringLiteral("\u25e6"), QStringLiteral("\u25aa")};
            _marker = list.ordered ? QString::number(list.next++) + u'.' : bullets[(_lists.size() - 1) % 3];
            _task = item->is_task ? (item->task_mark == ' ' ? 0 : 1) : -1;
            break;
        }
        case MD_BLOCK_HR:
            _begin(MarkdownBlock::Kind::Rule);
            break;
        case MD_BLOCK_H:
            _begin(MarkdownBlock::Kind::Heading);
            _block.level = int(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level);
            _resumeAtLineStart = _topLevel();
            break;
        case MD_BLOCK_CODE: {
            _begin(MarkdownBlock::Kind::Code);
            _block.language = attribute(static_cast<MD_BLOCK_CODE_DETAIL *>(detail)->lang);
            break;
        }
        case MD_BLOCK_HTML:
            _begin(MarkdownBlock::Kind::Paragraph);
            break;
        case MD_BLOCK_P:
            _begin(MarkdownBlock::Kind::Paragraph);
            _resumeAtLineStart = _topLevel();
            break;
        case MD_BLOCK_TABLE:
            _begin(MarkdownBlock::Kind::Table);
            break;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            break;
        case MD_BLOCK_TR:
            _block.cells.append(QStringList());
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            if (_block.cells.size() == 1) {
                static const MarkdownBlock::Align aligns[] = {MarkdownBlock::Align::Default, MarkdownBlock::Align::Left,
                                                              MarkdownBlock::Align::Center, MarkdownBlock::Align::Right};
                _block.alignments.append(aligns[static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align]);
            }
            _block.cells.last().append(QString());
            break;
        }
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type)
    {
        switch (type) {
        case MD_BLOCK_QUOTE:
            _endLoose();
            --_quoteDepth;
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            _endLoose();
            _lists.removeLast();
            break;
        case MD_BLOCK_LI:
            // An item with no content leaves its marker unclaimed. Clearing it here keeps it from
            // turning up beside the next block after the list.
            _endLoose();
            _marker.clear();
            _task = -1;
            break;
        case MD_BLOCK_TABLE:
            // The cells come one event at a time, so the table's size is known only when it ends.
            if (_tooLargeForAGrid())
                _tableAsText();
            _end();
            break;
        case MD_BLOCK_HR:
        case MD_BLOCK_H:
        case MD_BLOCK_P:
        case MD_BLOCK_HTML:
            _end();
            break;
        case MD_BLOCK_CODE:
            // The parser ends each code line with a line break. The last one is dropped, or the
            // block would be drawn with an empty line below it.
            if (_block.text.endsWith(u'\n'))
                _block.text.chop(1);
            _end();
            break;
        default:
            break;
        }
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void *detail)
    {
        // Counts spans of all types, including those that write no tag. _normalText does not cut
        // while it is above zero, so a tag is not opened in one piece and closed in another.
        ++_spanDepth;
        switch (type) {
        case MD_SPAN_EM:
            _out() += QLatin1String("<i>");
            break;
        case MD_SPAN_STRONG:
            _out() += QLatin1String("<b>");
            break;
        case MD_SPAN_DEL:
            _out() += QLatin1String("<s>");
            break;
        case MD_SPAN_CODE:
            // The thin spaces that pad the ground stand outside the code's own font: a fixed-width
            // font draws them a whole column wide, a gap after the code.
            _out() += QLatin1String("<span style=\"background-color:") + Theme::inlineCodeBackground().name(QColor::HexRgb)
                + QLatin1String("\">&#8202;<span style=\"font-family:'monospace'\">");
            break;
        case MD_SPAN_A: {
            // Escaped again where it is written, so that a quote in the address cannot end the
            // href attribute early.
            const QString href = attribute(static_cast<MD_SPAN_A_DETAIL *>(detail)->href);
            _out() += QLatin1String("<a href=\"") + href.toHtmlEscaped() + QLatin1String("\" style=\"color:")
                + Theme::link().name(QColor::HexRgb) + QLatin1String(";text-decoration:none\">");
            break;
        }
        case MD_SPAN_IMG:
            // An image is shown as its description, in italics: nothing is fetched.
            _out() += QLatin1String("<i>");
            break;
        default:
            break;
        }
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type)
    {
        --_spanDepth;
        switch (type) {
        case MD_SPAN_EM:
        case MD_SPAN_IMG:
            _out() += QLatin1String("</i>");
            break;
        case MD_SPAN_STRONG:
            _out() += QLatin1String("</b>");
            break;
        case MD_SPAN_DEL:
            _out() += QLatin1String("</s>");
            break;
        case MD_SPAN_CODE:
            // Mirrors enterSpan from the inside out: first the font's span, then the thin space,
            // then the ground's span.
            _out() += QLatin1String("</span>&#8202;</span>");
            break;
        case MD_SPAN_A:
            _out() += QLatin1String("</a>");
            break;
        default:
            break;
        }
        return 0;
    }

    int text(MD_TEXTTYPE type, const char *text, MD_SIZE size)
    {
        if (!_open)
            _begin(MarkdownBlock::Kind::Paragraph, true);
        const bool inSource = text >= _source.begin() && text < _source.end();
        if (std::exchange(_resumeAtLineStart, false) && inSource) {
            const char *lineStart = text;
            while (lineStart > _source.begin() && lineStart[-1] != '\n')
                --lineStart;
            resumes.append({_position(lineStart), blocks.size(), false});
        }
        if (_block.kind == MarkdownBlock::Kind::Code) {
            if (!inSource && size > 0 && text[0] == ' ')
                _indent = int(size);
            else
                _codeText(_indentBefore(text) + QString::fromUtf8(text, qsizetype(size)));
            return 0;
        }
        switch (type) {
        case MD_TEXT_SOFTBR:
            if (_keepLineBreaks)
                _out() += QLatin1String("<br>");
            else
                _out() += u' ';
            break;
        case MD_TEXT_BR:
            _out() += QLatin1String("<br>");
            break;
        case MD_TEXT_NULLCHAR:
            _out() += QChar(0xFFFD);
            break;
        case MD_TEXT_ENTITY:
            _out() += entity(QString::fromUtf8(text, qsizetype(size))).toHtmlEscaped();
            break;
        case MD_TEXT_HTML:
            // Raw HTML blocks keep their lines.
            _out() += escaped(text, size).replace(u'\n', QLatin1String("<br>"));
            break;
        default:
            _normalText(QString::fromUtf8(text, qsizetype(size)), inSource ? text : nullptr);
            break;
        }
        return 0;
    }

    // Stores a loose paragraph that is still open when the events end; without this its text would
    // be lost.
    void finish() { _endLoose(); }

private:
    struct List {
        bool ordered;
        unsigned next;
    };

    QString &_out()
    {
        // The reference points into _block, so it must be fetched again after _begin, _end or
        // _continue. Until a table has its first cell, text would go to the block itself.
        if (_block.kind == MarkdownBlock::Kind::Table && !_block.cells.isEmpty() && !_block.cells.last().isEmpty())
            return _block.cells.last().last();
        return _block.text;
    }

    void _begin(MarkdownBlock::Kind kind, bool loose = false)
    {
        _block = MarkdownBlock{};
        _block.kind = kind;
        _block.listDepth = int(_lists.size());
        _block.quoteDepth = _quoteDepth;
        // The marker and task are handed over, not copied, so the first block of a list item gets
        // them and a second paragraph in the same item has none.
        _block.marker = std::exchange(_marker, QString());
        _block.task = std::exchange(_task, -1);
        _open = true;
        _loose = loose;
        _length = 0;
        _lines = 0;
    }

    void _end()
    {
        if (!_open)
            return;
        // The move leaves _block without a usable value. Clearing _open makes a second call do
        // nothing and tells text() to begin a new block.
        blocks.append(std::move(_block));
        _open = false;
    }

    [[nodiscard]] bool _tooLargeForAGrid() const
    {
        qsizetype cells = 0;
        // Either limit is enough: a single row that is too wide, or too many cells in total.
        for (const QStringList &row : _block.cells) {
            if (row.size() > MarkdownParser::tableColumns)
                return true;
            cells += row.size();
        }
        return _block.alignments.size() > MarkdownParser::tableColumns || cells > MarkdownParser::tableCells;
    }

    /// Turns the open table into paragraph pieces: a row per line, the header row in bold, cut
    /// between cells once a piece holds paragraphPiece characters. Every cell's text is kept.
    void _tableAsText()
    {
        // The rows are taken out and the kind changed before any cut, because _continue copies the
        // kind into the next piece. A header of "a" and "b" followed by a row of "1" and "2"
        // becomes the pieces "<b>a | b</b>" and "1 | 2".
        const QList<QStringList> rows = std::exchange(_block.cells, {});
        _block.alignments.clear();
        _block.kind = MarkdownBlock::Kind::Paragraph;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const bool header = r == 0;
            if (r > 0)
                _continue();
            // _continue assigns the new piece to the same _block, so this reference then names the
            // new piece's empty text.
            QString &out = _block.text;
            for (qsizetype c = 0; c < rows[r].size(); ++c) {
                // Tested before a cell is added, so a piece can pass the limit by the cell that
                // crossed it, but no cell is split. In the header the bold is closed here and
                // opened again below, as the new piece starts empty.
                if (out.size() > MarkdownParser::paragraphPiece) {
                    if (header)
                        out += QLatin1String("</b>");
                    _continue();
                }
                if (!out.isEmpty())
                    out += QLatin1String(" | ");
                else if (header)
                    out += QLatin1String("<b>");
                out += rows[r][c];
            }
            if (header && !out.isEmpty())
                out += QLatin1String("</b>");
        }
    }

    /// Ends the paragraph of a tight list item, which has no block of its own.
    void _endLoose()
    {
        // A block opened by its own event is left alone here; its leave event ends it.
        if (_open && _loose)
            _end();
    }

    /// Starts the next piece of the open block, without a gap before it.
    void _continue()
    {
        // The marker and task are left out on purpose: they belong beside the first piece. The
        // depths are copied so that the pieces line up.
        MarkdownBlock next;
        next.kind = _block.kind;
        next.language = _block.language;
        next.listDepth = _block.listDepth;
        next.quoteDepth = _block.quoteDepth;
        next.continued = true;
        const bool loose = _loose;
        // Set before _end, which moves the block into the list. Whoever gathers a code block
        // follows this flag from piece to piece.
        if (_block.kind == MarkdownBlock::Kind::Code)
            _block.continues = true;
        _end();
        _block = std::move(next);
        _open = true;
        _loose = loose;
        _length = 0;
        _lines = 0;
    }

    /// @p at is where @p text stands in the source, or null when it is not the source's own.
    void _normalText(const QString &text, const char *at)
    {
        qsizetype from = 0;
        // Cut only between words and outside spans, so that every piece is whole rich text.
        while (_spanDepth == 0 && _block.kind == MarkdownBlock::Kind::Paragraph
               && _length + (text.size() - from) > MarkdownParser::paragraphPiece) {
            const qsizetype space =
                text.indexOf(u' ', from + std::max<qsizetype>(0, MarkdownParser::paragraphPiece - _length));
            if (space < 0)
                break;
            appendEscaped(_out(), QStringView(text).mid(from, space - from));
            _continue();
            from = space + 1;
            // Read again from a letter, the text after the cut is the same paragraph's: no block
            // starts with one.
            if (at && _topLevel() && from < text.size() && text[from].isLetter() && text[from].unicode() < 0x80)
                resumes.append({_position(at) + from, blocks.size(), true});
        }
        appendEscaped(_out(), QStringView(text).mid(from));
        _length += text.size() - from;
    }

    /// The indent of a code line that starts at @p text, as written. The parser reports it as
    /// spaces, which would turn a Makefile's or Go file's tabs into spaces; tabs count to the next
    /// multiple of four columns, as the parser counted them.
    QString _indentBefore(const char *text)
    {
        // Taken and reset in one step, so the indent applies to one line's text and not to the
        // next.
        const int indent = std::exchange(_indent, 0);
        if (indent == 0)
            return {};
        // The columns have to be counted from the start of the source line, because the width of a
        // tab depends on where it stands.
        const char *lineStart = text;
        while (lineStart > _source.begin() && lineStart[-1] != '\n')
            --lineStart;
        int column = 0;
        QList<int> columns; // the column each character of the line starts at
        for (const char *c = lineStart; c < text; ++c) {
            columns.append(column);
            column = *c == '\t' ? (column / 4 + 1) * 4 : column + 1;
        }
        // The column at which the reported indent begins; what lies before it belongs to the list
        // or quote around the code.
        const int from = column - indent;
        qsizetype first = columns.size();
        // Steps back over the blanks that lie wholly inside the indent. For a line of one tab and
        // "x" with a reported indent of 4, the tab starts at column 0, which is from, so it is
        // kept as a tab.
        while (first > 0 && columns[first - 1] >= from && (lineStart[first - 1] == ' ' || lineStart[first - 1] == '\t'))
            --first;
        // The columns those blanks take up. If the same tab comes with a reported indent of 2,
        // from is 2 and the tab starts before it: nothing is covered, and the result is two
        // spaces.
        const int covered = first < columns.size() ? column - columns[first] : 0;
        // A tab cut by the indent of the block around the code leaves its remaining columns as spaces.
        return QString(indent - covered, u' ') + QString::fromLatin1(lineStart + first, text - (lineStart + first));
    }

    void _codeText(const QString &text)
    {
        _block.text += text;
        // Cuts after a whole line once the piece holds codePiece of them. The line break at the
        // cut is dropped, so a reader that joins the pieces has to put it back.
        if (text.endsWith(u'\n') && ++_lines >= MarkdownParser::codePiece) {
            _block.text.chop(1);
            _continue();
        }
    }

    [[nodiscard]] bool _topLevel() const { return _lists.isEmpty() && _quoteDepth == 0; }

    /// The UTF-16 position of the source byte @p at; asked for in the order of the source.
    qsizetype _position(const char *at)
    {
        for (; _counted < at; ++_counted) {
            const auto byte = static_cast<unsigned char>(*_counted);
            // One unit per character, two for one beyond the basic plane (a four-byte sequence).
            _units += (byte & 0xC0) != 0x80;
            _units += byte >= 0xF0;
        }
        return _units;
    }

    QByteArrayView _source;
    /// How far _position has counted, and the UTF-16 units before it.
    const char *_counted = nullptr;
    qsizetype _units = 0;
    bool _resumeAtLineStart = false;
    // The width in columns of an indent already reported, waiting for its line's text.
    int _indent = 0;
    MarkdownBlock _block;
    bool _open = false;
    // Whether the open block was begun by text alone, with no event of its own to end it.
    bool _loose = false;
    // Characters of text in the current piece, compared with paragraphPiece.
    qsizetype _length = 0;
    // Finished code lines in the current piece, compared with codePiece.
    int _lines = 0;
    int _spanDepth = 0;
    int _quoteDepth = 0;
    // The lists around the current position, outermost first: the size is the depth, and the last
    // entry numbers the next item.
    QList<List> _lists;
    QString _marker;
    int _task = -1;
    bool _keepLineBreaks = false;
};

} // namespace

QList<MarkdownBlock> MarkdownParser::parse(const QString &markdown, LineBreaks lineBreaks)
{
    QList<Resume> resumes;
    return parse(QStringView(markdown), lineBreaks, resumes);
}

QList<MarkdownBlock> MarkdownParser::parse(QStringView markdown, LineBreaks lineBreaks, QList<Resume> &resumes)
{
    const QByteArray utf8 = markdown.toUtf8();
    Builder builder(utf8, lineBreaks);
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
    parser.enter_block = [](MD_BLOCKTYPE type, void *detail, void *self) {
        return static_cast<Builder *>(self)->enterBlock(type, detail);
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void *, void *self) { return static_cast<Builder *>(self)->leaveBlock(type); };
    parser.enter_span = [](MD_SPANTYPE type, void *detail, void *self) {
        return static_cast<Builder *>(self)->enterSpan(type, detail);
    };
    parser.leave_span = [](MD_SPANTYPE type, void *, void *self) { return static_cast<Builder *>(self)->leaveSpan(type); };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *self) {
        return static_cast<Builder *>(self)->text(type, text, size);
    };
    md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &builder);
    builder.finish();
    resumes = std::move(builder.resumes);
    return std::move(builder.blocks);
}
