#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QSvgRenderer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

/**
 * @brief A vector image drawn as a one-colour silhouette: every painted pixel of the image
 * takes `color`, keeping its coverage.
 *
 * The implicit size is the image's own size; the image is scaled to fit the item with its
 * proportions kept, and centred.
 */
class SilhouetteImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// An SVG file, by a qrc: or file: URL.
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SilhouetteImage(QQuickItem *parent = nullptr);

    [[nodiscard]] QUrl source() const { return _source; }
    void setSource(const QUrl &source);
    [[nodiscard]] QColor color() const { return _color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();
    void colorChanged();

private:
    QUrl _source;
    QColor _color = Qt::white;
    QSvgRenderer _renderer;
};
