#include "cd/ui/CdPlayerWindow.h"

#include "cd/ui/NoAudioCdDialog.h"
#include "widgets/Modal.h"
#include "widgets/Twips.h"
#include "widgets/WindowDrag.h"

#include <QLabel>
#include <QMessageBox>

#include <algorithm>
#include <utility>

namespace tonvera::cd {

using widgets::twips;
using widgets::twipsRect;

CdPlayerWindow::CdPlayerWindow(const cdrom::DriveInfo& drive, const QStringList& trackLengths, QWidget* owner,
                               int firstTrack)
    : CdPlayerWindow(NoDrive{}, trackLengths, owner, firstTrack)
{
    openDrive(drive);
}

CdPlayerWindow::CdPlayerWindow(NoDrive, const QStringList& trackLengths, QWidget* owner, int firstTrack)
    : BorderlessWindow(QStringLiteral("player"), 5400, 2900, owner), m_lengths(trackLengths),
      m_currentTrack(std::clamp(firstTrack, 1, std::max<int>(1, int(trackLengths.size()))))
{
    build();
    centreOn(owner);
    showTrack(m_currentTrack);
}

CdPlayerWindow::~CdPlayerWindow() { m_player.close(); }

CdPlayerWindow* CdPlayerWindow::forScreenshot(QWidget* owner)
{
    return new CdPlayerWindow(NoDrive{}, {QStringLiteral("3:25"), QStringLiteral("4:02")}, owner, 1);
}

void CdPlayerWindow::build()
{
    addTitleStrip(tr("CD Player"));
    const auto field = [this](const QString& captionName, const QString& caption, const QString& name,
                              const QString& text, int top) {
        auto* label = new widgets::TextPicture(captionName, caption, widgets::Words::Label, this);
        label->setGeometry(twipsRect(300, top, 1800, 330));
        widgets::addDragSurface(label);
        auto* value = new widgets::TextPicture(name, text, widgets::Words::Heading, this);
        value->setGeometry(twipsRect(2200, top, 2000, 330));
        widgets::addDragSurface(value);
        return value;
    };
    m_trackNumber = field(QStringLiteral("Image1"), tr("Track Number:"), QStringLiteral("Label3"), QStringLiteral("1"), 600);
    m_trackLength = field(QStringLiteral("Image2"), tr("Track Length:"), QStringLiteral("tracktime"), QString(), 960);
    m_time = field(QStringLiteral("Image3"), tr("Time:"), QStringLiteral("timewindow"), QStringLiteral("00:00"), 1320);

    const auto button = [this](const QString& name, const QString& tip, const QString& icon, int left) {
        auto* b = new widgets::ImageButton(name, tip, this, icon);
        b->setGeometry(twipsRect(left, 1950, 540, 540));
        return b;
    };
    auto* previous = button(QStringLiteral("Picture7"), tr("Play Previous Track"), QStringLiteral(":/player/previous.svg"), 1000);
    auto* play = button(QStringLiteral("Picture1"), tr("Play"), QStringLiteral(":/player/play.svg"), 1700);
    auto* pause = button(QStringLiteral("Picture2"), tr("Pause"), QStringLiteral(":/player/pause.svg"), 2400);
    auto* stop = button(QStringLiteral("Picture4"), tr("Stop"), QStringLiteral(":/player/stop.svg"), 3100);
    auto* next = button(QStringLiteral("Picture6"), tr("Play Next Track"), QStringLiteral(":/player/next.svg"), 3800);
    setDefaultImage(play);   // Return plays
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("playerStatus"));
    m_status->setGeometry(twipsRect(300, 2520, 4800, 330));
    m_status->setStyleSheet(QStringLiteral("color: #FFB040; background: transparent;"));
    m_status->hide();
    connect(&m_player, &CdPlayer::failed, this, [this](const QString& why) { showStatus(why); });
    widgets::confineDragToSurfaces(this);

    m_display.setObjectName(QStringLiteral("Timer2"));
    m_display.setInterval(1000);
    connect(&m_display, &QTimer::timeout, this, &CdPlayerWindow::refreshTime);

    const auto onPress = [this](widgets::ImageButton* pressed, std::function<void()> press) {
        connect(pressed, &QAbstractButton::clicked, this, [this, press] { whenOpen(press); });
    };
    onPress(play, [this] {
        showStatus(m_player.play() || !m_player.discPresent() ? QString() : m_player.errorString());
        m_display.start();
    });
    onPress(pause, [this] { m_player.pause(); });
    onPress(stop, [this] { m_player.stop(); });
    onPress(next, [this] { moveTo(m_currentTrack < m_lengths.size() ? m_currentTrack + 1 : m_currentTrack); });
    onPress(previous, [this] { moveTo(m_currentTrack > 1 ? m_currentTrack - 1 : m_currentTrack); });
}

void CdPlayerWindow::openDrive(const cdrom::DriveInfo& drive)
{
    connect(&m_player, &CdPlayer::opened, this, [this](bool ok) {
        // No disc, or one without audio: Form5 over the owner; the window stays all the same.
        if (!ok || !m_player.hasAudio())
            NoAudioCdDialog::tell(parentWidget());
        else
            m_player.cueTrack(m_currentTrack);   // Play starts from the selected row's track
        if (const std::function<void()> press = std::exchange(m_pressedWhileOpening, nullptr))
            press();
    });
    m_player.openInBackground(drive);
}

void CdPlayerWindow::whenOpen(std::function<void()> press)
{
    if (m_player.isOpening())
        m_pressedWhileOpening = std::move(press);
    else
        press();
}

void CdPlayerWindow::showStatus(const QString& why)
{
    m_status->setText(why);
    m_status->setVisible(!why.isEmpty());
}

void CdPlayerWindow::showTrack(int number)
{
    m_trackNumber->setText(QString::number(number));
    m_trackLength->setText(m_lengths.value(number - 1));
}

void CdPlayerWindow::moveTo(int number)
{
    // At either end the number stays, so the track restarts from its beginning.
    m_player.stop();
    m_currentTrack = number;
    showTrack(number);
    showStatus(m_player.playTrack(number) || !m_player.discPresent() ? QString() : m_player.errorString());
    m_display.start();
}

void CdPlayerWindow::refreshTime()
{
    if (!m_player.discPresent()) {
        m_time->setText(QStringLiteral("00:00"));
        return;
    }
    const std::optional<DiscPosition> at = m_player.position();
    if (!at) {
        // Off before the message, so that the next tick cannot open a second one under it.
        m_display.stop();
        QMessageBox box(QMessageBox::Information, tr("Error Reading Audio CD In The Drive"),
                        tr("This Is A Data CD Please Insert A Audio CD Into The Drive"), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("dataDiscMessage"));
        widgets::showModal(&box);
        return;
    }
    m_time->setText(CdPlayer::timeText(*at));
}

void CdPlayerWindow::done(int result)
{
    m_display.stop();
    m_player.close();
    BorderlessWindow::done(result);
}

} // namespace tonvera::cd
