/*
 * Keeps the sidebar's chat rows in step with the stored sessions, leaving out deleted ones and
 * ordering by last activity on request. Each update remembers its sessions and selected id, so
 * that setByActivity can rebuild the rows without a new state. update filters, sorts, finds the
 * selected row, and then resets the model or reports single rows. Each row also holds its session,
 * through which tipFor reads the last message time.
 */
#include "presentation/screens/chat/sidebar/session_list_model.h"

#include "presentation/formatting/display_text.h"

#include <QLocale>
#include <QScopeGuard>

#include <algorithm>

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

void SessionListModel::setByActivity(bool byActivity)
{
    if (byActivity == _byActivity)
        return;
    _byActivity = byActivity;
    // The flag is set first because update sorts by it; the remembered sessions keep the list's
    // own order, so turning the sort off brings that order back.
    update(_sessions, _selectedId);
    Q_EMIT byActivityChanged();
}

int SessionListModel::selectedRow() const
{
    return _selectedRow;
}

void SessionListModel::update(const QList<SessionRef> &sessions, std::uint64_t selectedId)
{
    _sessions = sessions;
    _selectedId = selectedId;
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(sessions.size()));
    for (const SessionRef &session : sessions) {
        if (!session->deletedAt)
            rows.push_back({session->id, session->title, session->id == selectedId, session});
    }
    if (_byActivity) {
        // A chat with no message yet stands by when it was made.
        const auto activity = [](const Row &row) { return row.session->lastMessageAt.value_or(row.session->createdAt); };
        // A stable sort leaves chats with equal times in the list's order, so they don't swap
        // places between updates.
        std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) { return activity(a) > activity(b); });
    }
    const auto selected = std::find_if(rows.begin(), rows.end(), [](const Row &row) { return row.selected; });
    const int selectedRow = selected == rows.end() ? -1 : static_cast<int>(selected - rows.begin());
    // Runs on both ways out of update, once the rows are in place, so a listener asking for the
    // row finds it in the model. A selected chat that is deleted gives -1.
    const auto announceSelected = qScopeGuard([&] {
        if (selectedRow != _selectedRow) {
            _selectedRow = selectedRow;
            Q_EMIT selectedRowChanged();
        }
    });

    // Compared after sorting: a message that lifts a chat from row 3 to row 0 changes the order
    // and resets the model.
    const bool sameSessions = rows.size() == _rows.size()
        && std::equal(rows.begin(), rows.end(), _rows.begin(), [](const Row &a, const Row &b) { return a.id == b.id; });
    if (!sameSessions) {
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].title == _rows[i].title && rows[i].selected == _rows[i].selected) {
            // Nothing shown has changed, yet the new session is kept for tipFor.
            _rows[i].session = std::move(rows[i].session);
            continue;
        }
        _rows[i] = std::move(rows[i]);
        const QModelIndex changed = index(static_cast<int>(i));
        Q_EMIT dataChanged(changed, changed);
    }
}

QString SessionListModel::tipFor(qint64 sessionId) const
{
    const auto row = std::find_if(_rows.begin(), _rows.end(),
                                  [sessionId](const Row &r) { return r.id == static_cast<std::uint64_t>(sessionId); });
    if (row == _rows.end())
        return {};
    return tipText(DisplayText::sessionTitle(row->title), row->session->lastMessageAt);
}

QString SessionListModel::tipText(const QString &title, std::optional<DateTime> lastMessage)
{
    if (!lastMessage)
        return title + QStringLiteral("\nNo messages yet");
    // Gives, for example, "Apr 14, 2025, 3:05 PM" in local time, in English whatever the system
    // language.
    return title + QStringLiteral("\nLast message ")
        + QLocale(QLocale::English).toString(toLocalQDateTime(*lastMessage), QStringLiteral("MMM d, yyyy, h:mm AP"));
}
