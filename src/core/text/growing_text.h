#pragma once

#include <QString>
#include <QStringView>

/**
 * @brief A text that grows piece by piece and is read whole now and then: an answer streaming in.
 *
 * A reader of the whole text shares it, and a piece added to a shared text copies it whole there
 * and then, leaving the reader's copy beside the new one. So the pieces that come after a read
 * wait apart and join the text at the next read: a long answer is copied once per read, and two
 * copies of it live at once, the reader's and the next one, never a third.
 */
class GrowingText
{
public:
    void append(QStringView piece);

    [[nodiscard]] qsizetype size() const { return _whole.size() + _later.size(); }
    [[nodiscard]] bool isEmpty() const { return size() == 0; }

    /// The whole text so far, to be kept and shared by the reader.
    [[nodiscard]] const QString &whole() const;

    /// A new text, the whole text followed by @p end, made without touching this one (so a copy
    /// of this one may make it on another thread).
    [[nodiscard]] QString joined(QStringView end) const;

private:
    mutable QString _whole;
    /// The pieces since the whole text was last read.
    mutable QString _later;
};
