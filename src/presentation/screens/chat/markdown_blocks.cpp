/*
 * Presents a text to a view either as a single row or as one row per finished block plus the part
 * still growing. A new text or a change of split goes through _update, which compares the wanted
 * blocks with the rows it has and announces only the difference. Splitting starts at once, while
 * joining waits for a single-shot timer, so split() stays true until that timer fires.
 */
#include "presentation/screens/chat/markdown_blocks.h"

#include <algorithm>

MarkdownBlocks::MarkdownBlocks(QObject *parent)
    : QAbstractListModel(parent)
{
    _join.setSingleShot(true);
    _join.setInterval(joinDelay);
    connect(&_join, &QTimer::timeout, this, [this] {
        // Cleared before _update, which reads it to choose between cut and whole text.
        _split = false;
        _update();
        Q_EMIT splitChanged();
    });
}

void MarkdownBlocks::setMarkdown(const QString &markdown)
{
    if (markdown == _markdown)
        return;
    _markdown = markdown;
    _update();
    Q_EMIT markdownChanged();
}

void MarkdownBlocks::setSplit(bool split)
{
    if (split) {
        // A join still pending would otherwise glue the text together while it grows again.
        _join.stop();
        if (_split)
            return;
        _split = true;
        _update();
        Q_EMIT splitChanged();
    } else if (_split && !_join.isActive()) {
        // Started only when idle, so repeated calls with false do not put off the join.
        _join.start();
    }
}

QStringList MarkdownBlocks::blocksOf(const QString &markdown)
{
    QStringList blocks;
    qsizetype blockStart = 0;
    bool blockHasText = false;
    bool inFence = false;
    qsizetype lineStart = 0;
    // Only whole lines can end a block: the last line may still grow. A cut block never changes
    // as the text grows.
    for (qsizetype end; (end = markdown.indexOf(u'\n', lineStart)) >= 0; lineStart = end + 1) {
        const QStringView line = QStringView(markdown).mid(lineStart, end - lineStart).trimmed();
        if (line.startsWith(u"```") || line.startsWith(u"~~~"))
            inFence = !inFence;
        if (!line.isEmpty()) {
            blockHasText = true;
        } else if (!inFence && blockHasText) {
            // The blank line goes with the block above it: "a\n\nb" is cut at the newline at 2
            // into "a\n\n" and leaves "b" as the rest.
            blocks.append(markdown.mid(blockStart, end + 1 - blockStart));
            blockStart = end + 1;
            blockHasText = false;
        }
    }
    if (blockStart < markdown.size())
        blocks.append(markdown.mid(blockStart));
    return blocks;
}

void MarkdownBlocks::_update()
{
    const QStringList next = _split ? blocksOf(_markdown) : QStringList{_markdown};
    const qsizetype before = _blocks.size();
    const qsizetype shared = std::min(before, next.size());
    qsizetype same = 0;
    // With rows "a\n\n" and "b", the text "a\n\nb\n\nc" leaves row 0 alone, changes row 1 to
    // "b\n\n" and inserts row 2.
    while (same < shared && _blocks[same] == next[same])
        ++same;
    if (same < shared) {
        std::copy(next.begin() + same, next.begin() + shared, _blocks.begin() + same);
        Q_EMIT dataChanged(index(int(same)), index(int(shared - 1)));
    }
    if (next.size() > before) {
        beginInsertRows({}, int(before), int(next.size() - 1));
        _blocks.append(next.mid(before));
        endInsertRows();
    } else if (next.size() < before) {
        beginRemoveRows({}, int(next.size()), int(before - 1));
        _blocks.resize(next.size());
        endRemoveRows();
    }
}

int MarkdownBlocks::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_blocks.size());
}

QVariant MarkdownBlocks::data(const QModelIndex &index, int role) const
{
    if (role != MarkdownRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return _blocks.at(index.row());
}

QHash<int, QByteArray> MarkdownBlocks::roleNames() const
{
    return {{MarkdownRole, "blockMarkdown"}};
}
