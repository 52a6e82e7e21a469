/*
 * Drives the options window, its folder chooser and its Formats and Look-up dialogs the way a
 * person would: clicks, keys and typed text through QTest, then checks what reaches the AppState,
 * the outFolderChanged signal and the bytes of settings.ini. The OptionsWindowTest fixture copies
 * start-up: it loads the settings file into a fresh AppState, builds the window over it, attaches
 * a spy and only then sets the start values. Several tests call startUp a second time to show that
 * a later run reads back what OK wrote. Modal dialogs are answered by answerDialogs through timers
 * that poll for them, and message boxes are gathered and closed by takeMessage.
 */
#include "Printers.h"
#include "support/TestServices.h"
#include "settings/AppState.h"
#include "settings/SettingsFile.h"
#include "settings/OutputFolder.h"
#include "settings/ui/FolderChooser.h"
#include "settings/ui/FormatsDialog.h"
#include "settings/ui/LookupDialog.h"
#include "settings/ui/OptionsWindow.h"
#include "widgets/WindowDrag.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QMouseEvent>
#include <QLabel>
#include <QSpinBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "support/Gui.h"
#include "support/Tools.h"

using tonvera::settings::AppState;
using tonvera::settings::EncoderValues;
using tonvera::settings::FolderChooser;
using tonvera::settings::OptionsWindow;
namespace settings = tonvera::settings;

using testtools::readFile;
using testtools::writeFile;

namespace {


// The text of the message box on screen, which is then closed; empty when none is shown.
QString takeMessage()
{
    // Every visible message box is closed; if more than one is up, the text returned is the last
    // one found.
    QString text;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            text = box->text();
            box->close();
        }
    // Lets the closes take effect, so a box closed here is gone before the next check looks for
    // one.
    QApplication::processEvents();
    return text;
}

void click(QWidget* w)
{
    // An ASSERT in a void helper ends only this helper; the calling test keeps running and the
    // failure is still recorded.
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton);
    QApplication::processEvents(); // the Close image answers through a queued connection
}

// The options window as start-up leaves it: loaded hidden over a program folder of its own, which may hold a
// settings file written before the window is made.
struct OptionsWindowTest : ::testing::Test {
    // Each test gets its own program folder, so settings.ini starts absent unless the test writes
    // it.
    QTemporaryDir app;
    std::unique_ptr<AppState> state;
    std::unique_ptr<OptionsWindow> window;
    // Records each outFolderChanged emission; lastFolderSent reads the first argument of the most
    // recent one.
    std::unique_ptr<QSignalSpy> folderChanges;

    QString settingsPath() const { return app.filePath("settings.ini"); }

    void startUp()
    {
        // The old window is destroyed before the AppState it was built over is replaced; the
        // members are also declared so the window is destroyed before the state.
        window.reset();
        state = std::make_unique<AppState>(app.path());
        state->setServiceOverrides(testtools::testServices());
        state->loadSettings(settings::SettingsFile(state->programFolder()));   // as main() does
        // Settings are loaded before the window exists, and the spy is attached before
        // setStartValues, so a folder sent while the start values are set is recorded too.
        window = std::make_unique<OptionsWindow>(*state);
        folderChanges = std::make_unique<QSignalSpy>(window.get(), &OptionsWindow::outFolderChanged);
        window->setStartValues();
    }
    void SetUp() override { ASSERT_TRUE(app.isValid()); }
    // Closes any message box left open so it cannot be mistaken for one raised by the next test.
    void TearDown() override { takeMessage(); }

    QString lastFolderSent() const
    {
        // An empty string means no folder was sent since the spy was made or last cleared.
        return folderChanges->isEmpty() ? QString() : folderChanges->last().at(0).toString();
    }

    // Changes every encoder control away from the remembered values.
    void changeEverything()
    {
        // Index 9 and index 13 are both away from the start values, whose bitrate index is 9
        // ("160"); bitrate index 13 reads as 320 kbps, which the OK test checks.
        testtools::child<QComboBox>(*window, "cmbQuality")->setCurrentIndex(9);
        testtools::child<QComboBox>(*window, "cmbBitrate")->setCurrentIndex(13);
        for (QCheckBox* box : {testtools::child<QCheckBox>(*window, "chkCopyright"), testtools::child<QCheckBox>(*window, "chkOriginal"), testtools::child<QCheckBox>(*window, "chkPrivate"), testtools::child<QCheckBox>(*window, "chkCRC")})
            box->setChecked(true);
    }
};

} // namespace

TEST_F(OptionsWindowTest, TheSettingsFileReadAtStartUpShowsInTheWindow)
{
    // A Windows-style path that does not exist here and a real scratch path: each is shown and
    // used exactly as read, with no check that the folder exists.
    for (const QString& folder : {QString("D:\\Rips"), app.filePath("Rips")}) {
        // A one-line file, the form that holds only the output folder.
        ASSERT_TRUE(writeFile(settingsPath(), folder.toUtf8() + "\r\n"));
        startUp();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(testtools::child<QLineEdit>(*window, "Text1")->text(), folder);
        EXPECT_EQ(state->outputFolder(), folder);
        EXPECT_EQ(testtools::child<QComboBox>(*window, "cmbQuality")->currentText(), "Normal");
        EXPECT_EQ(testtools::child<QComboBox>(*window, "cmbBitrate")->currentIndex(), 9);
        EXPECT_EQ(testtools::child<QComboBox>(*window, "cmbBitrate")->currentText(), "160");
        // The encoder controls stay at their start values, because a one-line file carries no
        // encoder choices.
        EXPECT_EQ(window->encoderValues(), EncoderValues::startValues());
        EXPECT_FALSE(testtools::child<QLineEdit>(*window, "Text1")->isEnabled()) << "the folder is chosen with Browse..., not typed";
    }
}

TEST_F(OptionsWindowTest, StartUpWithoutASettingsFileUsesTheDefaultFolder)
{
    startUp();
    EXPECT_EQ(testtools::child<QLineEdit>(*window, "Text1")->text(), settings::defaultOutFolder());
    // The default folder comes into use without anything being written.
    EXPECT_EQ(state->outputFolder(), settings::defaultOutFolder());
    EXPECT_FALSE(QFile::exists(settingsPath())) << "reading creates nothing";
}

TEST_F(OptionsWindowTest, ShowingTheWindowShowsTheRememberedValues)
{
    startUp();
    // The state is changed behind the window's back; present has to pull the values from the state
    // rather than show what the controls last held.
    state->setOutputFolder("/srv/remembered");
    state->setEncoderValues({8, "320", true, false, true, false});
    window->present();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(testtools::child<QLineEdit>(*window, "Text1")->text(), "/srv/remembered");
    EXPECT_EQ(testtools::child<QComboBox>(*window, "cmbQuality")->currentText(), "CD");
    // Bitrate "320" sits at list index 13, matching the value set on the state.
    EXPECT_EQ(testtools::child<QComboBox>(*window, "cmbBitrate")->currentIndex(), 13);
    EXPECT_EQ(window->encoderValues(), state->encoderValues());
}

TEST_F(OptionsWindowTest, OkRemembersTheChoicesAndWritesTheFileAndTheMainWindowsFolder)
{
    // A folder with a comma and quotes checks that the line is stored raw: OK writes the same
    // bytes back, adding no quoting or escaping.
    ASSERT_TRUE(writeFile(settingsPath(), "/srv/a, \"b\"\r\n"));
    startUp();
    window->present();
    click(testtools::child<tonvera::widgets::ImageButton>(*window, "Label13")); // OK without changes rewrites the same line
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(readFile(settingsPath()), "/srv/a, \"b\"\r\n");

    window->present();
    changeEverything();
    const EncoderValues chosen = window->encoderValues();
    // Cleared so lastFolderSent reflects only this OK.
    folderChanges->clear();
    QTest::keyClick(window.get(), Qt::Key_Return); // Enter is OK
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(state->encoderValues(), chosen);
    EXPECT_EQ(state->encoderValues().qualityIndex, 9);
    EXPECT_EQ(state->encoderValues().bitrateKbps(), 320);
    // OK sends the folder even though it did not change.
    EXPECT_EQ(lastFolderSent(), "/srv/a, \"b\"");
    EXPECT_EQ(window->encoderValues(), chosen) << "the hidden window keeps them for Start Convert";
    window->present();
    EXPECT_EQ(window->encoderValues(), chosen);
    // A successful OK raises no message box.
    EXPECT_EQ(takeMessage(), "");
}

// As a person uses it: the focus starts on the first field, not on Close, and Return there is OK.
TEST_F(OptionsWindowTest, TheFocusStartsOnTheFirstFieldAndReturnThereIsOk)
{
    startUp();
    window->present();
    // focusWidget is only reliable once the window is actually active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* quality = testtools::child<QComboBox>(*window, "cmbQuality");
    EXPECT_EQ(QApplication::focusWidget(), quality);
    // Down moves the quality combo one entry, so the chosen values differ from the start values,
    // as the next check ensures.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    const EncoderValues chosen = window->encoderValues();
    ASSERT_NE(chosen, EncoderValues::startValues());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(state->encoderValues(), chosen) << "Return keeps the change";
}

TEST_F(OptionsWindowTest, ABitRateTypedByHandIsUsedAndRemembered)
{
    startUp();
    window->present();
    // The bitrate combo is editable; its line edit is where text is typed.
    QLineEdit* typed = testtools::child<QComboBox>(*window, "cmbBitrate")->lineEdit();
    ASSERT_TRUE(typed);
    // Selecting all first makes the typed text replace the shown "160" instead of being added to
    // it.
    typed->selectAll();
    QTest::keyClicks(typed, "128kbps");
    EXPECT_EQ(window->encoderValues().bitrateText, "128kbps") << "Start Convert reads it while the window is open";
    // bitrateKbps takes the number from the front of "128kbps", giving 128.
    EXPECT_EQ(window->encoderValues().bitrateKbps(), 128);
    QTest::keyClick(typed, Qt::Key_Return); // Enter in the box confirms like OK
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(state->encoderValues().bitrateText, "128kbps");
    // Fourteen entries, indices 0 to 13, the same as before the typing.
    EXPECT_EQ(testtools::child<QComboBox>(*window, "cmbBitrate")->count(), 14) << "a typed bit rate is not added to the list";

    window->present();
    // -1 because the typed text matches no entry of the list, yet the text is still shown.
    EXPECT_EQ(testtools::child<QComboBox>(*window, "cmbBitrate")->currentIndex(), -1);
    EXPECT_EQ(testtools::child<QComboBox>(*window, "cmbBitrate")->currentText(), "128kbps");
}

TEST_F(OptionsWindowTest, ABitRateThatIsNoNumberIsRefusedWithAMessage)
{
    startUp();
    window->present();
    // Non-numeric text, an empty box, and 8 and 500 are refused just as 150 is.
    for (const char* text : {"fast", "", "8", "500", "150"}) {   // 150: no rate MPEG-1 layer III has
        testtools::child<QComboBox>(*window, "cmbBitrate")->setEditText(text);
        click(testtools::child<tonvera::widgets::ImageButton>(*window, "Label13"));
        EXPECT_TRUE(window->isVisible()) << text;
        EXPECT_TRUE(takeMessage().contains("bit rate")) << text;
        EXPECT_EQ(testtools::child<QComboBox>(*window, "cmbBitrate")->currentText(), text) << "the typed text stays to be corrected";
        // A refused OK remembers nothing, not even the other controls.
        EXPECT_EQ(state->encoderValues(), EncoderValues::startValues());
    }
    // Nor is the settings file written.
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(OptionsWindowTest, CloseAndEscapeDiscardUnconfirmedChangesForTheRememberedValues)
{
    startUp();
    // Both passes use the same window; the second re-presents it after the first discard.
    for (bool byEscape : {false, true}) {
        window->present();
        changeEverything();
        if (byEscape)
            QTest::keyClick(window.get(), Qt::Key_Escape);
        else
            click(window->closeImage());
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->encoderValues(), EncoderValues::startValues())
            << "Start Convert reads the remembered choices, not design values";
        // The folder field goes back to the folder the state holds.
        EXPECT_EQ(testtools::child<QLineEdit>(*window, "Text1")->text(), state->outputFolder());
    }
    // Neither Close nor Escape writes the settings file.
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(OptionsWindowTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheChoiceHolds)
{
    startUp();
    ASSERT_TRUE(QDir().mkpath(settingsPath())); // root-proof: a folder stands where the file goes
    window->present();
    testtools::child<QComboBox>(*window, "cmbQuality")->setCurrentIndex(2);
    click(testtools::child<tonvera::widgets::ImageButton>(*window, "Label13"));
    // The message names the settings path with native separators.
    EXPECT_TRUE(takeMessage().contains(QDir::toNativeSeparators(settingsPath())));
    // The window still closes, and the quality choice stays in the state even though it could not
    // be saved.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(state->encoderValues().qualityIndex, 2);
    // With no settings file read, the folder sent is the default one.
    EXPECT_EQ(lastFolderSent(), settings::defaultOutFolder());
}

TEST_F(OptionsWindowTest, EachPictureLabelTogglesItsCheckBox)
{
    startUp();
    window->present();
    // Each check box is paired with the picture label beside it.
    const std::pair<QCheckBox*, const char*> pairs[] = {{testtools::child<QCheckBox>(*window, "chkCopyright"), "Image2"},
                                                        {testtools::child<QCheckBox>(*window, "chkOriginal"), "Image3"},
                                                        {testtools::child<QCheckBox>(*window, "chkPrivate"), "Image4"},
                                                        {testtools::child<QCheckBox>(*window, "chkCRC"), "Image5"}};
    for (const auto& [box, labelName] : pairs) {
        auto* label = window->findChild<tonvera::widgets::ImageButton*>(labelName);
        ASSERT_TRUE(label) << labelName;
        // The label's tooltip is the box's accessible name, so both describe the same choice.
        EXPECT_EQ(label->toolTip(), box->accessibleName());
        click(label);
        // Two clicks check and then uncheck the box, starting from unchecked.
        EXPECT_TRUE(box->isChecked()) << labelName;
        click(label);
        EXPECT_FALSE(box->isChecked()) << labelName;
    }
}

// The folder chooser opened from the options window, on a scratch tree.
struct FolderChooserTest : OptionsWindowTest {
    // A folder name with a non-ASCII letter, a comma and quotes, made under the scratch program
    // folder.
    QString chosen;
    FolderChooser* chooser = nullptr;

    void SetUp() override
    {
        OptionsWindowTest::SetUp();
        chosen = app.filePath(QString::fromUtf8("Música, \"live\""));
        ASSERT_TRUE(QDir().mkpath(chosen));
        // The settings file makes the scratch folder itself the output folder, so the chooser
        // opens there.
        ASSERT_TRUE(writeFile(settingsPath(), app.path().toUtf8() + "\r\n"));
        startUp();
        window->present();
        // The window's cdtomp3 button opens the chooser, which is then reached through
        // browseWindow.
        click(testtools::child<tonvera::widgets::ImageButton>(*window, "cdtomp3"));
        chooser = window->browseWindow();
        ASSERT_TRUE(chooser);
        ASSERT_TRUE(chooser->isVisible());
        // Emissions made while the window and chooser were set up are dropped, so each test sees
        // only its own.
        folderChanges->clear();
    }
    void pick(const QString& folder)
    {
        // The tree is backed by a QFileSystemModel, whose index for a path lets the test select a
        // folder directly.
        auto* model = qobject_cast<QFileSystemModel*>(testtools::child<QTreeView>(*chooser, "Dir1")->model());
        ASSERT_TRUE(model);
        testtools::child<QTreeView>(*chooser, "Dir1")->setCurrentIndex(model->index(folder));
        // The chooser reports the selected folder with native separators.
        ASSERT_EQ(chooser->folder(), QDir::toNativeSeparators(folder));
    }
};

TEST_F(FolderChooserTest, StartsAtTheOutputFolderAndOkMakesTheChosenFolderTheOneOutputFolder)
{
    EXPECT_EQ(chooser->folder(), QDir::toNativeSeparators(app.path()));
    pick(chosen);
    // The chooser's Label1 acts as its OK.
    click(testtools::child<tonvera::widgets::ImageButton>(*chooser, "Label1"));
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(state->outputFolder(), chosen);
    EXPECT_EQ(testtools::child<QLineEdit>(*window, "Text1")->text(), chosen);
    EXPECT_EQ(lastFolderSent(), chosen) << "the main window's folder changes with it";

    // Abandoning the options window afterwards keeps the chosen folder in use but does not write it.
    click(window->closeImage());
    EXPECT_EQ(testtools::child<QLineEdit>(*window, "Text1")->text(), chosen);
    EXPECT_EQ(lastFolderSent(), chosen);
    // The file still holds the old folder: only OK in the options window writes it.
    EXPECT_EQ(readFile(settingsPath()), app.path().toUtf8() + "\r\n");
    window->present();
    click(testtools::child<tonvera::widgets::ImageButton>(*window, "Label13"));
    // OK in the options window then writes the chosen folder as the single line.
    EXPECT_EQ(readFile(settingsPath()), chosen.toUtf8() + "\r\n");
}

TEST_F(FolderChooserTest, CancelAndCloseChangeNothing)
{
    // Two ways out: the chooser's own cdtomp3 button and its close image; each pass reopens the
    // chooser through the window's cdtomp3 button.
    for (QWidget* closer : {static_cast<QWidget*>(testtools::child<tonvera::widgets::ImageButton>(*chooser, "cdtomp3")), static_cast<QWidget*>(chooser->closeImage())}) {
        click(testtools::child<tonvera::widgets::ImageButton>(*window, "cdtomp3"));
        pick(chosen);
        click(closer);
        EXPECT_FALSE(chooser->isVisible());
        EXPECT_EQ(state->outputFolder(), app.path());
        EXPECT_EQ(testtools::child<QLineEdit>(*window, "Text1")->text(), app.path());
        // Nothing is sent when the chooser is left without OK.
        EXPECT_TRUE(folderChanges->isEmpty());
    }
}

TEST_F(FolderChooserTest, ChoosingADriveShowsItsRoot)
{
    // The drive list is searched by item data; an entry whose data is "/" stands for the file
    // system root.
    const int rootEntry = testtools::child<QComboBox>(*chooser, "Drive1")->findData(QStringLiteral("/"));
    ASSERT_GE(rootEntry, 0) << "the file system root is offered";
    testtools::child<QComboBox>(*chooser, "Drive1")->setCurrentIndex(rootEntry);
    // setCurrentIndex alone does not emit activated, which Qt only sends for user choices, so it
    // is emitted by hand.
    emit testtools::child<QComboBox>(*chooser, "Drive1")->activated(rootEntry);
    EXPECT_EQ(chooser->folder(), "/");
}

namespace {
// Answers the next modal dialogs in turn as each comes up: an input dialog with the answer's text (empty:
// Cancel), a message box by closing it; what each dialog said is appended to said.
void answerDialogs(QStringList answers, QStringList* said, QPointer<QWidget> answered = nullptr)
{
    // The chain of timers ends once every answer has been used.
    if (answers.isEmpty())
        return;
    // mutable lets takeFirst change this timer's own copy of the answers; each poll waits 10 ms
    // for the next dialog.
    QTimer::singleShot(10, [answers, said, answered]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        auto* input = qobject_cast<QInputDialog*>(modal);
        auto* box = qobject_cast<QMessageBox*>(modal);
        // No dialog is up yet, or the one on screen is the one just answered and still closing:
        // poll again without using an answer.
        if ((!input && !box) || modal == answered) {
            answerDialogs(answers, said, answered);
            return;
        }
        const QString text = answers.takeFirst();
        if (input) {
            said->append(input->labelText());
            input->setTextValue(text);
            // An empty answer cancels the input dialog; any other text is entered and accepted.
            text.isEmpty() ? input->reject() : input->accept();
        } else {
            said->append(box->text());
            // A message box is closed whatever the answer's text.
            box->close();
        }
        // The dialog just answered is passed on so the next poll does not answer it twice.
        answerDialogs(answers, said, modal);
    });
}
} // namespace

TEST_F(FolderChooserTest, ATypedPathIsGoneToAndOneThatIsNoFolderIsRefused)
{
    auto* path = testtools::child<QLineEdit>(*chooser, "folderPath");
    // The path box starts at the folder the tree shows, with native separators.
    EXPECT_EQ(path->text(), QDir::toNativeSeparators(app.path())) << "the path shows where the tree stands";
    path->setText(chosen);
    QTest::keyClick(path, Qt::Key_Return);
    // Return in the path box moves the chooser to the typed folder.
    EXPECT_EQ(chooser->folder(), chosen);

    QStringList said;
    // A path that does not exist, a relative path and a plain file: each is refused.
    for (const QString& wrong : {app.filePath("missing"), QStringLiteral("relative/path"), app.filePath("settings.ini")}) {
        said.clear();
        path->setText(wrong);
        // One answer is enough: it closes the refusal's message box.
        answerDialogs(QStringList{QString()}, &said);
        QTest::keyClick(path, Qt::Key_Return);
        // Exactly one dialog appeared, and it is the refusal.
        ASSERT_EQ(said.size(), 1) << wrong.toStdString();
        EXPECT_TRUE(said[0].startsWith("There is no folder")) << wrong.toStdString() << ": " << said[0].toStdString();
        // A refused path leaves the chooser where it was.
        EXPECT_EQ(chooser->folder(), chosen);
    }
    // OK takes a typed path that was not yet gone to; a wrong one keeps the chooser open.
    path->setText(app.filePath("missing"));
    answerDialogs(QStringList{QString()}, &said);
    click(testtools::child<tonvera::widgets::ImageButton>(*chooser, "Label1"));
    // OK with a missing typed path raises the refusal and keeps the chooser open without changing
    // the output folder.
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(state->outputFolder(), app.path());
    path->setText(chosen);
    click(testtools::child<tonvera::widgets::ImageButton>(*chooser, "Label1"));
    EXPECT_FALSE(chooser->isVisible());
    // OK takes a valid typed path directly, without Return first.
    EXPECT_EQ(state->outputFolder(), chosen);
}

TEST_F(FolderChooserTest, NewFolderMakesAFolderInTheCurrentOneAndGoesThere)
{
    auto* newFolder = testtools::child<tonvera::widgets::ImageButton>(*chooser, "newFolder");
    QStringList said;
    // The name holds a non-ASCII dash; the answer goes to the input dialog that asks for it.
    answerDialogs({QString::fromUtf8("Live – 2024")}, &said);
    click(newFolder);
    const QString made = app.filePath(QString::fromUtf8("Live – 2024"));
    // On failure the dialogs' texts are printed to show why.
    EXPECT_TRUE(QFileInfo(made).isDir()) << said.join('|').toStdString();
    EXPECT_EQ(chooser->folder(), made);

    // A name that is there already, or that would leave the folder, makes nothing and says why.
    pick(app.path());
    const QStringList before = QDir(app.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // A name already taken, one that climbs out with "../", and ".." alone.
    for (const QString& name : {QString::fromUtf8("Live – 2024"), QStringLiteral("../outside"), QStringLiteral("..")}) {
        said.clear();
        // The name answers the input dialog; the empty second answer closes the message box that
        // follows.
        answerDialogs(QStringList{name, QString()}, &said);
        click(newFolder);
        ASSERT_EQ(said.size(), 2) << name.toStdString();
        // The second dialog, the message box, says why nothing was made.
        EXPECT_FALSE(said[1].isEmpty());
        EXPECT_EQ(chooser->folder(), app.path()) << name.toStdString();
    }
    // Nothing appeared next to the scratch folder.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(app.path() + "/../outside").absoluteFilePath()));
    // Cancel makes nothing.
    answerDialogs(QStringList{QString()}, &said);
    click(newFolder);
    // The list of subfolders is unchanged after the refusals and the Cancel.
    EXPECT_EQ(QDir(app.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);
}

namespace {
// True when a mouse move with the left button held over widget starts a drag of its window.
bool dragsItsWindow(QWidget* widget) { return testtools::dragsOf(widget) == QList<QWidget*>{widget->window()}; }
} // namespace

// Every named widget of both windows is checked: exactly the listed ones start a drag of their
// window, and every other one does not.
TEST(SettingsWindows, OnlyThePassivePartsDragTheWindows)
{
    QTemporaryDir app;
    AppState appState(app.path());
    appState.setServiceOverrides(testtools::testServices());
    OptionsWindow window(appState);
    FolderChooser chooser;
    const std::pair<QWidget*, QStringList> surfaces[] = {
        {&window, {"options", "Frame3", "Image12", "Image1", "Image6", "Image7", "Image8", "Image9", "Image10", "imgNames",
                     "imgReplayGain", "imgReadMode", "imgReadOffset"}},
        {&chooser, {"browse", "Frame3", "Image12", "Image1", "Image2", "Image3"}},
    };
    for (const auto& [top, names] : surfaces) {
        // The top-level window is checked along with its children.
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets << top;
        for (QWidget* w : widgets) {
            // Unnamed widgets and Qt's own internal children are skipped.
            if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
                continue;
            EXPECT_EQ(dragsItsWindow(w), names.contains(w->objectName()))
                << top->objectName().toStdString() << ": " << w->objectName().toStdString();
        }
    }
}

TEST_F(OptionsWindowTest, FormatsChoosesTheQualityOfEveryTargetAndKeepsItInTheSettingsFile)
{
    ASSERT_TRUE(writeFile(settingsPath(), QByteArray("/rips\r\n")));
    startUp();
    // No quality line in the file yet, so the defaults are in force.
    EXPECT_EQ(state->targetQualities(), tonvera::settings::TargetQualities());
    QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(*window, "cmdFormats"), Qt::LeftButton);
    // The dialog is found as a child of the window by its object name.
    auto* dialog = window->findChild<tonvera::settings::FormatsDialog*>("frmFormats");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(testtools::child<QComboBox>(*dialog, "cmbMp3Quality")->currentText(), "Mode's own (WAV to MP3 320, others 128)");
    EXPECT_EQ(testtools::child<QComboBox>(*dialog, "cmbFlacLevel")->currentText(), "5 (default)");
    EXPECT_EQ(testtools::child<QComboBox>(*dialog, "cmbOpusBitrate")->currentText(), "128 kbit/s");
    EXPECT_EQ(testtools::child<QComboBox>(*dialog, "cmbAacBitrate")->currentText(), "192 kbit/s");
    testtools::child<QComboBox>(*dialog, "cmbMp3Quality")->setCurrentText("128 kbit/s");
    testtools::child<QComboBox>(*dialog, "cmbFlacLevel")->setCurrentText("8");
    testtools::child<QComboBox>(*dialog, "cmbM4aCodec")->setCurrentText("ALAC (lossless)");
    // Accepting the dialog stores the choices at once, without OK in the options window.
    dialog->accept();
    EXPECT_EQ(state->targetQualities().mp3BitRate, 128);
    EXPECT_EQ(state->targetQualities().flacLevel, 8);
    EXPECT_TRUE(state->targetQualities().m4aLossless);
    // The Opus choice was not touched and keeps its default, 128.
    EXPECT_EQ(state->targetQualities().opusBitRate, 128);

    // The next run starts from them.
    const tonvera::settings::TargetQualities chosen = state->targetQualities();
    // A second start-up rebuilds everything from the file, showing the choices persisted alongside
    // the folder line.
    startUp();
    EXPECT_EQ(state->targetQualities(), chosen);
    EXPECT_EQ(window->folder(), "/rips");
}

TEST_F(OptionsWindowTest, NamingChoicesAreRememberedByOkAndPutBackByClose)
{
    startUp();
    // Without a naming line the naming options are the defaults.
    EXPECT_EQ(state->namingOptions(), settings::NamingOptions());
    EXPECT_EQ(state->namingOptions().nameTemplate, "") << "no template chosen: files keep their names";
    window->present();
    auto* names = testtools::child<QComboBox>(*window, "cmbNames");
    auto* replayGain = testtools::child<QComboBox>(*window, "cmbReplayGain");
    auto* keepTree = testtools::child<QCheckBox>(*window, "chkKeepTree");
    EXPECT_EQ(names->currentText(), "");
    EXPECT_EQ(replayGain->currentText(), "Off");
    EXPECT_FALSE(keepTree->isChecked());

    names->setCurrentIndex(1);
    replayGain->setCurrentIndex(2);
    // The picture label toggles its box, the same as for the encoder check boxes.
    click(testtools::child<tonvera::widgets::ImageButton>(*window, "imgKeepTree"));
    EXPECT_TRUE(keepTree->isChecked()) << "the picture label toggles its box";
    click(window->closeImage());
    // The changes made before Close are dropped from both the state and the controls.
    EXPECT_EQ(state->namingOptions(), settings::NamingOptions()) << "Close keeps the remembered choices";
    EXPECT_EQ(names->currentText(), "");

    window->present();
    names->setEditText("%artist%/%title%");
    replayGain->setCurrentIndex(1);
    keepTree->setChecked(true);
    click(testtools::child<tonvera::widgets::ImageButton>(*window, "Label13"));
    // Fields in order: the template, keep-tree on, and Track replay gain, which index 1 of the
    // replay gain list selects.
    const settings::NamingOptions chosen{"%artist%/%title%", true, settings::ReplayGainMode::Track};
    EXPECT_EQ(state->namingOptions(), chosen);
    window->present();
    EXPECT_EQ(window->namingOptions(), chosen);
    EXPECT_EQ(window->size(), QSize(360, 304)) << "the window keeps its size";

    // OK kept them in the settings file's sixth line; the next start reads them.
    EXPECT_TRUE(readFile(settingsPath()).endsWith("\r\nreplaygain=track tree=on name=%artist%/%title%\r\n"))
        << readFile(settingsPath()).toStdString();
    // The next start reads the naming line back into the state and the controls.
    startUp();
    EXPECT_EQ(state->namingOptions(), chosen);
    EXPECT_EQ(testtools::child<QComboBox>(*window, "cmbNames")->currentText(), "%artist%/%title%");
    EXPECT_TRUE(testtools::child<QCheckBox>(*window, "chkKeepTree")->isChecked());
}

// The read mode and offset: Secure and 0 for new settings and for older files; Close puts the remembered
// ones back; OK keeps them in the settings file's fourth line, with the other lines as they were, and the
// next start reads them.
TEST_F(OptionsWindowTest, ReadModeAndOffsetAreKeptInTheSettingsFile)
{
    // An older three-line file: the folder, an added-files folder holding raw non-ASCII bytes, and
    // the quality line; rewrites must keep these bytes unchanged.
    const QByteArray older = "/rips\r\n/adds \xE9t\xE9\r\nmp3=128 ogg=default wma=default flac=8 opus=128 aac=192 m4a=aac\r\n";
    ASSERT_TRUE(writeFile(settingsPath(), older));
    startUp();
    auto* mode = testtools::child<QComboBox>(*window, "cmbReadMode");
    auto* offset = testtools::child<QSpinBox>(*window, "spnReadOffset");
    // No fourth line, so the read options are the defaults.
    EXPECT_EQ(state->readOptions(), settings::ReadOptions());
    EXPECT_EQ(mode->currentText(), "Secure");
    EXPECT_EQ(offset->value(), 0);
    // The offset box allows -3000 to 3000.
    EXPECT_EQ(offset->minimum(), -3000);
    EXPECT_EQ(offset->maximum(), 3000);

    window->present();
    mode->setCurrentText("Burst");
    offset->setValue(667);
    // Close drops the Burst and 667 changes.
    click(window->closeImage());
    EXPECT_EQ(state->readOptions(), settings::ReadOptions()) << "Close keeps the remembered ones";
    window->present();
    EXPECT_EQ(mode->currentText(), "Secure");
    EXPECT_EQ(offset->value(), 0);
    click(testtools::child<tonvera::widgets::ImageButton>(*window, "Label13"));
    EXPECT_EQ(readFile(settingsPath()), older) << "OK without changes writes no new line";

    window->present();
    mode->setCurrentText("Burst");
    offset->setValue(-30);
    click(testtools::child<tonvera::widgets::ImageButton>(*window, "Label13"));
    EXPECT_EQ(state->readOptions(), (settings::ReadOptions{false, -30}));
    // The read options go in as a fourth line after the three old ones, left byte for byte.
    EXPECT_EQ(readFile(settingsPath()), older + "read=burst offset=-30\r\n");
    EXPECT_EQ(takeMessage(), "");

    startUp();
    EXPECT_EQ(state->readOptions(), (settings::ReadOptions{false, -30}));
    // The quality line was read back as well, so the new line did not disturb it.
    EXPECT_EQ(state->targetQualities().flacLevel, 8);
    EXPECT_EQ(testtools::child<QComboBox>(*window, "cmbReadMode")->currentText(), "Burst");
    EXPECT_EQ(testtools::child<QSpinBox>(*window, "spnReadOffset")->value(), -30);
}

// Look-up...: the addresses, gnudb, the cover's size and limit and cover.jpg. An address that is not
// http or https is refused with a line in the dialog (no message box) and nothing is kept; a host alone
// reads as https. OK keeps the choices in the settings file's fifth line for the next start.
TEST_F(OptionsWindowTest, LookupChoicesAreCheckedAndKeptInTheSettingsFile)
{
    ASSERT_TRUE(writeFile(settingsPath(), "/rips\r\n"));
    startUp();
    // With only the folder line, the look-up options are the defaults.
    EXPECT_EQ(state->lookupOptions(), settings::LookupOptions());
    window->present();
    click(testtools::child<tonvera::widgets::ImageButton>(*window, "cmdLookup"));
    auto* dialog = window->findChild<tonvera::settings::LookupDialog*>("frmLookup");
    ASSERT_TRUE(dialog);
    auto* musicBrainz = testtools::child<QLineEdit>(*dialog, "txtMusicBrainz");
    EXPECT_EQ(musicBrainz->text(), "https://musicbrainz.org");
    EXPECT_EQ(testtools::child<QLineEdit>(*dialog, "txtCoverArt")->text(), "https://coverartarchive.org");
    EXPECT_FALSE(testtools::child<QCheckBox>(*dialog, "chkGnudb")->isChecked());
    // The gnudb address cannot be edited while gnudb is off.
    EXPECT_FALSE(testtools::child<QLineEdit>(*dialog, "txtGnudb")->isEnabled());
    EXPECT_EQ(testtools::child<QComboBox>(*dialog, "cmbCoverSize")->currentText(), "1200 pixels");
    EXPECT_EQ(testtools::child<QSpinBox>(*dialog, "spnCoverLimit")->value(), 10);
    EXPECT_FALSE(testtools::child<QCheckBox>(*dialog, "chkCoverFile")->isChecked());
    EXPECT_EQ(testtools::child<QLineEdit>(*dialog, "txtCtdb")->text(), "http://db.cuetools.net");
    EXPECT_FALSE(testtools::child<QCheckBox>(*dialog, "chkCtdbRepair")->isChecked());
    // The tests' environment points every address elsewhere: the dialog says it is asked instead.
    EXPECT_TRUE(testtools::child<QLabel>(*dialog, "lblLookupOverride")->text().contains("TONVERA_MUSICBRAINZ_ADDRESS"));

    auto* error = testtools::child<QLabel>(*dialog, "lblLookupError");
    // Another scheme, a file address, an empty box and a scheme with no host are each refused.
    for (const char* refused : {"ftp://mirror.example.org", "file:///etc/passwd", "", "http://"}) {
        musicBrainz->setText(refused);
        // accept is called directly; a refused address keeps the dialog open and shows the error
        // line instead.
        dialog->accept();
        EXPECT_TRUE(dialog->isVisible()) << refused;
        EXPECT_TRUE(error->isVisible() && error->text().contains("not an http or https address")) << refused;
    }
    // Refusals keep nothing and raise no message box.
    EXPECT_EQ(state->lookupOptions(), settings::LookupOptions());
    EXPECT_EQ(takeMessage(), "");

    // Surrounding spaces are dropped and a host with no scheme becomes https, as chosen below
    // shows.
    musicBrainz->setText(" mb.example.org:5000/ws ");
    testtools::child<QCheckBox>(*dialog, "chkGnudb")->setChecked(true);
    testtools::child<QLineEdit>(*dialog, "txtGnudb")->setText("http://127.0.0.1:8880/~cddb/cddb.cgi");
    testtools::child<QComboBox>(*dialog, "cmbCoverSize")->setCurrentText("500 pixels");
    testtools::child<QSpinBox>(*dialog, "spnCoverLimit")->setValue(3);
    testtools::child<QCheckBox>(*dialog, "chkCoverFile")->setChecked(true);
    testtools::child<QLineEdit>(*dialog, "txtCtdb")->setText("http://127.0.0.1:8881/ctdb");
    testtools::child<QCheckBox>(*dialog, "chkCtdbRepair")->setChecked(true);
    dialog->accept();
    settings::LookupOptions chosen;
    chosen.musicBrainz = QUrl("https://mb.example.org:5000/ws");
    chosen.useGnudb = true;
    chosen.gnudb = QUrl("http://127.0.0.1:8880/~cddb/cddb.cgi");
    chosen.coverPixels = 500;
    chosen.coverMegabytes = 3;
    chosen.saveCoverFile = true;
    chosen.ctdb = QUrl("http://127.0.0.1:8881/ctdb");
    chosen.ctdbRepair = true;
    EXPECT_EQ(state->lookupOptions(), chosen);
    // Lines two to four are empty because none of them was set, so the look-up choices land on the
    // fifth line.
    EXPECT_TRUE(readFile(settingsPath()).startsWith("/rips\r\n\r\n\r\n\r\nmusicbrainz=https://mb.example.org:5000/ws gnudb=on "))
        << readFile(settingsPath()).toStdString();

    startUp();
    EXPECT_EQ(state->lookupOptions(), chosen);
    // The empty fourth line written before the look-up line reads back as the default read
    // options.
    EXPECT_EQ(state->readOptions(), settings::ReadOptions()) << "an empty fourth line reads as the defaults";
    EXPECT_EQ(window->folder(), "/rips");
    EXPECT_EQ(window->size(), QSize(360, 304)) << "the window keeps its size";
}
