// The main window's shell: start-up state, the modes, the format menus, dragging and Exit.
#include "app/MainWindow.h"
#include "support/TestServices.h"
#include "app/FormatMenu.h"
#include "app/ModeControls.h"
#include "app/AboutWindow.h"
#include "tools/transform/ui/TransformWindow.h"
#include "widgets/Modal.h"
#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"
#include "settings/AppState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "support/Gui.h"
#include "support/StartUp.h"

using namespace tonvera;
using namespace tonvera::app;

using tonvera::widgets::twips;

using testtools::dragsOf;

namespace {

// Fixture with one shown main window built over an AppState rooted at the test binary's folder,
// with the test services attached. state is declared before form, so it is constructed first and
// destroyed last, and the window never outlives the state it was built from.
class MainWindowTest : public ::testing::Test {
protected:
    // Start-up runs before the test handlers are installed, so any dialog it opens is answered by
    // startUpClosingDialogs. After that, every file chooser returns no paths, and every modal is
    // rejected and recorded as a failure, unless a test installs its own handler.
    void SetUp() override
    {
        testtools::startUpClosingDialogs(form);  // answers the no-drive window on a machine without drives
        form.show();
        tonvera::widgets::setFileChooserForTesting([](QFileDialog*) { return QStringList(); }); // the user cancels
        tonvera::widgets::setModalHandlerForTesting([](QDialog* d) {
            ADD_FAILURE() << "unexpected window " << d->objectName().toStdString();
            return int(QDialog::Rejected);
        });
    }
    // The handlers are cleared so the next test starts without them. Format menus are closed, and
    // posted DeferredDelete events are delivered now, so objects queued for deletion are gone
    // before the fixture's window is destroyed.
    void TearDown() override
    {
        tonvera::widgets::setFileChooserForTesting({});
        tonvera::widgets::setModalHandlerForTesting({});
        form.closeFormatMenus();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Looks up any descendant of the form by object name and returns null when none has that name.
    QWidget* child(const char* name) const { return form.findChild<QWidget*>(QString::fromLatin1(name)); }
    // Records a failure when the name is missing. isVisibleTo asks whether the widget would be
    // visible once the form is shown, so the answer does not depend on the form's own state on
    // screen.
    bool shown(const char* name) const
    {
        QWidget* w = child(name);
        EXPECT_TRUE(w) << name;
        return w && w->isVisibleTo(&form);
    }
    // The names of every mode picture and drop hint that is visible.
    QStringList visiblePictures() const
    {
        QStringList names;
        // The order is fixed: the two CD pictures first, then each file mode in FileModes order
        // with its indicator before its drop hint, so tests can compare whole lists.
        for (const char* cd : {"picCDtoMP3", "picCDtoWAV"})
            if (shown(cd))
                names << QString::fromLatin1(cd);
        for (const modes::FileMode& mode : modes::FileModes) {
            const ModePictures pictures = picturesOf(mode);
            for (const QString& name : {pictures.indicator, pictures.dropHint})
                if (shown(qPrintable(name)))
                    names << name;
        }
        return names;
    }
    // Clicks the group's button from GroupControlsTable, then returns the menu the window holds
    // under that source group's name, or null when none is open.
    FormatMenu* openMenu(int group)
    {
        QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, GroupControlsTable[group].button), Qt::LeftButton);
        return form.formatMenu(QString::fromLatin1(modes::SourceGroups[group].name));
    }

    // Members are constructed in declaration order, so state already exists when form's
    // initialiser passes it through withTestServices.
    tonvera::settings::AppState state{QCoreApplication::applicationDirPath()};
    MainWindow form{testtools::withTestServices(state)};
};


} // namespace

TEST_F(MainWindowTest, StartsInCdToMp3WithTheTrackListShown)
{
    // Sizes are in pixels, while most geometry below is given in twips and converted with the
    // widgets helpers.
    EXPECT_EQ(form.size(), QSize(507, 549));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(state.mode(), "CDTOMP3");
    EXPECT_EQ(state.programFolder(), QCoreApplication::applicationDirPath());
    // The window cannot be resized: its size is fixed, so the window system offers no sizing.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.minimumSize(), QSize(507, 549));
    EXPECT_TRUE(testtools::child<QTreeView>(form, "audiolist")->isVisibleTo(&form));
    EXPECT_FALSE(testtools::child<QTreeView>(form, "lvConvert")->isVisibleTo(&form));
    EXPECT_EQ(visiblePictures(), QStringList{"picCDtoMP3"});
    EXPECT_TRUE(testtools::child<QCheckBox>(form, "optMP3")->isChecked());
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "Check4")->isChecked());
    EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(form, "lblAction")->text(), "CD to MP3");
    EXPECT_FALSE(form.findChild<QLineEdit*>("txtOutPath")) << "the output folder lives in the program's state alone";
    // The lists end above the mode pictures (6120), which would otherwise cover their last rows.
    EXPECT_EQ(testtools::child<QTreeView>(form, "audiolist")->geometry(), tonvera::widgets::twipsRect(120, 1080, 7335, 4980));
    // Both lists occupy the same rectangle; a mode switch shows one and hides the other instead of
    // moving them.
    EXPECT_EQ(testtools::child<QTreeView>(form, "lvConvert")->geometry(), testtools::child<QTreeView>(form, "audiolist")->geometry());

    // The headers come from lvConvert's model even though that list is hidden in a CD mode.
    QStringList headers;
    const QAbstractItemModel* files = testtools::child<QTreeView>(form, "lvConvert")->model();
    for (int c = 0; c < files->columnCount(); ++c)
        headers << files->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Source File", "File Length", "FileName"}));

    // Every image button's tooltip is its accessible name.
    for (auto* button : form.findChildren<tonvera::widgets::ImageButton*>()) {
        // The tooltip must be non-empty, so the accessible name check that follows cannot pass
        // with two empty strings.
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
        EXPECT_EQ(button->accessibleName(), button->toolTip());
    }
}

// For each classic group, opens its menu once per mode, clicks that mode's entry and checks the
// switch to the file list. The entry's top is checked against entryTops by position, so a group's
// modes must appear in classicModes in the same order as their entries from top to bottom.
TEST_F(MainWindowTest, EveryFileModeEntryShowsItsListPicturesAndDropHint)
{
    // The four classic groups have format menus; the newer ones are reached through "More formats".
    for (size_t g = 0; g < modes::ClassicGroupCount; ++g) {
        // Twip tops of a menu's first to fourth entry. place is reset for each group, so each
        // group is expected to hold at most four classic modes.
        const int entryTops[] = {70, 330, 580, 820};
        int place = 0;
        for (const modes::FileMode& mode : modes::classicModes()) {
            if (modes::sourceGroup(QString::fromLatin1(mode.code)) != &modes::SourceGroups[g])
                continue;
            SCOPED_TRACE(mode.code);
            const ModeControls& controls = controlsOf(mode);
            const ModePictures pictures = picturesOf(mode);
            // The CD mode alternates with the group's parity, for example group 0 gives "CD to
            // MP3" and group 1 "CD to WAV". A caption left over from the wrong mode is therefore
            // caught, and the check shows that a file mode does not rewrite lblAction.
            form.selectCdMode(g % 2 ? "CDTOWAV" : "CDTOMP3"); // the label keeps the last CD caption
            const QString caption = testtools::child<tonvera::widgets::TextPicture>(form, "lblAction")->text();
            FormatMenu* menu = openMenu(int(g));
            ASSERT_TRUE(menu);
            auto* entry = menu->findChild<tonvera::widgets::ImageButton*>(QString::fromLatin1(controls.entryImage));
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->toolTip(), QString::fromLatin1(controls.entryTooltip));
            EXPECT_EQ(entry->y(), twips(entryTops[place++]));
            // Picking an entry also closes its menu, which is why a new menu is opened on each
            // pass.
            QTest::mouseClick(entry, Qt::LeftButton);

            EXPECT_EQ(state.mode(), QString::fromLatin1(mode.code));
            EXPECT_FALSE(testtools::child<QTreeView>(form, "audiolist")->isVisibleTo(&form));
            EXPECT_TRUE(testtools::child<QTreeView>(form, "lvConvert")->isVisibleTo(&form));
            EXPECT_EQ(visiblePictures(), (QStringList{pictures.indicator, pictures.dropHint}));
            EXPECT_FALSE(testtools::child<QCheckBox>(form, "optMP3")->isChecked());
            EXPECT_FALSE(testtools::child<QCheckBox>(form, "Check4")->isChecked());
            EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(form, "lblAction")->text(), caption);
            EXPECT_FALSE(form.formatMenu(QString::fromLatin1(modes::SourceGroups[g].name)));
        }
    }
    EXPECT_EQ(state.mode(), "OGGTOWMA"); // from the entry whose tooltip reads "OGG TO WMA"
}

TEST_F(MainWindowTest, EveryModeHasItsTwoPicturesUnderTheirNames)
{
    // The classic modes' pictures keep their given names, mixed case and all.
    const QStringList given = {
        "picMP3WAV", "picDragMP3WAV", "picMP3OGG", "picDragMP3Ogg", "picMP3VOX", "picDragMP3VOX",
        "picMP3WMA", "picDragMP3WMA", "picWAVMP3", "picDragWAVMP3", "picWAVOGG", "picDragWavOGG",
        "picWAVVOX", "picDragWAVVox", "picWAVWMA", "picDragWAVWMa", "picWMAMP3", "picDragWMaMP3",
        "picWMAWAV", "picDragWMAWAV", "picWMAOGG", "picDragWMAOGG", "picWMAVOX", "picDragWMAVOX",
        "picOGGMP3", "picDragOGGMP3", "picOGGWAV", "picDragOGGWAV", "picOGGVOX", "picDragOGGVOX",
        "picOGGWMA", "picDragOggWMA"};
    QStringList classicNames;
    for (const modes::FileMode& mode : modes::classicModes())
        classicNames << picturesOf(mode).indicator << picturesOf(mode).dropHint;
    // Joining each list into one string makes a failure print both whole sequences, so a misnamed
    // or misplaced picture is easy to spot.
    EXPECT_EQ(classicNames.join(u' ').toStdString(), given.join(u' ').toStdString());

    for (const modes::FileMode& mode : modes::FileModes) {
        SCOPED_TRACE(mode.code);
        const ModePictures pictures = picturesOf(mode);
        for (const QString& name : {pictures.indicator, pictures.dropHint})
            EXPECT_EQ(form.findChildren<QWidget*>(name).size(), 1) << name.toStdString();
        // The caption joins the source group and target names, for example group FLAC with target
        // OPUS gives "FLAC TO OPUS".
        const QString words = QString::fromLatin1(mode.group->name) + " TO " + modes::namesOf(mode.target).name;
        auto* indicator = testtools::child<tonvera::widgets::TextPicture>(form, qPrintable(pictures.indicator));
        EXPECT_EQ(indicator->text(), words);
        // Widths are in twips: 1920 for the two WMA/WAV indicators, 1800 for the other classic
        // modes and 2040 for the newer ones. All sit at left 5160 and top 6120, the line the lists
        // end above.
        const int width = pictures.indicator == "picWMAWAV" || pictures.indicator == "picWAVWMA" ? 1920
                          : isClassic(mode)                                                    ? 1800
                                                                                               : 2040;
        EXPECT_EQ(indicator->geometry(), tonvera::widgets::twipsRect(5160, 6120, width, 255));
        // showFileMode reports whether it took the code; the ASSERT stops the test instead of
        // checking pictures for a mode that was never shown.
        ASSERT_TRUE(form.showFileMode(QString::fromLatin1(mode.code)));
        EXPECT_EQ(visiblePictures(), (QStringList{pictures.indicator, pictures.dropHint}));
    }
    // Returning to a CD mode must hide every file-mode picture and drop hint.
    form.selectCdMode("CDTOWAV");
    EXPECT_EQ(visiblePictures(), QStringList{"picCDtoWAV"});
}

TEST_F(MainWindowTest, CdModesFollowTheImagesAndTheBoxesAlsoWhenSetFromCode)
{
    // Starting from a file mode means the click must bring back the track list, the CD picture and
    // the box state, not merely keep them.
    form.selectFileMode("WAVTOMP3");
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, "cdtowav"), Qt::LeftButton);
    EXPECT_EQ(state.mode(), "CDTOWAV");
    EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(form, "lblAction")->text(), "CD to WAV");
    EXPECT_EQ(visiblePictures(), QStringList{"picCDtoWAV"});
    EXPECT_TRUE(testtools::child<QTreeView>(form, "audiolist")->isVisibleTo(&form));
    EXPECT_FALSE(testtools::child<QTreeView>(form, "lvConvert")->isVisibleTo(&form));
    EXPECT_TRUE(testtools::child<QCheckBox>(form, "Check4")->isChecked());
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "optMP3")->isChecked());

    testtools::child<QCheckBox>(form, "optMP3")->setChecked(true); // from code: runs the same handler as a click
    EXPECT_EQ(state.mode(), "CDTOMP3");
    EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(form, "lblAction")->text(), "CD to MP3");
    EXPECT_EQ(visiblePictures(), QStringList{"picCDtoMP3"});
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "Check4")->isChecked());

    // Unchecking the checked box only closes the format menus: both boxes end unchecked, mode unchanged.
    openMenu(0);
    // A click on the already checked box unchecks it, which leaves neither CD box checked.
    QTest::mouseClick(testtools::child<QCheckBox>(form, "optMP3"), Qt::LeftButton);
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "optMP3")->isChecked());
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "Check4")->isChecked());
    EXPECT_EQ(state.mode(), "CDTOMP3");
    EXPECT_EQ(visiblePictures(), QStringList{"picCDtoMP3"});
    // Group 0's menu is stored under the name "MP3", the one opened just before.
    EXPECT_FALSE(form.formatMenu("MP3"));

    // With both boxes unchecked, checking Check4 still selects CD to WAV.
    QTest::mouseClick(testtools::child<QCheckBox>(form, "Check4"), Qt::LeftButton);
    EXPECT_EQ(state.mode(), "CDTOWAV");
}

TEST_F(MainWindowTest, FormatMenusArePlacedBelowTheirButtonAndCloseInTheListedCases)
{
    // A known window position lets each menu's place be computed: (100, 80) plus the group's left
    // offset and 6850 twips down.
    form.move(100, 80);
    for (size_t g = 0; g < modes::ClassicGroupCount; ++g) {
        FormatMenu* menu = openMenu(int(g));
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->isVisible());
        // With no parent the menu is a top-level window, so pos() is in screen coordinates and can
        // be compared with the form's position.
        EXPECT_FALSE(menu->parentWidget()) << "shown without an owner";
        EXPECT_EQ(menu->pos(), QPoint(100, 80) + QPoint(twips(GroupControlsTable[g].menuOffsetLeft), twips(6850)));
        EXPECT_EQ(menu->size(), tonvera::widgets::twipsSize(2160, 1095));
        // Opening one group's menu must have closed every other group's menu.
        for (size_t other = 0; other < modes::ClassicGroupCount; ++other) {
            if (other != g) {
                EXPECT_FALSE(form.formatMenu(QString::fromLatin1(modes::SourceGroups[other].name)));
            }
        }
    }

    // Opening the same menu twice re-places the same window, marker and all.
    FormatMenu* first = openMenu(0);
    EXPECT_FALSE(testtools::child<QWidget>(*first, "ImgPointer")->isVisible());
    auto* entry = first->findChild<QWidget*>("ImgMP3toVox");
    // A synthetic move at local (5, 5) is sent straight to the entry, so hovering needs no real
    // cursor.
    QMouseEvent hover(QEvent::MouseMove, QPointF(5, 5), entry->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(entry, &hover);
    EXPECT_TRUE(testtools::child<QWidget>(*first, "ImgPointer")->isVisible());
    // On hover the marker moves to x 120 twips and is centred vertically on the hovered entry,
    // within one pixel.
    EXPECT_EQ(testtools::child<QWidget>(*first, "ImgPointer")->x(), twips(120));
    EXPECT_NEAR(testtools::child<QWidget>(*first, "ImgPointer")->geometry().center().y(), entry->geometry().center().y(), 1);
    form.move(140, 90);
    // The second open returns the same object rather than a new menu, re-placed at the moved form
    // with the same 3700-twip offset used for group 0.
    EXPECT_EQ(openMenu(0), first);
    EXPECT_EQ(first->pos(), QPoint(140, 90) + QPoint(twips(3700), twips(6850)));
    EXPECT_TRUE(testtools::child<QWidget>(*first, "ImgPointer")->isVisible());
    EXPECT_TRUE(dragsOf(first).isEmpty()) << "a format menu cannot be dragged";

    // Clicks on passive parts, the lists and the toolbar close it; a fresh one starts with a hidden marker.
    const char* closers[] = {"Frame2", "Image8", "Image10", "Frame4", "picCDtoMP3", "Picture1", "Check All"};
    // Each closer gets a freshly opened MP3 menu, so every name is checked on its own.
    for (const char* name : closers) {
        SCOPED_TRACE(name);
        openMenu(0);
        // "Check All" is not an object name; it stands for the toolbar's Image3 button. The other
        // entries are found by object name.
        QWidget* target = QString::fromLatin1(name) == "Check All" ? static_cast<QWidget*>(testtools::child<tonvera::widgets::ImageButton>(form, "Image3")) : child(name);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_FALSE(form.formatMenu("MP3"));
    }
    openMenu(1);
    // A right click on the track list's viewport closes the menu too, not only a left click.
    QTest::mouseClick(testtools::child<QTreeView>(form, "audiolist")->viewport(), Qt::RightButton);
    EXPECT_FALSE(form.formatMenu("WAV"));
    openMenu(1);
    // A left click on the form's own background at (3, 500) closes the menu as well.
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(3, 500));
    EXPECT_FALSE(form.formatMenu("WAV"));
    openMenu(2);
    QTest::keyClick(form.formatMenu("WMA"), Qt::Key_Escape);
    // The deletion posted by Escape is delivered before the check, so the result does not wait on
    // the event loop's next turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form.formatMenu("WMA")) << "Escape closes a format menu";
    FormatMenu* fresh = openMenu(0);
    EXPECT_NE(fresh, nullptr);
    EXPECT_FALSE(testtools::child<QWidget>(*fresh, "ImgPointer")->isVisible());
    // Audio Transform leaves it open.
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, "Image17"), Qt::LeftButton);
    // Clicking Audio Transform leaves the very same menu open, not a replacement.
    EXPECT_EQ(form.formatMenu("MP3"), fresh);
}

TEST_F(MainWindowTest, OnlyTheListedSurfacesDragTheMainWindow)
{
    // Each listed surface drags the form with the left button alone; the right button, or left and
    // middle together, does nothing.
    for (const char* name : {"Frame2", "Image8", "Image9", "Image10", "Image11", "Image14", "Image15", "picCDtoMP3"}) {
        EXPECT_EQ(dragsOf(child(name)), QList<QWidget*>{&form}) << name;
        EXPECT_TRUE(dragsOf(child(name), Qt::RightButton).isEmpty()) << name;
        EXPECT_TRUE(dragsOf(child(name), Qt::LeftButton | Qt::MiddleButton).isEmpty()) << name;
    }
    // The form's own background also drags it.
    EXPECT_EQ(dragsOf(&form), QList<QWidget*>{&form});
    // Buttons, boxes, labels, pictures and the drive list do not start a drag, even though some of
    // them are inert images.
    for (const char* name : {"Image13", "Image2", "Label5", "optMP3", "Frame3", "lblWAVMP3", "Picture1", "lblAction",
                             "picMP3WAV", "DriveList", "ImgMinimizeTop1"})
        EXPECT_TRUE(dragsOf(child(name)).isEmpty()) << name;
    // The check targets the viewport because that is the widget that receives mouse presses on the
    // list's rows.
    EXPECT_TRUE(dragsOf(testtools::child<QTreeView>(form, "audiolist")->viewport()).isEmpty());
}

TEST_F(MainWindowTest, ExitClosesTheMenusAtOnceAndEndsTheProgram300msLater)
{
    QStringList events;
    QElapsedTimer clock;
    qint64 endedAfter = -1;
    bool visibleAtEnd = true;
    // The quit signal records the elapsed time and whether the form was still visible at that
    // moment, so both can be checked after the wait.
    QObject::connect(&state, &settings::AppState::quitRequested, [&] {
        endedAfter = clock.elapsed();
        visibleAtEnd = form.isVisible();
        events << "end";
    });
    QObject::connect(&form, &MainWindow::unloaded, [&] { events << "unloaded"; });
    openMenu(2);
    clock.start();
    // Image13 is the Exit image; its tooltip is checked right after the click.
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, "Image13"), Qt::LeftButton);
    EXPECT_EQ(testtools::child<tonvera::widgets::ImageButton>(form, "Image13")->toolTip(), "Exit");
    // At once the menus are closed, but the window is still shown and neither signal has fired.
    EXPECT_FALSE(form.formatMenu("WMA"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(events.isEmpty());
    QTest::qWait(150);
    if (clock.elapsed() < 280) { // a loaded machine may oversleep; then only the final order and delay tell
        EXPECT_TRUE(events.isEmpty()) << "the main window stays for about 300 ms";
        EXPECT_TRUE(form.isVisible());
    }
    // Waits up to two seconds for the delayed end; the whole sequence must show unloaded before
    // end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 2000));
    EXPECT_EQ(events, (QStringList{"unloaded", "end"}));
    // The quit must come no sooner than 295 ms after the click, however long the machine took.
    EXPECT_GE(endedAfter, 295);
    EXPECT_FALSE(visibleAtEnd) << "the main window is unloaded before the program ends";
}

TEST_F(MainWindowTest, MinimizeAndAboutFromTheirImages)
{
    openMenu(3);
    // Minimising also closes an open format menu, here the OGG one.
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, "ImgTopMinimize2"), Qt::LeftButton);
    EXPECT_TRUE(form.isMinimized());
    EXPECT_FALSE(form.formatMenu("OGG"));
    // The window is restored before About is opened.
    form.showNormal();

    QString opened;
    // The handler clicks the dialog's own imgOK and returns its result, so the About window closes
    // itself. It also checks that the dialog is owned by the form.
    tonvera::widgets::setModalHandlerForTesting([&](QDialog* d) {
        opened = d->objectName();
        EXPECT_EQ(d->parentWidget(), &form);
        QTest::mouseClick(d->findChild<QWidget*>("imgOK"), Qt::LeftButton);
        return d->result();
    });
    // The Label11 image opens the dialog named "about".
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, "Label11"), Qt::LeftButton);
    EXPECT_EQ(opened, "about");
}

TEST_F(MainWindowTest, WithoutADriveStartUpShowsTheMissingComponentsWindow)
{
    QStringList shownWindows;
    tonvera::widgets::setModalHandlerForTesting([&](QDialog* d) {
        shownWindows << d->objectName();
        EXPECT_EQ(d->parentWidget(), &form);
        return int(QDialog::Rejected);
    });
    testtools::child<QComboBox>(form, "DriveList")->clear();  // a machine with a drive has filled it at start-up
    // With an empty drive list, selectFirstDrive returns false and shows frmDriver once.
    EXPECT_FALSE(form.selectFirstDrive());
    EXPECT_EQ(shownWindows, QStringList{"frmDriver"});

    testtools::child<QComboBox>(form, "DriveList")->addItems({"DRIVE A", "DRIVE B"});
    testtools::child<QComboBox>(form, "DriveList")->setCurrentIndex(1);
    // With two drives listed it returns true and selects index 0 even though index 1 was current,
    // without showing another window.
    EXPECT_TRUE(form.selectFirstDrive());
    EXPECT_EQ(testtools::child<QComboBox>(form, "DriveList")->currentIndex(), 0);
    EXPECT_EQ(shownWindows.size(), 1);
}

TEST_F(MainWindowTest, AudioTransformHidesTheMainWindowUntilTheWorkbenchCloses)
{
    // Both images open the same workbench and hide the main window.
    for (const char* image : {"Image17", "Image16"}) {
        QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, image), Qt::LeftButton);
        EXPECT_FALSE(form.isVisible()) << image;
        QWidget* workbench = form.transformWindow();
        ASSERT_TRUE(workbench);
        EXPECT_EQ(workbench->objectName(), "frmTransform");
        EXPECT_TRUE(workbench->isVisible());
        EXPECT_EQ(workbench->parentWidget(), nullptr) << "the workbench has no owner";
        // The workbench's own Image13 closes it. processEvents lets the main window be shown again
        // before the check.
        QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(workbench, "Image13"), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(workbench->isVisible());
        EXPECT_TRUE(form.isVisible()) << image;
    }
}

TEST_F(MainWindowTest, MoreFormatsReachesEveryModeWithoutAButtonOfItsOwn)
{
    auto* more = testtools::child<tonvera::widgets::ImageButton>(form, "cmdMoreFormats");
    EXPECT_TRUE(more->isVisibleTo(&form));
    EXPECT_FALSE(more->toolTip().isEmpty());
    QMenu* menu = form.moreFormatsMenu();
    ASSERT_TRUE(menu);
    // One action per mode that has no format menu entry or CD button: 3 CD modes and 33 file modes.
    QStringList codes;
    // Only named actions without a submenu are counted, which leaves out separators and the
    // actions that open submenus.
    for (QAction* action : menu->findChildren<QAction*>())
        if (!action->objectName().isEmpty() && !action->menu())
            codes << action->objectName();
    EXPECT_EQ(codes.size(), 36);
    // Each file mode that is not classic has an action, and no classic mode does.
    for (const modes::FileMode& mode : modes::FileModes)
        EXPECT_EQ(codes.contains(QString::fromLatin1(mode.code)), !isClassic(mode)) << mode.code;

    // A new file mode: the file list with its own pictures, both CD boxes unchecked.
    menu->findChild<QAction*>("FLACTOOPUS")->trigger();
    EXPECT_EQ(state.mode(), "FLACTOOPUS");
    EXPECT_TRUE(testtools::child<QTreeView>(form, "lvConvert")->isVisibleTo(&form));
    EXPECT_EQ(visiblePictures(), (QStringList{"picFLACOPUS", "picDragFLACOPUS"}));
    EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(form, "picFLACOPUS")->text(), "FLAC TO OPUS");
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "optMP3")->isChecked());

    // A new CD mode: the track list, the mode label names the format, neither CD box checked.
    menu->findChild<QAction*>("CDTOM4A")->trigger();
    EXPECT_EQ(state.mode(), "CDTOM4A");
    EXPECT_TRUE(testtools::child<QTreeView>(form, "audiolist")->isVisibleTo(&form));
    // A newer CD mode shows neither classic CD picture; only lblAction names it.
    EXPECT_TRUE(visiblePictures().isEmpty());
    EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(form, "lblAction")->text(), "CD to M4A");
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "optMP3")->isChecked());
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "Check4")->isChecked());

    // Back to a classic mode through its button.
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, "cdtomp3"), Qt::LeftButton);
    // The classic button brings back the CD to MP3 picture after a newer mode was chosen.
    EXPECT_EQ(state.mode(), "CDTOMP3");
    EXPECT_EQ(visiblePictures(), QStringList{"picCDtoMP3"});
}
