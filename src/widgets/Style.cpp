/*
 * Builds the shared look in one place: fontFor and colourFor turn a Words kind into a font and a
 * pen colour, controlsStyleSheet returns the style sheet text for the live controls, and filledBox
 * and progressBar create child widgets already placed. Each created widget is given a parent, so
 * that parent deletes it; callers keep only the returned pointers. Nothing here keeps state
 * between calls.
 */
#include "widgets/Style.h"
#include "widgets/Twips.h"

#include <QFrame>

namespace tonvera::widgets {

QFont fontFor(Words kind)
{
    // Every kind starts from DejaVu Sans with antialiasing preferred, and the switch then changes
    // only size, weight, spacing or underline, so a kind that sets no bold stays regular.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleStrategy(QFont::PreferAntialias);
    switch (kind) {
    // A letter spacing of 104 percent spreads a title's letters 4 percent wider than normal.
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
    // Headings reuse the header's Cyan constant, while the other kinds have colours of their own.
    case Words::Heading: return Cyan;
    case Words::Label:   return QColor(0xD8, 0xD8, 0xD8);
    case Words::Button:  return QColor(0xFF, 0xFF, 0xFF);
    case Words::Link:    return QColor(0x5A, 0xB4, 0xFF);
    }
    // Reached only if kind holds a value that none of the five cases names. Without it the
    // function could end with no return value.
    return Qt::white;
}

QString controlsStyleSheet()
{
    // A raw string literal, so the braces and quotes need no escaping. The url(:/chrome/...)
    // images come from the Qt resource system. The QFrame[buttonFrame="true"] rules match only
    // frames whose dynamic property buttonFrame is true. The zero-sized add-line and sub-line
    // remove the scroll bars' arrow buttons.
    return QStringLiteral(R"(
QTreeView, QListWidget, QTableWidget {
    background: #0c0c0c; alternate-background-color: #121212; color: #e8e8e8;
    border: 1px solid #4a4a4a; selection-background-color: #0b5f6b; selection-color: #ffffff;
    outline: 0; font-size: 8pt;
}
QTreeView::item { height: 18px; }
QTreeView::item:hover { background: #1b2a2c; }
QTreeView::indicator, QListWidget::indicator { width: 11px; height: 11px; border: 1px solid #9a9a9a; background: #000000; }
QTreeView::indicator:checked, QListWidget::indicator:checked { background: #00c8d2; border-color: #00ffff; image: url(:/chrome/check.svg); }
QHeaderView::section {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2c2c2c, stop:1 #1a1a1a);
    color: #00ffff; border: 0; border-right: 1px solid #3a3a3a; border-bottom: 1px solid #4a4a4a;
    padding: 2px 6px; font-weight: bold; font-size: 8pt;
}
QComboBox, QLineEdit {
    background: #101010; color: #f0f0f0; border: 1px solid #6a6a6a; border-radius: 2px; padding: 1px 6px;
    selection-background-color: #0b5f6b; font-size: 8pt;
}
QComboBox:focus, QLineEdit:focus { border-color: #00c8d2; }
QComboBox::drop-down { border: 0; width: 16px; }
QComboBox::down-arrow { image: url(:/chrome/down.svg); width: 9px; height: 9px; }
QComboBox QAbstractItemView { background: #101010; color: #f0f0f0; border: 1px solid #6a6a6a;
    selection-background-color: #0b5f6b; }
QCheckBox { color: #e0e0e0; spacing: 0; }
QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #b0b0b0; border-radius: 2px; background: #000000; }
QCheckBox::indicator:hover, QCheckBox::indicator:focus { border-color: #00ffff; }
QCheckBox::indicator:checked { background: #00c8d2; border-color: #00ffff; image: url(:/chrome/check.svg); }
QFrame[buttonFrame="true"] { background: #000000; border: 1px solid #5a5a5a; border-radius: 3px; }
QFrame[buttonFrame="true"]:hover { border-color: #00c8d2; }
QScrollBar:vertical { background: #0c0c0c; width: 12px; margin: 0; }
QScrollBar:horizontal { background: #0c0c0c; height: 12px; margin: 0; }
QScrollBar::handle { background: #3c3c3c; border-radius: 4px; min-height: 20px; min-width: 20px; margin: 2px; }
QScrollBar::handle:hover { background: #5c5c5c; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QMenu { background: #141414; color: #f0f0f0; border: 1px solid #e0e0e0; padding: 3px; }
QMenu::item { padding: 3px 22px 3px 18px; }
QMenu::item:selected { background: #0b5f6b; }
QMenu::item:disabled { color: #6a6a6a; }
QMenu::separator { height: 1px; background: #4a4a4a; margin: 3px 6px; }
QToolTip { background: #fffbe0; color: #000000; border: 1px solid #808080; }
)");
}

QFrame* filledBox(QWidget* parent, const char* name, const QRect& place, const QColor& colour)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(place);
    // Without autoFillBackground a plain QFrame paints no ground, and the palette's Window colour
    // set below would not show.
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, colour);
    frame->setPalette(pal);
    return frame;
}

ProgressBar progressBar(QWidget* parent, const QRect& place)
{
    ProgressBar made;
    made.ground = new QWidget(parent);
    made.ground->setObjectName(QStringLiteral("picProgress1"));
    made.ground->setGeometry(place);
    // A plain QWidget paints a style-sheet background only when WA_StyledBackground is set.
    made.ground->setAttribute(Qt::WA_StyledBackground);
    // The #picProgress1 id selector keeps the white ground from cascading to the bar, which is
    // this widget's child.
    made.ground->setStyleSheet(QStringLiteral("#picProgress1 { background: #ffffff; border-radius: 2px; }"));
    made.bar = new QWidget(made.ground);
    made.bar->setObjectName(QStringLiteral("picProgress2"));
    // The bar sits twips(30) = (30 + 7) / 15 = 2 pixels in from the ground's left and top. It is
    // twips(195) = 202 / 15 = 13 pixels tall and starts 0 wide.
    made.bar->setGeometry(twips(30), twips(30), 0, twips(195));
    made.bar->setAttribute(Qt::WA_StyledBackground);
    made.bar->setStyleSheet(QStringLiteral("#picProgress2 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                           "stop:0 #40f0ff, stop:1 #00a8c0); border-radius: 1px; }"));
    return made;
}

} // namespace tonvera::widgets
