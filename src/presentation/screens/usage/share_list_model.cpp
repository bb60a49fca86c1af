#include "presentation/screens/usage/share_list_model.h"

QVariant ShareListModel::data(const QModelIndex &index, int role) const
{
    const CostShare *share = rowAt(index);
    if (!share)
        return {};
    switch (role) {
    case LabelRole:
        return share->label;
    case PercentRole:
        return share->percent;
    case DollarsRole:
        return share->dollars;
    case WeightRole:
        return share->weight;
    case ColourRole:
        return share->colour;
    default:
        return {};
    }
}

QHash<int, QByteArray> ShareListModel::roleNames() const
{
    return {{LabelRole, "label"}, {PercentRole, "percent"}, {DollarsRole, "dollars"}, {WeightRole, "weight"}, {ColourRole, "colour"}};
}
