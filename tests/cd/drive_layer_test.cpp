/*
 * Checks the CD layer's drive over disc images and the raw file writer: minutes-and-seconds text,
 * the table of contents in logical block addresses and the track rows built from it, reads and
 * their error texts, which images can be opened, and the 44-byte WAV header. DiscFixture's
 * openDisc opens an image of tracks with the given lengths in frames, whose files are disc.cue and
 * disc.bin in the fixture's folder. useDiscImages puts image paths in the drive list and returns
 * an index that drive.open and refillTrackList take.
 */
#include "RipTestSupport.h"

#include "cd/RawFileWriter.h"
#include "cd/TrackList.h"
#include "components/audioinfo/LengthText.h"

#include <functional>
#include <sys/stat.h>

using namespace tonvera::cd;
using tonvera::cdrom::Track;

TEST(DriveLayer, LengthText)
{
    // Seconds are rounded to the nearest, and the cases expect halves to go to even: 500 ms gives
    // 00:00 but 1500 ms gives 00:02, and 59700 ms carries into 01:00. Minutes have no cap at 99:
    // 6000000 ms is 100 minutes.
    const std::pair<qint64, const char*> cases[] = {
        {205000, "03:25"}, {725000, "12:05"}, {0, "00:00"}, {500, "00:00"}, {1500, "00:02"},
        {59700, "01:00"}, {119600, "02:00"}, {6000000, "100:00"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(tonvera::minutesSeconds(ms), text) << ms;
}

TEST_F(DiscFixture, TableOfContentsInLogicalBlockAddressesAndTrackRows)
{
    openDisc({100, 4500, 75}, testtools::FrameContent::Counter);
    const std::vector<Track>& tracks = drive.tracks();
    ASSERT_EQ(tracks.size(), 3u);
    // Each track ends where the next starts, so an end is one past its last frame: track 2 spans
    // 100 up to 4600, which is 4500 frames. The fourth entry is the end of the disc.
    const uint32_t starts[] = {0, 100, 4600, 4675};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(tracks[size_t(n - 1)].number, n);
        EXPECT_EQ(tracks[size_t(n - 1)].start, starts[n - 1]) << n;
        EXPECT_EQ(tracks[size_t(n - 1)].end, starts[n]) << n;
        EXPECT_TRUE(tracks[size_t(n - 1)].isAudio);
    }
    EXPECT_EQ(drive.track(2)->frames(), 4500u);
    // Tracks are numbered from 1, and a number past the last gives nullptr.
    EXPECT_EQ(drive.track(4), nullptr);

    const std::vector<TrackRow> rows = refillTrackList(drive, driveIndex);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "Track 1");
    EXPECT_EQ(rows[0].lengthText, "00:01");   // 100 frames, 1.33 s
    // 4500 frames at 75 a second are exactly 60 s.
    EXPECT_EQ(rows[1].lengthText, "01:00");
    EXPECT_EQ(rows[2].text, "Track 3");
    EXPECT_FALSE(rows[2].checked);
    // The drive list shows an image by its file name only.
    EXPECT_TRUE(driveListEntries().contains("disc.cue"));
}

TEST_F(DiscFixture, ReadsAndTheirErrors)
{
    openDisc({30}, testtools::FrameContent::Counter);
    std::vector<uint8_t> block(2 * tonvera::cdrom::FrameBytes);
    ASSERT_TRUE(drive.readAudio(0, 2, block.data()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(block.data()), int(block.size())), testtools::counterFrames(0, 2));
    EXPECT_TRUE(drive.errorString().isEmpty());

    // The range in the message ends one past the last frame asked for: 29 plus 2 gives 31, on a
    // disc whose frames are 0 to 29.
    EXPECT_FALSE(drive.readAudio(29, 2, block.data()));
    EXPECT_EQ(drive.errorString(), "Frames 29 to 31 are not on the disc.");
    drive.close();
    drive.close();   // twice is harmless
    EXPECT_FALSE(drive.readAudio(0, 1, block.data()));
    EXPECT_EQ(drive.errorString(), "No CD drive is open.");
    EXPECT_FALSE(drive.open(999));
    EXPECT_EQ(drive.errorString(), "There is no CD drive number 999.");
}

TEST_F(DiscFixture, DriveThatCannotBeOpenedLeavesTheListEmpty)
{
    openDisc({100, 200}, testtools::FrameContent::Counter);
    // useDiscImages returns the index of the first path it lists, so plus one is the missing image
    // and the index before it is disc.cue.
    const int missing = testtools::useDiscImages({cue, path("missing.cue")}) + 1;
    EXPECT_EQ(driveListEntries().value(missing), "missing.cue");
    // A failed open yields no rows, rather than the rows of the disc that was open before.
    EXPECT_TRUE(refillTrackList(drive, missing).empty());
    EXPECT_FALSE(drive.isOpen());
    EXPECT_EQ(refillTrackList(drive, missing - 1).size(), 2u);
}

TEST_F(DiscFixture, OnlyRegularFilesAreOpenedAsImages)
{
    openDisc({30}, testtools::FrameContent::Counter);
    // A FIFO would block the image reader for good; a folder is no image either.
    const QString fifo = path("pipe.cue");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Both the FIFO and the folder are listed, the FIFO at first and the folder at first + 1.
    const int first = testtools::useDiscImages({fifo, dir.path()});
    for (const int index : {first, first + 1}) {
        EXPECT_FALSE(drive.open(index));
        EXPECT_TRUE(drive.errorString().endsWith("is not a disc image file.")) << drive.errorString().toStdString();
    }
}

TEST(FileWriter, WavHeaderBytes)
{
    QTemporaryDir dir;
    for (const uint32_t length : {61152u, 0u}) {
        const QString file = dir.filePath(QString::number(length) + ".wav");
        RawFileWriter io;
        ASSERT_TRUE(io.open(file));
        EXPECT_TRUE(io.writeWavHeader(length));
        EXPECT_TRUE(io.close());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray h = f.readAll();
        ASSERT_EQ(h.size(), 44);
        // The dots stand where the two sizes go. put writes each as four bytes, low byte first, so
        // a length of 61152 puts 61188 at offset 4 and 61152 at offset 40.
        QByteArray expected("RIFF....WAVEfmt \x10\0\0\0\1\0\2\0\x44\xAC\0\0\x10\xB1\x02\0\4\0\x10\0data....", 44);
        const auto put = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                expected[at + i] = char(v >> (8 * i));
        };
        put(4, length + 36);
        put(40, length);
        EXPECT_EQ(h, expected) << length;
    }
}

TEST(FileWriter, OpenFailsInAMissingFolderAndCutsAnExistingFile)
{
    QTemporaryDir dir;
    RawFileWriter missing;
    // The open fails rather than making the folder, and every later call on that writer then fails
    // too.
    EXPECT_FALSE(missing.open(dir.filePath("no/such.wav")));
    EXPECT_FALSE(missing.write("x", 1));
    EXPECT_FALSE(missing.close());
    EXPECT_FALSE(missing.writeWavHeader(0));
    EXPECT_FALSE(QFile::exists(dir.filePath("no")));

    const QString file = dir.filePath("old.wav");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'x'));
    }
    RawFileWriter io;
    // Opening cuts the old 1000 bytes, so only the three new ones remain after the write.
    ASSERT_TRUE(io.open(file));
    EXPECT_TRUE(io.write("new", 3));
    EXPECT_TRUE(io.close());
    // A second close on the same writer fails.
    EXPECT_FALSE(io.close());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new");
}

TEST_F(DiscFixture, CdrdaoTocImageOfTheSameFramesReadsAlike)
{
    openDisc({100, 200}, testtools::FrameContent::Counter);
    const std::vector<Track> fromCue = drive.tracks();
    QFile toc(path("disc.toc"));
    ASSERT_TRUE(toc.open(QIODevice::WriteOnly));
    // libcdio finds a cdrdao image's data file from the current folder: the path is given in full.
    const QByteArray bin = path("disc.bin").toUtf8();
    // The times are minutes:seconds:frames at 75 frames a second. 00:01:25 is 100 frames, the
    // first track's length and the second's start, and 00:02:50 is 200 frames; these are the same
    // lengths the cue image was opened with.
    toc.write("CD_DA\n\nTRACK AUDIO\nFILE \"" + bin + "\" 0 00:01:25\n\nTRACK AUDIO\nFILE \"" + bin
              + "\" 00:01:25 00:02:50\n");
    toc.close();
    const int index = testtools::useDiscImages({toc.fileName()});
    ASSERT_TRUE(drive.open(index));
    ASSERT_EQ(drive.tracks().size(), fromCue.size());
    for (size_t t = 0; t < fromCue.size(); ++t) {
        EXPECT_EQ(drive.tracks()[t].start, fromCue[t].start);
        EXPECT_EQ(drive.tracks()[t].end, fromCue[t].end);
    }
    // The list shows the .toc file's name, as it does the cue's.
    EXPECT_EQ(driveListEntries().value(index), "disc.toc");
}
