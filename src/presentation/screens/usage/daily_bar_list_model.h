#pragma once

#include "presentation/components/row_list_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

/// One bar of the daily cost chart.
struct DailyBar {
    QString day; ///< the two-digit day of the month
    double barHeight = 0; ///< 0 to 100
    QString value; ///< "Jan 5: $0.1234", on hover and for screen readers
};

/// The daily cost chart's bars, oldest day first.
class DailyBarListModel : public RowListModel<DailyBar>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the usage screen model")

public:
    enum Role {
        DayRole = Qt::UserRole + 1,
        BarHeightRole,
        ValueRole,
    };

    using RowListModel::RowListModel;

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
};
