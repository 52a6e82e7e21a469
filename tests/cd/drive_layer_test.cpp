#include "RipTestSupport.h"

#include "cd/TrackList.h"
#include "cd/clsFileIo.h"
#include "components/audioinfo/LengthText.h"

#include <functional>

using namespace akrip32;
using namespace tonvera::cd;

TEST(DriveLayer, BytesToTextAndTocAddress)
{
    const char id[65] = {'A', 'B', 0, 'C'};
    EXPECT_EQ(modAKRip32::BytesToText(id, sizeof id), "ABC");
    const uint8_t addr[4] = {0x00, 0x01, 0x5F, 0x90};
    EXPECT_EQ(modAKRip32::TocAddress(addr), 90000u);
    const uint8_t high[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(modAKRip32::TocAddress(high), 0x12345678u);
}

TEST(DriveLayer, LengthText)
{
    const std::pair<qint64, const char*> cases[] = {
        {205000, "03:25"}, {725000, "12:05"}, {0, "00:00"}, {500, "00:00"}, {1500, "00:02"},
        {59700, "01:00"}, {119600, "02:00"}, {6000000, "100:00"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(tonvera::MinutesSeconds(ms), text) << ms;
}

TEST_F(DiscFixture, TocInLogicalBlockAddressesAndTrackRows)
{
    openDisc({100, 4500, 75}, testtools::FrameContent::Counter);
    const TOC& toc = modAKRip32::CDToc;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&toc);
    EXPECT_EQ(toc.tocLen, 2 + 8 * 4);
    EXPECT_EQ(bytes[2], 1);   // first track
    EXPECT_EQ(bytes[3], 3);   // last track
    const uint32_t starts[] = {0, 100, 4600, 4675};
    for (int n = 1; n <= 4; ++n) {
        const uint8_t* entry = bytes + 4 + 8 * (n - 1);
        EXPECT_EQ(entry[1], 0x10) << n;                   // ADR 1, audio
        EXPECT_EQ(entry[2], n == 4 ? 0xAA : n) << n;       // the lead-out is 0xAA
        EXPECT_EQ(uint32_t(bytes[8 * n]) << 24 | uint32_t(bytes[8 * n + 1]) << 16 | uint32_t(bytes[8 * n + 2]) << 8
                      | bytes[8 * n + 3],
                  starts[n - 1]) << n;
    }

    const std::vector<TrackRow> rows = RefillTrackList(driveIndex);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "Track 1");
    EXPECT_EQ(rows[0].lengthText, "00:01");   // 100 frames, 1.33 s
    EXPECT_EQ(rows[1].lengthText, "01:00");
    EXPECT_EQ(rows[2].text, "Track 3");
    EXPECT_FALSE(rows[2].checked);
    EXPECT_TRUE(DriveListEntries().contains("disc.cue"));
}

TEST_F(DiscFixture, MsfAddressesUnlessSwitchedOff)
{
    openDisc({100, 200}, testtools::FrameContent::Counter);
    const CDREC rec = modAKRip32::GetCDRecord(driveIndex);
    modAKRip32::CloseCD();
    GETCDHAND request{sizeof(GETCDHAND), 1, rec.ha, rec.tgt, rec.lun, 0, 0, 0, 0};
    const HCDROM cd = GetCDHandle(&request);
    ASSERT_NE(cd, 0u);
    TOC toc{};
    ASSERT_EQ(ReadTOC(cd, &toc), 1u);
    // Track 2 at block 100: 250 frames after 00:00:00, that is 00:03:25.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(toc.tracks[1].addr), 4), QByteArray("\0\0\3\x19", 4));
    EXPECT_TRUE(CloseCDHandle(cd));
}

TEST_F(DiscFixture, LibraryErrorCodesAndTheirTexts)
{
    openDisc({30}, testtools::FrameContent::Counter);
    const CDREC rec = modAKRip32::GetCDRecord(driveIndex);
    GETCDHAND request{sizeof(GETCDHAND), 1, rec.ha, rec.tgt, rec.lun, 0, 0, 0, 0};
    GETCDHAND badSize = request;
    badSize.size = 11;
    GETCDHAND nothing{sizeof(GETCDHAND), 1, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> block(sizeof(TRACKBUF) + 2352);
    auto* small = reinterpret_cast<TRACKBUF*>(block.data());
    *small = TRACKBUF{0, 2, 2352, 0, 0, 0};
    TOC toc{};

    const std::pair<std::function<bool()>, const char*> cases[] = {
        {[&] { return GetCDHandle(&request) == 0; },
         "Occurs when attempting to call GetCDHandle for a ha:tgt:lun value that has already been allocated."},
        {[&] { return GetCDHandle(&badSize) == 0; },
         "Invalid version or size specified in LPGETCDHAND parameter to GetCDHandle"},
        {[&] { return GetCDHandle(nullptr) == 0; }, "Invalid value for the LPGETCDHAND parameter to GetCDHandle"},
        {[&] { return GetCDHandle(&nothing) == 0; },
         "The ha:tgt:lun values passed to GetCDHandle do not refer to a CD-ROM device."},
        {[&] { return ReadTOC(99, &toc) == 0; }, "The handle to the CD-ROM unit is invalid."},
        {[&] { return ReadCDAudioLBA(modAKRip32::hCD, small) == 0; },
         "The buffer passed to ReadCDAudioLBA or ReadCDAudioLBAEx is too small for the requested number of frames."},
        {[&] { small->numFrames = 1; return ReadCDAudioLBA(modAKRip32::hCD, small) == 1; }, "No error..."},
    };
    for (const auto& [call, text] : cases) {
        EXPECT_TRUE(call()) << text;
        EXPECT_EQ(modAKRip32::AspiErrorText(), text);
    }
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(block.data()) + 24, 2352), testtools::counterFrames(0, 1));
}

TEST_F(DiscFixture, DriveThatCannotBeOpenedLeavesTheListEmptyAndTheTocAsItWas)
{
    openDisc({100, 200}, testtools::FrameContent::Counter);
    const QByteArray before(reinterpret_cast<const char*>(&modAKRip32::CDToc), sizeof(TOC));
    const int missing = testtools::useDiscImages({cue, path("missing.cue")}) + 1;
    EXPECT_EQ(DriveListEntries().value(missing), "missing.cue");
    EXPECT_TRUE(RefillTrackList(missing).empty());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&modAKRip32::CDToc), sizeof(TOC)), before);
    EXPECT_EQ(modAKRip32::GetCDRecord(8).ha, 0);   // outside the list: all zeros
    EXPECT_EQ(RefillTrackList(missing - 1).size(), 2u);
}

TEST(FileWriter, WavHeaderBytes)
{
    QTemporaryDir dir;
    for (const uint32_t length : {61152u, 0u}) {
        const QString file = dir.filePath(QString::number(length) + ".wav");
        clsFileIo io;
        ASSERT_TRUE(io.OpenFile(file));
        EXPECT_TRUE(io.writeWavHeader(length));
        EXPECT_TRUE(io.CloseFile());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray h = f.readAll();
        ASSERT_EQ(h.size(), 44);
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
    clsFileIo missing;
    EXPECT_FALSE(missing.OpenFile(dir.filePath("no/such.wav")));
    EXPECT_FALSE(missing.WriteBytes("x", 1));
    EXPECT_FALSE(missing.CloseFile());
    EXPECT_FALSE(missing.writeWavHeader(0));
    EXPECT_FALSE(QFile::exists(dir.filePath("no")));

    const QString file = dir.filePath("old.wav");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'x'));
    }
    clsFileIo io;
    ASSERT_TRUE(io.OpenFile(file));
    EXPECT_TRUE(io.WriteBytes("new", 3));
    EXPECT_TRUE(io.CloseFile());
    EXPECT_FALSE(io.CloseFile());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new");
}

TEST_F(DiscFixture, CdrdaoTocImageOfTheSameFramesReadsAlike)
{
    openDisc({100, 200}, testtools::FrameContent::Counter);
    const QByteArray fromCue(reinterpret_cast<const char*>(&modAKRip32::CDToc), sizeof(TOC));
    QFile toc(path("disc.toc"));
    ASSERT_TRUE(toc.open(QIODevice::WriteOnly));
    // libcdio finds a cdrdao image's data file from the current folder: the path is given in full.
    const QByteArray bin = path("disc.bin").toUtf8();
    toc.write("CD_DA\n\nTRACK AUDIO\nFILE \"" + bin + "\" 0 00:01:25\n\nTRACK AUDIO\nFILE \"" + bin
              + "\" 00:01:25 00:02:50\n");
    toc.close();
    const int index = testtools::useDiscImages({toc.fileName()});
    modAKRip32::CloseCD();
    ASSERT_TRUE(modAKRip32::OpenCD(index));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&modAKRip32::CDToc), sizeof(TOC)), fromCue);
    EXPECT_EQ(DriveListEntries().value(index), "disc.toc");
}
