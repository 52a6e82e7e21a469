// The library mirror window on the real main window: real passes over trees made here (WAV to Opus and
// MP3, a cover copied) checked by ffprobe, Stop, closing and quitting during a pass, unusable folders.
#include "app/MainWindow.h"
#include "convert/Mirror.h"
#include "convert/ui/MirrorWindow.h"
#include "settings/AppState.h"
#include "support/Clips.h"
#include "support/Gui.h"
#include "support/StartUp.h"
#include "support/TestServices.h"
#include "support/Tools.h"
#include "widgets/Modal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tonvera;
using tonvera::convert::MirrorWindow;
using tonvera::widgets::ImageButton;
using tonvera::widgets::TextPicture;

namespace {

// Drives the real main window's library mirror window through whole passes over trees written into
// a temporary folder. The fixture builds a MainWindow over an AppState in its own program folder
// and opens the mirror window through the mnuMirror action. It installs a modal handler that
// records each dialog as "objectName: text" in questions and answers message boxes by clicking the
// button named first in answers. Tests fill the source, mirror and format fields with choose,
// start with clickStart, and wait on runEnded or on lblFiles; summary finds the visible
// mirrorSummary box among the top-level widgets. TearDown stops and waits for any pass, removes
// the handler, closes a leftover summary and then flushes deferred deletes.
class MirrorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testtools::startUpClosingDialogs(form);
        form.show();
        // Questions are answered by the button named in answers (in turn); every one is noted.
        tonvera::widgets::setModalHandlerForTesting([this](QDialog* d) {
            // Dialogs that are not message boxes are still recorded, with empty text, and are left
            // unanswered.
            auto* box = qobject_cast<QMessageBox*>(d);
            questions << d->objectName() + ": " + (box ? box->text() : QString());
            // "none": the user answers nothing while the box stays open.
            if (box && !answers.isEmpty() && answers.first() == "none") {
                answers.removeFirst();
                // The answer is used up, and the handler blocks for up to two minutes until
                // something else hides the box, such as the pass ending.
                EXPECT_TRUE(QTest::qWaitFor([box] { return !box->isVisible(); }, 120000));
            } else if (box && !answers.isEmpty()) {
                // The button is found by object name; if none matches, nothing is clicked and the
                // dialog's current result is returned.
                if (auto* button = box->findChild<QPushButton*>(answers.takeFirst()))
                    button->click();
            }
            return d->result();
        });
        form.findChild<QAction*>("mnuMirror")->trigger();
        // The window is read from the form after the action fires, and a failed assertion here
        // ends the test before its body runs.
        window = form.mirrorWindow();
        ASSERT_TRUE(window && window->isVisible());
    }
    void TearDown() override
    {
        // The pass is stopped and waited for before the handler is cleared and any summary is
        // closed.
        if (window)
            window->stopAndWait();
        tonvera::widgets::setModalHandlerForTesting({});
        closeSummary();
        // Widgets released with deleteLater are destroyed now, before the fixture's members go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void choose(const QString& source, const QString& mirror, const QString& format)
    {
        testtools::child<QLineEdit>(window, "txtSource")->setText(source);
        testtools::child<QLineEdit>(window, "txtMirror")->setText(mirror);
        testtools::child<QComboBox>(window, "cmbFormat")->setCurrentText(format);
    }
    void clickStart() { QTest::mouseClick(testtools::child<ImageButton>(window, "cmdStart"), Qt::LeftButton); }
    QString text(const char* picture) const { return testtools::child<TextPicture>(window, picture)->text(); }
    // Waits for a pass to have a file in hand.
    bool waitForFileInHand()
    {
        // lblFiles reads like "3 of 3 files" once a pass is counting, so " of " appearing means
        // the pass has started on its files.
        return QTest::qWaitFor([&] { return text("lblFiles").contains(" of "); }, 60000);
    }
    // The summary box shown at the end of a pass, or null.
    static QMessageBox* summary()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->objectName() == "mirrorSummary")
                return box;
        return nullptr;
    }
    static void closeSummary()
    {
        if (QMessageBox* box = summary())
            box->button(QMessageBox::Ok)->click();
    }
    // A tree of two tones, a cover and a text file, the tones lengthSec long.
    void makeTree(double lengthSec)
    {
        QDir(tree.path()).mkpath("src/album");
        testtools::makeClip(tree.filePath("src"), {"one.wav", 44100, 2, 440, lengthSec});
        testtools::makeClip(tree.filePath("src/album"), {"two.wav", 44100, 2, 880, lengthSec});
        // The cover is written with an explicit length and later compared byte for byte with the
        // mirrored copy.
        testtools::writeFile(tree.filePath("src/album/cover.jpg"), QByteArray("\xff\xd8\xff\xe0 not much of a picture", 26));
        // A text file is not mirrored, so a tree yields two conversions and one copy, and lblFiles
        // counts three files.
        testtools::writeFile(tree.filePath("src/album/notes.txt"), "not copied");
    }
    // The files below the mirror that are not its state or work.
    QStringList outputs() const
    {
        QStringList files = testtools::filesBelow(tree.filePath("mirror"));
        // The mirror's state folder sits at its top level and is left out, so only the mirrored
        // files are listed.
        files.removeIf([](const QString& f) { return f.startsWith(QLatin1String(convert::MirrorStateFolder)); });
        return files;
    }

    QTemporaryDir programFolder;
    // Members are built in declaration order; state needs programFolder's path and form needs
    // state, so this order must stay.
    settings::AppState state{programFolder.path()};
    app::MainWindow form{testtools::withTestServices(state)};
    // A QPointer becomes null if the window is deleted, which TearDown checks before stopping a
    // pass.
    QPointer<MirrorWindow> window;
    QTemporaryDir tree;
    QStringList questions;
    QStringList answers;
};

} // namespace

TEST_F(MirrorWindowTest, MirrorsATreeAndSumsItUp)
{
    makeTree(1.5);
    struct Case { const char* format; const char* codec; const char* extension; };
    // Each format goes into its own mirror folder, so the second pass starts from an empty mirror
    // too.
    for (const Case& c : {Case{"opus", "opus", "opus"}, Case{"mp3", "mp3", "mp3"}}) {
        SCOPED_TRACE(c.format);
        const QString mirror = tree.filePath(QStringLiteral("mirror-%1").arg(c.format));
        choose(tree.filePath("src"), mirror, c.format);
        QSignalSpy ended(window.data(), &MirrorWindow::runEnded);
        clickStart();
        // The pass must already be running when the click returns; its end is awaited through
        // runEnded.
        ASSERT_TRUE(window->isRunning());
        ASSERT_TRUE(ended.wait(120000));
        EXPECT_EQ(text("lblProgress"), "Progress 100 %");
        EXPECT_EQ(text("lblFiles"), "3 of 3 files");
        ASSERT_TRUE(summary());
        EXPECT_TRUE(summary()->text().startsWith("2 converted, 0 retagged, 1 copied, 0 removed, 0 failed.")) << summary()->text().toStdString();
        EXPECT_EQ(summary()->parentWidget(), window.data());
        // The summary is window-modal over the mirror window while that window stays open.
        EXPECT_EQ(summary()->windowModality(), Qt::WindowModal);
        closeSummary();

        QStringList files = testtools::filesBelow(mirror);
        files.removeIf([](const QString& f) { return f.startsWith(QLatin1String(convert::MirrorStateFolder)); });
        EXPECT_EQ(files, (QStringList{QStringLiteral("album/cover.jpg"), QStringLiteral("album/two.%1").arg(c.extension),
                                      QStringLiteral("one.%1").arg(c.extension)}));
        for (const QString& output : {QStringLiteral("one.%1").arg(c.extension), QStringLiteral("album/two.%1").arg(c.extension)}) {
            const testtools::ProbeInfo info = testtools::probe(QDir(mirror).filePath(output));
            EXPECT_EQ(info.codec, c.codec) << output.toStdString();
            EXPECT_NEAR(info.durationSec, 1.5, 0.1) << output.toStdString();
        }
        EXPECT_EQ(testtools::readFile(QDir(mirror).filePath("album/cover.jpg")), testtools::readFile(tree.filePath("src/album/cover.jpg")));
    }
    // Normal passes raise no question at all.
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();

    // A second pass finds nothing to do; a failure is listed in the summary.
    testtools::writeFile(tree.filePath("src/broken.wav"), "RIFF but not a wave");
    QSignalSpy ended(window.data(), &MirrorWindow::runEnded);
    clickStart();
    ASSERT_TRUE(ended.wait(120000));
    ASSERT_TRUE(summary());
    EXPECT_TRUE(summary()->text().startsWith("0 converted, 0 retagged, 0 copied, 0 removed, 1 failed.")) << summary()->text().toStdString();
    EXPECT_TRUE(summary()->text().contains("\n3 up to date already.")) << summary()->text().toStdString();
    EXPECT_TRUE(summary()->text().contains("broken.wav: ")) << summary()->text().toStdString();
}

TEST_F(MirrorWindowTest, StopKeepsNoOutputCutShort)
{
    // Four-minute tones keep the pass busy on its first file when Stop is clicked.
    makeTree(240);
    choose(tree.filePath("src"), tree.filePath("mirror"), "mp3");
    QSignalSpy ended(window.data(), &MirrorWindow::runEnded);
    clickStart();
    ASSERT_TRUE(waitForFileInHand());
    auto* stopClose = testtools::child<ImageButton>(window, "cmdStopClose");
    // During a pass the one button reads Stop and Start is disabled; after the pass it reads
    // Close.
    EXPECT_EQ(stopClose->words(), "Stop");
    EXPECT_FALSE(testtools::child<ImageButton>(window, "cmdStart")->isEnabled());
    QTest::mouseClick(stopClose, Qt::LeftButton);
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(window->lastReport().stopped);
    EXPECT_EQ(stopClose->words(), "Close");
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(summary());
    EXPECT_TRUE(summary()->text().contains("Stopped")) << summary()->text().toStdString();
    // Only whole files: each output the mirror made decodes to the full length; nothing is left at work.
    for (const QString& output : outputs()) {
        if (!output.endsWith(".jpg")) {
            EXPECT_NEAR(testtools::probe(tree.filePath("mirror/" + output)).durationSec, 240, 0.2) << output.toStdString();
        }
    }
    // The state folder's work area must be empty, so no partial output is left after Stop.
    EXPECT_EQ(testtools::filesBelow(tree.filePath(QStringLiteral("mirror/%1/work").arg(convert::MirrorStateFolder))),
              QStringList());
}

TEST_F(MirrorWindowTest, ClosingOrQuittingDuringAPassAsksFirst)
{
    makeTree(240);
    choose(tree.filePath("src"), tree.filePath("mirror"), "opus");
    QSignalSpy ended(window.data(), &MirrorWindow::runEnded);
    clickStart();
    ASSERT_TRUE(waitForFileInHand());

    // Escape does nothing during a pass; the close image and quitting ask, and Keep goes on.
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    answers = {"keepWorking"};
    window->closeImage()->click();
    // The close image's question may come later, so the test waits for it to be recorded before
    // quitting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !questions.isEmpty(); }));
    answers = {"keepWorking"};
    // Quitting asks at once, so both questions are counted as soon as exitProgram returns.
    form.exitProgram();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].startsWith("closeWhileRunning: A library mirror is going on.")) << questions[0].toStdString();
    EXPECT_TRUE(questions[1].startsWith("quitWhileRunning: A library mirror is going on.")) << questions[1].toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isRunning());
    EXPECT_TRUE(form.isVisible());

    // Stop and close: the window goes, the pass stops, its summary comes over the main window.
    answers = {"stopAndClose"};
    // Stop and close hides the window at once, while the pass itself ends later.
    window->close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(window->lastReport().stopped);
    ASSERT_TRUE(summary());
    // With the mirror window hidden, the summary goes over the main window.
    EXPECT_EQ(summary()->parentWidget(), &form);
    closeSummary();

    // Shown again, it keeps the last choices; Escape closes it when idle.
    form.showMirror();
    EXPECT_EQ(testtools::child<QLineEdit>(window, "txtSource")->text(), tree.filePath("src"));
    EXPECT_EQ(testtools::child<QComboBox>(window, "cmbFormat")->currentText(), "opus");
    // Reopened, the window keeps the last source and format and puts focus back on the source
    // field.
    EXPECT_EQ(window->focusWidget(), testtools::child<QLineEdit>(window, "txtSource"));
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // Escape on an idle window closes it without asking, so the count stays at three.
    EXPECT_EQ(questions.size(), 3);
}

TEST_F(MirrorWindowTest, APassEndingWhileTheCloseQuestionIsOpenTakesTheQuestionAway)
{
    // Twenty-second tones let the pass finish while the close question is still open.
    makeTree(20);
    choose(tree.filePath("src"), tree.filePath("mirror"), "opus");
    QSignalSpy ended(window.data(), &MirrorWindow::runEnded);
    clickStart();
    ASSERT_TRUE(waitForFileInHand());
    answers = {"none"};
    // close blocks inside the handler until the box is hidden; the pass ends during that wait, so
    // runEnded has fired once by the time close returns.
    window->close();
    ASSERT_EQ(ended.size(), 1);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("closeWhileRunning: "));
    // Not answered: the window stays, with the summary of the whole pass over it.
    EXPECT_TRUE(window->isVisible());
    // The pass ran to its end, so the report is not marked stopped and the summary counts every
    // file.
    EXPECT_FALSE(window->lastReport().stopped);
    ASSERT_TRUE(summary());
    EXPECT_EQ(summary()->parentWidget(), window.data());
    EXPECT_TRUE(summary()->text().startsWith("2 converted, 0 retagged, 1 copied")) << summary()->text().toStdString();
}

TEST_F(MirrorWindowTest, UnusableFoldersStartNothing)
{
    makeTree(0.5);
    const QString source = tree.filePath("src");
    struct Case { QString source, mirror, message; };
    // The cases are a missing source, a mirror inside the source, a source inside the mirror, a
    // relative source and an empty mirror.
    const Case cases[] = {
        {tree.filePath("missing"), tree.filePath("mirror"), "no folder"},
        {source, source + "/mirror", "lie inside one another"},
        {source + "/album", source, "lie inside one another"},
        {"src", tree.filePath("mirror"), "folder to mirror as a full path"},
        {source, "", "mirror folder as a full path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString() + " -> " + c.mirror.toStdString());
        questions.clear();
        choose(c.source, c.mirror, "opus");
        // Return is Start.
        QTest::keyClick(testtools::child<QLineEdit>(window, "txtMirror"), Qt::Key_Return);
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].startsWith("mirrorNotStarted: ")) << questions[0].toStdString();
        EXPECT_TRUE(questions[0].contains(c.message)) << questions[0].toStdString();
        EXPECT_FALSE(window->isRunning());
        // A refused start creates neither mirror folder.
        EXPECT_FALSE(QFileInfo::exists(tree.filePath("mirror")));
        EXPECT_FALSE(QFileInfo::exists(source + "/mirror"));
        // Start stays enabled after each refusal, so the next case can try again.
        EXPECT_TRUE(testtools::child<ImageButton>(window, "cmdStart")->isEnabled());
    }
}
