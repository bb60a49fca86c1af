#include "presentation/components/record_list_model.h"

RecordListModel::RecordListModel(QByteArrayList roles, QObject *parent)
    : QAbstractListModel(parent)
    , _roles(std::move(roles))
{
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    const int column = role - (Qt::UserRole + 1);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || column < 0 || column >= _roles.size())
        return {};
    return _rows.at(index.row()).value(column);
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < _roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, _roles.at(i));
    return names;
}

void RecordListModel::setRows(QList<Row> rows)
{
    const bool countChanges = rows.size() != _rows.size();
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void RecordListModel::setRow(int row, Row values)
{
    _rows[row] = std::move(values);
    Q_EMIT dataChanged(index(row), index(row));
}

QVariant RecordListModel::value(int row, const QByteArray &role) const
{
    const auto column = _roles.indexOf(role);
    return row >= 0 && row < _rows.size() && column >= 0 ? _rows.at(row).value(column) : QVariant();
}
