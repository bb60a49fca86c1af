#pragma once

#include "presentation/blocs/chat_state.h"

#include <QAbstractListModel>
#include <QTimer>

/**
 * @brief The chat area's list: the conversation of the current session, its answers that could
 * not be stored, then, while the session's answer streams, one more row for the answer in progress.
 *
 * A message with several versions (regenerated, edited) is one row, showing its newest version
 * until the user flips to another (showVersion). An answer's versions are those that answered
 * the prompt version shown above it: flipping the prompt flips its answer. A failed try is no
 * version: it is a row of its own, before the answer that came after it or after the answer it
 * followed. The answer being replaced while a new version streams is left out meanwhile.
 *
 * Follows each chat state in small steps so that a long session stays cheap to show: a stored
 * message adds a row, a streamed piece changes only the last row, and the finished answer takes
 * the place of the row that showed it growing. Only a different session object resets the list.
 * Pieces are announced together, at most about 30 times a second, so that the growing answer is
 * laid out and drawn at that pace and not once per piece or per frame
 * (the bubble draws it as Markdown blocks, see MarkdownBlockModel, so a piece lays out only its last block).
 */
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
    /// Whether the chat has stored messages before the first row, not read yet (a long chat is
    /// read from its end, a page at a time: ChatScreenModel::loadEarlier).
    Q_PROPERTY(bool hasEarlier READ hasEarlier NOTIFY hasEarlierChanged)

public:
    enum Role {
        ContentRole = Qt::UserRole + 1, ///< the Markdown text as stored or received so far
        RoleRole,                       ///< "user", "assistant", ...
        IsUserRole,
        AuthorRole,    ///< "You" or "Vantor"
        MetaRole,      ///< an answer's billed counts and cost, a prompt's size (DisplayText::messageMeta)
        StreamingRole, ///< the answer in progress
        ThinkingRole,  ///< the answer in progress before its first text
        DamagedRole,   ///< a stored message that cannot be read
        UnsavedRole,   ///< an answer that could not be stored (offers "Retry saving")
        FailedRole,    ///< an exchange that failed: drawn as an error, offers "Retry"
        StoppedRole,   ///< an answer the user stopped
        VersionCountRole, ///< how many versions the message has (1 for most)
        VersionLabelRole, ///< "1/2" while it has more than one, else empty
        ReasoningRole,    ///< the model's thinking before the answer, as sent; empty for none
        AttachmentsRole,  ///< the prompt's files (AttachmentActions::entry each); empty for none
    };

    explicit MessageListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /// Follows @p state. Returns whether it only grew the answer in progress, nothing else shown.
    bool update(const ChatState &state);

    [[nodiscard]] bool hasEarlier() const { return _session && _session->earlier.count > 0; }

    /// The row of the stored message @p messageId, -1 when the current session has none (or it
    /// is not read yet).
    Q_INVOKABLE [[nodiscard]] int rowOf(qint64 messageId) const;
    /// Shows the version @p step (-1 or +1) away from the one row @p row shows, within bounds.
    void showVersion(int row, int step);

    /// The row of the message "Edit" applies to (the last prompt), or -1.
    [[nodiscard]] int lastPromptRow() const;
    /// The row of the answer "Regenerate" applies to (the last row, an answer), or -1.
    [[nodiscard]] int lastAnswerRow() const;
    /// The text of the message row @p row shows; empty for none.
    [[nodiscard]] QString contentAt(int row) const;

Q_SIGNALS:
    void hasEarlierChanged();

private:
    /// One row: the versions of a stored message, oldest first, or an unsaved answer, or the
    /// answer in progress (no versions).
    struct Row {
        QList<MessageRef> versions;
        qsizetype shown = 0;
        bool unsaved = false;
        /// A failed try at an answer, shown apart from the answer's versions.
        bool failedTry = false;

        [[nodiscard]] bool streaming() const { return versions.isEmpty(); }
        [[nodiscard]] const MessageRef &message() const { return versions.at(shown); }
        [[nodiscard]] bool sameAs(const Row &other) const
        {
            return versions == other.versions && unsaved == other.unsaved;
        }
    };

    void _announceStreamingRow();
    [[nodiscard]] QList<Row> _rowsOf(const ChatState &state) const;
    /// The answer rows of @p answers (one message's versions, oldest first) below the prompt
    /// version @p prompt shows: its good versions as one row, its failed tries as rows apart.
    [[nodiscard]] static QList<Row> _answerRows(const Row &prompt, const Row &answers);
    /// Follows new rows of the same session: announces the rows added, removed or changed.
    void _grow(QList<Row> rows);
    /// Follows the rows of the same session with its earlier messages read: announces the rows
    /// added before the ones shown.
    void _prepend(QList<Row> rows);

    QTimer _streamingRowTimer;
    OpenSessionRef _session;
    /// The stored messages the rows were built from, and the answer being replaced.
    qsizetype _stored = 0;
    std::uint64_t _replacing = 0;
    QList<MessageRef> _unsaved;
    QList<Row> _rows;
    /// The state the rows were last built from, to build them again when a prompt is flipped.
    ChatState _state;
    QString _partial;
    QString _partialReasoning;
};
