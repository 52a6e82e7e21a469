// Places and sizes of the windows are given in twips (1440 to the inch); at 96 dpi that is 15 twips to a
// logical pixel. Qt scales logical pixels on high-dpi screens, so these stay crisp there.
#pragma once
#include <QRect>
#include <QSize>
#include <cmath>

namespace tonvera::widgets {

constexpr int twips(int t) { return t >= 0 ? (t + 7) / 15 : -((-t + 7) / 15); }
inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
inline QSize twipsSize(int width, int height) { return QSize(twips(width), twips(height)); }

} // namespace tonvera::widgets
