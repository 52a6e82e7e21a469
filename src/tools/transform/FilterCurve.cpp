#include "tools/transform/FilterCurve.h"

#include <algorithm>
#include <cmath>

namespace tonvera::transform {

FilterCurve::FilterCurve() : m_points{{MinHz, 0}, {MaxHz, 0}} {}

CurvePoint FilterCurve::clamped(CurvePoint p) const
{
    return {std::clamp(p.hz, MinHz, MaxHz), std::clamp(p.db, MinDb, MaxDb)};
}

int FilterCurve::addPoint(CurvePoint p)
{
    p = clamped(p);
    p.hz = std::clamp(p.hz, MinHz + 1, MaxHz - 1);
    int i = 1;
    while (i < m_points.size() - 1 && m_points[i].hz < p.hz)
        ++i;
    m_points.insert(i, p);
    return i;
}

void FilterCurve::movePoint(int index, CurvePoint p)
{
    if (index < 0 || index >= m_points.size())
        return;
    p = clamped(p);
    if (index == 0 || index == m_points.size() - 1)
        p.hz = m_points[index].hz;
    else
        p.hz = std::clamp(p.hz, m_points[index - 1].hz, m_points[index + 1].hz);
    m_points[index] = p;
}

bool FilterCurve::removePoint(int index)
{
    if (index <= 0 || index >= m_points.size() - 1)
        return false;
    m_points.remove(index);
    return true;
}

void FilterCurve::setPoints(const QVector<CurvePoint>& points)
{
    *this = FilterCurve{};
    for (const CurvePoint& p : points) {
        if (p.hz <= MinHz)
            m_points.front().db = std::clamp(p.db, MinDb, MaxDb);
        else if (p.hz >= MaxHz)
            m_points.back().db = std::clamp(p.db, MinDb, MaxDb);
        else
            addPoint(p);
    }
}

void FilterCurve::setSteepness(int steepness) { m_steepness = std::clamp(steepness, 2, 64); }

double FilterCurve::tangent(int i) const
{
    const int n = int(m_points.size());
    const double looseness = (64.0 - m_steepness) / 32.0;
    if (i == 0 || i == n - 1)
        return 0;   // the curve leaves and reaches the ends level
    const CurvePoint &a = m_points[i - 1], &b = m_points[i], &c = m_points[i + 1];
    if (c.hz <= a.hz)
        return 0;
    if (m_type == SplineType::Two) {
        // Fritsch-Carlson: no tangent at a peak or valley, otherwise the harmonic mean of the two slopes.
        const double left = b.hz > a.hz ? (b.db - a.db) / (b.hz - a.hz) : 0;
        const double right = c.hz > b.hz ? (c.db - b.db) / (c.hz - b.hz) : 0;
        if (left * right <= 0)
            return 0;
        const double limit = 3 * std::min(std::abs(left), std::abs(right));   // keeps the pieces monotone
        return std::copysign(std::min(limit, looseness * std::abs(2 * left * right / (left + right))), left);
    }
    return looseness * (c.db - a.db) / (c.hz - a.hz);
}

double FilterCurve::levelAt(double hz) const
{
    hz = std::clamp(hz, MinHz, MaxHz);
    int i = 1;
    while (i < m_points.size() - 1 && m_points[i].hz < hz)
        ++i;
    const CurvePoint &a = m_points[i - 1], &b = m_points[i];
    const double span = b.hz - a.hz;
    if (span <= 0)
        return b.db;
    const double t = (hz - a.hz) / span;
    if (m_type == SplineType::None)
        return a.db + (b.db - a.db) * t;
    // Cubic Hermite between a and b with the tangents above.
    const double t2 = t * t, t3 = t2 * t;
    const double level = (2 * t3 - 3 * t2 + 1) * a.db + (t3 - 2 * t2 + t) * span * tangent(i - 1)
                         + (-2 * t3 + 3 * t2) * b.db + (t3 - t2) * span * tangent(i);
    return std::clamp(level, MinDb, MaxDb);
}

QVector<CurvePoint> FilterCurve::sampled(int count) const
{
    QVector<CurvePoint> out;
    count = std::max(count, 2);
    for (int k = 0; k < count; ++k) {
        const double hz = MinHz + (MaxHz - MinHz) * k / (count - 1);
        out.push_back({hz, levelAt(hz)});
    }
    return out;
}

} // namespace tonvera::transform
