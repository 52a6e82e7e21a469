// The conversion window on the real main window: Start Convert, the 800 ms start, real conversions in
// every file mode checked by independent decoders, Cancel, failures. The run goes on worker threads; the
// engine's own tests cover a mode change during a pass.
#include "app/MainWindow.h"
#include "support/TestServices.h"
#include "widgets/Modal.h"
#include "settings/AppState.h"
#include "convert/ui/ConversionProgressWindow.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/Gui.h"
#include "support/StartUp.h"

using namespace tonvera;
using namespace tonvera::app;
using tonvera::convert::ConversionProgressWindow;

using namespace testtools;

namespace {

// One short clip per source format, made once by independent tools.
class ConversionWindowTest : public ::testing::Test {
protected:
    // Builds the clips once for the whole suite: one 1 s, 44.1 kHz stereo, 1 kHz tone per source
    // extension, so that every mode finds "tone.<source group>"; a 5 s clip; a 240 s clip that is
    // still converting when a test stops the run; and a mono 22050 Hz "tone.wav" in a subfolder,
    // whose output name collides with the first tone's.
    static void SetUpTestSuite()
    {
        // Held in a static pointer so that it outlives each test's fixture; TearDownTestSuite
        // deletes it, which removes every clip.
        clips = new QTemporaryDir;
        for (const char* ext : {"wav", "mp3", "ogg", "wma", "flac", "opus", "m4a"})
            makeClip(clips->path(), {QStringLiteral("tone.%1").arg(QLatin1String(ext)), 44100, 2, 1000, 1.0});
        makeClip(clips->path(), {"long.wav", 44100, 2, 1000, 5.0});
        makeClip(clips->path(), {"minutes.wav", 44100, 2, 1000, 240.0});  // long enough to be stopped
        QDir(clips->path()).mkdir("other");
        makeClip(clips->path(), {"other/tone.wav", 22050, 1, 1000, 1.0});
    }
    static void TearDownTestSuite() { delete clips; }
    static QString clip(const QString& name) { return clips->filePath(name); }

    // Order matters: the main window is started and shown before the output folder is set to a
    // "converted" folder that does not exist yet, so Start Convert has to create it.
    void SetUp() override
    {
        testtools::startUpClosingDialogs(form);  // answers the no-drive window on a machine without drives
        form.show();
        state.setOutputFolder(out.filePath("converted"));
        // std::exchange hands out the chosen files once and empties the list, so any later file
        // dialog gets no files unless a test sets them again.
        tonvera::widgets::setFileChooserForTesting([this](QFileDialog*) { return std::exchange(chosen, {}); });
        tonvera::widgets::setModalHandlerForTesting([this](QDialog* d) {
            // Every dialog is recorded as "objectName: text" (text only for message boxes) and
            // accepted at once, so no modal window blocks the test and tests can check the start
            // of each message.
            messages << d->objectName() + ": " + (qobject_cast<QMessageBox*>(d) ? qobject_cast<QMessageBox*>(d)->text() : QString());
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they are cleared before it is destroyed; flushing
        // deferred deletes then removes windows queued with deleteLater while the form still
        // exists.
        tonvera::widgets::setFileChooserForTesting({});
        tonvera::widgets::setModalHandlerForTesting({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Chooses a file mode with these files in its dialog and checks every row.
    void listFiles(const QString& mode, const QStringList& files)
    {
        // Must be set before selectFileMode, because choosing a mode opens the file dialog whose
        // hook returns these files.
        chosen = files;
        form.selectFileMode(mode);
        ASSERT_EQ(testtools::columnTexts(fileList()).size(), files.size());
        form.checkAll();
    }
    ConversionProgressWindow* startConvert()
    {
        // Returns form.conversionWindow() after the click, which is null when no window opened, as
        // in the folder-error cases.
        QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, "Image2"), Qt::LeftButton);
        return form.conversionWindow();
    }
    // Waits until the window's run has ended and the window is gone; starts it first when asked.
    bool runToEnd(ConversionProgressWindow* window, bool startNow = true, int ms = 60000)
    {
        // The QPointer turns null once the window is deleted, so qWaitFor keeps the event loop
        // turning until the window is gone or ms pass; startNow calls convertCheckedFiles directly
        // instead of waiting for the 800 ms tick.
        if (!window)
            return false;
        QPointer<ConversionProgressWindow> watched(window);
        if (startNow)
            window->convertCheckedFiles();
        return QTest::qWaitFor([&] { return !watched; }, ms);
    }
    QTreeView* fileList() const { return testtools::child<QTreeView>(form, "lvConvert"); }
    QStringList outputs() const
    {
        return QDir(out.filePath("converted")).entryList(QDir::Files, QDir::Name);
    }

    static QTemporaryDir* clips;
    QTemporaryDir out;
    // Adding files keeps their folder in the settings file beside the program: a folder of the test's own,
    // so that test programs running side by side do not read each other's settings.
    QTemporaryDir programFolder;
    // Members are built in declaration order: programFolder exists before state reads its path,
    // and state exists before form is built on it.
    tonvera::settings::AppState state{programFolder.path()};
    MainWindow form{testtools::withTestServices(state)};
    QStringList chosen;
    QStringList messages;
};
QTemporaryDir* ConversionWindowTest::clips = nullptr;

} // namespace

TEST_F(ConversionWindowTest, EveryFileModeConvertsThroughTheWindow)
{
    struct Expect { const char* codec; int rate; int channels; int bitRate; };
    // Splits the code at the first "TO": "OPUSTOFLAC" gives source "OPUS" and target "FLAC", so
    // flac at 48000 Hz. Only WAV to MP3 fixes a bit rate (320000); 0 skips that check, and an
    // empty codec marks VOX.
    auto expected = [](const QString& code) -> Expect {
        const QString source = code.left(code.indexOf("TO")), target = code.mid(source.size() + 2);
        if (target == "FLAC")
            return {"flac", source == "OPUS" ? 48000 : 44100, 2, 0};
        if (target == "OPUS")
            return {"opus", 48000, 2, 0};
        if (target == "M4A")
            return {"aac", source == "OPUS" ? 48000 : 44100, 2, 0};
        if (target == "MP3")
            return source == "WAV" ? Expect{"mp3", 44100, 2, 320000} : Expect{"mp3", source == "OPUS" ? 48000 : 44100, 2, 0};
        if (target == "OGG")
            return {"vorbis", source == "OPUS" ? 48000 : 44100, 2, 0};
        if (target == "WMA")
            return {"wmav2", 44100, 2, 0};
        if (target == "WAV")
            return {"pcm_s16le", source == "OPUS" ? 48000 : 44100, 2, 0};
        return {"", 8000, 1, 0}; // VOX: read with sox
    };
    for (const modes::FileMode& mode : modes::FileModes) {
        const QString code = QString::fromLatin1(mode.code);
        SCOPED_TRACE(mode.code);
        const QString sourceGroup = code.left(code.indexOf("TO")), target = code.mid(sourceGroup.size() + 2);
        const QString source = clip("tone." + sourceGroup.toLower());
        // Each mode writes to a folder of its own, so one mode's output cannot be mistaken for
        // another's.
        state.setOutputFolder(out.filePath(code)); // missing: Start Convert creates it
        listFiles(code, {source});
        EXPECT_EQ(testtools::columnTexts(fileList(), 1), QStringList{"00:01 Min"});

        QStringList statuses, progress;
        ConversionProgressWindow* window = startConvert();
        ASSERT_TRUE(window);
        // Connected before runToEnd, because the run shows its status and progress only once it
        // starts.
        QObject::connect(window, &ConversionProgressWindow::statusShown, [&](const QString& s) { statuses << s; });
        QObject::connect(window, &ConversionProgressWindow::progressShown, [&](const QString& s) { progress << s; });
        EXPECT_TRUE(window->isVisible());
        // The pending 800 ms start; runToEnd then runs the conversion without waiting for it.
        EXPECT_TRUE(testtools::child<QTimer>(*window, "Timer1")->isActive());
        ASSERT_TRUE(runToEnd(window)); // what the first tick does, without waiting for it
        // A WAV target reads "Converting File ", any other target "Converting ".
        const QString wordsBefore = code.endsWith("WAV") ? "Converting File " : "Converting ";
        EXPECT_EQ(statuses, QStringList{wordsBefore + source});
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last(), "Progress 100%");

        const QString output = QDir(out.filePath(code)).filePath("tone." + target.toLower());
        ASSERT_TRUE(QFile::exists(output));
        const Expect e = expected(code);
        if (QString(e.codec).isEmpty()) {
            // VOX has no header, so sox is told the format, rate and channels; one second is about
            // 8000 samples, and 0.05 allows 400 either way.
            const QVector<qint16> samples = decodeWithSox(output, {"-t", "vox", "-r", "8000", "-c", "1"});
            EXPECT_NEAR(samples.size() / 8000.0, 1.0, 0.05);
            EXPECT_NEAR(dominantFrequency(samples, 1, 8000), 1000, 10);
        } else {
            const ProbeInfo info = probe(output);
            EXPECT_EQ(info.codec, e.codec);
            EXPECT_EQ(info.sampleRate, e.rate);
            EXPECT_EQ(info.channels, e.channels);
            EXPECT_NEAR(info.durationSec, 1.0, 0.1);
            if (e.bitRate) {
                EXPECT_EQ(info.bitRate, e.bitRate);
            }
            const QVector<qint16> samples = decodeWithFfmpeg(output);
            EXPECT_NEAR(dominantFrequency(samples, info.channels, info.sampleRate), 1000, 10);
        }
        EXPECT_FALSE(form.conversionWindow()) << "the window is gone after its job";
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(ConversionWindowTest, OneStartConvertRunsOneJobOverTheCheckedRows800msAfterTheWindowOpens)
{
    // Three rows, the middle one unchecked; two of them share a file name from different folders.
    listFiles("WAVTOVOX", {clip("tone.wav"), clip("long.wav"), clip("other/tone.wav")});
    // Row 1 is unchecked, and its text is kept to prove it is never converted.
    testtools::setChecked(fileList(), 1, false);
    const QString middle = testtools::columnTexts(fileList()).at(1);

    QElapsedTimer clock;
    clock.start();
    ConversionProgressWindow* window = startConvert();
    ASSERT_TRUE(window);
    qint64 startedAfter = -1;
    QStringList converted;
    // Records when the first status arrives and strips "Converting " (a VOX target has no "File"),
    // leaving the source path that must be the current, only selected row.
    QObject::connect(window, &ConversionProgressWindow::statusShown, [&](const QString& s) {
        if (startedAfter < 0)
            startedAfter = clock.elapsed();
        converted << s.mid(QString("Converting ").size());
        EXPECT_EQ(fileList()->currentIndex().data().toString(), converted.last()) << "the row in hand is current";
        EXPECT_EQ(testtools::selectedRows(fileList()), QList<int>{fileList()->currentIndex().row()}) << "and selected";
        // A tick during the run must not start a second one.
        testtools::child<QTimer>(*window, "Timer1")->start(1);
    });
    // Clicking again while the window is shown gives back the same window.
    EXPECT_EQ(startConvert(), window) << "a second Start Convert while shown changes nothing";
    EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(*window, "lblStatus")->text(), "Converting");
    EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(*window, "Label1")->text(), "Progress 0%");

    // Not started directly here, so the measured time is the real timer's delay.
    ASSERT_TRUE(runToEnd(window, false));
    EXPECT_GE(startedAfter, 795);
    EXPECT_FALSE(converted.isEmpty());
    EXPECT_FALSE(converted.contains(middle));
    // Sorted by name, "tone (2).vox" comes before "tone.vox" because a space sorts before a dot.
    EXPECT_EQ(outputs(), (QStringList{"tone (2).vox", "tone.vox"})) << "the second output of the same name is kept apart";
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ConversionWindowTest, CancelRemovesTheUnfinishedOutputsAndSaysSo)
{
    // The 240 s clip comes first, so it is still unfinished when Cancel is clicked on the first
    // progress above 0%.
    listFiles("WAVTOMP3", {clip("minutes.wav"), clip("tone.wav")});
    ConversionProgressWindow* window = startConvert();
    ASSERT_TRUE(window);
    QObject::connect(window, &ConversionProgressWindow::progressShown, [&](const QString& s) {
        if (s != "Progress 0%" && window->isVisible())
            QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(*window, "cdtomp3"), Qt::LeftButton);
    });
    ASSERT_TRUE(runToEnd(window));
    // Files finished before the stop stay, complete; nothing unfinished stays, under any name.
    for (const QString& name : QDir(out.filePath("converted")).entryList(QDir::Files | QDir::Hidden)) {
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
        EXPECT_NEAR(probe(out.filePath("converted/" + name)).durationSec, 1.0, 0.1) << "only the short file can be done";
    }
    // Exactly one message, naming the removed minutes.wav output.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("removed") && messages[0].contains("minutes.wav")) << messages[0].toStdString();

    // Close does what Cancel does.
    messages.clear();
    // The same stop through the window's close image; the WMA output of the long clip must not
    // exist afterwards.
    listFiles("WAVTOWMA", {clip("minutes.wav")});
    window = startConvert();
    QObject::connect(window, &ConversionProgressWindow::progressShown, [&](const QString& s) {
        if (s != "Progress 0%" && window->isVisible())
            QTest::mouseClick(window->closeImage(), Qt::LeftButton);
    });
    ASSERT_TRUE(runToEnd(window));
    EXPECT_FALSE(QFile::exists(out.filePath("converted/minutes.wma")));
    EXPECT_EQ(messages.size(), 1);
}

// Quitting during a run asks first: kept going, the run goes on; stopped, the program waits for the run,
// which keeps the files it finished and nothing unfinished.
TEST_F(ConversionWindowTest, QuittingDuringARunAsksFirstAndStoppingKeepsNothingUnfinished)
{
    // Counts quit requests, which the program sends only once the run has ended.
    int quits = 0;
    QObject::connect(&state, &settings::AppState::quitRequested, [&] { ++quits; });
    listFiles("WAVTOMP3", {clip("tone.wav"), clip("minutes.wav")});
    QPointer<ConversionProgressWindow> window = startConvert();
    ASSERT_TRUE(window);
    window->convertCheckedFiles();
    // Waits until the short clip's output is published, so the 240 s clip is being converted when
    // quitting is tried.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outputs().contains("tone.mp3"); }, 60000));
    const char* answer = "keepWorking";
    // The reply is captured by reference: changing answer later changes which button the next
    // question gets.
    tonvera::widgets::setModalHandlerForTesting([&](QDialog* d) {
        messages << d->objectName();
        if (auto* button = d->findChild<QAbstractButton*>(answer))
            button->click();
        return d->result();
    });
    // Two quit attempts, the button and closing the form, each ask once; both answered
    // "keepWorking".
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, "Image13"), Qt::LeftButton);
    form.close();
    EXPECT_EQ(messages, (QStringList{"quitWhileRunning", "quitWhileRunning"}));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isRunning()) << "kept going";
    EXPECT_TRUE(form.isVisible());

    answer = "stopAndQuit";
    messages.clear();
    form.close();
    EXPECT_EQ(messages, QStringList{"quitWhileRunning"});
    // Stopping makes the program wait for the run, so the quit arrives only after it ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 60000));
    EXPECT_TRUE(!window || !window->isRunning()) << "the run ended before the program";
    EXPECT_EQ(QDir(out.filePath("converted")).entryList(QDir::Files | QDir::Hidden), QStringList{"tone.mp3"})
        << "nothing unfinished is kept, under any name";
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ConversionWindowTest, TheRunConvertsTheListAsItWasWhenItStarted)
{
    // Choosing a new mode from its menu during a run empties the list; the run goes on with its files.
    listFiles("WAVTOOGG", {clip("tone.wav"), clip("long.wav")});
    ConversionProgressWindow* window = startConvert();
    // Runs on the first status only: the new mode's file dialog gets no files, since chosen was
    // already emptied, so the list is empty afterwards and the guard skips later statuses.
    QObject::connect(window, &ConversionProgressWindow::statusShown, [&] {
        if (!testtools::columnTexts(fileList()).isEmpty())
            form.selectFileMode("MP3TOWMA");
    });
    ASSERT_TRUE(runToEnd(window));
    EXPECT_TRUE(testtools::columnTexts(fileList()).isEmpty());
    EXPECT_EQ(state.mode(), "MP3TOWMA");
    // Both outputs are still OGG: the run kept the mode and files it started with.
    EXPECT_EQ(outputs(), (QStringList{"long.ogg", "tone.ogg"}));
}

TEST_F(ConversionWindowTest, ARunEndsWithASummaryThatStaysUntilDismissed)
{
    listFiles("WAVTOOGG", {clip("tone.wav"), clip("other/tone.wav")});
    ASSERT_TRUE(runToEnd(startConvert()));
    EXPECT_TRUE(messages.isEmpty()) << "nothing waits for an answer";
    // The summary never reaches the modal handler, so it is looked up among the top-level windows
    // by name.
    QMessageBox* summary = nullptr;   // a window of its own, over the main window
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "conversionSummary" && w->isVisible())
            summary = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(summary, nullptr);
    // Still visible after pending events are handled: it does not close by itself.
    QCoreApplication::processEvents();
    EXPECT_TRUE(summary->isVisible());
    EXPECT_EQ(summary->parentWidget(), &form);
    EXPECT_EQ(summary->windowModality(), Qt::WindowModal) << "it does not sink behind the main window";
    // The whole text must be "2 files written in 0:SS." then the escaped output folder, with
    // nothing after.
    EXPECT_TRUE(summary->text().contains(QRegularExpression(
        "^2 files written in 0:\\d\\d\\.\nFolder: " + QRegularExpression::escape(out.filePath("converted")) + "$")))
        << summary->text().toStdString();
    const QPointer<QMessageBox> watched(summary);
    QTest::mouseClick(summary->button(QMessageBox::Ok), Qt::LeftButton);
    // Flushes the deferred delete so the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull()) << "dismissed, it goes";
}

TEST_F(ConversionWindowTest, FailuresAreListedOnceAndAFolderThatCannotBeMadeStopsTheRun)
{
    // 4000 bytes of 'j' under an .ogg name, which the run reports as one failure.
    QFile junk(clips->filePath("junk.ogg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4000, 'j'));
    junk.close();
    listFiles("OGGTOMP3", {clip("tone.ogg"), junk.fileName()});
    ASSERT_TRUE(runToEnd(startConvert()));
    EXPECT_EQ(outputs(), QStringList{"tone.mp3"}) << "no output is left for the failed file";
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("conversionFailures: 1 file could not be converted"));
    EXPECT_TRUE(messages[0].contains(junk.fileName()));
    EXPECT_TRUE(messages[0].contains(QRegularExpression("\n1 file written in 0:\\d\\d\\.")))
        << messages[0].toStdString();

    messages.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A folder under a missing parent, an existing file, and an empty path each keep the window
    // from opening and give one outputFolderError message.
    for (const QString& folder : {out.filePath("missing/parent/out"), junk.fileName(), QString()}) {
        state.setOutputFolder(folder);
        EXPECT_FALSE(startConvert());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.takeFirst().startsWith("outputFolderError: "));
    }
    // The refused path leaves no part of its missing parents behind.
    EXPECT_FALSE(QDir(out.filePath("missing")).exists());
}
