// Where a rip's log and cue sheet go: beside the tracks, in the folder a name template made for them;
// the output folder when the tracks lie in different folders, the cue sheet then naming each file by its
// path from there.
#include "RipTestSupport.h"

#include "cd/CueSheet.h"
#include "cd/RipLog.h"
#include "support/HttpTestServer.h"

#include <QDir>

using namespace tonvera;
using namespace testtools;

namespace {

class RipPlaces : public DiscFixture {
protected:
    void SetUp() override
    {
        openDisc({30, 30, 30}, FrameContent::Tones);
        QByteArray sheet = readFile(cue);
        sheet.prepend("PERFORMER \"The Band\"\nTITLE \"First Album\"\n");
        sheet.replace("TRACK 01 AUDIO\n", "TRACK 01 AUDIO\n    TITLE \"Song One\"\n");
        sheet.replace("TRACK 02 AUDIO\n", "TRACK 02 AUDIO\n    TITLE \"Song Two\"\n");
        ASSERT_TRUE(writeFile(cue, sheet));
        ASSERT_TRUE(drive.open(driveIndex));
    }
    cd::CdRunReport rip(std::initializer_list<int> checked, const QString& out)
    {
        cd::CdRipRequest r = request(3, checked, false, out);
        r.nameTemplate = QStringLiteral("%albumartist%/%album%/%track% %title%");
        r.writeLog = true;
        r.writeCue = true;
        RunContext context;
        return cd::startCdConvert(r, context);
    }
};

} // namespace

TEST_F(RipPlaces, LogAndCueSheetLieBesideTheTracks)
{
    const QString out = path("albums");
    cd::CdRunReport report = rip({1, 2}, out);
    ASSERT_EQ(report.complete, 2);
    const QString album = "The Band/First Album/";
    EXPECT_EQ(filesBelow(out), QStringList({album + "01 Song One.wav", album + "02 Song Two.wav", album + "First Album.cue",
                                            album + "First Album.log"}));
    EXPECT_EQ(report.trackFolder, out + "/The Band/First Album");
    EXPECT_EQ(report.logPath, out + "/" + album + "First Album.log");
    EXPECT_TRUE(readFile(report.cuePath).contains("FILE \"01 Song One.wav\" WAVE"));
    EXPECT_TRUE(readFile(report.logPath).contains("  File: 02 Song Two.wav\n"));

    // Track 3 has no title: it keeps its usual name in the output folder, and the sheet and log go there,
    // naming the album's files by their paths.
    const QString mixed = path("mixed");
    report = rip({1, 3}, mixed);
    ASSERT_EQ(report.complete, 2);
    EXPECT_EQ(filesBelow(mixed), QStringList({"First Album.cue", "First Album.log", album + "01 Song One.wav", "Track 3.wav"}));
    EXPECT_TRUE(readFile(report.logPath).contains("  File: " + album.toUtf8() + "01 Song One.wav\n"));
    cd::CueSheet sheet;
    QString why;
    ASSERT_TRUE(cd::readCueSheet(report.cuePath, &sheet, &why)) << why.toStdString();
    ASSERT_EQ(sheet.tracks.size(), 2u);
    EXPECT_EQ(QFileInfo(sheet.tracks[0].file).canonicalFilePath(), QFileInfo(mixed + "/" + album + "01 Song One.wav").canonicalFilePath());
    EXPECT_TRUE(QFileInfo::exists(sheet.tracks[1].file));
}

// A release's PNG cover is saved as cover.png beside the tracks, named by the release's album; a cover
// that cannot be had saves nothing and says why once.
TEST_F(RipPlaces, APngCoverIsSavedAsCoverPng)
{
    testtools::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(500, 'p');
    server.serve("/caa/release/11111111-2222-3333-4444-555555555555/front-250", {200, png});
    metadata::Release release;
    release.id = "11111111-2222-3333-4444-555555555555";
    release.title = "Released";
    release.artist = "Artist";
    release.hasFrontCover = true;
    for (const char* title : {"One", "Two", "Three"}) {
        metadata::ReleaseTrack track;
        track.number = int(release.tracks.size()) + 1;
        track.title = title;
        release.tracks.append(track);
    }
    metadata::LookupSettings covers;
    covers.coverArt = QUrl(server.address() + "/caa");
    covers.coverPixels = 250;

    cd::CdRipRequest r = request(3, {1}, false, path("covered"));
    r.nameTemplate = QStringLiteral("%albumartist%/%album%/%track% %title%");
    r.writeLog = true;
    r.release = release;
    r.coverArt = covers;
    r.writeCoverFile = true;
    RunContext context;
    cd::CdRunReport report = cd::startCdConvert(r, context);
    EXPECT_EQ(filesBelow(path("covered")), QStringList({"Artist/Released/01 One.wav", "Artist/Released/Released.log",
                                                        "Artist/Released/cover.png"}));
    EXPECT_EQ(readFile(report.coverPath), png);
    EXPECT_TRUE(readFile(report.logPath).contains("Cover: cover.png saved beside the tracks\n"));

    server.serve("/caa/release/11111111-2222-3333-4444-555555555555/front-250", {503, "busy"});
    r.outputFolder = path("uncovered");
    report = cd::startCdConvert(r, context);
    EXPECT_EQ(filesBelow(path("uncovered")), QStringList({"Artist/Released/01 One.wav", "Artist/Released/Released.log"}));
    EXPECT_TRUE(report.coverNote.isEmpty());
    ASSERT_EQ(report.messages.size(), 1);
    EXPECT_TRUE(report.messages[0].text.contains("503")) << report.messages[0].text.toStdString();

    // A cover larger than the run takes: the network's sentence ends the message with one full stop.
    server.serve("/caa/release/11111111-2222-3333-4444-555555555555/front-250", {200, png});
    r.coverBytes = 100;
    r.outputFolder = path("large");
    report = cd::startCdConvert(r, context);
    ASSERT_EQ(report.messages.size(), 1);
    const QString said = report.messages[0].text;
    EXPECT_TRUE(said.startsWith("The tracks have no cover: ") && said.contains("larger than 100 bytes")) << said.toStdString();
    EXPECT_TRUE(said.endsWith("bytes.")) << said.toStdString();
}
