/*
 * Checks the rip's progress window, the question about an unfinished file, and CdRunWindows.
 * CdRunWindows starts a rip and shows the progress window while it runs; once the rip has ended,
 * it asks about a file that was cut short and shows one summary over its owner. Modal dialogs are
 * answered through setModalHandlerForTesting, whose handler receives each dialog and returns its
 * result; clickInNextModal answers one dialog by clicking a named control. The run tests use
 * DiscFixture's disc images and wait on CdRunWindows::finished, then look at the output folder,
 * the run's report and the summary's text and icon.
 */
#include "RipTestSupport.h"

#include "widgets/Modal.h"
#include "cd/CdConvert.h"
#include "cd/FaultGuard.h"
#include "cd/ui/DeleteUnfinishedQuestion.h"
#include "cd/ui/CdRunWindows.h"
#include "cd/ui/RipProgressWindow.h"

#include "support/CtdbFixtures.h"
#include "support/Gui.h"
#include "support/HttpTestServer.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace settings = tonvera::settings;

using namespace tonvera::cd;

namespace {

// Answers the next modal window by clicking its control named name (the handler then removes itself).
void clickInNextModal(const char* name)
{
    // The handler clears itself before returning, so only the next modal is answered this way and
    // later ones take the usual path.
    tonvera::widgets::setModalHandlerForTesting([name](QDialog* dialog) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QWidget* control = dialog->findChild<QWidget*>(name);
        EXPECT_TRUE(control) << name;
        if (control)
            QTest::mouseClick(control, Qt::LeftButton);
        // Lets the click's slots run, so that the dialog's result is set before it is read.
        QCoreApplication::processEvents();
        const int result = dialog->result();
        tonvera::widgets::setModalHandlerForTesting({});
        return result;
    });
}

} // namespace

TEST(ProgressWindow, ChangeProgressShowsPercentBarAndPath)
{
    // The C locale makes the percent text use a decimal point.
    QLocale::setDefault(QLocale::c());
    RipProgressWindow w;
    w.show();
    const QString path = "/home/me/ConvertedAudio/Track 1.wav";
    const QWidget* bar = w.findChild<QWidget*>("picProgress1");
    const QWidget* fill = w.findChild<QWidget*>("picProgress2");
    // The percent is cur over tot times 100, with two decimals and at least two digits before the
    // point: 1 of 20 shows 05.00 and 1 of 3 shows 33.33.
    const std::tuple<float, float, const char*> cases[] = {
        {26, 100, "Progress 26.00 %"}, {1, 3, "Progress 33.33 %"}, {100, 100, "Progress 100.00 %"}, {1, 20, "Progress 05.00 %"}};
    for (const auto& [cur, tot, text] : cases) {
        w.changeProgress("Extracting track " + path, cur, tot);
        EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(w, "Label1")->text(), text);
        // The fill is that share of the bar's inner width, truncated: a width of 200 at 26 of 100
        // gives 52.
        EXPECT_EQ(fill->width(), int(float(bar->contentsRect().width()) * cur / tot)) << text;
    }
    // After the loop, the last case, 1 of 20, is still the one shown.
    EXPECT_EQ(fill->width(), bar->contentsRect().width() / 20);
    EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(w, "lblStatus")->text(), "Extracting track " + path);
    // currentFile holds the path without the status text's leading words.
    EXPECT_EQ(w.currentFile(), path);
}

TEST(ProgressWindow, DeleteQuestionAnswers)
{
    // The object names of the three controls, and the answer each one gives.
    const std::pair<const char*, DeleteAnswer> cases[] = {
        {"Label6", DeleteAnswer::OK}, {"cdtomp3", DeleteAnswer::NO}, {"Image13", DeleteAnswer::Close}};
    for (const auto& [button, answer] : cases) {
        clickInNextModal(button);
        EXPECT_EQ(DeleteUnfinishedQuestion::ask(nullptr), answer) << button;
    }
}

TEST(ProgressWindow, TrackNumberAndTimeLeft)
{
    RipProgressWindow w;
    auto* track = testtools::child<tonvera::widgets::TextPicture>(w, "lblTrack");
    auto* left = testtools::child<tonvera::widgets::TextPicture>(w, "lblTimeLeft");
    w.showTrackNumber(2, 5);
    // 65 seconds are shown as 1:05.
    w.showTimeLeft(65);
    EXPECT_EQ(track->text(), "Track 2 of 5");
    EXPECT_EQ(left->text(), "About 1:05 left");
    // One track of one shows no track text, and a negative time clears the time left.
    w.showTrackNumber(1, 1);
    w.showTimeLeft(-1);
    EXPECT_EQ(track->text(), "");
    EXPECT_EQ(left->text(), "");
}

class ProgressWindowRun : public DiscFixture {
protected:
    // Starts the run and waits until the run has ended and its questions were answered.
    static void runToTheEnd(CdRunWindows& windows)
    {
        // The spy is made before start so that a finish during start is counted too; the wait
        // lasts up to two minutes.
        QSignalSpy finished(&windows, &CdRunWindows::finished);
        windows.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 120000));
    }
};

// The user clicks Cancel while the second of four tracks is extracted (a long one, so that the click
// meets it in hand); the question comes once the run has returned, about that track's finished file,
// and the answer is carried out.
TEST_F(ProgressWindowRun, CancelInTheWindowAsksAfterTheRunAndActsOnTheAnswer)
{
    // The run's worker needs the fault handlers, and they are removed at the end of the test.
    ASSERT_TRUE(installFaultHandlers(true).ok());
    // Track 2 is 9000 frames, or 120 s, so the Cancel click lands while it is still being
    // extracted.
    openDisc({30, 9000, 30, 30}, testtools::FrameContent::Tones);
    QWidget owner;
    // Going by the question's buttons, cdtomp3 (NO) keeps the unfinished file under its incomplete
    // name, Label6 (OK) deletes it, and Image13 (Close) keeps it.
    const std::pair<const char*, QStringList> cases[] = {
        {"cdtomp3", {"Track 1.mp3", "Track 2 (incomplete).mp3"}}, {"Label6", {"Track 1.mp3"}},
        {"Image13", {"Track 1.mp3", "Track 2 (incomplete).mp3"}}};
    for (const auto& [answer, files] : cases) {
        // Each answer writes to its own folder, named after the button.
        const QString out = path(answer);
        CdRunWindows windows(request(4, {1, 2, 3, 4}, true, out), &owner);
        QSignalSpy finished(&windows, &CdRunWindows::finished);
        bool askedAfterTheRun = false;
        QString unfinishedWhenAsked;
        tonvera::widgets::setModalHandlerForTesting([&, answer = answer](QDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), "Form6");
            // The question must come after the run has returned and its progress window is gone,
            // and it must name a file that is already a whole MP3.
            askedAfterTheRun = !windows.isRunning() && !windows.window();
            unfinishedWhenAsked = windows.report().unfinished;
            EXPECT_EQ(testtools::probe(unfinishedWhenAsked).codec, "mp3") << "a complete file is asked about";
            QTest::mouseClick(testtools::child<QWidget>(dialog, answer), Qt::LeftButton);
            QCoreApplication::processEvents();
            tonvera::widgets::setModalHandlerForTesting({});
            return dialog->result();
        });
        windows.start();
        RipProgressWindow* window = windows.window();
        ASSERT_TRUE(window && window->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return testtools::child<tonvera::widgets::TextPicture>(window, "lblTrack")->text() == "Track 2 of 4";
        }, 60000));
        EXPECT_TRUE(window->findChild<tonvera::widgets::TextPicture*>("lblStatus")->text().endsWith("/Track 2.mp3"));
        // cdtomp3 is also the Cancel control of the progress window. The window hides at once,
        // before the run has ended.
        QTest::mouseClick(testtools::child<QWidget>(window, "cdtomp3"), Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 60000)) << answer;
        EXPECT_TRUE(askedAfterTheRun) << answer;
        EXPECT_EQ(unfinishedWhenAsked, out + "/Track 2 (incomplete).mp3") << answer;
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), files) << answer;
        // Track 1 is 30 frames, which is 0.4 s.
        EXPECT_LT(testtools::probe(out + "/Track 1.mp3").durationSec, 1.0);
        EXPECT_FALSE(windows.window());   // unloaded after the run
        EXPECT_TRUE(windows.report().stopped);
    }
    tonvera::widgets::setModalHandlerForTesting({});
    ASSERT_TRUE(installFaultHandlers(false).ok());
}

// The run's errors come from the worker in its report and are shown after the run once, in its one
// summary: no box per message before it; a run that was not stopped asks nothing.
TEST_F(ProgressWindowRun, ErrorsAreShownOnceInTheSummaryAfterTheRun)
{
    openDisc({30, 30}, testtools::FrameContent::Counter);
    QWidget owner;
    // The disc has two tracks, so track 3 fails as not on the disc, and a bit rate of 150 makes
    // the encoder refuse to start. Both errors must reach the one summary.
    CdRipRequest refused = request(3, {1, 3}, true, dir.path());
    refused.encoder.bitrateText = "150";
    CdRunWindows windows(refused, &owner);
    int modals = 0;
    // Counts every modal dialog and answers 0. The test expects none, since the summary is not
    // shown that way and a run that was not stopped asks nothing.
    tonvera::widgets::setModalHandlerForTesting([&](QDialog*) { return ++modals, 0; });
    runToTheEnd(windows);
    tonvera::widgets::setModalHandlerForTesting({});
    EXPECT_EQ(modals, 0);
    QMessageBox* summary = owner.findChild<QMessageBox*>("ripSummary");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->icon(), QMessageBox::Critical);
    const QString text = summary->text();
    EXPECT_EQ(text.count("Invalid format parameters"), 1) << text.toStdString();
    EXPECT_EQ(text.count("Track 3 is not on the disc."), 1) << text.toStdString();
    EXPECT_EQ(owner.findChildren<QMessageBox*>().size(), 1) << "one summary";
}

// A program that is ending stops the run and waits for it without asking: the track cut short is kept,
// under a name that says it is incomplete.
TEST_F(ProgressWindowRun, EndingTheRunAsksNothingAndKeepsTheFile)
{
    openDisc({9000}, testtools::FrameContent::Tones);
    QWidget owner;
    CdRunWindows windows(request(1, {1}, true, dir.path()), &owner);
    QSignalSpy finished(&windows, &CdRunWindows::finished);
    int modals = 0;
    tonvera::widgets::setModalHandlerForTesting([&](QDialog*) { return ++modals, 0; });
    windows.start();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return testtools::child<tonvera::widgets::TextPicture>(windows.window(), "lblStatus")->text().endsWith("Track 1.mp3");
    }, 60000));
    // endRun returns only once the run has stopped and finished has been emitted, without asking
    // any question.
    windows.endRun();
    EXPECT_FALSE(windows.isRunning());
    EXPECT_EQ(finished.count(), 1);
    // Running the event queue checks that no second finished signal was queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    tonvera::widgets::setModalHandlerForTesting({});
    EXPECT_EQ(modals, 0);
    EXPECT_EQ(windows.report().unfinished, dir.filePath("Track 1 (incomplete).mp3"));
    // 9000 frames are 120 s, so a length under 100 s shows that the track was cut short.
    EXPECT_LT(testtools::probe(dir.filePath("Track 1 (incomplete).mp3")).durationSec, 100);
    EXPECT_FALSE(QFile::exists(dir.filePath("Track 1.mp3")));
    EXPECT_FALSE(owner.findChild<QMessageBox*>()) << "nothing shown";
}

// A run ends with its summary over the owner, window-modal: the files written, their folder and the time
// taken. It stays until dismissed.
TEST_F(ProgressWindowRun, ARunEndsWithASummaryThatStaysUntilDismissed)
{
    openDisc({30, 30, 30}, testtools::FrameContent::Tones);
    QWidget owner;
    // Tracks 1 and 3 of three. With the third argument false the run writes WAV files, as the file
    // names in these tests show.
    CdRunWindows windows(request(3, {1, 3}, false, dir.path()), &owner);
    runToTheEnd(windows);
    QMessageBox* summary = nullptr;   // a window of its own, over the main window
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "ripSummary" && w->isVisible())
            summary = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->parentWidget(), &owner);
    EXPECT_EQ(summary->windowModality(), Qt::WindowModal);
    // The text must be exactly the file count and the time in minutes and seconds, followed by the
    // folder.
    EXPECT_TRUE(summary->text().contains(QRegularExpression(
        "^2 files written in 0:\\d\\d\\.\nFolder: " + QRegularExpression::escape(dir.path()) + "$")))
        << summary->text().toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(summary->isVisible());
    const QPointer<QMessageBox> watched(summary);
    QTest::mouseClick(summary->button(QMessageBox::Ok), Qt::LeftButton);
    // The summary deletes itself later once dismissed; sending the deferred deletes lets the
    // QPointer see that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

// A run that asks AccurateRip and the CUETools database ends with the rip in a line and each track's
// verdict from both in its summary.
TEST_F(ProgressWindowRun, TheSummaryGivesEachTracksAccurateRipAndCtdbVerdicts)
{
    const std::vector<uint32_t> frames = {300, 205};
    openDisc(frames, testtools::FrameContent::Tones);
    // The sums are worked out from the image's own bytes, so a served answer can match or differ
    // on purpose.
    const testtools::CtdbSums sums = testtools::ctdbSumsOf(testtools::readFile(path("disc.bin")), frames);
    testtools::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    // 0:300:505 lists the track starts and the disc's end in frames, from tracks of 300 and 205
    // frames. Track 2's sum has its lowest bit flipped, so CTDB reports that track as differing
    // while track 1 matches with confidence 4.
    server.serve(testtools::ctdbLookupPath("0:300:505"),
                 {200, testtools::ctdbAnswer("0:300:505", sums.disc, {{4, {sums.tracks[0], sums.tracks[1] ^ 1}}})});
    QWidget owner;
    CdRipRequest asked = request(2, {1, 2}, false, path("out"));
    asked.lookUpAccurateRip = asked.lookUpCtdb = true;
    asked.accurateRip.address = server.address() + "/accuraterip";   // not served: not in the database
    asked.ctdb.address = server.address() + "/ctdb";
    CdRunWindows windows(asked, &owner);
    runToTheEnd(windows);
    QMessageBox* summary = owner.findChild<QMessageBox*>("ripSummary");
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->text().endsWith("\n\n1 of 2 track(s) accurate, 1 damaged or NOT accurate:\n"
                                         "Track 1.wav: not in database; CTDB: accurate (confidence 4)\n"
                                         "Track 2.wav: not in database; CTDB: differs"))
        << summary->text().toStdString();
    // One track that differs turns the summary's icon into a warning.
    EXPECT_EQ(summary->icon(), QMessageBox::Warning) << "a track the database holds otherwise";
    // Closes the summary that was left open.
    testtools::dismissSummaries();
}
