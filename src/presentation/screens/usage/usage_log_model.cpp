#include "presentation/screens/usage/usage_log_model.h"

QVariant UsageLogModel::data(const QModelIndex &index, int role) const
{
    const UsageLogRow *row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case TitleRole:
        return row->title;
    case SubtitleRole:
        return row->subtitle;
    case CostRole:
        return row->cost;
    case BasisRole:
        return row->basis;
    default:
        return {};
    }
}

QHash<int, QByteArray> UsageLogModel::roleNames() const
{
    return {{TitleRole, "title"}, {SubtitleRole, "subtitle"}, {CostRole, "cost"}, {BasisRole, "basis"}};
}
