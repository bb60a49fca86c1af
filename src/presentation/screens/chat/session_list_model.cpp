/*
 * Serves chat sessions as list rows, each a copy of the session's id and title plus a flag for the
 * open chat. The view reads them through data by role, while update is the one way in: it builds
 * the new rows aside, compares them with those held, and then either resets the model or reports
 * single rows as changed.
 */
#include "presentation/screens/chat/session_list_model.h"

#include "presentation/formatting/display_text.h"

int SessionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant SessionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = _rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole:
        return QVariant::fromValue(static_cast<qint64>(row.id));
    case TitleRole:
        return DisplayText::sessionTitle(row.title);
    case RawTitleRole:
        return row.title;
    case SelectedRole:
        return row.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> SessionListModel::roleNames() const
{
    return {{IdRole, "sessionId"}, {TitleRole, "title"}, {RawTitleRole, "rawTitle"}, {SelectedRole, "selected"}};
}

void SessionListModel::update(const QList<SessionPtr> &sessions, std::uint64_t selectedId)
{
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(sessions.size()));
    for (const SessionPtr &session : sessions)
        rows.push_back({session->id, session->title, session->id == selectedId});

    // Ids are compared position by position, so the same chats in a new order also take the reset.
    const bool sameSessions = rows.size() == _rows.size()
        && std::equal(rows.begin(), rows.end(), _rows.begin(), [](const Row &a, const Row &b) { return a.id == b.id; });
    if (!sameSessions) {
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
        return;
    }
    // Here row i is the same chat before and after; only its title or selection can differ.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].title == _rows[i].title && rows[i].selected == _rows[i].selected)
            continue;
        _rows[i] = std::move(rows[i]);
        const QModelIndex changed = index(static_cast<int>(i));
        Q_EMIT dataChanged(changed, changed);
    }
}
