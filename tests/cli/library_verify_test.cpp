// verify --recursive over a library made by the test: albums with a cue sheet, with a log, with neither
// (the table of contents from the tracks' lengths), nested and oddly named folders, a file that is no CD
// rip, a changed sample, damage CTDB's parity mends, an unreadable track and an empty folder, against
// AccurateRip and CTDB answers served on 127.0.0.1. The expected checksums come from whipper's
// accuraterip-checksum and from a plain CRC-32 over the audio here, not from the product.
#include "cd/CtdbParity.h"
#include "cd/LibraryVerify.h"
#include "common/Job.h"
#include "components/discid/DiscId.h"
#include "support/DiscImage.h"
#include "support/HttpTestServer.h"
#include "support/Tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

using namespace testtools;
using namespace tonvera;

namespace {

constexpr int FrameBytes = 2352;
constexpr qsizetype CtdbSkipBytes = 10 * FrameBytes;   // CTDB leaves out ten frames at the disc's start

// CRC-32 as zlib computes it, bit by bit.
uint32_t plainCrc32(const QByteArray& bytes, qsizetype from, qsizetype to)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = from; i < to; ++i) {
        crc ^= uchar(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray le(uint32_t v, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char((v >> (8 * i)) & 0xFF);
    return b;
}

QByteArray wavFile(const QByteArray& pcm)
{
    return "RIFF" + le(uint32_t(36 + pcm.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(44100, 4)
         + le(44100 * 4, 4) + le(4, 2) + le(16, 2) + "data" + le(uint32_t(pcm.size()), 4) + pcm;
}

// Music-like audio: a tone of its own per seed under noise.
QByteArray musicFrames(uint32_t frames, int seed)
{
    QByteArray pcm(qsizetype(frames) * FrameBytes, '\0');
    uint32_t noise = uint32_t(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < pcm.size() / 4; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double tone = 9000 * std::sin(double(i) * (200.0 + 37 * seed) * 2 * M_PI / 44100);
        for (int channel = 0; channel < 2; ++channel) {
            const int16_t v = int16_t(tone + int((noise >> (8 + 8 * channel)) & 0x7FF) - 1024);
            pcm[4 * i + 2 * channel] = char(v & 0xFF);
            pcm[4 * i + 2 * channel + 1] = char((v >> 8) & 0xFF);
        }
    }
    return pcm;
}

// A disc the test knows whole: its tracks' audio, from frame 0, without data tracks.
struct Disc {
    std::vector<QByteArray> tracks;

    QByteArray audio() const
    {
        QByteArray all;
        for (const QByteArray& t : tracks)
            all += t;
        return all;
    }
    discid::DiscToc toc() const
    {
        discid::DiscToc toc;
        uint32_t at = 0;
        for (size_t t = 0; t < tracks.size(); ++t) {
            toc.tracks.push_back({int(t + 1), at, true});
            at += uint32_t(tracks[t].size() / FrameBytes);
        }
        toc.leadOut = at;
        return toc;
    }
    QString ctdbToc() const
    {
        QStringList starts;
        for (const discid::TocTrack& t : toc().tracks)
            starts << QString::number(t.start);
        return starts.join(':') + ':' + QString::number(toc().leadOut);
    }
    // CTDB leaves out ten frames at the end and what the disc holds over whole ten-frame strides.
    qsizetype ctdbEnd() const
    {
        const qsizetype size = audio().size();
        return size - CtdbSkipBytes - size % CtdbSkipBytes;
    }
    uint32_t ctdbCrc() const { return plainCrc32(audio(), CtdbSkipBytes, ctdbEnd()); }
    QStringList ctdbTrackCrcs() const
    {
        QStringList crcs;
        const QByteArray all = audio();
        qsizetype start = 0;
        for (const QByteArray& t : tracks) {
            const qsizetype from = std::max(start, CtdbSkipBytes), to = std::min(start + t.size(), ctdbEnd());
            crcs << discid::hex8(plainCrc32(all, from, to));
            start += t.size();
        }
        return crcs;
    }
};

Disc musicDisc(std::vector<uint32_t> frames, int seed)
{
    Disc disc;
    for (uint32_t f : frames)
        disc.tracks.push_back(musicFrames(f, seed++));
    return disc;
}

Disc discOfImage(const QString& bin, const std::vector<uint32_t>& frames)
{
    const QByteArray all = readFile(bin);
    Disc disc;
    qsizetype at = 0;
    for (uint32_t f : frames) {
        disc.tracks.push_back(all.mid(at, qsizetype(f) * FrameBytes));
        at += qsizetype(f) * FrameBytes;
    }
    return disc;
}

// The disc's AccurateRip entry, one pressing at confidence, the v2 checksums by whipper's tool.
QByteArray accurateRipEntry(const Disc& disc, const QString& scratch, int confidence)
{
    const discid::AccurateRipIds ids = discid::accurateRipIds(disc.toc());
    QByteArray bytes = char(disc.tracks.size()) + le(ids.id1, 4) + le(ids.id2, 4) + le(ids.cddb, 4);
    for (size_t t = 0; t < disc.tracks.size(); ++t) {
        const QString wav = scratch + "/ar.wav";
        EXPECT_TRUE(writeFile(wav, wavFile(disc.tracks[t])));
        const ToolResult r = run("accuraterip-checksum", {"--accuraterip-v2", wav, QString::number(t + 1),
                                                          QString::number(disc.tracks.size())});
        bytes += char(confidence) + le(QString::fromLatin1(r.out).trimmed().toUInt(nullptr, 16), 4) + le(0, 4);
        QFile::remove(wav);
    }
    return bytes;
}

// CTDB's answer with one entry of the disc; parityPath: where its parity file is, empty for none.
QByteArray ctdbAnswer(const Disc& disc, int confidence, const QByteArray& syndrome = QByteArray(32, '\0'),
                      const QString& parityPath = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ctdb xmlns=\"http://db.cuetools.net/ns/mmd-1.0#\"><entry confidence=\""
         + QByteArray::number(confidence) + "\" crc32=\"" + discid::hex8(disc.ctdbCrc()).toLatin1() + "\" id=\"4711\" npar=\"16\""
         + " stride=\"5880\"" + (parityPath.isEmpty() ? QByteArray() : " hasparity=\"" + parityPath.toLatin1() + "\"")
         + " syndrome=\"" + syndrome.toBase64() + "\" toc=\"" + disc.ctdbToc().toLatin1() + "\" trackcrcs=\""
         + disc.ctdbTrackCrcs().join(' ').toLatin1() + "\"/></ctdb>";
}

QString ctdbPath(const Disc& disc)
{
    return "/ctdb/lookup2.php?version=3&ctdb=1&fuzzy=1&metadata=none&toc=" + disc.ctdbToc();
}

QString accurateRipPath(const Disc& disc)
{
    return "/ar/" + discid::accurateRipIds(disc.toc()).path();
}

// The disc's tracks as files of folder named names[i] (.wav or .flac, by flac from a WAV).
void writeAlbum(const QString& folder, const Disc& disc, const QStringList& names)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    for (size_t t = 0; t < disc.tracks.size(); ++t) {
        const QString path = folder + '/' + names[int(t)];
        if (path.endsWith(".wav")) {
            ASSERT_TRUE(writeFile(path, wavFile(disc.tracks[t])));
            continue;
        }
        ASSERT_TRUE(writeFile(path + ".wav", wavFile(disc.tracks[t])));
        ASSERT_TRUE(runOk("flac", {"-s", "-f", "-o", path, path + ".wav"}));
        QFile::remove(path + ".wav");
    }
}

// The environment variables that point tonvera-cli at the test's services, for the test's length.
class ServicesAt {
public:
    explicit ServicesAt(const QString& address)
    {
        qputenv("TONVERA_ACCURATERIP_ADDRESS", (address + "/ar").toUtf8());
        qputenv("TONVERA_CTDB_ADDRESS", (address + "/ctdb").toUtf8());
    }
    ~ServicesAt()
    {
        qputenv("TONVERA_ACCURATERIP_ADDRESS", "http://127.0.0.1:9/accuraterip");
        qunsetenv("TONVERA_CTDB_ADDRESS");
    }
};

QJsonObject albumIn(const QJsonDocument& json, const QString& folder)
{
    for (const QJsonValue& album : json.object().value("albums").toArray())
        if (album.toObject().value("folder").toString() == folder)
            return album.toObject();
    return {};
}

} // namespace

TEST(CliLibraryVerify, EveryAlbumOfATreeGetsItsVerdict)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath("lib"), scratch = dir.filePath("scratch");
    ASSERT_TRUE(QDir().mkpath(scratch));
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());

    // Rips of a disc image: WAV with a cue sheet (and its log), FLAC with its log alone.
    const std::vector<uint32_t> imageFrames = {120, 90, 80};
    const QString cue = writeCueBin(scratch, "disc", imageFrames, FrameContent::Tones);
    const QString withCue = lib + "/Ripped/With cue", withLog = lib + "/Ripped/With log";
    ASSERT_TRUE(QDir().mkpath(lib + "/Ripped"));
    for (const auto& [out, format] : {std::pair{withCue, "wav"}, std::pair{withLog, "flac"}}) {
        const ToolResult rip = run(tonveraCliPath(), {"rip", "--image", cue, "--format", format, "--mode", "burst",
                                                      "--out", out, "--no-lookup", "--cue"});
        ASSERT_EQ(rip.exitCode, 0) << rip.err.toStdString();
    }
    ASSERT_TRUE(QFile::remove(withLog + "/Rip.cue"));
    const Disc image = discOfImage(scratch + "/disc.bin", imageFrames);
    server.serve(accurateRipPath(image), {200, accurateRipEntry(image, scratch, 5)});
    server.serve(ctdbPath(image), {200, ctdbAnswer(image, 7)});

    // Albums without sheet or log (or with another program's log): their tracks in numeric name order, the
    // table of contents from their lengths.
    const Disc nested = musicDisc({150, 113, 97}, 10), odd = musicDisc({101, 88}, 20), changed = musicDisc({99, 140, 77}, 30),
               mendable = musicDisc({130, 120, 110}, 40), unknown = musicDisc({60, 70}, 50);
    const QString nestedFolder = lib + "/Artist/Nested album";
    const QString oddFolder = lib + QString::fromUtf8("/-Odd \"quoted\" name \xc3\x85land \xe6\x97\xa5\xe6\x9c\xac");
    writeAlbum(nestedFolder, nested, {"1 a.flac", "2 b.flac", "10 c.flac"});
    ASSERT_TRUE(writeFile(nestedFolder + "/Another program.log", "Not a log of ours\n"));
    writeAlbum(oddFolder, odd, {"01 -x.wav", "02 'y'.wav"});
    writeAlbum(lib + "/Changed", changed, {"1.wav", "2.wav", "3.wav"});
    writeAlbum(lib + "/Mendable", mendable, {"1.flac", "2.flac", "3.flac"});
    writeAlbum(lib + "/Unknown", unknown, {"1.wav", "2.wav"});
    server.serve(accurateRipPath(nested), {200, accurateRipEntry(nested, scratch, 3)});
    server.serve(ctdbPath(nested), {200, ctdbAnswer(nested, 9)});
    server.serve(ctdbPath(odd), {200, ctdbAnswer(odd, 2)});   // AccurateRip does not know it
    server.serve(accurateRipPath(changed), {200, accurateRipEntry(changed, scratch, 4)});
    server.serve(ctdbPath(changed), {200, ctdbAnswer(changed, 6)});
    server.serve(accurateRipPath(unknown), {500, "down"});

    // CTDB's entry of the mendable album has parity: the syndromes of its clean audio (16 symbols).
    const QByteArray clean = mendable.audio();
    tonvera::cd::CtdbChecksums sums(uint64_t(clean.size() / 4), {0, 130 * 588, 250 * 588}, true);
    sums.add(reinterpret_cast<const uint8_t*>(clean.constData()), size_t(clean.size()));
    const tonvera::cd::CtdbSyndromes syndromes = sums.syndromes(16);
    QByteArray firstColumn;
    for (int i = 0; i < 16; ++i)
        firstColumn += le(syndromes.at(0, i), 2);
    server.serve(accurateRipPath(mendable), {200, accurateRipEntry(mendable, scratch, 2)});
    server.serve(ctdbPath(mendable), {200, ctdbAnswer(mendable, 11, firstColumn, "/parity/4711")});
    server.serve("/ctdb/parity/4711", {200, tonvera::cd::ctdbSyndromeBytes(syndromes)});

    // One sample changed in the middle of a track of each of two albums.
    for (const QString& track : {lib + "/Changed/2.wav", lib + "/Mendable/2.flac"}) {
        Disc one;
        one.tracks.push_back(track.endsWith(".wav") ? changed.tracks[1] : mendable.tracks[1]);
        one.tracks[0][one.tracks[0].size() / 2] = char(one.tracks[0][one.tracks[0].size() / 2] ^ 0x21);
        writeAlbum(scratch + "/one", one, {QFileInfo(track).fileName()});
        ASSERT_TRUE(QFile::remove(track));
        ASSERT_TRUE(QFile::rename(scratch + "/one/" + QFileInfo(track).fileName(), track));
    }
    // No CD rip (a length of 100 frames and 7 samples), a track that is no audio, an empty folder.
    ASSERT_TRUE(QDir().mkpath(lib + "/Not CD"));
    ASSERT_TRUE(writeFile(lib + "/Not CD/1.wav", wavFile(musicFrames(101, 60).left(100 * FrameBytes + 28))));
    writeAlbum(lib + "/Unreadable", musicDisc({80}, 70), {"1.wav"});
    ASSERT_TRUE(writeFile(lib + "/Unreadable/2.flac", QByteArray(5000, 'x')));
    ASSERT_TRUE(QDir().mkpath(lib + "/Empty"));

    ServicesAt services(server.address());
    const ToolResult text = run(tonveraCliPath(), {"verify", "--recursive", lib});
    EXPECT_EQ(text.exitCode, 1) << text.out.toStdString() << text.err.toStdString();
    const QString out = QString::fromUtf8(text.out);
    const auto line = [&](const QString& verdict, const QString& folder) {
        return out.contains(verdict.leftJustified(12) + "  " + folder + ": ");
    };
    EXPECT_TRUE(line("accurate", withCue)) << out.toStdString();
    EXPECT_TRUE(line("accurate", withLog));
    EXPECT_TRUE(line("accurate", nestedFolder));
    EXPECT_TRUE(line("accurate", oddFolder));
    EXPECT_TRUE(line("differs", lib + "/Changed"));
    EXPECT_TRUE(line("repairable", lib + "/Mendable"));
    EXPECT_TRUE(line("unknown", lib + "/Unknown"));
    EXPECT_TRUE(line("not a CD rip", lib + "/Not CD"));
    EXPECT_TRUE(line("unreadable", lib + "/Unreadable"));
    EXPECT_TRUE(line("no rip", lib + "/Empty"));
    EXPECT_TRUE(out.contains(withCue + ": AccurateRip: 3 of 3 tracks accurate; CTDB: 3 of 3 tracks accurate\n"));
    EXPECT_TRUE(out.contains(nestedFolder + ": AccurateRip: 3 of 3 tracks accurate; CTDB: 3 of 3 tracks accurate; its cue "
                             "sheet or log was not used: ")) << out.toStdString();
    EXPECT_TRUE(out.contains(oddFolder + ": AccurateRip: not in database; CTDB: 2 of 2 tracks accurate\n"));
    EXPECT_TRUE(out.contains("/Changed: AccurateRip: 2 of 3 tracks accurate, differs: track 2; CTDB: 2 of 3 tracks "
                             "accurate, differs: track 2\n"));
    EXPECT_TRUE(out.contains("/Mendable: AccurateRip: 2 of 3 tracks accurate, differs: track 2; CTDB: 2 of 3 tracks "
                             "accurate, differs: track 2; CTDB entry 4711's parity mends 1 sample(s)\n"));
    EXPECT_TRUE(out.contains("/Unknown: AccurateRip not checked: ")) << out.toStdString();
    EXPECT_TRUE(out.contains("/Not CD: 1.wav is 58807 samples long, not a whole number of CD frames (588 samples each)\n"));
    EXPECT_TRUE(out.contains("/Unreadable: 2.flac: "));
    EXPECT_TRUE(out.contains("9 album(s): 4 accurate, 1 repairable, 1 differs, 1 unknown, 1 not a CD rip, 1 unreadable\n"));

    const ToolResult json = run(tonveraCliPath(), {"verify", "--recursive", "--json", "--jobs", "3", lib});
    EXPECT_EQ(json.exitCode, 1);
    const QJsonDocument document = QJsonDocument::fromJson(json.out);
    ASSERT_TRUE(document.isObject()) << json.out.toStdString();
    struct Expected {
        QString folder;
        const char* verdict;
        const char* source;
        std::vector<std::pair<const char*, int>> accurateRip, ctdb;   // per track: verdict, confidence
    };
    const Expected expected[] = {
        {withCue, "accurate", "cue sheet", {{"accurate", 5}, {"accurate", 5}, {"accurate", 5}}, {{"accurate", 7}, {"accurate", 7}, {"accurate", 7}}},
        {withLog, "accurate", "rip log", {{"accurate", 5}, {"accurate", 5}, {"accurate", 5}}, {{"accurate", 7}, {"accurate", 7}, {"accurate", 7}}},
        {nestedFolder, "accurate", "track lengths", {{"accurate", 3}, {"accurate", 3}, {"accurate", 3}}, {{"accurate", 9}, {"accurate", 9}, {"accurate", 9}}},
        {oddFolder, "accurate", "track lengths", {{"not in database", 0}, {"not in database", 0}}, {{"accurate", 2}, {"accurate", 2}}},
        {lib + "/Changed", "differs", "track lengths", {{"accurate", 4}, {"not accurate", 0}, {"accurate", 4}}, {{"accurate", 6}, {"differs", 0}, {"accurate", 6}}},
        {lib + "/Mendable", "repairable", "track lengths", {{"accurate", 2}, {"not accurate", 0}, {"accurate", 2}}, {{"accurate", 11}, {"differs", 0}, {"accurate", 11}}},
        {lib + "/Unknown", "unknown", "track lengths", {{"not checked", 0}, {"not checked", 0}}, {{"not in database", 0}, {"not in database", 0}}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.folder.toStdString());
        const QJsonObject album = albumIn(document, e.folder);
        EXPECT_EQ(album.value("verdict").toString(), e.verdict);
        EXPECT_EQ(album.value("source").toString(), e.source);
        const QJsonArray tracks = album.value("tracks").toArray();
        ASSERT_EQ(size_t(tracks.size()), e.accurateRip.size());
        for (int t = 0; t < tracks.size(); ++t) {
            const QJsonObject ar = tracks[t].toObject().value("accurateRip").toObject();
            const QJsonObject ctdb = tracks[t].toObject().value("ctdb").toObject();
            EXPECT_EQ(ar.value("verdict").toString(), e.accurateRip[size_t(t)].first) << t;
            EXPECT_EQ(ar.value("confidence").toInt(), e.accurateRip[size_t(t)].second) << t;
            EXPECT_EQ(ctdb.value("verdict").toString(), e.ctdb[size_t(t)].first) << t;
            EXPECT_EQ(ctdb.value("confidence").toInt(), e.ctdb[size_t(t)].second) << t;
        }
    }
    EXPECT_EQ(albumIn(document, nestedFolder).value("ctdbCrc").toString(), discid::hex8(nested.ctdbCrc()));
    EXPECT_EQ(albumIn(document, lib + "/Mendable").value("repairEntry").toString(), "4711");
    EXPECT_TRUE(albumIn(document, lib + "/Unknown").value("accurateRipNotChecked").toString().contains("500"));
    EXPECT_TRUE(albumIn(document, lib + "/Unreadable").value("problem").toString().startsWith("2.flac: "));
    EXPECT_EQ(document.object().value("withoutRips").toArray(), QJsonArray{lib + "/Empty"});

    // Alone, an album that differs ends in 3, accurate ones in 0; a library without rips is an error.
    EXPECT_EQ(run(tonveraCliPath(), {"verify", "--recursive", lib + "/Changed"}).exitCode, 3);
    EXPECT_EQ(run(tonveraCliPath(), {"verify", "--recursive", lib + "/Artist"}).exitCode, 0);
    const ToolResult empty = run(tonveraCliPath(), {"verify", "--recursive", lib + "/Empty"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_TRUE(empty.err.contains("holds no WAV, FLAC or ALAC rips")) << empty.err.toStdString();
    EXPECT_EQ(run(tonveraCliPath(), {"verify", "--recursive", "--jobs", "0", lib}).exitCode, 2);
}

// The workers share each service's pace: five albums on four threads ask each service five times, never
// two requests within the interval, so the run lasts at least four intervals.
TEST(CliLibraryVerify, LookUpsKeepOnePaceAcrossTheWorkers)
{
    QTemporaryDir dir;
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    for (int a = 0; a < 5; ++a)
        writeAlbum(dir.filePath(QStringLiteral("lib/%1").arg(a)), musicDisc({40 + uint32_t(a), 50}, a), {"1.wav", "2.wav"});
    cd::LibraryVerifyRequest request;
    request.library = dir.filePath("lib");
    request.jobs = 4;
    request.interval = std::chrono::milliseconds(300);
    request.accurateRip.address = server.address() + "/ar";
    request.ctdb.address = server.address() + "/ctdb";
    JobContext context(CancelToken(), [] {});
    QElapsedTimer elapsed;
    elapsed.start();
    const cd::LibraryVerifyReport report = cd::verifyLibrary(request, context);
    EXPECT_GE(elapsed.elapsed(), 4 * 300);
    ASSERT_EQ(report.albums.size(), 5u);
    for (const cd::AlbumCheck& album : report.albums)
        EXPECT_EQ(album.verdict, cd::AlbumCheck::Unknown) << album.problem.toStdString();
    EXPECT_EQ(server.requestedPaths().filter("/ar/").size(), 5);
    EXPECT_EQ(server.requestedPaths().filter("/ctdb/").size(), 5);
}

// An album of more tracks than the process may open files is checked whole: one file is open at a time.
TEST(CliLibraryVerify, OneTrackOfAnAlbumIsOpenAtATime)
{
    QTemporaryDir dir;
    constexpr int Tracks = 150;
    QStringList names;
    for (int t = 1; t <= Tracks; ++t)
        names << QStringLiteral("%1.wav").arg(t);
    Disc many;
    for (int t = 0; t < Tracks; ++t)
        many.tracks.push_back(musicFrames(2, t));
    writeAlbum(dir.filePath("lib/Many"), many, names);
    const ToolResult r = run("prlimit", {"--nofile=100", tonveraCliPath(), "verify", "--recursive", "--no-lookup",
                                         "--jobs", "2", dir.filePath("lib")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("unknown       " + dir.filePath("lib/Many").toUtf8() + ": no database asked (--no-lookup)\n"))
        << r.out.toStdString();
}

// A folder that cannot be entered and a track that cannot be read are named; the other albums are checked.
TEST(CliLibraryVerify, WhatCannotBeReadIsNamedAndTheRestChecked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
    const QString lib = dir.filePath("lib");
    writeAlbum(lib + "/Good", musicDisc({40, 50}, 1), {"1.wav", "2.wav"});
    writeAlbum(lib + "/Partly", musicDisc({40, 50}, 3), {"1.wav", "2.wav"});
    writeAlbum(lib + "/Closed", musicDisc({40}, 5), {"1.wav"});
    ASSERT_TRUE(QFile::setPermissions(lib + "/Partly/2.wav", QFileDevice::Permissions()));
    ASSERT_TRUE(QFile::setPermissions(lib + "/Closed", QFileDevice::Permissions()));
    QStringList command = {tonveraCliPath(), "verify", "--recursive", "--no-lookup", lib};
    if (geteuid() == 0)   // as root every file is readable: run as nobody
        command = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"} + command;
    const QString program = command.takeFirst();
    const ToolResult r = run(program, command);
    QFile::setPermissions(lib + "/Closed", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("unreadable    " + lib.toUtf8() + "/Closed: the folder cannot be read: permission denied\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("unreadable    " + lib.toUtf8() + "/Partly: 2.wav: "));
    EXPECT_TRUE(r.out.contains("unknown       " + lib.toUtf8() + "/Good: no database asked"));
}
