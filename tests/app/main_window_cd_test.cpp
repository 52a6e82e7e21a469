// The main window over the CD engine: start-up's drive list, a drive's tracks, F5 and F6.
#include "app/MainWindow.h"
#include "support/TestServices.h"
#include "cd/ui/CdRunWindows.h"
#include "cd/ui/VerifyWindow.h"
#include "settings/ui/OptionsWindow.h"
#include "tools/player/ui/MediaPlayerWindow.h"
#include "tools/tags/ui/TagEditorWindow.h"
#include "widgets/Modal.h"
#include "widgets/TextPicture.h"
#include "settings/AppState.h"
#include "components/cdrom/Drive.h"
#include "cd/RipLog.h"
#include "components/discid/DiscId.h"
#include "components/shell/OpenUrl.h"
#include "metadata/Releases.h"
#include "support/CtdbFixtures.h"
#include "support/DiscImage.h"
#include "support/HttpTestServer.h"
#include "support/Tools.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>

#include "support/Gui.h"

using namespace tonvera;
using namespace tonvera::app;

using namespace testtools;

namespace {

class MainWindowCd : public ::testing::Test {
protected:
    void SetUp() override
    {
        cue = writeCueBin(dir.path(), "disc", {30, 45, 60}, FrameContent::Counter);
        imageIndex = useDiscImages({cue, dir.filePath("missing.cue")});
        tonvera::widgets::setModalHandlerForTesting([this](QDialog* d) {
            modals << d->objectName();
            return 0;
        });
        form.startUp();
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void TearDown() override
    {
        tonvera::widgets::setModalHandlerForTesting({});
        testtools::useDiscImages({});
    }
    void chooseDrive(int index)
    {
        testtools::child<QComboBox>(form, "DriveList")->setCurrentIndex(index);
        form.driveChosen();
    }
    QStringList rows() const
    {
        QStringList texts;
        const QStringList names = columnTexts(tracks()), lengths = columnTexts(tracks(), 1);
        for (qsizetype i = 0; i < names.size(); ++i)
            texts << names[i] + " " + lengths[i];
        return texts;
    }
    QTreeView* tracks() const { return testtools::child<QTreeView>(form, "audiolist"); }

    QTemporaryDir dir;
    QString cue;
    int imageIndex = 0;
    QStringList modals;
    tonvera::settings::AppState state{QCoreApplication::applicationDirPath()};
    MainWindow form{testtools::withTestServices(state)};
};

} // namespace

TEST_F(MainWindowCd, StartupListsTheDrivesAndTheChosenDiscsTracks)
{
    EXPECT_TRUE(modals.isEmpty());
    ASSERT_EQ(testtools::child<QComboBox>(form, "DriveList")->count(), imageIndex + 2);
    EXPECT_EQ(testtools::child<QComboBox>(form, "DriveList")->itemText(imageIndex), "disc.cue");
    EXPECT_EQ(testtools::child<QComboBox>(form, "DriveList")->itemText(imageIndex + 1), "missing.cue");
    EXPECT_EQ(state.outputFolder(), QDir::homePath() + "/ConvertedAudio");
    chooseDrive(imageIndex);
    EXPECT_EQ(rows(), QStringList({"Track 1 00:00", "Track 2 00:01", "Track 3 00:01"}));
    EXPECT_TRUE(checkedRows(tracks()).isEmpty());
    chooseDrive(imageIndex + 1);
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(MainWindowCd, F6AndF5ExtractTheCheckedTracks)
{
    chooseDrive(imageIndex);
    setChecked(tracks(), 0, true);
    setChecked(tracks(), 2, true);
    const QString out = dir.filePath("out");
    form.optionsWindow()->useFolder(out);
    ASSERT_EQ(state.outputFolder(), out);

    QTest::keyClick(&form, Qt::Key_F6);
    ASSERT_TRUE(form.cdRun()) << "the run goes on after Start Convert has returned";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.cdRun(); }, 60000));
    EXPECT_EQ(state.mode(), "CDTOWAV");
    EXPECT_TRUE(testtools::child<QCheckBox>(form, "Check4")->isChecked());
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "optMP3")->isChecked());
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), QStringList({"Rip.log", "Track 1.wav", "Track 3.wav"}));
    EXPECT_TRUE(testtools::wavData(testtools::readFile(out + "/Track 3.wav")) == counterFrames(75, 60));
    // Each track's verdicts (the test's AccurateRip and CTDB addresses refuse), and the log behind View log.
    EXPECT_EQ(columnTexts(tracks(), 2),
              QStringList({"not checked; CTDB: not checked", "", "not checked; CTDB: not checked"}));
    EXPECT_GE(tracks()->header()->sectionSize(2), tracks()->fontMetrics().horizontalAdvance("not checked; CTDB: not checked"))
        << "both verdicts readable";
    QList<QUrl> opened;
    tonvera::shell::setUrlOpenerForTesting([&](const QUrl& url) { opened << url; return true; });
    QAction* viewLog = form.findChild<QAction*>("actViewLog");
    ASSERT_TRUE(viewLog && viewLog->isEnabled());
    EXPECT_TRUE(tracks()->actions().contains(viewLog));
    viewLog->trigger();
    tonvera::shell::setUrlOpenerForTesting({});
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(out + "/Rip.log")}));
    EXPECT_TRUE(testtools::readFile(out + "/Rip.log").contains("Read mode: Secure"));

    testtools::child<QComboBox>(*form.optionsWindow(), "cmbBitrate")->setCurrentText("128kbps");   // read as it stands at Start Convert
    testtools::dismissSummaries();
    form.activateWindow();   // the last progress window had the focus
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.cdRun(); }, 60000));
    EXPECT_EQ(state.mode(), "CDTOMP3");
    EXPECT_FALSE(testtools::child<QCheckBox>(form, "Check4")->isChecked());
    EXPECT_EQ(probe(out + "/Track 1.mp3").codec, "mp3");
    EXPECT_EQ(probe(out + "/Track 1.mp3").bitRate, 128000);
    EXPECT_EQ(probe(out + "/Track 3.mp3").codec, "mp3");
    EXPECT_FALSE(QFile::exists(out + "/Track 2.mp3"));
    EXPECT_TRUE(modals.isEmpty());
    EXPECT_FALSE(form.findChild<QWidget*>("frmprogress"));   // each track's window is unloaded
}

// The run goes on while the window answers: the drive list is locked for the run and a second Start
// Convert does nothing. Exit, the window's close and Return on the Exit image ask first: kept going, the
// rip goes on; stopped, the program waits for the run to end and keeps no track cut short.
TEST(MainWindowCdRun, DriveStaysDuringTheRunAndQuittingAsksFirst)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "long", {9000, 30, 30}, FrameContent::Tones);
    const int imageIndex = useDiscImages({cue});
    QStringList asked;
    const char* answer = "keepWorking";
    tonvera::widgets::setModalHandlerForTesting([&](QDialog* d) {
        asked << d->objectName();
        if (auto* button = d->findChild<QAbstractButton*>(answer))
            button->click();
        return d->result();
    });
    int ended = 0;
    {
        tonvera::settings::AppState state{QCoreApplication::applicationDirPath()};
        state.setServiceOverrides(testtools::testServices());
        QObject::connect(&state, &settings::AppState::quitRequested, [&] { ++ended; });
        MainWindow form{state};
        form.startUp();
        form.show();
        testtools::child<QComboBox>(form, "DriveList")->setCurrentIndex(imageIndex);
        form.driveChosen();
        for (int i = 0; i < 3; ++i)
            setChecked(testtools::child<QTreeView>(form, "audiolist"), i, true);
        const QString out = dir.filePath("out");
        form.optionsWindow()->useFolder(out);
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_F5);
        cd::CdRunWindows* run = form.cdRun();
        ASSERT_TRUE(run);
        EXPECT_FALSE(testtools::child<QComboBox>(form, "DriveList")->isEnabled());
        form.startConvert();
        EXPECT_EQ(form.cdRun(), run) << "one CD run at a time";
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->window() && run->window()->isVisible(); }));

        auto* exitImage = testtools::child<tonvera::widgets::ImageButton>(form, "Image13");
        const std::function<void()> quitBy[] = {
            [&] { QTest::mouseClick(exitImage, Qt::LeftButton); },
            [&] { form.close(); },   // the window system's close: its button, Alt+F4, its menu
            [&] { QTest::keyClick(exitImage, Qt::Key_Return); },
        };
        for (const auto& quit : quitBy) {
            asked.clear();
            quit();
            EXPECT_EQ(asked, QStringList{"quitWhileRunning"});
            EXPECT_EQ(form.cdRun(), run);
            EXPECT_TRUE(run->isRunning()) << "kept going";
            EXPECT_TRUE(form.isVisible());
        }
        answer = "stopAndQuit";
        asked.clear();
        form.close();
        EXPECT_FALSE(form.cdRun()) << "the run has ended before the program goes on to its end";
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1; }, 60000));
        EXPECT_TRUE(testtools::child<QComboBox>(form, "DriveList")->isEnabled());
        // Cut short (in its test read or its copy): kept as far as it was copied, as incomplete, and logged.
        const QStringList kept = QDir(out).entryList(QDir::Files, QDir::Name);
        EXPECT_TRUE(kept == QStringList{"Rip.log"} || kept == QStringList({"Rip.log", "Track 1 (incomplete).mp3"}))
            << kept.join(", ").toStdString();
        if (kept.size() == 2) {
            EXPECT_LT(probe(out + "/Track 1 (incomplete).mp3").durationSec, 100);
        }
        EXPECT_EQ(asked, (QStringList{"quitWhileRunning"})) << "nothing asked after the answer";
        EXPECT_FALSE(QFile::exists(out + "/Track 1.mp3")) << "no track cut short under its name";
    }
    tonvera::widgets::setModalHandlerForTesting({});
    testtools::useDiscImages({});
}

// Verify folder... (beside View log) asks for a rip's folder and verifies it in a window of its own, at
// the look-up addresses the program was given; quitting while it runs asks first.
TEST_F(MainWindowCd, VerifyFolderVerifiesTheChosenRipAndQuittingAsksWhileItRuns)
{
    chooseDrive(imageIndex);
    setChecked(tracks(), 0, true);
    const QString out = dir.filePath("out");
    form.optionsWindow()->useFolder(out);
    QTest::keyClick(&form, Qt::Key_F6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.cdRun(); }, 60000));
    testtools::dismissSummaries();
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    server.serve(testtools::ctdbLookupPath("0:30:75:135"), {404, "Not Found", {}, 20000});
    tonvera::settings::ServiceOverrides services = state.serviceOverrides();
    services.ctdb = server.address() + "/ctdb";   // answers late: the verification is still going on
    state.setServiceOverrides(services);

    QAction* verify = form.findChild<QAction*>("actVerifyFolder");
    ASSERT_TRUE(verify);
    EXPECT_TRUE(tracks()->actions().contains(verify));
    tonvera::widgets::setFileChooserForTesting([&](QFileDialog*) { return QStringList{out}; });
    verify->trigger();
    tonvera::widgets::setFileChooserForTesting({});
    auto* window = form.findChild<cd::VerifyWindow*>();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isRunning());
    verify->trigger();
    EXPECT_EQ(form.findChildren<cd::VerifyWindow*>().size(), 1) << "one at a time";

    modals.clear();
    form.close();
    EXPECT_EQ(modals, QStringList{"stopVerifying"});
    EXPECT_TRUE(window->isRunning()) << "no answer keeps it going";
    EXPECT_TRUE(form.isVisible());
    delete window;
}

TEST(MainWindowCdStartup, NoDriveShowsTheNoDriveDialogAndKeepsOneOutputFolder)
{
    testtools::useDiscImages({});
    if (!tonvera::cdrom::listDrives().empty())
        GTEST_SKIP() << "this machine has a CD drive";
    QStringList modals;
    tonvera::widgets::setModalHandlerForTesting([&](QDialog* d) {
        modals << d->objectName();
        return 0;
    });
    tonvera::settings::AppState state{QCoreApplication::applicationDirPath()};
    MainWindow form{testtools::withTestServices(state)};
    form.startUp();
    tonvera::widgets::setModalHandlerForTesting({});
    EXPECT_EQ(modals, QStringList{"frmDriver"});
    EXPECT_EQ(testtools::child<QComboBox>(form, "DriveList")->count(), 0);
    ASSERT_TRUE(form.optionsWindow());
    EXPECT_FALSE(state.outputFolder().isEmpty());
    EXPECT_EQ(state.outputFolder(), testtools::child<QLineEdit>(*form.optionsWindow(), "Text1")->text());
}

// The Player icon, its text image, F4 and Ctrl+P open the player of the mode: the CD player over the
// drive list's drive (the no-disc message first when the track list is empty), the media player on the
// file list's selected row; an empty file list opens nothing.
TEST_F(MainWindowCd, ThePlayerCommandsOpenThePlayerOfTheMode)
{
    const auto viaEach = [&](const QString& expected) {
        for (const char* how : {"Picture3", "Image20", "play", "mnuPlay"}) {
            modals.clear();
            if (QString(how).startsWith("Picture") || QString(how).startsWith("Image"))
                QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, how), Qt::LeftButton);
            else
                testtools::child<QAction>(form, how)->trigger();
            EXPECT_EQ(modals.join(','), expected) << how;
        }
    };
    chooseDrive(imageIndex + 1);   // the missing image: no tracks
    viaEach("Form5");
    chooseDrive(imageIndex);       // the disc image, the third drive when the machine has two
    viaEach("player");

    ASSERT_TRUE(form.showFileMode("WAVTOMP3"));
    viaEach("");
    ASSERT_TRUE(makeTone(dir.filePath("a.wav"), 0.5, 44100, 2, 440));
    form.addDroppedFiles({QUrl::fromLocalFile(dir.filePath("a.wav"))});
    selectRows(testtools::child<QTreeView>(form, "lvConvert"), {0});
    viaEach("frmMP3Player");
}

// The Tag Editor icon, its text image and Ctrl+E open the tag editor modally, in any mode.
TEST_F(MainWindowCd, TheTagEditorCommandsOpenTheEditor)
{
    for (const char* how : {"Image6", "Label10", "mnuEdit"}) {
        modals.clear();
        if (QString(how) == "mnuEdit")
            testtools::child<QAction>(form, how)->trigger();
        else
            QTest::mouseClick(testtools::child<tonvera::widgets::ImageButton>(form, how), Qt::LeftButton);
        EXPECT_EQ(modals, QStringList{"frmID3v2"}) << how;
    }
}

// The tag editor edits every selected row of the file list at once, and a file it renames keeps its row;
// the media player steps over the rows of the list from the selected one.
TEST_F(MainWindowCd, TheToolsWorkOnTheRowsOfTheFileList)
{
    ASSERT_TRUE(form.showFileMode("WAVTOMP3"));
    QList<QUrl> urls;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        ASSERT_TRUE(makeTone(dir.filePath(name), 0.5, 44100, 2, 440));
        urls << QUrl::fromLocalFile(dir.filePath(name));
    }
    form.addDroppedFiles(urls);
    auto* list = testtools::child<QTreeView>(form, "lvConvert");
    ASSERT_EQ(columnTexts(list).size(), 3);
    selectRows(list, {0, 2});

    QStringList edited;
    tonvera::widgets::setModalHandlerForTesting([&](QDialog* d) {
        auto* editor = qobject_cast<tonvera::tags::TagEditorWindow*>(d);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return 0;
        edited = editor->files();
        auto* title = testtools::child<QPlainTextEdit>(editor, "infoTitle");
        QTest::keyClicks(title, "Same");
        QTest::mouseClick(testtools::child<QWidget>(editor, "Label4"), Qt::LeftButton);
        EXPECT_TRUE(editor->modifiedShown()) << editor->errorText().toStdString();
        return 0;
    });
    testtools::child<QAction>(form, "mnuEdit")->trigger();
    EXPECT_EQ(edited, (QStringList{dir.filePath("a.wav"), dir.filePath("c.wav")}));

    // File names from the tags: a is renamed; c's new name is taken by another file, so c stays.
    tonvera::tags::TagEditor prepare;
    ASSERT_TRUE(prepare.update(dir.filePath("a.wav"), [](tonvera::tags::TagFields& f) { f.track = 1; }));
    ASSERT_TRUE(prepare.update(dir.filePath("c.wav"), [](tonvera::tags::TagFields& f) { f.track = 2; }));
    ASSERT_TRUE(writeFile(dir.filePath("Same 02.wav"), "not audio"));
    tonvera::widgets::setModalHandlerForTesting([&](QDialog* d) {
        auto* editor = qobject_cast<tonvera::tags::TagEditorWindow*>(d);
        testtools::child<QLineEdit>(editor, "txtPattern")->setText("%{title} %{track}");
        QTest::mouseClick(testtools::child<QWidget>(editor, "lblNameFromTags"), Qt::LeftButton);
        EXPECT_TRUE(editor->errorText().contains("Same 02.wav")) << editor->errorText().toStdString();
        return 0;
    });
    testtools::child<QAction>(form, "mnuEdit")->trigger();
    EXPECT_EQ(columnTexts(list), (QStringList{dir.filePath("Same 01.wav"), dir.filePath("b.wav"), dir.filePath("c.wav")}));
    EXPECT_EQ(columnTexts(list, 2).value(0), "Same 01.wav");
    EXPECT_EQ(readFile(dir.filePath("Same 02.wav")), "not audio");

    selectRows(list, {1});
    QStringList played;
    tonvera::widgets::setModalHandlerForTesting([&](QDialog* d) {
        auto* player = qobject_cast<tonvera::player::MediaPlayerWindow*>(d);
        EXPECT_NE(player, nullptr);
        if (!player)
            return 0;
        played << player->currentFile();
        player->playNext();
        played << player->currentFile();
        player->playPrevious();
        player->playPrevious();
        played << player->currentFile();
        player->stopPlayback();
        return 0;
    });
    testtools::child<QAction>(form, "mnuPlay")->trigger();
    EXPECT_EQ(played, (QStringList{dir.filePath("b.wav"), dir.filePath("c.wav"), dir.filePath("Same 01.wav")}));
}

namespace {

// Serves the recorded MusicBrainz answer for the fixture's disc (releases as given: all, or one), at the
// address the program's state names for MusicBrainz while it lives.
struct LookupServer {
    testtools::HttpTestServer server;
    settings::AppState& state;
    explicit LookupServer(settings::AppState& programState) : state(programState)
    {
        settings::ServiceOverrides services = state.serviceOverrides();
        services.musicBrainz = QUrl(server.address() + "/mb");
        state.setServiceOverrides(services);
    }
    ~LookupServer() { state.setServiceOverrides(testtools::testServices()); }
    void serveDisc(int driveIndex, int status, int releases)
    {
        cdrom::Drive drive;
        ASSERT_TRUE(drive.open(driveIndex));
        const QString discId = discid::musicBrainzId(cd::discTocOf(drive.tracks()));
        QFile recorded(QStringLiteral(TONVERA_SOURCE_DIR "/tests/data/musicbrainz/discid-two-releases.json"));
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
        QJsonObject answer = QJsonDocument::fromJson(recorded.readAll().replace("xU338_M8WukSRi0J.KTlDoflB8Y-", discId.toUtf8())).object();
        QJsonArray list = answer["releases"].toArray();
        while (list.size() > releases)
            list.removeLast();
        answer["releases"] = list;
        const QUrl url = metadata::discIdLookupUrl(QUrl(server.address() + "/mb"), discId);
        server.serve(url.path(QUrl::FullyEncoded) + "?" + url.query(QUrl::FullyEncoded),
                     {status, status == 200 ? QJsonDocument(answer).toJson() : QByteArray("{\"error\": \"Not Found\"}")});
    }
};

} // namespace

// The disc is looked up when its drive is chosen: one release names the tracks, several are offered in the
// chooser first, none leaves the disc's names and says why, without a message box.
TEST_F(MainWindowCd, TheLookedUpReleaseNamesTheTracks)
{
    LookupServer lookup(state);
    ASSERT_TRUE(lookup.server.isListening());
    auto* info = testtools::child<tonvera::widgets::TextPicture>(form, "lblDiscInfo");
    const auto lookedUp = [&] { return QTest::qWaitFor([&] { return !info->text().startsWith("Looking"); }, 15000); };

    lookup.serveDisc(imageIndex, 404, 0);
    chooseDrive(imageIndex);
    ASSERT_TRUE(lookedUp());
    EXPECT_EQ(info->toolTip(), "MusicBrainz knows no release of this disc; the disc's own names stay");
    EXPECT_TRUE(info->text().startsWith("MusicBrainz knows no release")) << "one line, cut where it is too long";
    EXPECT_EQ(columnTexts(tracks()), QStringList({"Track 1", "Track 2", "Track 3"}));
    EXPECT_TRUE(modals.isEmpty());

    lookup.serveDisc(imageIndex, 200, 1);
    chooseDrive(imageIndex);
    ASSERT_TRUE(lookedUp());
    EXPECT_TRUE(info->text().startsWith(QString::fromUtf8("MusicBrainz: Songs for Testing – The Testers"))) << info->text().toStdString();
    EXPECT_TRUE(info->toolTip().startsWith(QString::fromUtf8("Songs for Testing – The Testers & Ann Example (1999-04-01")));
    EXPECT_EQ(columnTexts(tracks()), QStringList({"Song One", "Zwei _ Deux", "Drei (from the recording)"}));
    EXPECT_TRUE(modals.isEmpty());

    // Two releases: the chooser comes up; the second one (disc 2 of a set) is picked.
    tonvera::widgets::setModalHandlerForTesting([this](QDialog* d) {
        modals << d->objectName();
        auto* list = d->findChild<QTreeWidget*>("releaseList");
        if (!list)
            return 0;
        list->setCurrentItem(list->topLevelItem(1));
        return int(QDialog::Accepted);
    });
    lookup.serveDisc(imageIndex, 200, 2);
    chooseDrive(imageIndex);
    ASSERT_TRUE(lookedUp());
    EXPECT_EQ(modals, QStringList{"frmRelease"});
    EXPECT_TRUE(info->text().startsWith(QString::fromUtf8("MusicBrainz: Songs for Testing (Deluxe)"))) << info->text().toStdString();
    EXPECT_TRUE(info->toolTip().contains("disc 2 of 2")) << info->toolTip().toStdString();
    EXPECT_EQ(columnTexts(tracks()), QStringList({"Song One (Remaster)", "Zwei", "Drei"}));
}
