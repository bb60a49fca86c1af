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
    QList<int> roles{ContentRole, MarkdownRole, ThinkingRole, OpenRole};
    const qsizetype settled = settledLength(_partial);
    if (settled != _announcedSettled) {
        _announcedSettled = settled;
        roles.append(SettledRole);
    }
    const QModelIndex row = index(_stored);
    Q_EMIT dataChanged(row, row, roles);
}

qsizetype MessageListModel::settledLength(const QString &markdown)
{
    qsizetype settled = 0;
    bool inFence = false;
    qsizetype lineStart = 0;
    // Only whole lines count: the last one may still grow.
    for (qsizetype end; (end = markdown.indexOf(u'\n', lineStart)) >= 0; lineStart = end + 1) {
        const QStringView line = QStringView(markdown).mid(lineStart, end - lineStart).trimmed();
        if (line.startsWith(u"```") || line.startsWith(u"~~~"))
            inFence = !inFence;
        else if (!inFence && line.isEmpty())
            settled = end + 1;
    }
    return settled;
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : _stored + (_streaming ? 1 : 0);
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const bool streaming = index.row() >= _stored;
    QString content;
    QString messageRole = QStringLiteral("assistant");
    std::optional<std::int64_t> tokens;
    std::optional<double> cost;
    if (streaming) {
        content = _partial;
    } else {
        const auto &message = _session->messages.at(static_cast<std::size_t>(index.row()));
        content = message->content;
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
    case SettledRole:
        return streaming ? content.left(settledLength(content)) : content;
    case OpenRole:
        return streaming ? DisplayText::bubbleMarkdown(content.mid(settledLength(content)), true) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {{ContentRole, "content"}, {MarkdownRole, "markdown"},  {RoleRole, "role"},
            {IsUserRole, "isUser"},   {AuthorRole, "authorName"},  {MetaRole, "meta"},
            {StreamingRole, "isStreaming"}, {ThinkingRole, "thinking"}, {SettledRole, "settledMarkdown"},
            {OpenRole, "openMarkdown"}};
}

void MessageListModel::update(const ChatState &state)
{
    const SessionPtr &session = state.currentSession;
    const int stored = session ? static_cast<int>(session->messages.size()) : 0;
    const bool streaming = session && state.isStreaming;

    // Only a new piece of the answer in progress: announced with the next ones.
    if (session == _session && stored == _stored && streaming && _streaming) {
        if (_partial != state.partialResponse) {
            _partial = state.partialResponse;
            if (!_streamingRowTimer.isActive())
                _streamingRowTimer.start();
        }
        return;
    }
    _streamingRowTimer.stop();

    if (session != _session) {
        beginResetModel();
        _session = session;
        _stored = stored;
        _streaming = streaming;
        _partial = state.partialResponse;
        _announcedSettled = settledLength(_partial);
        endResetModel();
        return;
    }

    // The same session object only ever gains messages at its end, so the rows before the old
    // count stay as they are; rows after it are added, removed or changed.
    const int oldRows = rowCount();
    const int newRows = stored + (streaming ? 1 : 0);
    const int firstChanged = _stored;
    if (newRows > oldRows) {
        beginInsertRows({}, oldRows, newRows - 1);
        _stored = stored;
        _streaming = streaming;
        _partial = state.partialResponse;
        endInsertRows();
    } else if (newRows < oldRows) {
        beginRemoveRows({}, newRows, oldRows - 1);
        _stored = stored;
        _streaming = streaming;
        _partial = state.partialResponse;
        endRemoveRows();
    } else {
        const bool changed = stored != _stored || streaming != _streaming;
        _stored = stored;
        _streaming = streaming;
        _partial = state.partialResponse;
        if (!changed)
            return;
    }
    _announcedSettled = settledLength(_partial);
    const int lastChanged = std::min(oldRows, newRows) - 1;
    if (firstChanged <= lastChanged)
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged));
}
