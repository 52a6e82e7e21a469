// The curve of the FFT filter as the curve display edits it: points of frequency (Hz) and level (dB)
// on axes from 0 to 22050 Hz and -20 to 20 dB, smoothed between the points by a spline.
//
// Spline types: None joins the points by straight lines; One is a cardinal spline (smooth, may swing a
// little past the points); Two is a monotone cubic (smooth, never swings past its neighbours). The
// steepness (2 to 64) tightens both: the tangents at the points are (64 - steepness) / 32 times their
// usual value (the slope between the neighbours for One, their harmonic mean for Two), so 2 is loosest,
// 32 is the ordinary curve (Catmull-Rom for One) and 64 makes sharp corners at the points.
#pragma once
#include "components/transform/Effect.h"

#include <QVector>

namespace tonvera::transform {

enum class SplineType { None = 0, One = 1, Two = 2 };

class FilterCurve {
public:
    static constexpr double MinHz = 0, MaxHz = 22050, MinDb = -20, MaxDb = 20;

    FilterCurve();   // flat at 0 dB: one point at each end

    const QVector<CurvePoint>& points() const { return m_points; }
    // Adds a point inside the axes (the ends stay the ends); returns its index.
    int addPoint(CurvePoint p);
    // Moves a point: the two end points keep their frequency, the others stay between their neighbours.
    void movePoint(int index, CurvePoint p);
    // Removes a point other than the two ends; false when it may not be removed.
    bool removePoint(int index);
    void setPoints(const QVector<CurvePoint>& points);   // sorted and kept inside the axes; ends added

    void setSplineType(SplineType type) { m_type = type; }
    SplineType splineType() const { return m_type; }
    void setSteepness(int steepness);
    int steepness() const { return m_steepness; }

    // The smoothed level at hz, in dB, inside the vertical axis.
    double levelAt(double hz) const;
    // The curve at count evenly spaced frequencies from MinHz to MaxHz (the display's PointCount and
    // Curve), as (Hz, dB) points for the filter.
    QVector<CurvePoint> sampled(int count) const;

private:
    double tangent(int i) const;
    CurvePoint clamped(CurvePoint p) const;

    QVector<CurvePoint> m_points;
    SplineType m_type = SplineType::One;
    int m_steepness = 32;
};

} // namespace tonvera::transform
