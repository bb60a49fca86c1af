#pragma once

#include "presentation/markdown/markdown_block.h"

#include <QList>

#include <vector>

/**
 * @brief Estimated heights of a message's blocks, and where each one starts.
 *
 * A very long message is drawn only where it is seen, so its height and the place of each block
 * cannot come from drawn items. They come from the text instead: lines of wrapped prose at the
 * typeface's average advance, lines of code, rows of a table. The figures depend only on the
 * text and the width, so they stay still while the message is read, however the drawn blocks
 * turn out.
 */
class BlockHeights
{
public:
    /// Estimates the rows of @p blocks from @p from on, keeping those before it, at @p width.
    void update(const QList<MarkdownBlock> &blocks, qsizetype from, qreal width);

    [[nodiscard]] qreal total() const { return _tops.empty() ? 0 : _tops.back(); }
    /// The row that holds @p y (clamped to the first and last rows); -1 without rows.
    [[nodiscard]] int rowAt(qreal y) const;
    [[nodiscard]] qreal top(int row) const;
    [[nodiscard]] qreal height(int row) const;

    /// The estimated height of @p block as the @p row th block of its message, gap included.
    [[nodiscard]] static qreal estimate(const MarkdownBlock &block, int row, qreal width);

private:
    /// Where each row starts, then the total: one more entry than rows.
    std::vector<qreal> _tops{0};
};
