/*
 * Maps each Words kind to the font and colour its text is drawn in: DejaVu Sans with antialiasing,
 * sized and weighted by kind, plus a fixed colour for each kind. A kind value outside the listed
 * cases gets the font's default size and white.
 */
#include "app/chrome/Style.h"

namespace chrome {

QFont fontFor(Words kind)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleStrategy(QFont::PreferAntialias);
    switch (kind) {
    case Words::Title:   f.setPointSizeF(9.5); f.setBold(true); f.setLetterSpacing(QFont::PercentageSpacing, 104); break;
    case Words::Heading: f.setPointSizeF(8.5); f.setBold(true); break;
    case Words::Label:   f.setPointSizeF(8); break;
    case Words::Button:  f.setPointSizeF(8); f.setBold(true); break;
    case Words::Link:    f.setPointSizeF(8); f.setUnderline(true); break;
    }
    return f;
}

QColor colourFor(Words kind)
{
    switch (kind) {
    case Words::Title:   return QColor(0xF2, 0xF2, 0xF2);
    case Words::Heading: return Cyan;
    case Words::Label:   return QColor(0xD8, 0xD8, 0xD8);
    case Words::Button:  return QColor(0xFF, 0xFF, 0xFF);
    case Words::Link:    return QColor(0x5A, 0xB4, 0xFF);
    }
    return Qt::white;
}

} // namespace chrome
