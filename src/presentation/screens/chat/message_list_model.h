#pragma once

#include "presentation/blocs/chat_state.h"

#include <QAbstractListModel>
#include <QTimer>

/**
 * @brief The chat area's list: the messages of the current session, its answers that could not
 * be stored, then, while a reply streams, one more row for the answer in progress.
 *
 * Follows each chat state in small steps so that a long session stays cheap to show: a stored
 * message adds a row, a streamed piece changes only the last row, and the finished answer takes
 * the place of the row that showed it growing. Only a different session object resets the list.
 * Pieces that arrive faster than frames are drawn are announced together, at most once per
 * frame interval, so that the growing answer is laid out once per frame and not once per piece
 * (the bubble draws it as Markdown blocks, see MarkdownBlockModel, so a piece lays out only its last block).
 */
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        ContentRole = Qt::UserRole + 1, ///< the text as stored or received so far
        MarkdownRole,                   ///< what the bubble renders (a streaming answer ends in a cursor)
        RoleRole,                       ///< "user", "assistant", ...
        IsUserRole,
        AuthorRole,    ///< "You" or "Vantor"
        MetaRole,      ///< "· 42 tokens ($0.000063)" or empty
        StreamingRole, ///< the answer in progress
        ThinkingRole,  ///< the answer in progress before its first text
        DamagedRole,   ///< a stored message that cannot be read
        UnsavedRole,   ///< an answer that could not be stored (offers "Retry saving")
    };

    explicit MessageListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void update(const ChatState &state);

    /// The row of the stored message @p messageId, -1 when the current session has none.
    Q_INVOKABLE [[nodiscard]] int rowOf(qint64 messageId) const;

private:
    void _announceStreamingRow();
    /// Takes the counts and the partial answer of a state, with no announcement.
    void _take(int stored, bool streaming, const QString &partial);
    /// Follows a state of the same session: announces the rows added, removed or changed.
    void _grow(int stored, bool streaming, const QString &partial);

    QTimer _streamingRowTimer;
    SessionPtr _session;
    int _stored = 0;
    /// The current session's answers that could not be stored, drawn after the stored ones.
    QList<MessagePtr> _unsaved;
    bool _streaming = false;
    QString _partial;
};
