// The options window inside the main window: start-up, the Options commands and the one output folder.
#include "Printers.h"
#include "support/TestServices.h"
#include "app/MainWindow.h"
#include "app/FormatMenu.h"
#include "widgets/Modal.h"
#include "settings/AppState.h"
#include "settings/SettingsFile.h"
#include "settings/OutputFolder.h"
#include "settings/ui/FolderChooser.h"
#include "settings/ui/OptionsWindow.h"
#include "support/DiscImage.h"
#include "support/Tools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "support/Gui.h"

using namespace tonvera;
using namespace tonvera::app;
using tonvera::settings::OptionsWindow;
using tonvera::settings::FolderChooser;

namespace {

// A main window started over a program folder of its own, which may hold a settings file.
struct MainWindowOptions : ::testing::Test {
    // Stands in for the program folder: startUp writes settings.ini here and AppState is built
    // over its path.
    QTemporaryDir app;
    // Declared before form so it is destroyed after it, because MainWindow is built over a
    // reference to this state.
    std::unique_ptr<settings::AppState> state;
    std::unique_ptr<MainWindow> form;

    void SetUp() override
    {
        // A fatal check in SetUp stops the test before any body runs, so no test works without its
        // folder.
        ASSERT_TRUE(app.isValid());
        // Without drives start-up shows NoDriveDialog modally; it is closed at once here.
        tonvera::widgets::setModalHandlerForTesting([](QDialog*) { return 0; });
    }
    // Order matters: format menus close while the window still exists, then the window goes and
    // its deferred deletes run now, and only then are the test hooks reset for the next test.
    void TearDown() override
    {
        if (form)
            form->closeFormatMenus();
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tonvera::widgets::setModalHandlerForTesting({});
        testtools::useDiscImages({});
    }
    void startUp(const QByteArray& settingsFile = {})
    {
        // A default QByteArray is null, so startUp() writes no file and settings fall back to
        // defaults; a non-null array is written byte for byte.
        if (!settingsFile.isNull()) {
            QFile f(app.filePath("settings.ini"));
            // An ASSERT here only returns from startUp, but the failure still marks the test as
            // failed.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(settingsFile) == settingsFile.size());
        }
        // The old window must go before its state is replaced, since it holds a reference to that
        // state.
        form.reset();
        state = std::make_unique<settings::AppState>(app.path());
        // Test services are set before settings load and the window is built, so start-up never
        // reaches the real ones.
        state->setServiceOverrides(testtools::testServices());
        state->loadSettings(settings::SettingsFile(state->programFolder()));
        form = std::make_unique<MainWindow>(*state);
        form->startUp();
        form->show();
    }
    // The window owned by the main window; it can be null, which is why tests ASSERT it before
    // use.
    OptionsWindow* window() const { return form->optionsWindow(); }
    QString outPath() const { return state->outputFolder(); }
};

} // namespace

TEST_F(MainWindowOptions, StartUpReadsTheSettingsFileIntoTheHiddenOptionsWindowAndTheState)
{
    const QString local = QDir(QDir::tempPath()).filePath("Rips");
    // Three cases: a drive-letter path, a real local path, and no file at all, which must give the
    // default folder.
    for (const auto& [line, folder] : {std::pair{QByteArray("D:\\Rips\r\n"), QString("D:\\Rips")},
                                       std::pair{local.toUtf8() + "\r\n", local},
                                       std::pair{QByteArray(), settings::defaultOutFolder()}}) {
        startUp(line);
        ASSERT_TRUE(window());
        EXPECT_FALSE(window()->isVisible());
        EXPECT_EQ(testtools::child<QLineEdit>(*window(), "Text1")->text(), folder);
        EXPECT_EQ(state->outputFolder(), folder);
        EXPECT_EQ(outPath(), folder);
        EXPECT_EQ(testtools::child<QComboBox>(*window(), "cmbQuality")->currentText(), "Normal");
        EXPECT_EQ(testtools::child<QComboBox>(*window(), "cmbBitrate")->currentText(), "160");
        // Removing the file keeps each iteration, the no-file case above all, from reading the one
        // before.
        QFile::remove(app.filePath("settings.ini"));
    }
}

TEST_F(MainWindowOptions, OptionsIconTextAndF3ShowTheWindowNotModalOverTheMainWindow)
{
    startUp();
    // Both the toolbar icon and its text label are clicked, each with a format menu open
    // beforehand.
    for (QWidget* command : {static_cast<QWidget*>(testtools::child<tonvera::widgets::ImageButton>(*form, "Image5")), static_cast<QWidget*>(testtools::child<tonvera::widgets::ImageButton>(*form, "Label6"))}) {
        form->showFormatMenu("MP3");
        QTest::mouseClick(command, Qt::LeftButton);
        EXPECT_TRUE(window()->isVisible()) << command->objectName().toStdString();
        EXPECT_FALSE(window()->isModal());
        EXPECT_EQ(window()->parentWidget(), form.get());
        EXPECT_FALSE(form->formatMenu("MP3")) << "the toolbar's Options closes the format menus";
        // Hidden again so the next command's click shows it anew.
        window()->hide();
    }

    EXPECT_EQ(testtools::child<QAction>(*form, "Optionmenu")->shortcut(), QKeySequence(Qt::Key_F3));
    form->showFormatMenu("MP3");
    // The key shortcut only fires in the active window, so the test waits for activation before
    // pressing F3.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F3);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(form->formatMenu("MP3")) << "F3 leaves the format menus open";
}

TEST_F(MainWindowOptions, CdExtractionAndFileConversionKeepOneOutputFolder)
{
    // The file points the output folder at the program folder; the folder chosen later is a
    // subfolder whose name has a comma and a space.
    startUp(app.path().toUtf8() + "\r\n");
    const QString chosen = app.filePath("chosen, folder");
    ASSERT_TRUE(QDir().mkpath(chosen));

    // A folder chosen in browse is the folder in use at once, also when the options window is then closed.
    form->showOptions();
    // This button opens the folder chooser, which the next ASSERT requires.
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(*window(), "cdtomp3"), Qt::LeftButton);
    FolderChooser* chooser = window()->browseWindow();
    ASSERT_TRUE(chooser);
    auto* model = qobject_cast<QFileSystemModel*>(testtools::child<QTreeView>(*chooser, "Dir1")->model());
    testtools::child<QTreeView>(*chooser, "Dir1")->setCurrentIndex(model->index(chosen));
    // This button takes the tree's current folder as the choice.
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(*chooser, "Label1"), Qt::LeftButton);
    EXPECT_EQ(outPath(), chosen);
    EXPECT_EQ(testtools::child<QLineEdit>(*window(), "Text1")->text(), chosen);
    QTest::mouseClick(window()->closeImage(), Qt::LeftButton);
    // Lets the work queued by closing run before the line edit is checked.
    QApplication::processEvents();
    EXPECT_EQ(testtools::child<QLineEdit>(*window(), "Text1")->text(), outPath());
    // Changing the CD mode must not reset the folder to another value.
    form->selectCdMode("CDTOWAV");
    EXPECT_EQ(outPath(), chosen);

    // OK writes the file; the main window's folder stays the same one.
    form->showOptions();
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(*window(), "Label13"), Qt::LeftButton);
    EXPECT_EQ(outPath(), chosen);
    EXPECT_EQ(testtools::child<QLineEdit>(*window(), "Text1")->text(), chosen);
    QFile file(app.filePath("settings.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds only the folder line, ended by CR LF.
    EXPECT_EQ(file.readAll(), chosen.toUtf8() + "\r\n");
}

TEST_F(MainWindowOptions, StartConvertEncodesWithTheConfirmedChoicesAlsoAfterClose)
{
    const QString cue = testtools::writeCueBin(app.path(), "disc", {150}, testtools::FrameContent::Tones);
    // The disc image stands in for a drive; its returned index is then picked in DriveList.
    const int drive = testtools::useDiscImages({cue});
    startUp();
    testtools::child<QComboBox>(*form, "DriveList")->setCurrentIndex(drive);
    form->driveChosen();
    ASSERT_EQ(testtools::columnTexts(testtools::child<QTreeView>(*form, "audiolist")).size(), 1);
    testtools::setChecked(testtools::child<QTreeView>(*form, "audiolist"), 0, true);
    const QString out = app.filePath("out");
    // Renames track 0, starts the run, waits up to 60 seconds for it to end, then reads the bit
    // rate of the MP3 written under the new name.
    const auto encode = [&](const char* name) {
        form->setTrackName(0, name);
        form->startConvert();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->cdRun(); }, 60000));   // the run goes on a worker
        return testtools::probe(out + "/01 " + name + ".mp3").bitRate;   // a renamed track is named by the template
    };

    form->showOptions();
    window()->useFolder(out);
    // These index choices are confirmed with OK below, and the first encode is expected to come
    // out at 320 kbit/s.
    testtools::child<QComboBox>(*window(), "cmbQuality")->setCurrentIndex(9);
    testtools::child<QComboBox>(*window(), "cmbBitrate")->setCurrentIndex(13);
    testtools::child<QCheckBox>(*window(), "chkCRC")->setChecked(true);
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(*window(), "Label13"), Qt::LeftButton);
    EXPECT_EQ(encode("confirmed"), 320000);

    form->showOptions();
    // This edit is never confirmed: the window is closed, not OK'd.
    testtools::child<QComboBox>(*window(), "cmbBitrate")->setEditText("96");
    QTest::mouseClick(window()->closeImage(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(encode("after close"), 320000) << "Close leaves the confirmed choices, not design values";
}
