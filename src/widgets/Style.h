// The one look shared by every borderless window: black ground, light grey edge lines, words drawn as pictures.
#pragma once
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QFrame;
class QWidget;

namespace tonvera::widgets {

inline const QColor Black{0, 0, 0};
inline const QColor EdgeLine{0xE0, 0xE0, 0xE0};   // &H00E0E0E0&
inline const QColor Cyan{0x00, 0xFF, 0xFF};
inline const QColor Accent{0xFF, 0xB0, 0x20};     // hover and focus
inline const QColor Dim{0x9A, 0x9A, 0x9A};

// How a text picture reads: a window title, a caption or label, the words of a button, a link.
enum class Words { Title, Label, Button, Link, Heading };

QFont fontFor(Words kind);
QColor colourFor(Words kind);

// Style sheet of the live controls on a borderless window (lists, drop-down lists, text boxes, check
// boxes, scroll bars, the black frames around image buttons), set once on the window.
QString controlsStyleSheet();

// A plain frame named name at place on parent, filled with colour (a bar's ground or its fill).
QFrame* filledBox(QWidget* parent, const char* name, const QRect& place, const QColor& colour);

// A run's progress bar at place on parent: its white ground (picProgress1) and, inside it, the bar
// (picProgress2), empty; the caller sets the bar's width.
struct ProgressBar {
    QWidget* ground = nullptr;
    QWidget* bar = nullptr;
};
ProgressBar progressBar(QWidget* parent, const QRect& place);

} // namespace tonvera::widgets
