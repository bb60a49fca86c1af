#pragma once

#include "presentation/components/row_list_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

/// One bar of the daily cost chart, or one tick of its time axis (no height, no value).
struct DailyBar {
    /// Where the day's slot starts and how wide it is, as shares of the axis (0 to 1); a tick
    /// stands at the middle of its day's slot.
    double position = 0;
    double width = 0;
    double barHeight = 0; ///< 0 to 100
    QString value; ///< "Jan 5: $0.12", on hover and for screen readers; a tick's label: "Jan 5"
};

/// The daily cost chart's bars (days with a cost, oldest first, placed by their date on the
/// axis, so that days without a cost show as gaps), or its axis ticks.
class DailyBarListModel : public RowListModel<DailyBar>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the usage screen model")

public:
    enum Role {
        PositionRole = Qt::UserRole + 1,
        WidthRole,
        BarHeightRole,
        ValueRole,
    };

    using RowListModel::RowListModel;

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
};
