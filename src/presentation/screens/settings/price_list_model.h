#pragma once

#include "presentation/blocs/chat_bloc.h"
#include "presentation/components/row_list_model.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// One model of the "Prices" card.
struct PriceRow {
    QString providerId;
    QString model;
    /// "$2.00 input, $0.50 cached input, $8.00 output per 1M tokens", or "price unknown".
    QString priceText;
    /// "price list, 2025-04-14" or "set by you"; empty without a price.
    QString origin;
    bool priceKnown = false;
    /// The base rate in US dollars per million tokens, for the edit fields (0 without a price).
    double input = 0.0;
    double cachedInput = 0.0;
    double output = 0.0;

    friend bool operator==(const PriceRow &, const PriceRow &) = default;
};

/**
 * @brief The "Prices" card: every model a stored chat uses, with its price and where it comes
 * from; a price set here is stored and applies to answers from then on.
 */
class PriceListModel : public RowListModel<PriceRow>
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatBloc *chatBloc READ chatBloc WRITE setChatBloc NOTIFY chatBlocChanged)

public:
    enum Role {
        ProviderIdRole = Qt::UserRole + 1,
        ModelRole,
        PriceTextRole,
        OriginRole,
        PriceKnownRole,
        InputRole,
        CachedInputRole,
        OutputRole,
    };

    explicit PriceListModel(QObject *parent = nullptr);

    /// The rows for @p state: the models of its sessions in the order first met, each priced
    /// by the user's prices over the shipped table.
    [[nodiscard]] static QList<PriceRow> rowsFor(const ChatState &state);

    [[nodiscard]] ChatBloc *chatBloc() const { return _chat; }
    void setChatBloc(ChatBloc *bloc);

    /// Stores the price typed for the model of @p row (dollars per million tokens, "." as the
    /// decimal point, an empty cached field meaning the input price). Returns false, storing
    /// nothing, when a figure is not a number of at least 0.
    Q_INVOKABLE bool setPrice(int row, const QString &input, const QString &cachedInput, const QString &output);

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void chatBlocChanged();

private:
    void _onChatState();

    QPointer<ChatBloc> _chat;
    QList<PriceRow> _shown;
};
