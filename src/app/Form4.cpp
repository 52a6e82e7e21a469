#include "app/Form4.h"

#include "app/chrome/MoveForm.h"
#include "app/chrome/Twips.h"

using chrome::ImageButton;
using chrome::twipsRect;

Form4::Form4(QWidget* parent) : BorderlessWindow(QStringLiteral("Form4"), 4800, 2130, parent)
{
    setWindowTitle(tr("Rename"));
    setStyleSheet(chrome::controlsStyleSheet());
    addTitleStrip(tr("Rename"));

    auto* image1 = new chrome::TextPicture(QStringLiteral("Image1"), tr("Give a new file name:"), chrome::Words::Heading,
                                           this);
    image1->setGeometry(twipsRect(240, 570, 4320, 270));
    MoveForm::addDragSurface(image1);

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(tr("New file name"));
    Text1->setGeometry(twipsRect(240, 900, 4320, 360));

    auto button = [this](const char* frameName, const char* name, const QString& words, int left) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QString::fromLatin1(frameName));
        frame->setProperty("buttonFrame", true);
        frame->setGeometry(twipsRect(left, 1500, 1080, 390));
        auto* b = new ImageButton(QString::fromLatin1(name), words, frame, {}, words);
        b->setGeometry(frame->rect().adjusted(1, 1, -1, -1));
        return b;
    };
    Label6 = button("Frame1", "Label6", tr("OK"), 2280);
    cdtomp3 = button("Frame2", "cdtomp3", tr("Cancel"), 3480);

    connect(Label6, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(cdtomp3, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(Text1, &QLineEdit::returnPressed, this, &QDialog::accept);
    MoveForm::confineDragToSurfaces(this);
    centreOn(parent);
    Text1->setFocus();
}
