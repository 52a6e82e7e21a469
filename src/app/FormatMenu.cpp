#include "app/FormatMenu.h"

#include "app/ModeControls.h"

#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"

#include <QEvent>

namespace tonvera::app {

using tonvera::widgets::twips;
using tonvera::widgets::twipsRect;

FormatMenu::FormatMenu(const modes::SourceGroup& group, QWidget* parent)
    : BorderlessWindow(QString::fromLatin1(controlsOf(group).menu), 2160, 1095, parent), m_group(group)
{
    setWindowTitle(QStringLiteral("%1 to").arg(QString::fromLatin1(group.name)));
    tonvera::widgets::removeDragSurface(this);

    for (const modes::FileMode& mode : modes::classicModes()) {
        if (mode.group != &group)
            continue;
        const ModeControls& controls = controlsOf(mode);
        auto* entry = new tonvera::widgets::ImageButton(QString::fromLatin1(controls.entryImage),
                                                        QString::fromLatin1(controls.entryTooltip), this, {},
                                                        modeWords(mode));
        const int top = entryTopOf(mode);
        entry->setGeometry(twipsRect(45, top, 2100, 240));
        entry->setProperty("entryTop", top);
        entry->installEventFilter(this);
        const QString code = QString::fromLatin1(mode.code);
        connect(entry, &QAbstractButton::clicked, this, [this, code] { emit modeChosen(code); });
    }

    auto* marker = new tonvera::widgets::TextPicture(QStringLiteral("ImgPointer"), {}, tonvera::widgets::Words::Label, this);
    marker->setIcon(QStringLiteral(":/icons/pointer.svg"));
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker->setGeometry(twipsRect(120, 70, 225, 210));
    marker->hide();
    m_pointer = marker;
}

void FormatMenu::pointAt(int top)
{
    m_pointer->move(twips(120), twips(top) + (twips(240) - m_pointer->height()) / 2);
    m_pointer->show();
    m_pointer->raise();
}

bool FormatMenu::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        pointAt(watched->property("entryTop").toInt());
        break;
    default:
        break;
    }
    return BorderlessWindow::eventFilter(watched, event);
}

} // namespace tonvera::app
