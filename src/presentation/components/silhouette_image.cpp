#include "presentation/components/silhouette_image.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QQmlFile>

Q_LOGGING_CATEGORY(lcSilhouette, "vantor.ui.image")

SilhouetteImage::SilhouetteImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SilhouetteImage::setSource(const QUrl &source)
{
    if (_source == source)
        return;
    _source = source;
    const QString path = QQmlFile::urlToLocalFileOrQrc(source);
    if (!_renderer.load(path))
        qCWarning(lcSilhouette) << "Cannot read the vector image" << source;
    const QSize size = _renderer.isValid() ? _renderer.defaultSize() : QSize();
    setImplicitSize(size.width(), size.height());
    update();
    Q_EMIT sourceChanged();
}

void SilhouetteImage::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    update();
    Q_EMIT colorChanged();
}

void SilhouetteImage::paint(QPainter *painter)
{
    if (!_renderer.isValid() || width() <= 0 || height() <= 0)
        return;
    QSizeF drawn = _renderer.defaultSize();
    drawn.scale(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height());
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    _renderer.render(painter, target);
    // The item's texture starts transparent, so filling "source in" recolours exactly what the
    // image covered, edge coverage included.
    painter->setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter->fillRect(target, _color);
}
