#include "presentation/components/progress_arc.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Each cycle the head sweeps this far ahead and the tail follows, so the arc as a whole moves
// on by this angle per cycle; 4 cycles make 1080 degrees, whole turns.
constexpr qreal cycleSweep = 270;
// The arc never shrinks below this, so it never vanishes.
constexpr qreal minimumSpan = 20;
// Extra turning of the whole arc per cycle (720 degrees per period: whole turns again).
constexpr qreal turnPerCycle = 180;

qreal easeInOut(qreal t)
{
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

} // namespace

ProgressArc::ProgressArc(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ProgressArc::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    update();
    Q_EMIT colorChanged();
}

void ProgressArc::setLineWidth(qreal lineWidth)
{
    if (qFuzzyCompare(_lineWidth, lineWidth))
        return;
    _lineWidth = lineWidth;
    update();
    Q_EMIT lineWidthChanged();
}

void ProgressArc::setPhase(qreal phase)
{
    if (qFuzzyCompare(_phase, phase))
        return;
    _phase = phase;
    update();
    Q_EMIT phaseChanged();
}

void ProgressArc::paint(QPainter *painter)
{
    const qreal cycle = std::floor(_phase);
    const qreal within = _phase - cycle;
    // The head moves in the first half of a cycle, the tail in the second.
    const qreal head = cycle * cycleSweep + easeInOut(std::min<qreal>(1, 2 * within)) * cycleSweep;
    const qreal tail = cycle * cycleSweep + easeInOut(std::max<qreal>(0, 2 * within - 1)) * cycleSweep;
    const qreal turn = _phase * turnPerCycle;

    const qreal inset = _lineWidth / 2;
    const QRectF ring = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(_color, _lineWidth, Qt::SolidLine, Qt::RoundCap));
    // QPainter counts angles counter-clockwise from three o'clock in 1/16 degree; the arc runs
    // clockwise from twelve o'clock.
    const qreal start = 90 - std::fmod(tail + turn, 360);
    const qreal span = -(head - tail + minimumSpan);
    painter->drawArc(ring, qRound(start * 16), qRound(span * 16));
}
