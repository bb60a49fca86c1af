/*
 * Gives the chart each bar's place, width, height and label by role; an index without a row gives
 * an empty value.
 */
#include "presentation/screens/usage/daily_bar_list_model.h"

QVariant DailyBarListModel::data(const QModelIndex &index, int role) const
{
    const DailyBar *bar = rowAt(index);
    if (!bar)
        return {};
    switch (role) {
    case PositionRole:
        return bar->position;
    case WidthRole:
        return bar->width;
    case BarHeightRole:
        return bar->barHeight;
    case ValueRole:
        return bar->value;
    default:
        return {};
    }
}

// The slot's width is not named "width", which a QML Item delegate already has.
QHash<int, QByteArray> DailyBarListModel::roleNames() const
{
    return {{PositionRole, "position"}, {WidthRole, "slotWidth"}, {BarHeightRole, "barHeight"}, {ValueRole, "value"}};
}
