#include "presentation/markdown/block_heights.h"

#include "presentation/theme/theme.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

/// The line height and the average advance of a typeface at a size, measured once.
struct Metrics {
    qreal lineHeight;
    qreal advance;
};

Metrics measure(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    const QFontMetricsF metrics(font);
    static const QString sample = QStringLiteral("Use binary search to find the place, then insert it; the cost is O(log n).");
    return {metrics.lineSpacing(), metrics.horizontalAdvance(sample) / sample.size()};
}

const Metrics &prose(int pixelSize)
{
    static const Metrics sizes[] = {measure(Theme::fontFamily(), 14), measure(Theme::fontFamily(), 15),
                                    measure(Theme::fontFamily(), 17), measure(Theme::fontFamily(), 19),
                                    measure(Theme::fontFamily(), 22)};
    switch (pixelSize) {
    case 15:
        return sizes[1];
    case 17:
        return sizes[2];
    case 19:
        return sizes[3];
    case 22:
        return sizes[4];
    default:
        return sizes[0];
    }
}

/// The characters rich text shows, and its hard line breaks.
struct Shown {
    qsizetype characters = 0;
    int breaks = 0;
};

Shown shownOf(const QString &richText)
{
    Shown shown;
    bool inTag = false;
    for (qsizetype i = 0; i < richText.size(); ++i) {
        const QChar c = richText[i];
        if (inTag) {
            inTag = c != u'>';
        } else if (c == u'<') {
            inTag = true;
            if (QStringView(richText).mid(i + 1, 2) == u"br")
                ++shown.breaks;
        } else if (c == u'&') {
            const qsizetype end = richText.indexOf(u';', i);
            i = end < 0 ? i : end;
            ++shown.characters;
        } else {
            ++shown.characters;
        }
    }
    return shown;
}

/// Lines of @p characters wrapped at @p width; a wrapped line loses about half a word.
qreal wrappedLines(qsizetype characters, qreal advance, qreal width)
{
    const qreal perLine = std::max<qreal>(1, width / advance - 3);
    return std::max<qreal>(1, std::ceil(characters / perLine));
}

} // namespace

qreal BlockHeights::estimate(const MarkdownBlock &block, int row, qreal width)
{
    // The same gaps and indents the block items draw.
    using Kind = MarkdownBlock::Kind;
    const qreal gap = row == 0 || block.continued ? 0
                    : block.kind == Kind::Heading ? 18
                    : block.listDepth > 0 && !block.marker.isEmpty() ? 6 : 12;
    const qreal inner = std::max<qreal>(40, width - block.quoteDepth * 16 - block.listDepth * 22 - (block.quoteDepth > 0 ? 6 : 0));
    switch (block.kind) {
    case Kind::Paragraph:
    case Kind::Heading: {
        static const int sizes[] = {14, 22, 19, 17, 15, 14, 14};
        const Metrics &metrics = prose(sizes[std::clamp(block.kind == Kind::Heading ? block.level : 0, 0, 6)]);
        const Shown shown = shownOf(block.text);
        return gap + (wrappedLines(shown.characters, metrics.advance, inner) + shown.breaks) * metrics.lineHeight;
    }
    case Kind::Code: {
        static const Metrics mono = measure(Theme::monoFontFamily(), 13);
        const qreal lines = block.text.count(u'\n') + 1;
        return gap + (block.continued ? 0 : 42) + lines * mono.lineHeight + (block.continues ? 0 : 10);
    }
    case Kind::Table: {
        qreal height = 0;
        const qreal column = inner / std::max<qsizetype>(1, block.alignments.size());
        for (const QStringList &cells : block.cells) {
            qreal lines = 1;
            for (const QString &cell : cells)
                lines = std::max(lines, wrappedLines(shownOf(cell).characters, prose(14).advance, std::min<qreal>(column, 360) - 24));
            height += lines * prose(14).lineHeight + 14;
        }
        return gap + height;
    }
    case Kind::Rule:
        return gap + 17;
    }
    return gap;
}

void BlockHeights::update(const QList<MarkdownBlock> &blocks, qsizetype from, qreal width)
{
    from = std::clamp<qsizetype>(from, 0, qsizetype(_tops.size()) - 1);
    _tops.resize(blocks.size() + 1);
    for (qsizetype row = from; row < blocks.size(); ++row)
        _tops[row + 1] = _tops[row] + estimate(blocks[row], int(row), width);
}

int BlockHeights::rowAt(qreal y) const
{
    if (_tops.size() < 2)
        return -1;
    const auto after = std::upper_bound(_tops.begin(), _tops.end() - 1, y);
    return std::clamp(int(after - _tops.begin()) - 1, 0, int(_tops.size()) - 2);
}

qreal BlockHeights::top(int row) const
{
    return row >= 0 && row < int(_tops.size()) ? _tops[row] : total();
}

qreal BlockHeights::height(int row) const
{
    return row >= 0 && row + 1 < int(_tops.size()) ? _tops[row + 1] - _tops[row] : 0;
}
