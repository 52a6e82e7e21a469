// The curve display of the FFT filter (`AudioTransformDisplay1`): draws a FilterCurve on axes from 0 to
// 22050 Hz and -20 to 20 dB, with an optional grid, scales and border, and lets the user shape it:
// a left click on the curve's ground adds a point and drags it, a left drag moves a point, a right click
// on a point removes it (the two end points stay; they move only up and down).
#pragma once
#include "tools/transform/FilterCurve.h"

#include <QWidget>

namespace tonvera::transform {

class CurveDisplay : public QWidget {
    Q_OBJECT
public:
    enum BorderStyle { BorderNone = 0, BorderSingle = 1, BorderLowered = 2, BorderRaised = 3 };

    explicit CurveDisplay(QWidget* parent = nullptr);

    const FilterCurve& curve() const { return m_curve; }
    void setCurvePoints(const QVector<CurvePoint>& points);

    void setSplineType(SplineType type);
    void setSplineSteepness(int steepness);   // 2 to 64
    void setBorderStyle(int style);           // BorderStyle
    int borderStyle() const { return m_border; }
    void setGridVisible(bool visible);
    bool gridVisible() const { return m_grid; }
    void setScaleXVisible(bool visible);
    bool scaleXVisible() const { return m_scaleX; }
    void setScaleYVisible(bool visible);
    bool scaleYVisible() const { return m_scaleY; }
    void setLogScale(bool logarithmic);       // logarithmic frequency axis (from 20 Hz)
    bool logScale() const { return m_log; }

    QString xUnit() const { return QStringLiteral("Hz"); }
    QString yUnit() const { return QStringLiteral("dB"); }
    // The axis values at a position of the widget (in its pixels).
    float xValueAt(int x) const;
    float yValueAt(int y) const;
    // The pixel of an axis value (for tests and drawing).
    QPoint pointAt(CurvePoint p) const;
    // The number of points of the curve the filter receives, and those points.
    int pointCount() const { return 512; }
    QVector<CurvePoint> filterCurve() const { return m_curve.sampled(pointCount()); }

signals:
    // The mouse moved over the display (widget pixels).
    void displayMouseMove(int x, int y);
    // The user changed the curve (added, moved or removed a point), or a spline setting changed it.
    void curveChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QRect plotArea() const;
    double xToHz(double x) const;
    double hzToX(double hz) const;
    int pointNear(const QPoint& pos) const;

    FilterCurve m_curve;
    int m_border = BorderNone;
    bool m_grid = true, m_scaleX = true, m_scaleY = true, m_log = false;
    int m_dragged = -1;
};

} // namespace tonvera::transform
