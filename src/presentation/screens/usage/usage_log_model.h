#pragma once

#include "presentation/components/row_list_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

/// One row of the usage log.
struct UsageLogRow {
    QString title; ///< the message on one line
    QString subtitle; ///< "openai · gpt-4o · Jan 5, 14:03"
    QString cost; ///< "$0.000012"
    QString basis; ///< "reported", "estimated", "estimated, price unknown"
};

/// The usage log's rows, oldest first.
class UsageLogModel : public RowListModel<UsageLogRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the usage screen model")

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        CostRole,
        BasisRole,
    };

    using RowListModel::RowListModel;

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
};
