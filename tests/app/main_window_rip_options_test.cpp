// The main window's rips and look-ups with the options the settings file keeps: the read mode and offset,
// the MusicBrainz and Cover Art Archive addresses, cover.jpg beside the tracks (never over the user's
// own), and the disc's CD-Text when no release names it. Log and cover lie in the album folder a name
// template makes.
#include "app/MainWindow.h"
#include "support/TestServices.h"
#include "cd/RipLog.h"
#include "components/discid/DiscId.h"
#include "metadata/Releases.h"
#include "settings/AppState.h"
#include "settings/SettingsFile.h"
#include "settings/LookupOptions.h"
#include "widgets/Modal.h"
#include "widgets/TextPicture.h"
#include "support/DiscImage.h"
#include "support/Gui.h"
#include "support/HttpTestServer.h"
#include "support/Tools.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>

using namespace tonvera;
using namespace testtools;

namespace {

// Unsets environment variables for a test's time and puts them back.
struct UnsetEnvironment {
    explicit UnsetEnvironment(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            kept.push_back({name, qgetenv(name)});
            qunsetenv(name);
        }
    }
    ~UnsetEnvironment()
    {
        for (const auto& [name, value] : kept)
            qputenv(name, value);
    }
    std::vector<std::pair<const char*, QByteArray>> kept;
};

// The text of the last rip summary on screen; every summary is closed.
QString takeSummary()
{
    QString text;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "ripSummary" && box->isVisible()) {
            text = box->text();
            box->close();
        }
    return text;
}

// The title a WAV file's tag holds, read by mutagen.
QString wavTitle(const QString& path)
{
    const ToolResult r = run("/usr/bin/python3", {"-c", "import sys, mutagen.wave\n"
                                                        "t = mutagen.wave.WAVE(sys.argv[1]).tags\n"
                                                        "print(t['TIT2'].text[0] if t and 'TIT2' in t else '')",
                                                  path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// The main window over a program folder of its own, whose settings file a test writes first.
class WindowRipOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid() && program.isValid());
        tonvera::widgets::setModalHandlerForTesting([this](QDialog* d) {
            modals << d->objectName();
            return 0;
        });
    }
    void TearDown() override
    {
        form.reset();
        tonvera::widgets::setModalHandlerForTesting({});
        testtools::useDiscImages({});
    }
    void writeSettings(const QByteArray& lines) { ASSERT_TRUE(writeFile(program.filePath("settings.ini"), lines)); }
    void startUp(const QString& cue)
    {
        imageIndex = useDiscImages({cue});
        state = std::make_unique<settings::AppState>(program.path());
        state->setServiceOverrides(testtools::testServices());
        state->loadSettings(settings::SettingsFile(state->programFolder()));
        form = std::make_unique<app::MainWindow>(*state);
        form->startUp();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        state->setNamingOptions({QStringLiteral("%albumartist%/%album%/%track% %title%"), false, settings::ReplayGainMode::Off});
        child<QComboBox>(*form, "DriveList")->setCurrentIndex(imageIndex);
        form->driveChosen();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !discInfo()->text().startsWith("Looking"); }, 15000));
    }
    tonvera::widgets::TextPicture* discInfo() const { return child<tonvera::widgets::TextPicture>(*form, "lblDiscInfo"); }
    QTreeView* tracks() const { return child<QTreeView>(*form, "audiolist"); }
    // CD to WAV over the given rows (from 0), to its end.
    void ripToWav(std::initializer_list<int> rows)
    {
        for (int row = 0; row < int(columnTexts(tracks()).size()); ++row)
            setChecked(tracks(), row, std::find(rows.begin(), rows.end(), row) != rows.end());
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_F6);
        ASSERT_TRUE(form->cdRun());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->cdRun(); }, 60000));
    }

    QTemporaryDir dir;       // the disc image and the outputs
    QTemporaryDir program;   // the program's folder, with its settings file
    QString out() const { return dir.filePath("out"); }
    int imageIndex = 0;
    QStringList modals;
    std::unique_ptr<settings::AppState> state;
    std::unique_ptr<app::MainWindow> form;
};

} // namespace

// A settings file of an earlier run: Burst with an offset, the look-up at a server of its own (the
// environment's addresses unset, as on a user's machine), 500-pixel covers saved as cover.jpg. The
// release names the tracks; the rip reads as the file says (its log tells), and the log and cover.jpg lie
// in the album folder. A second rip leaves the user's own cover.jpg as it is and says so.
TEST_F(WindowRipOptions, RipsReadAndLookUpAsTheSettingsFileSays)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    UnsetEnvironment unset({"TONVERA_MUSICBRAINZ_ADDRESS", "TONVERA_COVERART_ADDRESS"});
    settings::LookupOptions lookup;
    lookup.musicBrainz = QUrl(server.address() + "/mb");
    lookup.coverArt = QUrl(server.address() + "/caa");
    lookup.coverPixels = 500;
    lookup.saveCoverFile = true;
    writeSettings(out().toUtf8() + "\r\n\r\n\r\nread=burst offset=30\r\n" + lookup.toText().toUtf8() + "\r\n");

    const QString cue = writeCueBin(dir.path(), "disc", {30, 45, 60}, FrameContent::Counter);
    cdrom::Drive drive;
    ASSERT_TRUE(drive.open(useDiscImages({cue})));
    const QString discId = discid::musicBrainzId(cd::discTocOf(drive.tracks()));
    drive.close();
    QFile recorded(QStringLiteral(TONVERA_SOURCE_DIR "/tests/data/musicbrainz/discid-two-releases.json"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    QJsonObject answer = QJsonDocument::fromJson(recorded.readAll().replace("xU338_M8WukSRi0J.KTlDoflB8Y-", discId.toUtf8())).object();
    answer["releases"] = QJsonArray{answer["releases"].toArray()[0]};
    const QUrl discUrl = metadata::discIdLookupUrl(lookup.musicBrainz, discId);
    const QString discPath = discUrl.path(QUrl::FullyEncoded) + "?" + discUrl.query(QUrl::FullyEncoded);
    server.serve(discPath, {200, QJsonDocument(answer).toJson()});
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(2000, 'j');
    server.serve("/caa/release/11111111-2222-3333-4444-555555555555/front-500", {200, jpeg});

    startUp(cue);
    EXPECT_TRUE(discInfo()->text().startsWith("MusicBrainz: Songs for Testing")) << discInfo()->toolTip().toStdString();
    QStringList asked = server.requestedPaths();   // start-up's drive, then the one chosen
    asked.removeDuplicates();
    EXPECT_EQ(asked, QStringList{discPath});
    EXPECT_EQ(columnTexts(tracks()), QStringList({"Song One", "Zwei _ Deux", "Drei (from the recording)"}));

    ripToWav({0, 1});
    const QString album = "The Testers & Ann Example/Songs for Testing/";
    EXPECT_EQ(filesBelow(out()), QStringList({album + "01 Song One.wav", album + "02 Zwei _ Deux.wav",
                                              album + "Songs for Testing.log", album + "cover.jpg"}));
    EXPECT_EQ(readFile(out() + "/" + album + "cover.jpg"), jpeg);
    EXPECT_EQ(wavTitle(out() + "/" + album + "02 Zwei _ Deux.wav"), "Zwei / Deux") << "the tag keeps the release's title";
    const QByteArray log = readFile(out() + "/" + album + "Songs for Testing.log");
    for (const char* line : {"Read mode: Burst\n", "Read offset: +30 samples\n", "  File: 01 Song One.wav\n",
                             "Cover: cover.jpg saved beside the tracks\n"})
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
    EXPECT_EQ(cd::checkRipLog(log), cd::LogCheck::Intact);
    EXPECT_TRUE(takeSummary().contains("Cover: cover.jpg saved beside the tracks"));

    ASSERT_TRUE(writeFile(out() + "/" + album + "cover.jpg", "the user's own picture"));
    ripToWav({0});
    EXPECT_EQ(readFile(out() + "/" + album + "cover.jpg"), "the user's own picture");
    const QByteArray second = readFile(out() + "/" + album + "Songs for Testing (2).log");
    EXPECT_TRUE(second.contains("Cover: cover.jpg not saved: a file of that name is beside the tracks already"))
        << second.toStdString();
    EXPECT_TRUE(takeSummary().contains("cover.jpg not saved")) << "said without a message box";
    EXPECT_TRUE(modals.isEmpty()) << modals.join(',').toStdString();
}

// No look-up answers (the tests' MusicBrainz address refuses): the cue sheet's CD-Text names the tracks
// it has titles for, lblDiscInfo says so without a message box, and the rip's log goes into the album
// folder the template makes from it.
TEST_F(WindowRipOptions, CdTextNamesTheTracksWhenNoReleaseDoes)
{
    const QString cue = writeCueBin(dir.path(), "disc", {30, 45, 60}, FrameContent::Tones);
    QByteArray sheet = readFile(cue);
    sheet.prepend("PERFORMER \"The Band\"\nTITLE \"First Album\"\n");
    sheet.replace("TRACK 01 AUDIO\n", "TRACK 01 AUDIO\n    TITLE \"Song One\"\n");
    sheet.replace("TRACK 02 AUDIO\n", "TRACK 02 AUDIO\n    TITLE \"Two/Halves\"\n");
    ASSERT_TRUE(writeFile(cue, sheet));
    writeSettings(out().toUtf8() + "\r\n");

    startUp(cue);
    EXPECT_EQ(columnTexts(tracks()), QStringList({"Song One", "Two_Halves", "Track 3"}));
    const QString said = discInfo()->toolTip();
    EXPECT_TRUE(said.startsWith("MusicBrainz could not be asked")) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QString::fromUtf8("; names from the disc's CD-Text: First Album – The Band"))) << said.toStdString();
    EXPECT_TRUE(modals.isEmpty()) << modals.join(',').toStdString();

    ripToWav({0, 1});
    const QString album = "The Band/First Album/";
    EXPECT_EQ(filesBelow(out()), QStringList({album + "01 Song One.wav", album + "02 Two_Halves.wav", album + "First Album.log"}));
    EXPECT_EQ(wavTitle(out() + "/" + album + "02 Two_Halves.wav"), "Two/Halves") << "the tag keeps the CD-Text title";
    const QByteArray log = readFile(out() + "/" + album + "First Album.log");
    EXPECT_TRUE(log.contains("Read mode: Secure")) << "new settings read securely";
    EXPECT_FALSE(log.contains("Cover:")) << "no release, no cover";
    takeSummary();
}
