#pragma once

#include "presentation/components/row_list_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

/// One provider card of the settings screen.
struct ProviderCardRow {
    QString displayName; ///< "Google Gemini"
    QString providerId;
    QString storedKey; ///< empty when none is stored
    bool configured = false;
    QString iconName;
    /// What the service said of the key last saved: "OpenAI accepted this key." or empty.
    QString keyCheckText;
    /// The service refused the stored key (it is kept, marked).
    bool keyRefused = false;
};

/// The settings screen's provider cards, in the catalog's order.
class ProviderCardListModel : public RowListModel<ProviderCardRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings screen model")

public:
    enum Role {
        DisplayNameRole = Qt::UserRole + 1,
        ProviderIdRole,
        StoredKeyRole,
        ConfiguredRole,
        IconNameRole,
        KeyCheckTextRole,
        KeyRefusedRole,
    };

    using RowListModel::RowListModel;

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
};
