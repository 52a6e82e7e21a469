#include "cd/ui/NoAudioCdDialog.h"

#include "widgets/Modal.h"
#include "widgets/Twips.h"
#include "widgets/WindowDrag.h"

#include <QApplication>

namespace tonvera::cd {

using tonvera::widgets::twipsRect;

NoAudioCdDialog::NoAudioCdDialog(QWidget* owner) : BorderlessWindow(QStringLiteral("Form5"), 4200, 1900, owner)
{
    addTitleStrip(QStringLiteral("Tonvera"));
    auto* text = new widgets::TextPicture(QStringLiteral("Image1"), tr("No Audio CD Present"), widgets::Words::Heading,
                                          this, Qt::AlignCenter);
    text->setIcon(QStringLiteral(":/icons/warning.svg"));
    text->setGeometry(twipsRect(150, 600, 3900, 360));
    widgets::addDragSurface(text);
    auto* ok = widgets::framedImageButton(this, QStringLiteral("Frame1"), twipsRect(1500, 1200, 1200, 390),
                                          QStringLiteral("cdtomp3"), tr("OK"), tr("OK"));
    setDefaultImage(ok);
    widgets::confineDragToSurfaces(this);
    centreOn(owner);
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
}

void NoAudioCdDialog::tell(QWidget* owner)
{
    NoAudioCdDialog window(owner);
    widgets::showModal(&window);
}

void NoAudioCdDialog::showEvent(QShowEvent* event)
{
    BorderlessWindow::showEvent(event);
    QApplication::beep();
}

} // namespace tonvera::cd
