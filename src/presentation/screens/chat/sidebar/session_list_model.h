#pragma once

#include "presentation/blocs/chat_state.h"

#include <QAbstractListModel>

#include <cstdint>
#include <optional>
#include <vector>

/// The sidebar's rows: one per stored session that is not deleted, in the order of the chat
/// state's list (by creation) or, when the user asks, by last activity, newest first.
class SessionListModel : public QAbstractListModel
{
    Q_OBJECT
    /// Whether the rows stand by their last message (newest first) rather than by creation.
    Q_PROPERTY(bool byActivity READ byActivity WRITE setByActivity NOTIFY byActivityChanged)
    /// The row of the open chat, -1 for none: the sidebar keeps it in view.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,    ///< the title as shown: "Untitled Chat" when it is empty
        RawTitleRole, ///< the stored title, which the rename field starts from
        SelectedRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /// Follows @p sessions with the row of @p selectedId selected: rows that only changed are
    /// updated in place, a different set of sessions replaces them all.
    void update(const QList<SessionRef> &sessions, std::uint64_t selectedId);

    [[nodiscard]] bool byActivity() const { return _byActivity; }
    void setByActivity(bool byActivity);
    [[nodiscard]] int selectedRow() const;

    /// The tooltip of the row of @p sessionId, read from the store when asked for (on hover), so
    /// that it names the last message as it is then.
    Q_INVOKABLE [[nodiscard]] QString tipFor(qint64 sessionId) const;
    /// The row's tooltip: @p title and, on a second line, when its last message was written.
    [[nodiscard]] static QString tipText(const QString &title, std::optional<DateTime> lastMessage);

Q_SIGNALS:
    void byActivityChanged();
    void selectedRowChanged();

private:
    struct Row {
        std::uint64_t id = 0;
        QString title;
        bool selected = false;
        SessionRef session;
    };
    std::vector<Row> _rows;
    QList<SessionRef> _sessions;
    std::uint64_t _selectedId = 0;
    bool _byActivity = false;
    int _selectedRow = -1;
};
