#include "tools/transform/ui/CurveDisplay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tonvera::transform {

namespace {
constexpr double LogFloorHz = 20;   // where a logarithmic axis starts
const QColor Ground(0x08, 0x08, 0x10);
const QColor Grid(0x30, 0x38, 0x40);
const QColor Line(0x00, 0xFF, 0xFF);
const QColor Handle(0xFF, 0xB0, 0x20);
const QColor ScaleText(0xC0, 0xC0, 0xC0);
} // namespace

CurveDisplay::CurveDisplay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AudioTransformDisplay1"));
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setAccessibleName(tr("Filter curve"));
}

void CurveDisplay::setCurvePoints(const QVector<CurvePoint>& points)
{
    m_curve.setPoints(points);
    update();
    emit curveChanged();
}

void CurveDisplay::setSplineType(SplineType type)
{
    m_curve.setSplineType(type);
    update();
    emit curveChanged();
}

void CurveDisplay::setSplineSteepness(int steepness)
{
    m_curve.setSteepness(steepness);
    update();
    emit curveChanged();
}

void CurveDisplay::setBorderStyle(int style)
{
    m_border = std::clamp(style, 0, 3);
    update();
}

void CurveDisplay::setGridVisible(bool visible)
{
    m_grid = visible;
    update();
}

void CurveDisplay::setScaleXVisible(bool visible)
{
    m_scaleX = visible;
    update();
}

void CurveDisplay::setScaleYVisible(bool visible)
{
    m_scaleY = visible;
    update();
}

void CurveDisplay::setLogScale(bool logarithmic)
{
    m_log = logarithmic;
    update();
}

QRect CurveDisplay::plotArea() const
{
    const int edge = m_border == BorderNone ? 0 : 2;
    const int left = edge + (m_scaleY ? 34 : 4), bottom = edge + (m_scaleX ? 16 : 4);
    return QRect(left, edge + 6, width() - left - edge - 8, height() - bottom - edge - 6);
}

double CurveDisplay::xToHz(double x) const
{
    const QRect a = plotArea();
    const double t = std::clamp((x - a.left()) / std::max(1, a.width() - 1), 0.0, 1.0);
    if (!m_log)
        return FilterCurve::MinHz + t * (FilterCurve::MaxHz - FilterCurve::MinHz);
    return LogFloorHz * std::pow(FilterCurve::MaxHz / LogFloorHz, t);
}

double CurveDisplay::hzToX(double hz) const
{
    const QRect a = plotArea();
    double t = (hz - FilterCurve::MinHz) / (FilterCurve::MaxHz - FilterCurve::MinHz);
    if (m_log)
        t = std::log(std::max(hz, LogFloorHz) / LogFloorHz) / std::log(FilterCurve::MaxHz / LogFloorHz);
    return a.left() + t * (a.width() - 1);
}

float CurveDisplay::xValueAt(int x) const { return float(xToHz(x)); }

float CurveDisplay::yValueAt(int y) const
{
    const QRect a = plotArea();
    const double t = std::clamp(double(y - a.top()) / std::max(1, a.height() - 1), 0.0, 1.0);
    return float(FilterCurve::MaxDb - t * (FilterCurve::MaxDb - FilterCurve::MinDb));
}

QPoint CurveDisplay::pointAt(CurvePoint p) const
{
    const QRect a = plotArea();
    const double t = (FilterCurve::MaxDb - p.db) / (FilterCurve::MaxDb - FilterCurve::MinDb);
    return QPoint(int(std::lround(hzToX(p.hz))), int(std::lround(a.top() + t * (a.height() - 1))));
}

int CurveDisplay::pointNear(const QPoint& pos) const
{
    const QVector<CurvePoint>& points = m_curve.points();
    for (int i = 0; i < points.size(); ++i)
        if ((pointAt(points[i]) - pos).manhattanLength() <= 8)
            return i;
    return -1;
}

void CurveDisplay::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const int near = pointNear(pos);
    if (e->button() == Qt::RightButton) {
        if (near >= 0 && m_curve.removePoint(near)) {
            update();
            emit curveChanged();
        }
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    m_dragged = near >= 0 ? near : m_curve.addPoint({xToHz(pos.x()), yValueAt(pos.y())});
    if (near < 0) {
        update();
        emit curveChanged();
    }
}

void CurveDisplay::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    emit displayMouseMove(pos.x(), pos.y());
    if (m_dragged >= 0 && (e->buttons() & Qt::LeftButton)) {
        m_curve.movePoint(m_dragged, {xToHz(pos.x()), yValueAt(pos.y())});
        update();
        emit curveChanged();
    }
}

void CurveDisplay::mouseReleaseEvent(QMouseEvent*) { m_dragged = -1; }

void CurveDisplay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Ground);
    const QRect a = plotArea();
    QFont small = font();
    small.setPointSizeF(7);
    p.setFont(small);

    // Grid and scales: every 5 dB; every 2 kHz, or the decades on a logarithmic axis.
    QVector<double> hzMarks;
    if (m_log) {
        for (double decade = 100; decade <= FilterCurve::MaxHz; decade *= 10)
            hzMarks << decade;
    } else {
        for (double hz = 0; hz <= FilterCurve::MaxHz; hz += 2000)
            hzMarks << hz;
    }
    for (double hz : hzMarks) {
        const int x = int(std::lround(hzToX(hz)));
        if (m_grid) {
            p.setPen(Grid);
            p.drawLine(x, a.top(), x, a.bottom());
        }
        if (m_scaleX) {
            p.setPen(ScaleText);
            const QString text = hz >= 1000 ? QStringLiteral("%1k").arg(hz / 1000) : QString::number(hz);
            p.drawText(QRect(x - 20, a.bottom() + 2, 40, 12), Qt::AlignHCenter | Qt::AlignTop, text);
        }
    }
    for (int db = int(FilterCurve::MinDb); db <= int(FilterCurve::MaxDb); db += 5) {
        const int y = pointAt({0, double(db)}).y();
        if (m_grid) {
            p.setPen(db == 0 ? Grid.lighter(160) : Grid);
            p.drawLine(a.left(), y, a.right(), y);
        }
        if (m_scaleY && db % 10 == 0) {
            p.setPen(ScaleText);
            p.drawText(QRect(0, y - 6, a.left() - 4, 12), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1").arg(db));
        }
    }

    // The curve, one vertex per pixel column, and its points.
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (int x = a.left(); x <= a.right(); ++x) {
        const QPoint at = pointAt({xToHz(x), m_curve.levelAt(xToHz(x))});
        if (x == a.left())
            path.moveTo(x, at.y());
        else
            path.lineTo(x, at.y());
    }
    p.setPen(QPen(Line, 1.5));
    p.drawPath(path);
    p.setPen(Handle);
    p.setBrush(Handle);
    for (const CurvePoint& point : m_curve.points())
        p.drawRect(QRect(pointAt(point) - QPoint(2, 2), QSize(5, 5)));

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    switch (m_border) {
    case BorderSingle:
        p.setPen(QColor(0xE0, 0xE0, 0xE0));
        p.drawRect(frame);
        break;
    case BorderLowered:
    case BorderRaised: {
        const QColor dark(0x40, 0x40, 0x40), light(0xE0, 0xE0, 0xE0);
        const QColor topLeft = m_border == BorderLowered ? dark : light, bottomRight = m_border == BorderLowered ? light : dark;
        for (int i = 0; i < 2; ++i) {
            const QRect r = frame.adjusted(i, i, -i, -i);
            p.setPen(topLeft);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(bottomRight);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        break;
    }
    default:
        break;
    }
}

} // namespace tonvera::transform
