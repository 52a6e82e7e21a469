#include "app/RenameDialog.h"

#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"

using tonvera::widgets::twipsRect;

RenameDialog::RenameDialog(QWidget* parent) : BorderlessWindow(QStringLiteral("Form4"), 4800, 2130, parent)
{
    setWindowTitle(tr("Rename"));
    setStyleSheet(tonvera::widgets::controlsStyleSheet());
    addTitleStrip(tr("Rename"));

    auto* image1 = new tonvera::widgets::TextPicture(QStringLiteral("Image1"), tr("Give a new file name:"), tonvera::widgets::Words::Heading,
                                           this);
    image1->setGeometry(twipsRect(240, 570, 4320, 270));
    tonvera::widgets::addDragSurface(image1);

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(tr("New file name"));
    Text1->setGeometry(twipsRect(240, 900, 4320, 360));

    Label6 = tonvera::widgets::framedImageButton(this, QStringLiteral("Frame1"), twipsRect(2280, 1500, 1080, 390),
                                       QStringLiteral("Label6"), tr("OK"), tr("OK"));
    cdtomp3 = tonvera::widgets::framedImageButton(this, QStringLiteral("Frame2"), twipsRect(3480, 1500, 1080, 390),
                                        QStringLiteral("cdtomp3"), tr("Cancel"), tr("Cancel"));
    setDefaultImage(Label6);

    connect(Label6, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(cdtomp3, &QAbstractButton::clicked, this, &QDialog::reject);
    tonvera::widgets::confineDragToSurfaces(this);
    centreOn(parent);
    Text1->setFocus();
}
