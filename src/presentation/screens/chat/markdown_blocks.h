#pragma once

#include <chrono>

#include <QAbstractListModel>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

/**
 * @brief A message body as a list of Markdown texts, one row each, for a bubble to draw.
 *
 * A stored message is one block. An answer that is still growing is cut into its blocks (the
 * text between blank lines outside fenced code), so that a new piece lays out only the block it
 * changed: finished blocks keep their rows and their laid-out text, and a block that finishes
 * adds a row instead of laying out everything before it again.
 *
 * Once the answer is stored it becomes one text again, selectable as a whole. Laying that out
 * costs as much as the whole answer, so it waits a moment after the split ends: the last pieces
 * keep their pace, and the one long layout falls when nothing on screen moves.
 */
class MarkdownBlocks : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(bool split READ split WRITE setSplit NOTIFY splitChanged)

public:
    enum Role { MarkdownRole = Qt::UserRole + 1 };

    explicit MarkdownBlocks(QObject *parent = nullptr);

    [[nodiscard]] QString markdown() const { return _markdown; }
    void setMarkdown(const QString &markdown);
    /// Whether the text is cut into blocks (while it grows) or kept whole. Turning it off takes
    /// effect after joinDelay.
    [[nodiscard]] bool split() const { return _split; }
    void setSplit(bool split);

    static constexpr std::chrono::milliseconds joinDelay{250};

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /// @p markdown cut after each blank line that ends some text outside a fenced code block (so
    /// a block may begin with more blank lines). Joined, the blocks are the text; an empty text
    /// has none. A block that is cut stays the same however the text grows after it.
    [[nodiscard]] static QStringList blocksOf(const QString &markdown);

Q_SIGNALS:
    void markdownChanged();
    void splitChanged();

private:
    /// Moves the rows to the blocks of the current text, changing only the rows that differ.
    void _update();

    QString _markdown;
    bool _split = false;
    QTimer _join;
    QStringList _blocks{QString()};
};
