#pragma once

#include "presentation/components/row_list_model.h"

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// One entry of a cost-share chart.
struct CostShare {
    QString label;
    QString percent; ///< "12.5%"
    QString dollars; ///< "$1.23"
    double weight = 0; ///< the cost in dollars, the segment's width weight
    QColor colour;
};

/// The entries of a cost-share chart.
class ShareListModel : public RowListModel<CostShare>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the usage screen model")

public:
    enum Role {
        LabelRole = Qt::UserRole + 1,
        PercentRole,
        DollarsRole,
        WeightRole,
        ColourRole,
    };

    using RowListModel::RowListModel;

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /// The segment weight and colour of @p row, for the chart's painter.
    Q_INVOKABLE [[nodiscard]] double weightAt(int row) const { return row >= 0 && row < rowCount() ? this->row(row).weight : 0; }
    Q_INVOKABLE [[nodiscard]] QColor colourAt(int row) const { return row >= 0 && row < rowCount() ? this->row(row).colour : QColor(); }
};
