#include "cd/ui/RipProgressWindow.h"

#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"

#include "widgets/Style.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>

namespace tonvera::cd {

using tonvera::widgets::twipsRect;

RipProgressWindow::RipProgressWindow(QWidget* owner)
    : BorderlessWindow(QStringLiteral("frmprogress"), 5775, 2400, owner)
{
    addTitleStrip(QStringLiteral("Tonvera"));
    // Close cancels like the Cancel image instead of closing the window.
    disconnect(this, &BorderlessWindow::closeImageClicked, this, &QDialog::reject);
    connect(this, &BorderlessWindow::closeImageClicked, this, &RipProgressWindow::cancel);

    auto* converting = new tonvera::widgets::TextPicture(QStringLiteral("Image1"), tr("Converting..."), tonvera::widgets::Words::Heading,
                                               this, Qt::AlignCenter);
    converting->setGeometry(twipsRect(300, 500, 5175, 300));
    m_status = new tonvera::widgets::TextPicture(QStringLiteral("lblStatus"), QStringLiteral("Extracting track"),
                                        tonvera::widgets::Words::Label, this, Qt::AlignCenter);
    m_status->setGeometry(twipsRect(150, 850, 5475, 300));
    m_status->setColour(tonvera::widgets::Cyan);
    m_barGround = widgets::filledBox(this, "picProgress1", twipsRect(300, 1200, 5175, 255), Qt::white);
    m_bar = widgets::filledBox(m_barGround, "picProgress2", twipsRect(0, 0, 5115, 255), tonvera::widgets::Cyan);
    m_progressText = new tonvera::widgets::TextPicture(QStringLiteral("Label1"), QString(), tonvera::widgets::Words::Label, this, Qt::AlignCenter);
    m_progressText->setGeometry(twipsRect(300, 1500, 5175, 255));
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("Label4"));
    m_path->hide();
    m_trackNumber = new tonvera::widgets::TextPicture(QStringLiteral("lblTrack"), QString(), tonvera::widgets::Words::Label,
                                                      this, Qt::AlignLeft | Qt::AlignVCenter);
    m_trackNumber->setGeometry(twipsRect(300, 1947, 1900, 255));
    m_trackNumber->setColour(Qt::white);
    m_timeLeft = new tonvera::widgets::TextPicture(QStringLiteral("lblTimeLeft"), QString(), tonvera::widgets::Words::Label,
                                                   this, Qt::AlignRight | Qt::AlignVCenter);
    m_timeLeft->setGeometry(twipsRect(3575, 1947, 1900, 255));
    m_timeLeft->setColour(Qt::white);
    m_readState = new tonvera::widgets::TextPicture(QStringLiteral("lblReadMode"), QString(), tonvera::widgets::Words::Label,
                                                    this, Qt::AlignCenter);
    m_readState->setGeometry(twipsRect(300, 1700, 5175, 220));
    m_readState->setColour(Qt::white);
    m_cancel = tonvera::widgets::framedImageButton(this, QStringLiteral("Frame4"), twipsRect(2287, 1880, 1200, 390),
                                        QStringLiteral("cdtomp3"), tr("Cancel"), tr("Cancel"));
    connect(m_cancel, &QAbstractButton::clicked, this, &RipProgressWindow::cancel);

    for (QWidget* surface : std::initializer_list<QWidget*>{converting, m_status, m_trackNumber, m_timeLeft})
        tonvera::widgets::addDragSurface(surface);
    tonvera::widgets::confineDragToSurfaces(this);
    centreOn(owner);
}

void RipProgressWindow::changeProgress(const QString& status, float done, float total)
{
    const float percent = done / total * 100.0f;
    const QLocale locale;
    QString number = locale.toString(double(percent), 'f', 2);
    if (number.indexOf(locale.decimalPoint()) < 2)
        number.prepend(locale.zeroDigit());
    m_progressText->setText(QStringLiteral("Progress ") + number + QStringLiteral(" %"));
    m_bar->resize(int(float(m_barGround->contentsRect().width()) * done / total), m_bar->height());
    m_status->setText(status);
    m_path->setText(status.mid(17));
}

QString RipProgressWindow::currentFile() const { return m_path->text(); }

void RipProgressWindow::showTrackNumber(int track, int tracks)
{
    m_trackNumber->setText(tracks > 1 ? tr("Track %1 of %2").arg(track).arg(tracks) : QString());
}

void RipProgressWindow::showTimeLeft(int seconds)
{
    m_timeLeft->setText(seconds < 0 ? QString()
                                    : tr("About %1:%2 left").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

void RipProgressWindow::showReadState(const QString& text) { m_readState->setText(text); }

void RipProgressWindow::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    hide();
    QApplication::beep();
    emit cancelRequested();
}

void RipProgressWindow::reject() { cancel(); }

} // namespace tonvera::cd
