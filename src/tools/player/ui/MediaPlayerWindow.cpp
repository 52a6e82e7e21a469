#include "tools/player/ui/MediaPlayerWindow.h"

#include "tools/player/ui/VisualView.h"
#include "components/audioinfo/TagFile.h"
#include "widgets/Modal.h"
#include "widgets/Twips.h"
#include "widgets/WindowDrag.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QProxyStyle>
#include <QSlider>

namespace tonvera::player {

using widgets::twips;
using widgets::twipsRect;

namespace {
constexpr int WidthTwips = 7800;
constexpr int HeightTwips = 5700;
constexpr int BarTwips = 600;   // the bottom bar Frame4
constexpr int SeekStepMs = 5000;  // Left and Right
constexpr int VolumeStep = 5;     // Up and Down, in percent

// A click on the position slider's groove moves the thumb there and holds it, as a drag would, so
// that the release seeks to that place (rather than stepping a page towards it).
class ClickToSeekStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

MediaPlayerWindow::MediaPlayerWindow(const QString& filePath, QWidget* owner)
    : MediaPlayerWindow(filePath.isEmpty() ? QStringList() : QStringList{filePath}, 0, owner)
{
}

MediaPlayerWindow::MediaPlayerWindow(const QStringList& playlist, int current, QWidget* owner)
    : BorderlessWindow(QStringLiteral("frmMP3Player"), WidthTwips, HeightTwips, owner), m_playlist(playlist),
      m_current(current >= 0 && current < playlist.size() ? current : -1), m_path(playlist.value(current))
{
    build();
    centreOn(owner);
    // Start-up: the first mode, then, with a usable device, the picture's frame and play at once.
    m_modes->setCurrentIndex(0);
    modeChosen(0);
    if (Player::deviceCount() <= 0) {
        if (!m_path.isEmpty())
            showStatus(Player::deviceProblem());
        return;
    }
    m_view->setGridRange(0, 100);
    m_view->setFrameSize(Player::PictureFrames);
    playSelected();
}

MediaPlayerWindow::~MediaPlayerWindow() { m_player.stop(); }

void MediaPlayerWindow::build()
{
    setStyleSheet(widgets::controlsStyleSheet());
    QFrame* strip = addTitleStrip(tr("Media Player"), false, QStringLiteral("Frame3"), QStringLiteral("Image12"));
    titlePicture()->setGeometry(twips(150), 0, twips(2400), strip->height());

    m_time = new widgets::TextPicture(QStringLiteral("Label1"), QStringLiteral("0:00.000"), widgets::Words::Label, strip,
                                      Qt::AlignRight | Qt::AlignVCenter);
    m_time->setGeometry(twips(2600), 0, twips(2100), strip->height());
    widgets::addDragSurface(m_time);
    m_length = new widgets::TextPicture(QStringLiteral("lblLength"), QString(), widgets::Words::Label, strip);
    m_length->setGeometry(twips(4760), 0, twips(1640), strip->height());
    m_length->setColour(QColor(0xA0, 0xA0, 0xA0));
    widgets::addDragSurface(m_length);

    auto* close = new widgets::ImageButton(QStringLiteral("Label11"), tr("Close Player"), strip, {}, tr("X Close"),
                                           widgets::Words::Link);
    close->setGeometry(width() - twips(1300), twips(30), twips(1200), strip->height() - twips(60));
    connect(close, &QAbstractButton::clicked, this, [this] {
        stopPlayback();
        m_view->showSamples({});
        accept();
    });

    const int barTop = height() - twips(BarTwips);
    m_view = new VisualView(this);
    m_view->setGeometry(twips(30), strip->height(), width() - twips(60), barTop - strip->height());

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("Frame4"));
    bar->setGeometry(0, barTop, width(), twips(BarTwips));
    widgets::addDragSurface(bar);

    const int side = twips(420);
    const int top = (bar->height() - side) / 2;
    const auto button = [&](const QString& name, const QString& tip, const QString& icon, int left) {
        auto* b = new widgets::ImageButton(name, tip, bar, icon);
        b->setGeometry(left, top, side, side);
        return b;
    };
    auto* play = button(QStringLiteral("cmdPlay"), tr("Play"), QStringLiteral(":/player/play.svg"), twips(120));
    auto* pause = button(QStringLiteral("cmdPause"), tr("Pause"), QStringLiteral(":/player/pause.svg"), twips(560));
    auto* stop = button(QStringLiteral("cmdStop"), tr("Stop"), QStringLiteral(":/player/stop.svg"), twips(1000));
    auto* previous = button(QStringLiteral("cmdPrevious"), tr("Previous file"), QStringLiteral(":/player/previous.svg"),
                            twips(1440));
    auto* next = button(QStringLiteral("cmdNext"), tr("Next file"), QStringLiteral(":/player/next.svg"), twips(1880));
    connect(previous, &QAbstractButton::clicked, this, &MediaPlayerWindow::playPrevious);
    connect(next, &QAbstractButton::clicked, this, &MediaPlayerWindow::playNext);
    connect(play, &QAbstractButton::clicked, this, &MediaPlayerWindow::playSelected);
    connect(pause, &QAbstractButton::clicked, this, &MediaPlayerWindow::togglePause);
    connect(stop, &QAbstractButton::clicked, this, [this] {
        stopPlayback();
        m_view->showSamples({});
    });

    m_position = new QSlider(Qt::Horizontal, bar);
    m_position->setObjectName(QStringLiteral("slPosition"));
    m_position->setRange(0, Player::SliderSteps);
    m_position->setSingleStep(1);
    m_position->setPageStep(5);
    m_position->setTickPosition(QSlider::NoTicks);
    m_position->setGeometry(twips(2400), top, twips(1900), side);
    m_position->setToolTip(tr("Position"));
    auto* clickToSeek = new ClickToSeekStyle(QApplication::style()->name());   // a style of its own, not the application's
    clickToSeek->setParent(m_position);
    m_position->setStyle(clickToSeek);
    connect(m_position, &QSlider::sliderPressed, this, [this] { m_seeking = true; });
    connect(m_position, &QSlider::sliderReleased, this, &MediaPlayerWindow::seekReleased);

    m_volume = new QSlider(Qt::Horizontal, bar);
    m_volume->setObjectName(QStringLiteral("slVolume"));
    m_volume->setRange(0, 100);
    m_volume->setSingleStep(5);
    m_volume->setPageStep(10);
    m_volume->setValue(m_player.volume());
    m_volume->setGeometry(twips(4400), top, twips(860), side);
    m_volume->setToolTip(tr("Volume: %1 %").arg(m_player.volume()));
    m_volume->setAccessibleName(tr("Volume"));
    connect(m_volume, &QSlider::valueChanged, this, &MediaPlayerWindow::setVolume);

    auto* caption = new widgets::TextPicture(QStringLiteral("Label2"), tr("Visual:"), widgets::Words::Label, bar,
                                             Qt::AlignRight | Qt::AlignVCenter);
    caption->setGeometry(twips(5280), 0, twips(720), bar->height());
    widgets::addDragSurface(caption);

    m_modes = new QComboBox(bar);
    m_modes->setObjectName(QStringLiteral("cboVisual"));
    m_modes->addItems(visual::modeNames());
    m_modes->setGeometry(twips(6060), top, twips(1620), side);
    connect(m_modes, &QComboBox::currentIndexChanged, this, &MediaPlayerWindow::modeChosen);

    // Why nothing plays, under the playing file's name; hidden while there is nothing to say.
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("playerStatus"));
    m_status->setGeometry(m_view->x() + twips(60), m_view->y() + twips(420), m_view->width() - twips(120), twips(600));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setStyleSheet(QStringLiteral("color: #FFB040; background: transparent;"));
    m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_status->hide();

    // The playing file's artist and title (its name when it has none), at the top left of the picture:
    // the spectra write their frequency axis along the foot and their scale down the right edge.
    m_nowPlaying = new QLabel(this);
    m_nowPlaying->setObjectName(QStringLiteral("lblNowPlaying"));
    m_nowPlaying->setGeometry(m_view->x() + twips(60), m_view->y() + twips(60), m_view->width() - twips(900), twips(300));
    m_nowPlaying->setStyleSheet(QStringLiteral("color: #9be7ee; background: transparent;"));
    m_nowPlaying->setAttribute(Qt::WA_TransparentForMouseEvents);

    // A click on the picture steps to the next mode.
    connect(m_view, &VisualView::clicked, this,
            [this] { m_modes->setCurrentIndex((m_modes->currentIndex() + 1) % m_modes->count()); });

    // The keys work wherever the focus is in the window.
    const auto key = [this](QKeySequence sequence, auto action) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(Qt::Key_Space, [this] { togglePause(); });
    key(Qt::Key_Left, [this] { seekBy(-SeekStepMs); });
    key(Qt::Key_Right, [this] { seekBy(SeekStepMs); });
    key(Qt::Key_Up, [this] { setVolume(m_volume->value() + VolumeStep); });
    key(Qt::Key_Down, [this] { setVolume(m_volume->value() - VolumeStep); });

    widgets::confineDragToSurfaces(this);
    widgets::confineDragToSurfaces(bar);
    widgets::confineDragToSurfaces(strip);

    connect(&m_player, &Player::positionChanged, this, &MediaPlayerWindow::showPosition);
    connect(&m_player, &Player::stopped, this, [this] {
        m_position->setValue(0);
        m_view->showSamples({});
    });
    connect(&m_player, &Player::playerError, this, [this](int code) { reportError(QStringLiteral("Error Player: "), code); });
    connect(&m_player, &Player::fileError, this, [this](int code) { reportError(QStringLiteral("Error File Play: "), code); });
}

MediaPlayerWindow* MediaPlayerWindow::forScreenshot(int mode, QWidget* owner)
{
    auto* window = new MediaPlayerWindow(QString(), owner);   // no file: nothing plays
    window->m_modes->setCurrentIndex(mode);
    constexpr int Rate = 44100;
    window->m_view->setInputFormat(Rate, 2);
    window->m_view->setGridRange(0, 100);
    window->m_view->setFrameSize(Player::PictureFrames);
    // A few seconds of pictures, so that the spectrogram and the peak caps have a history.
    const int blockFrames = Rate / 20;
    for (int k = 1; k <= 60; ++k)
        window->m_view->showSamples(visual::referenceSignal(Rate, 2, qint64(k) * blockFrames - Player::PictureFrames,
                                                            Player::PictureFrames));
    window->m_time->setText(Player::timeText(3000));
    window->m_position->setValue(300);
    return window;
}

void MediaPlayerWindow::playSelected()
{
    if (m_path.isEmpty())
        return;
    // Play while paused goes on from the pause; otherwise the file plays from its start.
    if (m_player.isPaused()) {
        m_player.resume();
        return;
    }
    showStatus({});
    if (m_player.play(m_path))
        m_view->setInputFormat(m_player.sampleRate(), m_player.channels());
    else
        showStatus(m_player.errorString());
    showFileDetails();
}

void MediaPlayerWindow::showFileDetails()
{
    audioinfo::TagFile file;
    audioinfo::TagSet tags;
    file.read(m_path, tags);
    QString text = tags.title.isEmpty() ? QFileInfo(m_path).fileName() : tags.title;
    if (!tags.artist.isEmpty())
        text = tags.artist + QStringLiteral(" – ") + text;
    if (m_playlist.size() > 1)
        text += QStringLiteral("   (%1/%2)").arg(m_current + 1).arg(m_playlist.size());
    m_nowPlaying->setText(m_nowPlaying->fontMetrics().elidedText(text, Qt::ElideRight, m_nowPlaying->width()));
    m_nowPlaying->setToolTip(m_path);
    const qint64 length = m_player.isStopped() ? 0 : m_player.timeForFrames(m_player.lengthFrames());
    m_length->setText(length > 0 ? QStringLiteral("/ ") + Player::timeText(length) : QString());
}

void MediaPlayerWindow::playAt(int index)
{
    if (index < 0 || index >= m_playlist.size())
        return;
    m_current = index;
    m_path = m_playlist[index];
    m_player.stop();
    m_time->setText(Player::timeText(0));
    playSelected();
}

void MediaPlayerWindow::playPrevious() { playAt(m_current - 1); }

void MediaPlayerWindow::playNext() { playAt(m_current + 1); }

void MediaPlayerWindow::seekBy(int milliseconds)
{
    if (m_player.isStopped() || m_player.sampleRate() <= 0)
        return;
    const qint64 frame = m_player.position() + qint64(milliseconds) * m_player.sampleRate() / 1000;
    m_player.seekToFrame(std::clamp<qint64>(frame, 0, m_player.lengthFrames() - 1));
}

void MediaPlayerWindow::setVolume(int percent)
{
    percent = std::clamp(percent, 0, 100);
    m_player.setVolume(percent);
    m_volume->setValue(percent);
    m_volume->setToolTip(tr("Volume: %1 %").arg(percent));
}

void MediaPlayerWindow::showStatus(const QString& why)
{
    m_status->setText(why.isEmpty() ? QString() : QFileInfo(m_path).fileName() + QStringLiteral(": ") + why);
    m_status->setVisible(!why.isEmpty());
}

void MediaPlayerWindow::stopPlayback()
{
    m_player.stop();
    m_position->setValue(0);
    m_view->showSamples({});
}

void MediaPlayerWindow::togglePause() { m_player.togglePause(); }

void MediaPlayerWindow::showPosition(qint64 frame, qint64 milliseconds)
{
    m_time->setText(Player::timeText(milliseconds));
    m_time->repaint();
    if (!m_seeking)
        m_position->setValue(Player::sliderValue(frame, m_player.lengthFrames()));
    showPicture(frame);
}

void MediaPlayerWindow::showPicture(qint64 frame)
{
    // No picture within the last frames of the file: the last one stays until the stop clears it.
    const QVector<qint16> samples = m_player.pictureSamples(frame);
    if (samples.isEmpty())
        return;
    m_view->setInputFormat(m_player.sampleRate(), m_player.channels());
    m_view->showSamples(samples);
}

void MediaPlayerWindow::modeChosen(int index)
{
    m_view->setVisualType(index);
    m_view->setScaleXVisible(index != int(visual::Mode::Analog));
}

void MediaPlayerWindow::seekReleased()
{
    const bool wasSeeking = m_seeking;
    m_seeking = false;
    if (!wasSeeking || m_player.isStopped())
        return;
    m_player.seekToSlider(m_position->value());
}

QString MediaPlayerWindow::errorText(const QString& prefix, int code)
{
    return prefix + (code >= 0 ? QLatin1Char(' ') + QString::number(code) : QString::number(code));
}

void MediaPlayerWindow::reportError(const QString& prefix, int code)
{
    // The code as the message has always given it, and the reason under it and in the window.
    const QString why = m_player.errorString();
    showStatus(why);
    QMessageBox box(QMessageBox::NoIcon, tr("Media Player"), errorText(prefix, code), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("playerMessage"));
    box.setInformativeText(why);
    widgets::showModal(&box);
}

void MediaPlayerWindow::done(int result)
{
    m_player.stop();
    BorderlessWindow::done(result);
}

} // namespace tonvera::player
