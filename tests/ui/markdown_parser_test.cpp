#include "presentation/markdown/code_highlighter.h"
#include "presentation/markdown/markdown_block_model.h"
#include "presentation/markdown/markdown_parser.h"
#include "presentation/theme/theme.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

/// A block in one short line: its kind, where it sits, and its text without styles, e.g.
/// "p l1 •: item", "h2: Title", "code[cpp]: int x;", "table left|center|right: a|b / 1|2".
QString describe(const MarkdownBlock &block)
{
    static const char *kinds[] = {"p", "h", "code", "table", "rule"};
    QString out = QString::fromLatin1(kinds[int(block.kind)]);
    if (block.kind == MarkdownBlock::Kind::Heading)
        out += QString::number(block.level);
    if (block.kind == MarkdownBlock::Kind::Code)
        out += u'[' + block.language + u']';
    if (block.quoteDepth > 0)
        out += u" q"_s + QString::number(block.quoteDepth);
    if (block.listDepth > 0)
        out += u" l"_s + QString::number(block.listDepth);
    if (!block.marker.isEmpty())
        out += u' ' + block.marker;
    if (block.task >= 0)
        out += block.task ? u" [x]"_s : u" [ ]"_s;
    if (block.kind == MarkdownBlock::Kind::Rule)
        return out;
    static const QRegularExpression style(u" style=\"[^\"]*\"|&#8202;"_s);
    QString text = block.text;
    if (block.kind == MarkdownBlock::Kind::Table) {
        static const char *aligns[] = {"-", "left", "center", "right"};
        QStringList alignments, rows;
        for (MarkdownBlock::Align align : block.alignments)
            alignments.append(QString::fromLatin1(aligns[int(align)]));
        for (const QStringList &row : block.cells)
            rows.append(row.join(u'|'));
        out += u' ' + alignments.join(u'|');
        text = rows.join(u" / "_s);
    }
    return out + u": "_s + text.remove(style);
}

QStringList describeAll(const QString &markdown)
{
    QStringList out;
    for (const MarkdownBlock &block : MarkdownParser::parse(markdown))
        out.append(describe(block));
    return out;
}

} // namespace

class MarkdownParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocks_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("heading and inline spans")
            << u"## Title\n\nSome *soft*\nbreak, **bold**, ~~gone~~ and `a<b`.\n"_s
            << QStringList{u"h2: Title"_s, u"p: Some <i>soft</i> break, <b>bold</b>, <s>gone</s> and <span><span>a&lt;b</span></span>."_s};
        QTest::newRow("fenced and indented code keep their lines")
            << u"```cpp\nint x;\n  if (x) {}\n```\n\n    plain\n    lines\n"_s
            << QStringList{u"code[cpp]: int x;\n  if (x) {}"_s, u"code[]: plain\nlines"_s};
        QTest::newRow("code keeps its tabs")
            << u"```make\nall:\n\tcc -o x x.c\n\t  \tx\n```\n\n- item\n\n  ```\n  \tin list\n  ```\n"_s
            << QStringList{u"code[make]: all:\n\tcc -o x x.c\n\t  \tx"_s, u"p l1 \u2022: item"_s, u"code[] l1: \tin list"_s};
        QTest::newRow("nested lists")
            << u"- a\n  - b\n    - c\n- d\n"_s
            << QStringList{u"p l1 \u2022: a"_s, u"p l2 \u25e6: b"_s, u"p l3 \u25aa: c"_s, u"p l1 \u2022: d"_s};
        QTest::newRow("ordered list keeps its start")
            << u"3. three\n4. four\n"_s << QStringList{u"p l1 3.: three"_s, u"p l1 4.: four"_s};
        QTest::newRow("loose item with two paragraphs")
            << u"- one\n\n  two\n"_s << QStringList{u"p l1 \u2022: one"_s, u"p l1: two"_s};
        QTest::newRow("task list")
            << u"- [ ] todo\n- [x] done\n"_s
            << QStringList{u"p l1 \u2022 [ ]: todo"_s, u"p l1 \u2022 [x]: done"_s};
        QTest::newRow("quote holding a list and code")
            << u"> said\n> - item\n>\n> ```\n> x\n> ```\n"_s
            << QStringList{u"p q1: said"_s, u"p q1 l1 \u2022: item"_s, u"code[] q1: x"_s};
        QTest::newRow("table with alignment")
            << u"| a | *b* | c | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n| x |\n"_s
            << QStringList{u"table left|center|right|-: a|<i>b</i>|c|d / 1|2|3|4 / x|||"_s};
        QTest::newRow("rule between paragraphs")
            << u"above\n\n---\n\nbelow"_s << QStringList{u"p: above"_s, u"rule"_s, u"p: below"_s};
        QTest::newRow("fence left open while streaming")
            << u"Look:\n\n```py\nprint(1)\nprint("_s << QStringList{u"p: Look:"_s, u"code[py]: print(1)\nprint("_s};
        QTest::newRow("raw HTML is text")
            << u"<div onclick=\"x\">hi</div>\n\na <b>b</b>"_s
            << QStringList{u"p: &lt;div onclick=&quot;x&quot;&gt;hi&lt;/div&gt;"_s, u"p: a &lt;b&gt;b&lt;/b&gt;"_s};
        QTest::newRow("links and autolinks")
            << u"[site](https://a.example/x?q=1&r=2) and https://b.example."_s
            << QStringList{u"p: <a href=\"https://a.example/x?q=1&amp;r=2\">site</a> and "
                           "<a href=\"https://b.example\">https://b.example</a>."_s};
        QTest::newRow("unicode and right-to-left text")
            << u"\u0645\u0631\u062d\u0628\u0627 **\u0628\u0627\u0644\u0639\u0627\u0644\u0645** \U0001F600 na\u00efve"_s
            << QStringList{u"p: \u0645\u0631\u062d\u0628\u0627 <b>\u0628\u0627\u0644\u0639\u0627\u0644\u0645</b> \U0001F600 na\u00efve"_s};
        QTest::newRow("character references")
            << u"&copy; &#x1F600; &#0; &bogus; a&amp;b"_s
            << QStringList{u"p: \u00a9 \U0001F600 \ufffd &amp;bogus; a&amp;b"_s};
        QTest::newRow("empty text") << QString() << QStringList{};
    }

    void blocks()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, blocks);
        QCOMPARE(describeAll(markdown), blocks);
    }

    // Long blocks come in bounded pieces that join back to the whole, so a piece streaming into
    // the end of one lays out only its last piece.
    // Inline code's thin padding stands outside its fixed-width font (which would draw it a whole
    // column wide), and a prompt's single line breaks are kept when asked for.
    void inlineCodeAndLineBreaks()
    {
        const QString code = MarkdownParser::parse(u"run `ls` now"_s).constFirst().text;
        QVERIFY2(code.contains(u"&#8202;<span style=\"font-family:'monospace'\">ls</span>&#8202;"_s), qPrintable(code));
        QCOMPARE(MarkdownParser::parse(u"one\ntwo"_s).constFirst().text, u"one two"_s);
        QCOMPARE(MarkdownParser::parse(u"one\ntwo"_s, MarkdownParser::LineBreaks::kept).constFirst().text, u"one<br>two"_s);
    }

    void longBlocksComeInPieces()
    {
        QString words;
        while (words.size() < 5 * MarkdownParser::paragraphPiece)
            words += u"word "_s;
        words = words.trimmed();
        QStringList codeLines;
        for (int i = 0; i < 3 * MarkdownParser::codePiece + 7; ++i)
            codeLines.append(u"line %1 <"_s.arg(i));
        MarkdownBlockModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setMarkdown(words + u"\n\n```c\n"_s + codeLines.join(u'\n') + u"\n```\n"_s);

        QStringList paragraph, code;
        for (int row = 0; row < model.blocks().size(); ++row) {
            const MarkdownBlock &block = model.blocks()[row];
            QCOMPARE(block.continued, row > 0 && model.blocks()[row - 1].kind == block.kind);
            if (block.kind == MarkdownBlock::Kind::Paragraph) {
                QVERIFY(block.text.size() <= MarkdownParser::paragraphPiece + 5);
                paragraph.append(block.text);
            } else {
                QCOMPARE(block.kind, MarkdownBlock::Kind::Code);
                QVERIFY(block.text.count(u'\n') < MarkdownParser::codePiece);
                QCOMPARE(block.continues, row != model.blocks().size() - 1);
                code.append(block.text);
                QCOMPARE(model.codeOf(row), codeLines.join(u'\n'));
            }
        }
        QVERIFY(paragraph.size() >= 5);
        QCOMPARE(paragraph.join(u' '), words);
        QCOMPARE(code.size(), 4);
        QCOMPARE(code.join(u'\n'), codeLines.join(u'\n'));
        QCOMPARE(model.codeOf(0), QString());
    }

    // A table is a grid of items on screen: one too large for that is drawn as text, in
    // bounded pieces that keep every cell in order.
    void largeTablesBecomeText_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows"); // below the header
        QTest::addColumn<bool>("grid");
        QTest::newRow("widest grid") << MarkdownParser::tableColumns << 2 << true;
        QTest::newRow("one column too many") << MarkdownParser::tableColumns + 1 << 2 << false;
        QTest::newRow("50,000 columns") << 50'000 << 1 << false;
        QTest::newRow("too many cells") << 10 << MarkdownParser::tableCells / 10 << false;
    }
    void largeTablesBecomeText()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(bool, grid);
        QStringList lines;
        QStringList cells;
        for (int r = 0; r <= rows; ++r) {
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row.append(u"r%1c%2"_s.arg(r).arg(c));
            cells += row;
            lines.append(u"| "_s + row.join(u" | "_s) + u" |"_s);
            if (r == 0)
                lines.append(u"|"_s + QStringList(columns, u"---"_s).join(u'|') + u"|"_s);
        }
        const QList<MarkdownBlock> blocks = MarkdownParser::parse(lines.join(u'\n'));
        if (grid) {
            QCOMPARE(blocks.size(), 1);
            QCOMPARE(blocks[0].kind, MarkdownBlock::Kind::Table);
            QCOMPARE(blocks[0].cells.size(), rows + 1);
            return;
        }
        QString text;
        for (const MarkdownBlock &block : blocks) {
            QCOMPARE(block.kind, MarkdownBlock::Kind::Paragraph);
            QCOMPARE(block.continued, &block != &blocks.first());
            QVERIFY(block.text.size() <= MarkdownParser::paragraphPiece + 64);
            text += block.text + u" | "_s;
        }
        text.remove(u"<b>"_s).remove(u"</b>"_s);
        QCOMPARE(text, cells.join(u" | "_s) + u" | "_s);
    }

    // A 100,000-line message parses in one go, into pieces no larger than the bounds.
    void hundredThousandLines()
    {
        QString markdown;
        for (int i = 0; i < 100000; ++i) {
            if (i % 1000 == 0)
                markdown += i % 2000 == 0 ? u"```js\n"_s : u"```\n\n"_s;
            markdown += i % 5 == 0 ? u"- item %1\n"_s.arg(i) : u"const v%1 = %1;\n"_s.arg(i);
        }
        QElapsedTimer clock;
        clock.start();
        const QList<MarkdownBlock> blocks = MarkdownParser::parse(markdown);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(u"%1 ms"_s.arg(clock.elapsed())));
        QVERIFY(blocks.size() > 1000);
        for (const MarkdownBlock &block : blocks) {
            QVERIFY(block.text.count(u'\n') < MarkdownParser::codePiece);
            QVERIFY(block.text.size() < MarkdownParser::paragraphPiece * 2);
        }
    }

    // As an answer grows, rows before its last block are never announced again.
    void growingTextChangesOnlyTheEnd()
    {
        const QString answer = u"# Plan\n\nFirst **step**.\n\n```sh\nls -l\ncd /tmp\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- one\n- two\n"_s;
        MarkdownBlockModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        int lowestChanged = 0;
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &from) { lowestChanged = std::min(lowestChanged, from.row()); });
        int rows = 0;
        for (qsizetype end = 1; end <= answer.size(); ++end) {
            lowestChanged = std::numeric_limits<int>::max();
            model.setMarkdown(answer.left(end));
            if (lowestChanged != std::numeric_limits<int>::max())
                QVERIFY2(lowestChanged >= rows - 2, qPrintable(answer.left(end)));
            rows = model.rowCount();
        }
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(model.data(model.index(2), MarkdownBlockModel::KindRole).toString(), u"code"_s);
        QCOMPARE(model.data(model.index(2), MarkdownBlockModel::CodeRole).toString(), u"ls -l\ncd /tmp"_s);
    }

    // Read from its end while it grows, a streaming answer comes out as the same blocks as read
    // whole, piece after piece, with the cursor at the end of its last row only; a link defined
    // at its end reaches back once it stops growing, and the cursor is gone.
    void growingTextReadFromItsEndMatchesAWholeRead()
    {
        QString longParagraph;
        for (int i = 0; longParagraph.size() < 7 * MarkdownParser::paragraphPiece; ++i)
            longParagraph += (i % 40 == 39 ? u"*x* "_s : u"word%1 "_s.arg(i % 997));
        const QString answer = u"# Plan\n\nFirst **step**, then more.\n\n"_s + longParagraph
            + u"\n\n## Next\nText under it.\n\n```sh\nls -l\n```\n\n- one\n- two\n\nAfter the list "_s + longParagraph
            + u"\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nSee [docs][d].\n\n[d]: https://example.com\n"_s;
        MarkdownBlockModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setGrowing(true);
        const QString cursor = u" \u2588"_s;
        // What a row draws: a table's last cell, code's lines, or the text of the rest.
        const auto drawn = [&model](int row) {
            const QModelIndex at = model.index(row);
            const QString kind = at.data(MarkdownBlockModel::KindRole).toString();
            if (kind == u"table"_s)
                return at.data(MarkdownBlockModel::CellsRole).toStringList().constLast();
            if (kind == u"code"_s)
                return at.data(MarkdownBlockModel::CodeRole).toString();
            return at.data(MarkdownBlockModel::RichTextRole).toString();
        };
        const qsizetype linkAt = answer.indexOf(u"[d]:"_s);
        for (qsizetype end = 1; end <= answer.size(); end += 1 + end % 97) {
            const QString shown = answer.left(end);
            model.setMarkdown(shown);
            const QString after = u"after %1 characters"_s.arg(end);
            if (end < linkAt) // before the definition, a whole read knows no more
                QVERIFY2(model.blocks() == MarkdownParser::parse(shown), qPrintable(after));
            const int last = model.rowCount() - 1;
            if (last >= 0 && model.index(last).data(MarkdownBlockModel::KindRole) != u"rule"_s)
                QVERIFY2(drawn(last).endsWith(cursor), qPrintable(after));
            if (last >= 1)
                QVERIFY2(!drawn(last - 1).endsWith(cursor), qPrintable(after));
        }
        model.setMarkdown(answer);
        model.setGrowing(false);
        QVERIFY(model.blocks() == MarkdownParser::parse(answer));
        QVERIFY(model.blocks().last().text.contains(u"<a href=\"https://example.com\""_s));
        QVERIFY(!drawn(model.rowCount() - 1).contains(u'\u2588'));
    }

    // An answer too long to read whole again on the GUI thread: the failure that ends it, set
    // after it stopped growing, is read from its end too, and comes out as a whole read would.
    void aVeryLongAnswerEndsReadFromItsEnd()
    {
        QString words;
        for (int i = 0; words.size() <= MarkdownBlockModel::wholeReadLimit; ++i)
            words += u"word%1 "_s.arg(i % 997);
        MarkdownBlockModel model;
        model.setGrowing(true);
        model.setMarkdown(words);
        model.setGrowing(false);
        const QString stored = words + u"\n\nError: the answer passed 1 MiB of text and was cut off there"_s;
        model.setMarkdown(stored);
        QVERIFY(model.blocks() == MarkdownParser::parse(stored));
    }

    // The estimated places of the blocks: each row starts where the one before ends, a row is
    // found from any point in it, narrower is taller, and a growing answer moves no row before
    // the one that grows.
    void estimatedPlaces()
    {
        const QString prose = u"A sentence of ordinary words that wraps over a line or two. "_s.repeated(8);
        const QString answer = u"# Plan\n\n"_s + prose + u"\n\n```sh\nls -l\ncd /tmp\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n---\n\n- one\n- two\n"_s;
        MarkdownBlockModel model;
        QSignalSpy grew(&model, &MarkdownBlockModel::estimatedHeightChanged);
        model.setWidth(700);
        model.setMarkdown(answer);
        QCOMPARE(model.rowCount(), 7);
        QVERIFY(grew.count() >= 1);
        qreal sum = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            QCOMPARE(model.rowTop(row), sum);
            QVERIFY2(model.rowHeight(row) > 10, qPrintable(QString::number(row)));
            QCOMPARE(model.rowAt(sum), row);
            QCOMPARE(model.rowAt(sum + model.rowHeight(row) - 0.5), row);
            sum += model.rowHeight(row);
        }
        QCOMPARE(model.estimatedHeight(), sum);
        QCOMPARE(model.rowAt(-50), 0);
        QCOMPARE(model.rowAt(sum + 50), 6);
        // Code: its lines and the header; the long paragraph: several wrapped lines.
        QVERIFY(model.rowHeight(2) > 2 * model.rowHeight(6));
        QVERIFY(model.rowHeight(1) > 3 * model.rowHeight(6));

        const qreal paragraphAt700 = model.rowHeight(1);
        model.setWidth(350);
        QVERIFY(model.rowHeight(1) > 1.6 * paragraphAt700);

        const qreal lastTop = model.rowTop(6);
        model.setMarkdown(answer + u"  and a longer last item that goes on"_s);
        QCOMPARE(model.rowTop(6), lastTop);
        QCOMPARE(MarkdownBlockModel().rowAt(0), -1);
    }

    // A search's match is found in the text the rows draw, at the positions of their text items:
    // past inline marks and entities, in a later row, inside highlighted code, in a table's cell.
    void findMatch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("marked");
        QTest::newRow("past marks and an entity") << u"CREME brulee"_s << 2 << -1 << u"Crème brûlée"_s;
        QTest::newRow("in a heading") << u"titel"_s << 0 << -1 << u"Tïtel"_s;
        QTest::newRow("in code") << u"int CREME"_s << 3 << -1 << u"int crème"_s;
        QTest::newRow("in a table cell") << u"zurich"_s << 4 << 5 << u"Zürich"_s;
        QTest::newRow("only in the Markdown marks") << u"**bold"_s << -1 << -1 << QString();
    }
    void findMatch()
    {
        QFETCH(QString, query);
        QFETCH(int, row);
        QFETCH(int, cell);
        QFETCH(QString, marked);
        MarkdownBlockModel model;
        model.setMarkdown(u"# A Tïtel\n\nFirst paragraph.\n\nSome **bold** & `code`, then *Crème* brûlée.\n\n"
                          "```c\nint crème = 1; // <ok>\n```\n\n"
                          "| city | note |\n|---|---|\n| Bern |\n| by train | to *Zürich* |\n"_s);
        const QVariantMap match = model.findMatch(query);
        QCOMPARE(match[u"row"_s].toInt(), row);
        QCOMPARE(match[u"cell"_s].toInt(), cell);
        if (row < 0)
            return;
        // What the row's (or the cell's) rich-text item holds, positions and all.
        QTextDocument drawn;
        drawn.setHtml(cell < 0 ? model.data(model.index(row), MarkdownBlockModel::RichTextRole).toString()
                               : model.data(model.index(row), MarkdownBlockModel::CellsRole).toStringList()[cell]);
        QCOMPARE(drawn.toPlainText().mid(match[u"start"_s].toInt(), match[u"length"_s].toInt()), marked);
    }

    void languageNames_data()
    {
        QTest::addColumn<QString>("fence");
        QTest::addColumn<QString>("file");
        QTest::newRow("cpp") << u"cpp"_s << u"cpp.lang"_s;
        QTest::newRow("C++ in capitals") << u"C++"_s << u"cpp.lang"_s;
        QTest::newRow("python by extension") << u"py"_s << u"python.lang"_s;
        QTest::newRow("ts") << u"ts"_s << u"javascript.lang"_s;
        QTest::newRow("tsx") << u"tsx"_s << u"javascript.lang"_s;
        QTest::newRow("console") << u"console"_s << u"sh.lang"_s;
        QTest::newRow("rust") << u"rust"_s << u"rust.lang"_s;
        QTest::newRow("json") << u"json"_s << u"json.lang"_s;
        QTest::newRow("diff") << u"diff"_s << u"diff.lang"_s;
        QTest::newRow("plain text") << u"text"_s << QString();
        QTest::newRow("unknown") << u"brainfudge"_s << QString();
        QTest::newRow("none") << QString() << QString();
    }

    void languageNames()
    {
        QFETCH(QString, fence);
        QFETCH(QString, file);
        QCOMPARE(CodeHighlighter::languageFile(fence), file);
    }

    // Known languages are coloured from the palette; unknown ones are drawn plain, and the code's
    // own text survives either way.
    void highlighting()
    {
        const QString keyword = Theme::codeColour("keyword").name();
        const QString type = Theme::codeColour("type").name();
        const QString comment = Theme::codeColour("comment").name();
        const QString cpp = CodeHighlighter::toRichText(u"int a = b < c; // x & y\nreturn a;"_s, u"cpp"_s);
        QVERIFY2(cpp.contains(u"<span style=\"color:%1\">int</span>"_s.arg(type)), qPrintable(cpp));
        QVERIFY2(cpp.contains(u"<span style=\"color:%1\">return</span>"_s.arg(keyword)), qPrintable(cpp));
        QVERIFY2(cpp.contains(u"<span style=\"color:%1\">// x &amp; y</span>"_s.arg(comment)), qPrintable(cpp));
        QVERIFY(cpp.contains(u"b &lt; c"_s));
        QCOMPARE(cpp.count(u'\n'), 1);

        // A line too long for the library's expressions is drawn plain; the lines after it are
        // still coloured.
        const QString longLine = u"// "_s + QString(5000, u'w');
        const QString afterLong = CodeHighlighter::toRichText(longLine + u"\nreturn 1;"_s, u"cpp"_s);
        QVERIFY(afterLong.contains(QString(5000, u'w')));
        QVERIFY(afterLong.contains(u"<span style=\"color:%1\">return</span>"_s.arg(keyword)));

        const QString plain = CodeHighlighter::toRichText(u"int a = b < c;"_s, u"brainfudge"_s);
        QVERIFY(!plain.contains(u"<span"_s));
        QVERIFY(plain.contains(u"int a = b &lt; c;"_s));
    }

    // Links are told apart from the page at the contrast text needs (4.5:1).
    void linkContrast()
    {
        const auto luminance = [](const QColor &c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        for (const QColor &ground : {Theme::pageBackground(), Theme::codePanel()}) {
            const double ratio = (luminance(Theme::link()) + 0.05) / (luminance(ground) + 0.05);
            QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
        }
    }
};

QTEST_MAIN(MarkdownParserTest)
#include "markdown_parser_test.moc"
