// The media player window with real playback through the test program's own null sink.
#include "components/audiooutput/AudioOutput.h"
#include "PlayerTestSupport.h"
#include "components/audioinfo/TagFile.h"
#include "support/Gui.h"
#include "tools/player/ui/VisualView.h"
#include "tools/player/ui/MediaPlayerWindow.h"
#include "widgets/Modal.h"
#include "widgets/TextPicture.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QTest>

using namespace playertest;
using tonvera::player::MediaPlayerWindow;
using tonvera::player::Player;
using tonvera::player::VisualView;

namespace {

// The window's widgets that the tests drive, found by their object names.
struct Controls {
    QSlider* slider;
    tonvera::widgets::TextPicture* time;
    VisualView* view;
    QComboBox* modes;
};

// Each lookup failure is recorded with EXPECT, so the struct is still returned and a missing
// widget shows up as a null pointer in the failure.
Controls controlsOf(MediaPlayerWindow& window)
{
    Controls c{window.findChild<QSlider*>("slPosition"), window.findChild<tonvera::widgets::TextPicture*>("Label1"),
               window.findChild<VisualView*>("AV1"), window.findChild<QComboBox*>("cboVisual")};
    EXPECT_TRUE(c.slider && c.time && c.view && c.modes);
    return c;
}

// Finds a push or tool button by object name. A missing name fails the test and yields null.
QAbstractButton* button(MediaPlayerWindow& window, const char* name)
{
    auto* b = window.findChild<QAbstractButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// Runs a window's modal message boxes through a handler that notes their texts and closes them.
struct MessageWatch {
    // Main texts of the message boxes seen, in order.
    QStringList texts;
    // Informative texts of the same boxes, index for index with texts.
    QStringList reasons;
    MessageWatch()
    {
        // Every modal dialog the window opens while this watch lives goes to this handler. It is
        // rejected at once, so the window's code carries on without a user.
        tonvera::widgets::setModalHandlerForTesting([this](QDialog* d) {
            if (auto* box = qobject_cast<QMessageBox*>(d)) {
                texts << box->text();
                reasons << box->informativeText();
            }
            d->reject();
            return int(QDialog::Rejected);
        });
    }
    // Clears the handler, so dialogs opened after the watch is gone are handled normally again.
    ~MessageWatch() { tonvera::widgets::setModalHandlerForTesting({}); }
};

// A status label hidden from the window counts as no status, so contains() checks only pass on
// text the user could see.
QString statusOf(MediaPlayerWindow& window)
{
    auto* status = window.findChild<QLabel*>("playerStatus");
    EXPECT_NE(status, nullptr);
    return status && status->isVisibleTo(&window) ? status->text() : QString();
}

} // namespace

TEST(MediaPlayerWindowTest, PlaysAtOnceAndStopsCleanlyAtTheEnd)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString wav = testtools::makeClip(dir.path(), {.name = "tone.wav", .freqHz = 1000, .seconds = 1.5});
    testtools::Recording recording;
    MediaPlayerWindow window(wav);
    window.show();
    const Controls c = controlsOf(window);
    EXPECT_TRUE(window.player().isPlaying());
    QSignalSpy stopped(&window.player(), &Player::stopped);
    // While playing, the picture shows the sound and the slider moves on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.view->isClear(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.slider->value() > 100; }, 5000));
    // Ten seconds leaves room for the 1.5-second clip and the device's start.
    ASSERT_TRUE(stopped.wait(10000));
    const QVector<qint16> heard = recording.stop();

    // At the end the slider goes back to 0 and the picture is cleared, while the time label keeps
    // the last time played.
    EXPECT_EQ(c.slider->value(), 0);
    EXPECT_TRUE(c.view->isClear());
    EXPECT_NE(c.time->text(), "0:00.000");   // the last time stays
    EXPECT_TRUE(c.time->text().startsWith("0:01.")) << c.time->text().toStdString();
    const testtools::SoundSpan span = testtools::soundSpan(heard);
    EXPECT_NEAR(seconds(span.frames()), 1.5, 0.05);
    EXPECT_NEAR(pitchAt(heard, span.first, span.frames()), 1000, 10);
    // A silent run of 441 frames or more inside the sound would fail this.
    EXPECT_TRUE(testtools::silentGaps(heard, 441).empty()) << "drawing the picture must not break up the sound";
}

TEST(MediaPlayerWindowTest, ASliderDragSeeksAndTheKeyboardDoesNot)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString steps = makeSteps(dir.path(), 4);
    testtools::Recording recording;
    MediaPlayerWindow window(steps);
    window.show();
    const Controls c = controlsOf(window);
    // Playing has begun, 8820 frames in, before the keys are tried.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.player().position() > 8820; }, 5000));

    // Keys move the thumb but do not seek; the next position report puts it back.
    c.slider->setFocus();
    // End puts the thumb at its maximum, 1000.
    QTest::keyClick(c.slider, Qt::Key_End);
    EXPECT_EQ(c.slider->value(), 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.slider->value() < 500; }, 2000));
    // The player is still within the first second of the file, so the key did not seek.
    EXPECT_LT(window.player().position(), 44100);

    // Dragging the thumb to 750 seeks to three quarters of the file on release.
    c.slider->setSliderDown(true);
    c.slider->setValue(750);
    EXPECT_EQ(c.slider->value(), 750);   // held: position reports leave it alone
    QTest::qWait(120);
    EXPECT_EQ(c.slider->value(), 750);
    // Releasing the thumb seeks: 750 of 1000 on a 4-second file is 3.0 s, or 132300 frames at
    // 44100 Hz.
    c.slider->setSliderDown(false);
    EXPECT_GE(window.player().position(), 132300);
    QSignalSpy stopped(&window.player(), &Player::stopped);
    ASSERT_TRUE(stopped.wait(10000));
    const QVector<qint16> heard = recording.stop();
    const testtools::SoundSpan span = testtools::soundSpan(heard);
    // The end of what was heard is the fourth step, stepHz(3) = 1200 Hz, so the seek did take
    // effect.
    EXPECT_NEAR(pitchAt(heard, span.last - 26460, 17640), stepHz(3), 10);
}

TEST(MediaPlayerWindowTest, PauseResumesAndStopEndsThePause)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString wav = testtools::makeClip(dir.path(), {.name = "tone.wav", .seconds = 3});
    MediaPlayerWindow window(wav);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.player().position() > 4410; }, 5000));
    // Pause toggles: the first click pauses, the second resumes. The third pauses again, so Stop
    // is tried on a paused player.
    button(window, "cmdPause")->click();
    EXPECT_TRUE(window.player().isPaused());
    button(window, "cmdPause")->click();
    EXPECT_FALSE(window.player().isPaused());
    EXPECT_TRUE(window.player().isPlaying());
    button(window, "cmdPause")->click();
    button(window, "cmdStop")->click();
    EXPECT_TRUE(window.player().isStopped());
    // Stop also resets the slider and clears the picture.
    EXPECT_EQ(controlsOf(window).slider->value(), 0);
    EXPECT_TRUE(controlsOf(window).view->isClear());
    button(window, "cmdPause")->click();                  // stopped: nothing
    EXPECT_TRUE(window.player().isStopped());
    // Play after Stop starts unpaused, and the next Pause click pauses.
    button(window, "cmdPlay")->click();
    EXPECT_TRUE(window.player().isPlaying());
    EXPECT_FALSE(window.player().isPaused());
    button(window, "cmdPause")->click();                  // pauses rather than resumes
    EXPECT_TRUE(window.player().isPaused());
}

TEST(MediaPlayerWindowTest, ReleasingTheSliderWhileStoppedPlaysNothing)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString wav = testtools::makeClip(dir.path(), {.name = "tone.wav", .seconds = 2});
    MediaPlayerWindow window(wav);
    button(window, "cmdStop")->click();
    const Controls c = controlsOf(window);
    // A full press, move and release of the thumb on a stopped player must not start it.
    c.slider->setSliderDown(true);
    c.slider->setValue(500);
    c.slider->setSliderDown(false);
    EXPECT_TRUE(window.player().isStopped());
}

TEST(MediaPlayerWindowTest, WithoutAUsableDeviceTheWindowStaysIdle)
{
    QTemporaryDir dir;
    const QString wav = testtools::makeClip(dir.path(), {.name = "tone.wav", .seconds = 1});
    // The chosen device is saved and restored below, so the rest of the test program plays through
    // the real sink again.
    const QString before = tonvera::audiooutput::AudioOutput::chosenDevice();
    tonvera::audiooutput::AudioOutput::chooseDevice("no_such_sink");
    {
        MediaPlayerWindow window(wav);
        const Controls c = controlsOf(window);
        EXPECT_TRUE(window.player().isStopped());
        EXPECT_EQ(c.time->text(), "0:00.000");
        // Without a device, the mode list still starts at Analog, index 0.
        EXPECT_EQ(c.modes->currentText(), "Analog");
        // The window says why it does not play, at start-up and again when Play tries without the device test.
        EXPECT_TRUE(statusOf(window).contains("No sound output")) << statusOf(window).toStdString();
        EXPECT_TRUE(statusOf(window).contains("no_such_sink")) << statusOf(window).toStdString();
        button(window, "cmdPlay")->click();
        EXPECT_TRUE(window.player().isStopped());
        EXPECT_TRUE(statusOf(window).contains("No sound output")) << statusOf(window).toStdString();
    }
    tonvera::audiooutput::AudioOutput::chooseDevice(before);
}

TEST(MediaPlayerWindowTest, TheModeListSetsModeAndScale)
{
    // An empty file name: no playing, only the controls.
    MediaPlayerWindow window{QString()};
    const Controls c = controlsOf(window);
    ASSERT_EQ(c.modes->count(), 6);
    const char* names[] = {"Analog", "Linear", "Normal", "Fire", "Glass", "Kryptonite"};
    // Counting down from 5 makes every index differ from the one before, including the start at 0.
    // Setting the current index again does not signal the change.
    for (int i = 5; i >= 0; --i) {
        c.modes->setCurrentIndex(i);
        EXPECT_EQ(c.modes->currentText().toStdString(), names[i]);
        EXPECT_EQ(c.view->visualType(), i);
        // The scale is hidden only in mode 0, Analog.
        EXPECT_EQ(c.view->scaleXVisible(), i != 0);
    }
}

TEST(MediaPlayerWindowTest, XCloseStopsAndCloses)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString wav = testtools::makeClip(dir.path(), {.name = "tone.wav", .seconds = 3});
    MediaPlayerWindow window(wav);
    window.show();
    EXPECT_TRUE(window.player().isPlaying());
    // The close control is found by its object name and told apart by its tooltip.
    auto* close = window.findChild<QAbstractButton*>("Label11");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), "Close Player");
    close->click();
    EXPECT_TRUE(window.player().isStopped());
    EXPECT_FALSE(window.isVisible());
}

TEST(MediaPlayerWindowTest, ErrorMessagesNameTheCode)
{
    // The code gets a sign place: a blank for zero or positive, a minus for negative. So the
    // prefix's trailing space plus " 5" gives two blanks, and "-8" gives one.
    EXPECT_EQ(MediaPlayerWindow::errorText("Error Player: ", 5), "Error Player:  5");
    EXPECT_EQ(MediaPlayerWindow::errorText("Error File Play: ", -8), "Error File Play: -8");
    EXPECT_EQ(MediaPlayerWindow::errorText("Error Player: ", 0), "Error Player:  0");
}


TEST(MediaPlayerWindowTest, EveryModeFollowsEveryOtherWhilePlaying)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString wav = testtools::makeClip(dir.path(), {.name = "tone.wav", .freqHz = 1000, .seconds = 20});
    MediaPlayerWindow window(wav);
    window.show();
    const Controls c = controlsOf(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.view->isClear(); }, 5000));
    // All 36 ordered pairs, same-mode pairs included.
    for (int from = 0; from < 6; ++from)
        for (int to = 0; to < 6; ++to) {
            c.modes->setCurrentIndex(from);
            QSignalSpy moved(&window.player(), &Player::positionChanged);
            // A position report is awaited, so a picture exists in the "from" mode before the
            // switch.
            ASSERT_TRUE(moved.wait(2000));   // a picture taken in this mode
            c.modes->setCurrentIndex(to);
            // repaint() paints at once in the new mode, so isClear reflects that mode's drawing.
            c.view->repaint();
            EXPECT_FALSE(c.view->isClear()) << from << " -> " << to;
        }
    EXPECT_TRUE(window.player().isPlaying());
}

TEST(MediaPlayerWindowTest, PlayWhilePausedResumes)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString steps = makeSteps(dir.path(), 4);
    MediaPlayerWindow window(steps);
    window.show();
    // 66150 frames is 1.5 s into the 44100 Hz steps file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.player().position() > 66150; }, 5000));   // 1.5 s
    button(window, "cmdPause")->click();
    const qint64 pausedAt = window.player().position();
    // Recording starts only after the pause, so the first sound heard is the resumed part.
    testtools::Recording recording;
    button(window, "cmdPlay")->click();
    EXPECT_TRUE(window.player().isPlaying());
    EXPECT_FALSE(window.player().isPaused());
    EXPECT_GE(window.player().position(), pausedAt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.player().position() > pausedAt + 22050; }, 5000));
    const QVector<qint16> heard = recording.stop();
    const testtools::SoundSpan span = testtools::soundSpan(heard);
    // Worked through: a pause at about 1.5 s gives pausedAt / 44100 = 1, so stepHz(1) = 600 Hz. A
    // restart from 0:00 would give 300 Hz.
    EXPECT_NEAR(pitchAt(heard, span.first + 441, 8820), stepHz(int(pausedAt / 44100)), 10) << "not from 0:00";
}

TEST(MediaPlayerWindowTest, AClickOnTheGrooveSeeksThere)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString steps = makeSteps(dir.path(), 4);
    MediaPlayerWindow window(steps);
    window.show();
    const Controls c = controlsOf(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.player().position() > 4410; }, 5000));
    // A click in the groove at three quarters of the slider's width seeks straight there, not by a
    // page step. The 0.06 tolerance allows for the groove's margins.
    QTest::mouseClick(c.slider, Qt::LeftButton, {}, QPoint(c.slider->width() * 3 / 4, c.slider->height() / 2));
    const double reached = double(window.player().position()) / window.player().lengthFrames();
    EXPECT_NEAR(reached, 0.75, 0.06);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.slider->value() > 700; }, 2000));
    EXPECT_TRUE(window.player().isPlaying());
}

TEST(MediaPlayerWindowTest, ADamagedFileGivesItsRealReason)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString path = dir.path() + "/damaged.mp3";
    testtools::writeFile(path, QByteArray(5000, 'x'));
    // Opens the same file the way a conversion would, to get the result code and reason the window
    // must show.
    tonvera::AudioFile probe;   // what a conversion of the file would report
    probe.openRead(path);
    ASSERT_LT(probe.lastResult(), 0);
    MessageWatch messages;
    MediaPlayerWindow window(path);
    EXPECT_TRUE(window.player().isStopped());
    ASSERT_EQ(messages.texts.size(), 1);
    // One message box: its text is errorText of the probe's code, its informative text the probe's
    // reason, and the status label repeats the reason.
    EXPECT_EQ(messages.texts[0], MediaPlayerWindow::errorText("Error File Play: ", probe.lastResult()));
    EXPECT_EQ(messages.reasons[0], probe.errorString());
    EXPECT_TRUE(statusOf(window).contains(probe.errorString())) << statusOf(window).toStdString();
}

namespace {

// The largest sample of a recording.
int peakOf(const QVector<qint16>& samples)
{
    // Works in int, so the magnitude of -32768 is not lost.
    int peak = 0;
    for (qint16 s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

} // namespace

TEST(MediaPlayerWindowTest, KeysPauseSeekAndTurnTheVolume)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    // Eight one-second steps, so a 5-second seek forward from early on stays inside the file.
    const QString steps = makeSteps(dir.path(), 8);
    MediaPlayerWindow window(steps);
    window.show();
    window.activateWindow();
    auto* volume = testtools::child<QSlider>(window, "slVolume");
    EXPECT_EQ(volume->value(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.player().position() > 8820; }, 5000));

    // Right seeks 5 s on, Left 5 s back, wherever the focus is.
    const qint64 before = window.player().position();
    // The key goes to the window and not to the focused list, so the list's index stays 0.
    testtools::child<QComboBox>(window, "cboVisual")->setFocus();
    QTest::keyClick(&window, Qt::Key_Right);
    // 4410 frames of tolerance for the time the key takes to act.
    EXPECT_GE(window.player().position(), before + 5 * 44100 - 4410);
    EXPECT_EQ(testtools::child<QComboBox>(window, "cboVisual")->currentIndex(), 0) << "the key is not the list's";
    QTest::keyClick(&window, Qt::Key_Left);
    // Left takes the player back to less than one second past where it was before Right.
    EXPECT_LT(window.player().position(), before + 44100);

    // Space pauses and resumes.
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_TRUE(window.player().isPaused());
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_TRUE(window.player().isPlaying());

    // Down and Up turn the volume by 5 %; at half volume the sound is heard at half its level.
    testtools::Recording full;
    QTest::qWait(600);
    const QVector<qint16> fullHeard = full.stop();
    QTest::keyClick(&window, Qt::Key_Down);
    EXPECT_EQ(volume->value(), 95);
    EXPECT_EQ(window.player().volume(), 95);
    QTest::keyClick(&window, Qt::Key_Up);
    QTest::keyClick(&window, Qt::Key_Up);
    // Two Ups from 95: the first reaches 100, the second is ignored.
    EXPECT_EQ(volume->value(), 100) << "the volume stops at 100";
    volume->setValue(50);
    EXPECT_EQ(window.player().volume(), 50);
    QTest::qWait(500);   // what the device held at full volume has been played
    testtools::Recording half;
    QTest::qWait(600);
    const QVector<qint16> halfHeard = half.stop();
    ASSERT_GT(peakOf(fullHeard), 5000);
    // The half-volume peak must be between 45 and 55 percent of the full-volume peak.
    EXPECT_NEAR(double(peakOf(halfHeard)) / peakOf(fullHeard), 0.5, 0.05);
}

TEST(MediaPlayerWindowTest, PreviousAndNextStepOverTheList)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    QStringList list;
    // Three 3-second clips at 500, 1000 and 1500 Hz, so the pitch tells which one plays.
    for (int k = 0; k < 3; ++k)
        list << testtools::makeClip(dir.path(), {.name = QStringLiteral("f%1.wav").arg(k), .freqHz = 500.0 * (k + 1),
                                                 .seconds = 3});
    // The list starts at its second entry, index 1.
    MediaPlayerWindow window(list, 1);
    window.show();
    EXPECT_EQ(window.currentFile(), list[1]);
    ASSERT_TRUE(window.player().isPlaying());

    button(window, "cmdNext")->click();
    EXPECT_EQ(window.currentFile(), list[2]);
    ASSERT_TRUE(window.player().isPlaying());
    testtools::Recording recording;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.player().position() > 44100; }, 5000));
    const QVector<qint16> heard = recording.stop();
    const testtools::SoundSpan span = testtools::soundSpan(heard);
    // The last part heard is f2's 1500 Hz tone, so Next changed what is played, not only the name.
    EXPECT_NEAR(pitchAt(heard, span.last - 8820, 8820), 1500, 10);

    button(window, "cmdNext")->click();   // at the end of the list: nothing changes
    EXPECT_EQ(window.currentFile(), list[2]);
    button(window, "cmdPrevious")->click();
    button(window, "cmdPrevious")->click();
    // Three Previous clicks from the third entry stop at the first. The extra click does nothing.
    button(window, "cmdPrevious")->click();
    EXPECT_EQ(window.currentFile(), list[0]);
    EXPECT_TRUE(window.player().isPlaying());
    // The list position is shown one-based, with the list's length.
    EXPECT_TRUE(testtools::child<QLabel>(window, "lblNowPlaying")->text().contains("(1/3)"));
}

TEST(MediaPlayerWindowTest, ShowsArtistTitleAndTotalLength)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString tagged = testtools::makeClip(dir.path(), {.name = "tagged.ogg", .seconds = 2.5});
    tonvera::audioinfo::TagSet tags;
    tags.artist = "Ärtist";
    tags.title = "Söng";
    ASSERT_TRUE(tonvera::audioinfo::TagFile().write(tagged, tags));
    const QString plain = testtools::makeClip(dir.path(), {.name = "plain.wav", .seconds = 1.5});
    MediaPlayerWindow window(QStringList{tagged, plain}, 0);
    window.show();
    // A tagged file shows "artist – title", three blanks, then the position in the list.
    EXPECT_EQ(testtools::child<QLabel>(window, "lblNowPlaying")->text(), "Ärtist – Söng   (1/2)");
    EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(window, "lblLength")->text(), "/ 0:02.500");
    button(window, "cmdNext")->click();
    // A file without tags shows its file name in place of artist and title.
    EXPECT_EQ(testtools::child<QLabel>(window, "lblNowPlaying")->text(), "plain.wav   (2/2)");
    EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(window, "lblLength")->text(), "/ 0:01.500");
}

// FLAC, Opus and M4A play through the sink whole, at their pitch, with their tags (written by ffmpeg)
// and exact length shown.
TEST(MediaPlayerWindowTest, PlaysFlacOpusAndM4aWithTheirTagsAndLength)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    for (const char* name : {"tone.flac", "tone.opus", "tone.m4a"}) {
        SCOPED_TRACE(name);
        const QString plain = testtools::makeClip(dir.path(), {.name = QString("plain-") + name, .freqHz = 1000, .seconds = 2});
        const QString tagged = dir.filePath(name);
        // "-c copy" takes the audio over unchanged into the new file and only adds the two tags.
        ASSERT_TRUE(testtools::runOk("ffmpeg", {"-v", "error", "-i", plain, "-c", "copy", "-metadata", "artist=Ärtist",
                                                "-metadata", "title=Söng", tagged}));
        testtools::Recording recording;
        MediaPlayerWindow window(QStringList{tagged}, 0);
        window.show();
        QSignalSpy stopped(&window.player(), &Player::stopped);
        EXPECT_TRUE(testtools::child<QLabel>(window, "lblNowPlaying")->text().startsWith("Ärtist – Söng"));
        EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(window, "lblLength")->text(), "/ 0:02.000");
        ASSERT_TRUE(stopped.wait(10000));
        const QVector<qint16> heard = recording.stop();
        const testtools::SoundSpan span = testtools::soundSpan(heard);
        EXPECT_NEAR(seconds(span.frames()), 2.0, 0.05);
        EXPECT_NEAR(pitchAt(heard, span.first, span.frames()), 1000, 10);
        EXPECT_TRUE(testtools::silentGaps(heard, 441).empty());
    }
}

TEST(MediaPlayerWindowTest, AClickOnThePictureStepsThroughTheModes)
{
    // No file and no parent: only the picture and the mode list are used.
    MediaPlayerWindow window(QString(), nullptr);
    window.show();
    const Controls c = controlsOf(window);
    EXPECT_EQ(c.modes->currentIndex(), 0);
    // Each click on the picture moves to the next mode, and after mode 5 it wraps around to 0.
    for (int expected : {1, 2, 3, 4, 5, 0}) {
        QTest::mouseClick(c.view, Qt::LeftButton, {}, c.view->rect().center());
        EXPECT_EQ(c.modes->currentIndex(), expected);
        EXPECT_EQ(c.view->visualType(), expected);
        EXPECT_EQ(c.view->scaleXVisible(), expected != 0);
    }
}
