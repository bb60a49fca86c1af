#include "presentation/screens/settings/provider_card_list_model.h"

QVariant ProviderCardListModel::data(const QModelIndex &index, int role) const
{
    const ProviderCardRow *card = rowAt(index);
    if (!card)
        return {};
    switch (role) {
    case DisplayNameRole:
        return card->displayName;
    case ProviderIdRole:
        return card->providerId;
    case StoredKeyRole:
        return card->storedKey;
    case ConfiguredRole:
        return card->configured;
    case IconNameRole:
        return card->iconName;
    case KeyCheckTextRole:
        return card->keyCheckText;
    case KeyRefusedRole:
        return card->keyRefused;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProviderCardListModel::roleNames() const
{
    return {{DisplayNameRole, "displayName"}, {ProviderIdRole, "providerId"}, {StoredKeyRole, "storedKey"},
            {ConfiguredRole, "configured"}, {IconNameRole, "iconName"},   {KeyCheckTextRole, "keyCheckText"},
            {KeyRefusedRole, "keyRefused"}};
}
