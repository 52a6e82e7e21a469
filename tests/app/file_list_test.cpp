// The file list and the track list's commands on the real main window: the open dialog's result, drops,
// removing, checking, renaming, the popup menus and the list keys.
#include "app/MainWindow.h"
#include "support/TestServices.h"
#include "app/RenameDialog.h"
#include "cd/TrackList.h"
#include "widgets/Modal.h"
#include "settings/AppState.h"
#include "settings/ui/OptionsWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <gtest/gtest.h>

#include "support/DiscImage.h"
#include "support/Gui.h"
#include "support/StartUp.h"

using namespace tonvera;
using namespace tonvera::app;

namespace {

// Each test drives a real MainWindow whose settings live in a folder of their own. SetUp replaces
// the modal windows, failing on any window a test did not expect. It also replaces the open
// dialog, which records itself and returns answer.
class FileListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testtools::startUpClosingDialogs(form);  // answers the no-drive window on a machine without drives
        form.show();
        tonvera::widgets::setModalHandlerForTesting([](QDialog* d) {
            ADD_FAILURE() << "unexpected window " << d->objectName().toStdString();
            return int(QDialog::Rejected);
        });
        // The chooser logs name|title|filters and hands back answer, emptying it through
        // std::exchange. A second dialog with no new answer therefore returns no files, as a
        // cancelled one does.
        tonvera::widgets::setFileChooserForTesting([this](QFileDialog* dialog) {
            dialogs << dialog->objectName() + "|" + dialog->windowTitle() + "|" + dialog->nameFilters().join(";");
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
            return std::exchange(answer, {});
        });
    }
    void TearDown() override
    {
        // Empty handlers restore the real dialogs before form is destroyed after TearDown. Sending
        // DeferredDelete events deletes objects queued with deleteLater now, while the window
        // still exists.
        tonvera::widgets::setFileChooserForTesting({});
        tonvera::widgets::setModalHandlerForTesting({});
        testtools::useDiscImages({});
        form.closeFormatMenus();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A file of some bytes (or none) in the temporary folder; returns its path.
    QString file(const QString& name, int bytes = 64)
    {
        // QFile closes on destruction, so the bytes are written before the path is returned.
        // Passing bytes = 0 makes an empty file.
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        return path;
    }
    QTreeView* files() const { return testtools::child<QTreeView>(form, "lvConvert"); }
    QTreeView* tracks() const { return testtools::child<QTreeView>(form, "audiolist"); }
    QStringList fileNames() const { return testtools::columnTexts(files(), 2); }
    bool shown(const char* name) const { return form.findChild<QWidget*>(name)->isVisibleTo(&form); }
    void drop(const QStringList& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        QWidget* target = files()->viewport();
        // The drop goes to the list's viewport after an enter event, as in a real drag, where a
        // drop follows only an accepted enter.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropEvent(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
    }
    // Lists n tracks of a disc image in the track list.
    void addTracks(int n)
    {
        // Writes n tracks of 75 frames each, which is one second of CD audio apiece.
        cue = testtools::writeCueBin(dir.path(), "disc", std::vector<uint32_t>(size_t(n), 75), testtools::FrameContent::Counter);
        const int drive = testtools::useDiscImages({cue});
        // The drive list is refilled so it holds the new image. Then the image's index is chosen,
        // and driveChosen reads its tracks.
        testtools::child<QComboBox>(form, "DriveList")->clear();
        testtools::child<QComboBox>(form, "DriveList")->addItems(tonvera::cd::driveListEntries());
        testtools::child<QComboBox>(form, "DriveList")->setCurrentIndex(drive);
        form.driveChosen();
        ASSERT_EQ(testtools::columnTexts(tracks()).size(), n);
    }
    // A key press on w, with the main window active (the menus' shortcuts act on the active window).
    void key(QWidget* w, Qt::Key k)
    {
        form.activateWindow();
        // Waiting for activation keeps the key from arriving while the window is not yet active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(w, k);
    }

    // Members are built in order: the folders first, then state in programFolder, then form on
    // state. Destruction runs in reverse, so form goes first.
    QTemporaryDir dir;
    // Adding files keeps their folder in the settings file beside the program: a folder of the test's own,
    // so that test programs running side by side do not read each other's settings.
    QTemporaryDir programFolder;
    tonvera::settings::AppState state{programFolder.path()};
    MainWindow form{testtools::withTestServices(state)};
    QString cue;          // the disc image of addTracks
    QStringList answer;   // the files the next open dialog returns
    QStringList dialogs;  // the open dialogs shown: name|title|filter
};

} // namespace

TEST_F(FileListTest, ChoosingAModeOpensItsDialogAndAddsTheChosenFilesOnTop)
{
    // Each new file goes on top, so b.mp3 ends up first. Column 0 holds the full path and column 2
    // the name, and no row starts checked.
    answer = {file("a.mp3"), file("b.mp3")};
    form.selectFileMode("MP3TOWAV");
    EXPECT_EQ(dialogs, QStringList{"CDMP3WAV|Select MP3 File(s)|MP3 (*.mp3)"});
    EXPECT_EQ(fileNames(), (QStringList{"b.mp3", "a.mp3"}));
    EXPECT_EQ(testtools::columnTexts(files()).first(), dir.filePath("b.mp3"));
    EXPECT_TRUE(testtools::checkedRows(files()).isEmpty());
    // Once files are listed, the drop hint picture is hidden and the mode picture is shown.
    EXPECT_FALSE(shown("picDragMP3WAV"));
    EXPECT_TRUE(shown("picMP3WAV"));

    // Add File again: the new ones go above the old; a drop goes to the bottom.
    answer = {file("c.mp3")};
    testtools::child<QAction>(form, "mnuAddFile")->trigger();
    drop({file("d.mp3")});
    // c.mp3 from Add File goes above b and a; d.mp3 from the drop goes below them.
    EXPECT_EQ(fileNames(), (QStringList{"c.mp3", "b.mp3", "a.mp3", "d.mp3"}));

    // Each group has its own dialog; a cancelled dialog leaves the list empty with the hint shown.
    const char* expected[] = {"CDWAVMP3|Select WAV File(s)|WAV (*.wav)", "CDWMA|Select WMA File(s)|WMA (*.wma)",
                              "CDOGG|Select OGG File(s)|OGG (*.ogg)"};
    const char* codes[] = {"WAVTOOGG", "WMATOVOX", "OGGTOWMA"};
    // answer is empty after the exchange, so each of these dialogs returns nothing, and each mode
    // change leaves the list empty.
    for (int i = 0; i < 3; ++i) {
        dialogs.clear();
        form.selectFileMode(codes[i]);
        EXPECT_EQ(dialogs, QStringList{expected[i]});
        EXPECT_TRUE(fileNames().isEmpty());
    }
    EXPECT_TRUE(shown("picDragOggWMA"));
    EXPECT_TRUE(shown("picOGGWMA"));

    // In a CD mode Add File does nothing.
    form.selectCdMode("CDTOMP3");
    dialogs.clear();
    // In a CD mode addFiles shows no dialog at all.
    form.addFiles();
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(FileListTest, AnEmptyFileInASelectionIsPassedOverAndTheRestAdded)
{
    answer = {file("one.wav"), file("empty.wav", 0), file("three.wav")};
    form.selectFileMode("WAVTOMP3");
    // empty.wav has 0 bytes and is left out. The other two keep the reversed order, with three.wav
    // first.
    EXPECT_EQ(fileNames(), (QStringList{"three.wav", "one.wav"}));
}

TEST_F(FileListTest, DropsAddFilesOfTheSourceFormatOnlyInAFileMode)
{
    form.selectFileMode("MP3TOOGG");
    // A folder named folder.mp3 is not taken. The extension matches without regard to case
    // (song.Mp3), and song.wav is the wrong format.
    QDir(dir.path()).mkdir("folder.mp3");
    drop({file("song.Mp3"), file("song.wav"), dir.filePath("folder.mp3"), file("x.mp3")});
    EXPECT_EQ(fileNames(), (QStringList{"song.Mp3", "x.mp3"}));
    EXPECT_FALSE(shown("picDragMP3Ogg"));

    form.selectCdMode("CDTOWAV");
    drop({file("late.mp3")});
    EXPECT_EQ(fileNames().size(), 2) << "a CD mode keeps the file list and takes no drops";
}

TEST_F(FileListTest, RemoveSelectedReselectsWhereTheFirstRemovedRowStood)
{
    form.selectFileMode("WMATOMP3");
    drop({file("1.wma"), file("2.wma"), file("3.wma"), file("4.wma"), file("5.wma"), file("6.wma")});
    // select takes 1-based positions and turns them into 0-based rows.
    auto select = [&](std::initializer_list<int> positions) {
        QList<int> rows;
        for (int p : positions)
            rows << p - 1;
        testtools::selectRows(files(), rows);
    };
    auto selectedNames = [&] {
        QStringList names;
        for (int row : testtools::selectedRows(files()))
            names << fileNames().at(row);
        return names;
    };

    // Removing positions 2 and 4 of six leaves 1, 3, 5, 6. The selection goes to row 1, where
    // 2.wma stood, which now holds 3.wma.
    select({2, 4});
    testtools::child<QAction>(form, "mnuRemoveSelected")->trigger();
    EXPECT_EQ(fileNames(), (QStringList{"1.wma", "3.wma", "5.wma", "6.wma"}));
    EXPECT_EQ(selectedNames(), QStringList{"3.wma"});

    // Position 4 is now 6.wma, the last row. After it is removed, row 3 no longer exists, and the
    // selection lands on 5.wma, the new last row.
    select({4});
    files()->setFocus();
    key(files(), Qt::Key_Delete);
    EXPECT_EQ(fileNames(), (QStringList{"1.wma", "3.wma", "5.wma"}));
    EXPECT_EQ(selectedNames(), QStringList{"5.wma"});
    EXPECT_FALSE(shown("picDragWMaMP3")) << "removing rows one by one does not bring the hint back";

    // With nothing selected, removeSelected removes nothing.
    files()->clearSelection();
    form.removeSelected();
    EXPECT_EQ(fileNames().size(), 3);

    // Remove All, unlike removing rows one at a time, brings the hint back.
    testtools::child<QAction>(form, "mnuRemoveAll")->trigger();
    EXPECT_TRUE(fileNames().isEmpty());
    EXPECT_TRUE(shown("picDragWMaMP3"));
}

TEST_F(FileListTest, CheckAllAndUncheckAllTouchOnlyTheListOfTheMode)
{
    addTracks(3);
    form.selectFileMode("OGGTOMP3");
    drop({file("a.ogg"), file("b.ogg")});
    auto checked = [](QTreeView* list) { return testtools::checkedRows(list).size(); };
    // Image3 checks every file and no track. In a CD mode, Label8 checks every track and Label9
    // clears them, while the file list's checks stay.
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, "Image3"), Qt::LeftButton);
    EXPECT_EQ(checked(files()), 2);
    EXPECT_EQ(checked(tracks()), 0);

    form.selectCdMode("CDTOMP3");
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, "Label8"), Qt::LeftButton);
    EXPECT_EQ(checked(tracks()), 3);
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, "Label9"), Qt::LeftButton);
    EXPECT_EQ(checked(tracks()), 0);
    EXPECT_EQ(checked(files()), 2);
}

TEST_F(FileListTest, RenameGivesTheSelectedTrackTheNewNameOrUnknown)
{
    int shownCount = 0;
    QString typed;
    bool ok = true;
    // Counts the rename windows and checks that the text box starts empty. It then types typed
    // into the box and clicks Label6 when ok is true, or cdtomp3 otherwise, and returns the
    // window's result.
    tonvera::widgets::setModalHandlerForTesting([&](QDialog* d) {
        ++shownCount;
        auto* window = qobject_cast<RenameDialog*>(d);
        EXPECT_TRUE(window);
        if (!window)
            return int(QDialog::Rejected);
        EXPECT_TRUE(testtools::child<QLineEdit>(*window, "Text1")->text().isEmpty());
        testtools::child<QLineEdit>(*window, "Text1")->setText(typed);
        QTest::mouseClick(ok ? testtools::child<tonvera::widgets::ImageButton>(*window, "Label6") : testtools::child<tonvera::widgets::ImageButton>(*window, "cdtomp3"), Qt::LeftButton);
        return d->result();
    });

    tracks()->setFocus();
    // F2 on an empty track list opens nothing.
    key(tracks(), Qt::Key_F2);
    EXPECT_EQ(shownCount, 0) << "with the track list empty, F2 does nothing";

    addTracks(3);
    // Row 1 is the second track, so only the middle name changes.
    testtools::selectRows(tracks(), {1});
    typed = "My Song";
    key(tracks(), Qt::Key_F2);
    EXPECT_EQ(shownCount, 1);
    EXPECT_EQ(testtools::columnTexts(tracks()), (QStringList{"Track 1", "My Song", "Track 3"}));

    // An empty name becomes Unknown.
    typed = "";
    testtools::child<QAction>(form, "mnuChangeName")->trigger();
    EXPECT_EQ(testtools::columnTexts(tracks())[1], "Unknown");

    // The name becomes an output file name: it cannot point out of the output folder.
    typed = "../up/and\\away";
    testtools::child<QAction>(form, "mnuChangeName")->trigger();
    EXPECT_EQ(testtools::columnTexts(tracks())[1], "___up_and_away");
    typed = "..";
    testtools::child<QAction>(form, "mnuChangeName")->trigger();
    EXPECT_EQ(testtools::columnTexts(tracks())[1], "__");

    // Clicking the other button keeps the name. The count is 5: F2 once and the menu entry four
    // times.
    ok = false;
    typed = "Ignored";
    testtools::child<QAction>(form, "mnuChangeName")->trigger();
    EXPECT_EQ(testtools::columnTexts(tracks())[1], "__");
    EXPECT_EQ(shownCount, 5);
}

TEST_F(FileListTest, PopupMenusAppearOnTheRightButtonWithTheirEntries)
{
    addTracks(1);
    // A right click at (30, 10) on the track list's viewport opens mnuPopup. The menu is hidden
    // again before its entries are read, with separators read as '-'.
    QTest::mouseClick(tracks()->viewport(), Qt::RightButton, {}, QPoint(30, 10));
    EXPECT_TRUE(testtools::child<QMenu>(form, "mnuPopup")->isVisible());
    testtools::child<QMenu>(form, "mnuPopup")->hide();
    QStringList entries;
    for (QAction* a : testtools::child<QMenu>(form, "mnuPopup")->actions())
        entries << (a->isSeparator() ? "-" : a->text() + " " + a->shortcut().toString());
    EXPECT_EQ(entries, (QStringList{"CD Player F4", "Options F3", "Rename F2", "&Mirror library... ", "Help F1",
                                    "Convert To Mp3 F5", "Convert To Wav F6", "-", "View log Ctrl+L",
                                    "Verify folder... Ctrl+Shift+L"}));
    EXPECT_NE(tracks()->contextMenuPolicy(), Qt::ActionsContextMenu) << "one menu on the right button, not two";

    form.selectFileMode("MP3TOWMA");
    // On the empty file list, the right button opens mnuConvert with Play disabled. After a drop,
    // a right click on the mode picture opens the same menu with Play enabled.
    QTest::mouseClick(files()->viewport(), Qt::RightButton, {}, QPoint(30, 10));
    EXPECT_TRUE(testtools::child<QMenu>(form, "mnuConvert")->isVisible());
    EXPECT_FALSE(testtools::child<QAction>(form, "mnuPlay")->isEnabled()) << "nothing to play in an empty list";
    testtools::child<QMenu>(form, "mnuConvert")->hide();
    drop({file("a.mp3")});
    QTest::mouseClick(form.findChild<QWidget*>("picMP3WMA"), Qt::RightButton);
    EXPECT_TRUE(testtools::child<QMenu>(form, "mnuConvert")->isVisible());
    EXPECT_TRUE(testtools::child<QAction>(form, "mnuPlay")->isEnabled());
    testtools::child<QMenu>(form, "mnuConvert")->hide();
    entries.clear();
    for (QAction* a : testtools::child<QMenu>(form, "mnuConvert")->actions())
        entries << (a->isSeparator() ? "-" : a->text() + " " + a->shortcut().toString());
    EXPECT_EQ(entries, (QStringList{"&Play Ctrl+P", "-", "A&dd File Ctrl+D", "Remove &Selected Ctrl+S",
                                    "&Remove All Ctrl+R", "-", "&Edit File Info Ctrl+E", "&Mirror library... ", "-",
                                    "Convert Ctrl+C"}));
}

TEST_F(FileListTest, F5AndF6OnTheTrackListSwitchTheCdModeBeforeConverting)
{
    addTracks(1);
    // The output folder does not exist yet; the test later checks that the run has made it.
    form.optionsWindow()->useFolder(dir.filePath("out"));
    tracks()->setFocus();
    key(tracks(), Qt::Key_F6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.cdRun(); }, 60000));   // the run goes on a worker
    // F6 switched the mode to CDTOWAV, turning its check box on and the MP3 one off.
    // dismissSummaries closes the run's summaries before F5 does the same for MP3.
    EXPECT_EQ(state.mode(), "CDTOWAV");
    EXPECT_TRUE(testtools::child<QCheckBox>(form, "Check4")->isChecked());
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "optMP3")->isChecked());
    testtools::dismissSummaries();
    key(tracks(), Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.cdRun(); }, 60000));
    EXPECT_EQ(state.mode(), "CDTOMP3");
    EXPECT_TRUE(testtools::child<QCheckBox>(form, "optMP3")->isChecked());
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "Check4")->isChecked());
    EXPECT_TRUE(QFileInfo(dir.filePath("out")).isDir()) << "Start Convert makes the output folder";
}

// A long list scrolled to its end shows its last row whole, clear of the mode pictures and the mode label
// below the list.
TEST_F(FileListTest, TheLastRowsOfALongListAreNotCoveredByTheModePictures)
{
    auto lastRowIsClear = [&](QTreeView* list, const char* picture) {
        // Scrolls to the end and lets the scroll take effect through processEvents before
        // measuring.
        list->scrollToBottom();
        QCoreApplication::processEvents();
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        // visualRect of column 0 covers only that column, so widening it to the viewport's width
        // tests the whole row.
        const QRect row = list->visualRect(last).adjusted(0, 0, list->viewport()->width() - list->visualRect(last).width(), 0);
        EXPECT_TRUE(list->viewport()->rect().contains(row)) << "the last row is shown whole";
        // The row is mapped to form coordinates so it can be compared with each picture's
        // geometry.
        const QRect onForm(list->viewport()->mapTo(&form, row.topLeft()), row.size());
        for (const char* name : {picture, "Picture1"}) {
            auto* covering = form.findChild<QWidget*>(name);
            EXPECT_TRUE(covering->isVisibleTo(&form)) << name;
            EXPECT_FALSE(covering->geometry().intersects(onForm)) << name << " covers the last row";
        }
    };
    form.selectFileMode("MP3TOWAV");
    QStringList many;
    // Thirty files go into the file list here, and 24 tracks go into the track list later.
    for (int i = 1; i <= 30; ++i)
        many << file(QStringLiteral("%1.mp3").arg(i));
    drop(many);
    ASSERT_EQ(fileNames().size(), 30);
    lastRowIsClear(files(), "picMP3WAV");

    form.selectCdMode("CDTOMP3");
    addTracks(24);
    lastRowIsClear(tracks(), "picCDtoMP3");
}

// Every cell of both lists shows its whole text as its tooltip, however narrow its column.
TEST_F(FileListTest, CellsShowTheirWholeTextAsTooltip)
{
    auto tooltipAt = [](QTreeView* list, int row, int column) {
        // Any tooltip still showing is hidden and waited for, so the text read afterwards comes
        // from this cell's help event.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QRect cell = list->visualRect(list->model()->index(row, column));
        // A ToolTip help event at the cell's centre, sent to the viewport, stands in for the mouse
        // resting there.
        QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The name ends in 60 x characters and sits two folders deep, so both the path and the name
    // run long.
    const QString longName = QString("a rather long file name that no column shows whole %1.ogg").arg(QString(60, 'x'));
    QDir(dir.path()).mkpath("a folder with a long name/and another one below it");
    const QString path = file("a folder with a long name/and another one below it/" + longName);
    form.selectFileMode("OGGTOWAV");
    drop({path});
    ASSERT_EQ(fileNames(), QStringList{longName});
    // Column 0's tooltip is the full path, column 1's is whatever that column shows, and column
    // 2's is the name.
    const QStringList expected{path, testtools::columnTexts(files(), 1).at(0), longName};
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(tooltipAt(files(), 0, column), expected[column]) << "column " << column;

    form.selectCdMode("CDTOWAV");
    addTracks(1);
    // The track gets the long name directly, and its column 1 tooltip is again that column's own
    // text.
    form.setTrackName(0, longName);
    EXPECT_EQ(tooltipAt(tracks(), 0, 0), longName);
    EXPECT_EQ(tooltipAt(tracks(), 0, 1), testtools::columnTexts(tracks(), 1).at(0));
    // Hidden so that the last tooltip does not stay up into the next test.
    QToolTip::hideText();
}
