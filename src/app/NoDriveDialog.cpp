/*
 * Builds a fixed-size dialog, placed in twips, that tells the user extra files are needed and
 * offers the CD drive help page. The blue underlined label and the Download button both run
 * download, which closes the dialog and then emits helpRequested with that page. Close only
 * rejects. The dialog centers itself on its parent and beeps once it is built.
 */
#include "app/NoDriveDialog.h"

#include "app/HelpWindow.h"
#include "widgets/TextPicture.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QMouseEvent>

namespace tonvera::app {

using tonvera::widgets::twipsRect;

NoDriveDialog::NoDriveDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDriver"));
    setWindowTitle(tr("Additional Files Needed !"));
    setFixedSize(tonvera::widgets::twipsSize(5550, 2550));

    auto* warningIcon = new tonvera::widgets::TextPicture(QStringLiteral("Image1"), {}, tonvera::widgets::Words::Label, this);
    warningIcon->setIcon(QStringLiteral(":/icons/warning.svg"));
    warningIcon->setGeometry(twipsRect(240, 240, 540, 540));

    // Each text is a named, word-wrapped label at a twips place; the link label is kept for the
    // event filter.
    auto label = [this](const char* name, const QString& text, const QRect& place) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(place);
        l->setWordWrap(true);
        return l;
    };
    QLabel* heading = label("Label1", tr("Additional Files Needed"), twipsRect(960, 240, 4350, 300));
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(9.75);
    headingFont.setBold(true);
    headingFont.setUnderline(true);
    heading->setFont(headingFont);
    label("Label2",
          tr("We detected that you require to download some additional files before you can use Tonvera properly."),
          twipsRect(960, 570, 4350, 720));
    label("Label3", tr("Please read the help page:"), twipsRect(960, 1290, 4350, 255));

    // Styled as a link with bold, underlined, pure blue text and a hand cursor. It has no link
    // behaviour of its own, so its clicks come through the event filter.
    m_link = label("Label4", tr("No CD drive found"), twipsRect(120, 1560, 5310, 300));
    m_link->setAlignment(Qt::AlignCenter);
    QFont link = m_link->font();
    link.setBold(true);
    link.setUnderline(true);
    m_link->setFont(link);
    QPalette blue = m_link->palette();
    blue.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    m_link->setPalette(blue);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setToolTip(tr("Download Now"));
    m_link->installEventFilter(this);

    m_download = new QPushButton(tr("&Download"), this);
    m_download->setObjectName(QStringLiteral("cmdDownload"));
    m_download->setToolTip(tr("Download Now"));
    m_download->setGeometry(twipsRect(2460, 1995, 1395, 405));
    // Default button, so Enter asks for the help page.
    m_download->setDefault(true);
    m_later = new QPushButton(tr("&Close"), this);
    m_later->setObjectName(QStringLiteral("cmdLater"));
    m_later->setGeometry(twipsRect(3960, 1995, 1395, 405));

    connect(m_download, &QPushButton::clicked, this, &NoDriveDialog::download);
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    // Aligns the dialog's center with the parent's frame center; without a parent the window
    // system places it.
    if (parent)
        move(parent->frameGeometry().center() - rect().center());
    QApplication::beep();
}

// The help window is not blocked by this modal window only once it has closed.
void NoDriveDialog::download()
{
    // Both paths report through reject, so a caller of exec sees Rejected whichever control was
    // used.
    reject();
    emit helpRequested(HelpWindow::cdDrivePage());
}

bool NoDriveDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A left-button release on the link counts as a click. The event still goes on to the base
    // filter, so the label handles it as usual.
    if (watched == m_link && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        download();
    return QDialog::eventFilter(watched, event);
}

} // namespace tonvera::app
