#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

/**
 * @brief A read-only list for a screen: rows of values, one per role, replaced as a whole.
 *
 * The screen models fill one per list they show (cards, chart entries, log rows); the role
 * names, given once at construction, are the names QML delegates read.
 */
class RecordListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen models")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    using Row = QVariantList;

    explicit RecordListModel(QByteArrayList roles, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /// Replaces every row; each holds one value per role, in the order of the roles.
    void setRows(QList<Row> rows);
    /// Replaces one row in place, so a delegate showing it stays on screen.
    void setRow(int row, Row values);

    /// The value of @p role (by name) in @p row, for C++ readers and tests.
    [[nodiscard]] Q_INVOKABLE QVariant value(int row, const QByteArray &role) const;

Q_SIGNALS:
    void countChanged();

private:
    QByteArrayList _roles;
    QList<Row> _rows;
};
