/*
 * Builds the Rename dialog: a borderless window with a prompt, a name field, and OK and Cancel
 * image buttons, all placed in twips. It also provides a static helper that runs the dialog
 * modally. OK accepts and Cancel rejects; askForName reads the field only after showModal reports
 * Accepted, so any other result yields no value.
 */
#include "app/RenameDialog.h"

#include "widgets/WindowDrag.h"
#include "widgets/Modal.h"
#include "widgets/Twips.h"

namespace tonvera::app {

using tonvera::widgets::twipsRect;

RenameDialog::RenameDialog(QWidget* parent) : BorderlessWindow(QStringLiteral("Form4"), 4800, 2130, parent)
{
    setWindowTitle(tr("Rename"));
    setStyleSheet(tonvera::widgets::controlsStyleSheet());
    addTitleStrip(tr("Rename"));

    auto* prompt = new tonvera::widgets::TextPicture(QStringLiteral("Image1"), tr("Give a new file name:"),
                                                     tonvera::widgets::Words::Heading, this);
    prompt->setGeometry(twipsRect(240, 570, 4320, 270));
    // Pressing and dragging on the prompt moves the whole window, because the prompt stands in for
    // a title bar.
    tonvera::widgets::addDragSurface(prompt);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Text1"));
    m_name->setAccessibleName(tr("New file name"));
    m_name->setGeometry(twipsRect(240, 900, 4320, 360));

    m_ok = tonvera::widgets::framedImageButton(this, QStringLiteral("Frame1"), twipsRect(2280, 1500, 1080, 390),
                                       QStringLiteral("Label6"), tr("OK"), tr("OK"));
    m_cancel = tonvera::widgets::framedImageButton(this, QStringLiteral("Frame2"), twipsRect(3480, 1500, 1080, 390),
                                        QStringLiteral("cdtomp3"), tr("Cancel"), tr("Cancel"));
    // OK is made the default button, so Enter in the name field accepts the dialog.
    setDefaultImage(m_ok);

    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    tonvera::widgets::confineDragToSurfaces(this);
    centreOn(parent);
    // Focus is set last, after the window is centred, so the user can type at once.
    m_name->setFocus();
}

QString RenameDialog::name() const { return m_name->text(); }

std::optional<QString> RenameDialog::askForName(QWidget* owner)
{
    // The dialog lives on the stack and is destroyed when askForName returns, so its text is
    // copied out before that.
    RenameDialog window(owner);
    if (widgets::showModal(&window) != QDialog::Accepted)
        return std::nullopt;
    return window.name();
}

} // namespace tonvera::app
