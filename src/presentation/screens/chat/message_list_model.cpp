#include "presentation/screens/chat/message_list_model.h"

#include "presentation/formatting/display_text.h"

#include <algorithm>

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    _streamingRowTimer.setSingleShot(true);
    _streamingRowTimer.setInterval(16);
    connect(&_streamingRowTimer, &QTimer::timeout, this, &MessageListModel::_announceStreamingRow);
}

void MessageListModel::_announceStreamingRow()
{
    if (!_streaming)
        return;
    const QModelIndex row = index(_stored + static_cast<int>(_unsaved.size()));
    Q_EMIT dataChanged(row, row, {ContentRole, MarkdownRole, ThinkingRole});
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : _stored + static_cast<int>(_unsaved.size()) + (_streaming ? 1 : 0);
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int unsavedRow = index.row() - _stored;
    const bool unsaved = unsavedRow >= 0 && unsavedRow < _unsaved.size();
    const bool streaming = unsavedRow >= _unsaved.size();
    QString content;
    QString messageRole = QStringLiteral("assistant");
    std::optional<std::int64_t> tokens;
    std::optional<double> cost;
    bool damaged = false;
    if (streaming) {
        content = _partial;
    } else {
        const MessagePtr &message =
            unsaved ? _unsaved.at(unsavedRow) : _session->messages.at(static_cast<std::size_t>(index.row()));
        damaged = message->damaged;
        content = damaged ? DisplayText::damagedMessage(message->id) : message->content;
        messageRole = message->role;
        tokens = message->estimatedTokens;
        cost = message->estimatedCost;
    }
    switch (role) {
    case ContentRole:
        return content;
    case MarkdownRole:
        return DisplayText::bubbleMarkdown(content, streaming);
    case RoleRole:
        return messageRole;
    case IsUserRole:
        return messageRole == QLatin1String("user");
    case AuthorRole:
        return DisplayText::authorName(messageRole);
    case MetaRole:
        return DisplayText::messageMeta(tokens, cost);
    case StreamingRole:
        return streaming;
    case ThinkingRole:
        return streaming && content.isEmpty();
    case DamagedRole:
        return damaged;
    case UnsavedRole:
        return unsaved;
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {{ContentRole, "content"}, {MarkdownRole, "markdown"},  {RoleRole, "role"},
            {IsUserRole, "isUser"},   {AuthorRole, "authorName"},  {MetaRole, "meta"},
            {StreamingRole, "isStreaming"}, {ThinkingRole, "thinking"},
            {DamagedRole, "damaged"},  {UnsavedRole, "unsaved"}};
}

void MessageListModel::update(const ChatState &state)
{
    const SessionPtr &session = state.currentSession;
    const int stored = session ? static_cast<int>(session->messages.size()) : 0;
    const bool streaming = session && state.isStreaming;
    QList<MessagePtr> unsaved;
    for (const UnsavedReply &reply : state.unsavedReplies) {
        if (session && reply.session->id == session->id)
            unsaved.append(reply.message);
    }

    // Only a new piece of the answer in progress: announced with the next ones.
    if (session == _session && stored == _stored && unsaved == _unsaved && streaming && _streaming) {
        if (_partial != state.partialResponse) {
            _partial = state.partialResponse;
            if (!_streamingRowTimer.isActive())
                _streamingRowTimer.start();
        }
        return;
    }
    _streamingRowTimer.stop();

    // Unsaved answers sit between the stored messages and the one in progress: a list with any
    // is rebuilt rather than grown (they are rare).
    if (session != _session || unsaved != _unsaved || !unsaved.isEmpty()) {
        beginResetModel();
        _session = session;
        _unsaved = std::move(unsaved);
        _take(stored, streaming, state.partialResponse);
        endResetModel();
        return;
    }
    _grow(stored, streaming, state.partialResponse);
}

void MessageListModel::_take(int stored, bool streaming, const QString &partial)
{
    _stored = stored;
    _streaming = streaming;
    _partial = partial;
}

void MessageListModel::_grow(int stored, bool streaming, const QString &partial)
{
    // The same session object only ever gains messages at its end, so the rows before the old
    // count stay as they are; rows after it are added, removed or changed.
    const int oldRows = rowCount();
    const int newRows = stored + (streaming ? 1 : 0);
    const int firstChanged = _stored;
    if (newRows > oldRows) {
        beginInsertRows({}, oldRows, newRows - 1);
        _take(stored, streaming, partial);
        endInsertRows();
    } else if (newRows < oldRows) {
        beginRemoveRows({}, newRows, oldRows - 1);
        _take(stored, streaming, partial);
        endRemoveRows();
    } else {
        const bool changed = stored != _stored || streaming != _streaming;
        _take(stored, streaming, partial);
        if (!changed)
            return;
    }
    const int lastChanged = std::min(oldRows, newRows) - 1;
    if (firstChanged <= lastChanged)
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged));
}

int MessageListModel::rowOf(qint64 messageId) const
{
    if (!_session)
        return -1;
    for (int row = 0; row < _stored; ++row) {
        if (_session->messages.at(static_cast<std::size_t>(row))->id == static_cast<std::uint64_t>(messageId))
            return row;
    }
    return -1;
}
