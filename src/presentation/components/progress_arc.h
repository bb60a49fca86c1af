#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

/**
 * @brief One frame of an indeterminate circular progress indicator: an arc whose head runs
 * ahead and whose tail catches up, turning as it goes.
 *
 * `phase` drives it: each whole unit is one grow-and-shrink cycle, and every 4 units the
 * drawing repeats exactly, so an animation of `phase` from 0 to 4 can loop seamlessly.
 */
class ProgressArc : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY phaseChanged)
    /// The phase after which the drawing repeats.
    Q_PROPERTY(qreal period READ period CONSTANT)

public:
    explicit ProgressArc(QQuickItem *parent = nullptr);

    [[nodiscard]] QColor color() const { return _color; }
    void setColor(const QColor &color);
    [[nodiscard]] qreal lineWidth() const { return _lineWidth; }
    void setLineWidth(qreal lineWidth);
    [[nodiscard]] qreal phase() const { return _phase; }
    void setPhase(qreal phase);
    [[nodiscard]] static qreal period() { return 4; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();
    void lineWidthChanged();
    void phaseChanged();

private:
    QColor _color = Qt::white;
    qreal _lineWidth = 2;
    qreal _phase = 0;
};
