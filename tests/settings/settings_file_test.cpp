#include "settings/EncoderOptions.h"
#include "settings/OutputFolder.h"
#include "settings/SettingsFile.h"
#include "Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/Tools.h"
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>

namespace settings = tonvera::settings;
#endif

using settings::PathStyle;
using settings::SettingsFile;

using testtools::readFile;
using testtools::writeFile;

namespace {


// A program folder and a user configuration folder in a scratch directory.
struct Places : ::testing::Test {
    QTemporaryDir scratch;
    QString app() const { return scratch.filePath("app"); }
    QString user() const { return scratch.filePath("user"); }
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir().mkpath(app()));
    }
};

} // namespace

TEST(OutputFolder, JoinAddsExactlyOneSeparatorExceptAtARoot)
{
    struct Case {
        const char* folder;
        PathStyle style;
        const char* joined;
    } cases[] = {
        {"/home/u/ConvertedAudio", PathStyle::Posix, "/home/u/ConvertedAudio/Track 1.mp3"},
        {"/home/u/ConvertedAudio/", PathStyle::Posix, "/home/u/ConvertedAudio/Track 1.mp3"},
        {"/home/u/ConvertedAudio//", PathStyle::Posix, "/home/u/ConvertedAudio/Track 1.mp3"},
        {"/", PathStyle::Posix, "/Track 1.mp3"},
        {"//", PathStyle::Posix, "/Track 1.mp3"},
        {"D:\\Rips", PathStyle::Posix, "D:\\Rips/Track 1.mp3"}, // a backslash is a letter here
        {"", PathStyle::Posix, "Track 1.mp3"},
        {"C:\\ConvertedAudio", PathStyle::Windows, "C:\\ConvertedAudio\\Track 1.mp3"},
        {"C:\\ConvertedAudio\\", PathStyle::Windows, "C:\\ConvertedAudio\\Track 1.mp3"},
        {"C:/ConvertedAudio/", PathStyle::Windows, "C:/ConvertedAudio\\Track 1.mp3"},
        {"C:\\", PathStyle::Windows, "C:\\Track 1.mp3"},
        {"C:", PathStyle::Windows, "C:\\Track 1.mp3"},
        {"\\\\server\\share\\", PathStyle::Windows, "\\\\server\\share\\Track 1.mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings::joinFolder(c.folder, "Track 1.mp3", c.style), QString(c.joined)) << c.folder;
}

TEST(OutputFolder, DefaultIsConvertedAudioInTheHomeFolder)
{
    EXPECT_EQ(settings::defaultOutFolder(), QDir::homePath() + "/ConvertedAudio");
}

TEST_F(Places, FoldersRoundTripExactlyAsOneUtf8LineWithCrLf)
{
    const SettingsFile file(app(), user());
    for (const QString& folder : {QString("D:\\Audio, new"), QString("\"/srv/quoted\" folder"),
                                 QString("   /leading/spaces"), QString("/trailing/space "),
                                 QString::fromUtf8("/música/Ünïcödé/日本語"), QString("/a,b,\"c\"")}) {
        ASSERT_TRUE(file.writeFolder(folder));
        EXPECT_EQ(readFile(app() + "/settings.ini"), folder.toUtf8() + "\r\n");
        EXPECT_EQ(file.readFolder(), folder);
    }
}

TEST_F(Places, ReadsTheFirstLineOfFilesWrittenByHandOrByTheOldProgram)
{
    const SettingsFile file(app(), user());
    struct Case {
        QByteArray bytes;
        QString folder;
    } cases[] = {
        {"D:\\Rips\r\n", "D:\\Rips"},
        {"/data/Rips\r\n", "/data/Rips"},
        {"/data/Rips", "/data/Rips"},                             // no line end
        {"/data/Rips\n", "/data/Rips"},                           // LF alone
        {"/data/one\r\n/data/two\r\n", "/data/one"},              // only the first line counts
        {"C:\\M\xfcsik\r\n", QString::fromUtf8("C:\\Müsik")},     // ANSI (Latin-1) of the old program
        {"\xef\xbb\xbf/data/bom\r\n", "/data/bom"},               // a byte-order mark is not part of the folder
        {"\r\n", settings::defaultOutFolder()},                   // empty line
        {"", settings::defaultOutFolder()},                       // empty file
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(app() + "/settings.ini", c.bytes));
        EXPECT_EQ(file.readFolder(), c.folder) << c.bytes.toStdString();
    }
}

TEST_F(Places, MissingOrUnreadableFileGivesTheDefaultFolder)
{
    const SettingsFile file(app(), user());
    EXPECT_EQ(file.readFolder(), settings::defaultOutFolder());
    ASSERT_TRUE(QDir().mkpath(app() + "/settings.ini")); // a folder where the file should be
    EXPECT_EQ(file.readFolder(), settings::defaultOutFolder());
}

TEST_F(Places, UnwritableProgramFolderSendsTheFileToTheUserFolder)
{
    // A "program folder" below a regular file can be neither a folder nor written, even by root.
    ASSERT_TRUE(writeFile(scratch.filePath("plainfile"), "x"));
    const QString app = scratch.filePath("plainfile/bin");
    const SettingsFile file(app, user());
    EXPECT_EQ(file.path(), user() + "/settings.ini");
    EXPECT_EQ(file.readFolder(), settings::defaultOutFolder());
    ASSERT_TRUE(file.writeFolder("/srv/music"));
    EXPECT_EQ(readFile(user() + "/settings.ini"), "/srv/music\r\n");
    EXPECT_EQ(file.readFolder(), "/srv/music");
}

TEST_F(Places, ReadingPrefersWhereWritingGoesAndFallsBackToTheOtherPlace)
{
    const SettingsFile file(app(), user());
    ASSERT_TRUE(QDir().mkpath(user()));
    ASSERT_TRUE(writeFile(user() + "/settings.ini", "/from/user\r\n"));
    EXPECT_EQ(file.readFolder(), "/from/user") << "a file left in the user folder is still found";
    ASSERT_TRUE(writeFile(app() + "/settings.ini", "/from/app\r\n"));
    EXPECT_EQ(file.readFolder(), "/from/app") << "the file beside the program wins when that is where writing goes";
}

TEST_F(Places, AFileThatCannotBeWrittenIsReportedByName)
{
    // Root-proof: the file's place is taken by a folder.
    ASSERT_TRUE(QDir().mkpath(app() + "/settings.ini"));
    const SettingsFile file(app(), user());
    QString why;
    EXPECT_FALSE(file.writeFolder("/srv/music", &why));
    EXPECT_TRUE(why.contains(QDir::toNativeSeparators(app() + "/settings.ini"))) << why.toStdString();

    // Nowhere to write at all: the program folder is not a folder and the user folder cannot be made.
    ASSERT_TRUE(writeFile(scratch.filePath("plainfile"), "x"));
    const SettingsFile nowhere(scratch.filePath("plainfile/bin"), scratch.filePath("plainfile/config"));
    EXPECT_FALSE(nowhere.writeFolder("/srv/music", &why));
    EXPECT_TRUE(why.contains(QDir::toNativeSeparators(scratch.filePath("plainfile/config/settings.ini"))))
        << why.toStdString();
}

TEST_F(Places, AReadOnlyFileIsReportedByName)
{
#ifndef Q_OS_WIN
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files; the folder-in-the-way case covers this";
#endif
    const QString path = app() + "/settings.ini";
    ASSERT_TRUE(writeFile(path, "/old\r\n"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
    QString why;
    EXPECT_FALSE(SettingsFile(app(), user()).writeFolder("/new", &why));
    EXPECT_TRUE(why.contains(QDir::toNativeSeparators(path))) << why.toStdString();
    EXPECT_EQ(readFile(path), "/old\r\n");
}

TEST_F(Places, LinesInTheOldCodePageAreReadWholeAndKeptAsTheyWere)
{
    const SettingsFile file(app(), user());
    const QByteArray old = "/data/Caf\xe9\r\n/data/Add\xe9\r\n";
    ASSERT_TRUE(writeFile(app() + "/settings.ini", old));
    EXPECT_EQ(file.readFolder(), QString::fromUtf8("/data/Café"));
    EXPECT_EQ(file.readAddFolder(), QString::fromUtf8("/data/Addé"));
    ASSERT_TRUE(file.writeFolder("/new"));
    EXPECT_EQ(readFile(app() + "/settings.ini"), "/new\r\n/data/Add\xe9\r\n") << "the other line keeps its bytes";
    ASSERT_TRUE(writeFile(app() + "/settings.ini", old));
    ASSERT_TRUE(file.writeAddFolder("/add"));
    EXPECT_EQ(readFile(app() + "/settings.ini"), "/data/Caf\xe9\r\n/add\r\n");
}

TEST_F(Places, OnlyWhatAFolderNameCanHoldIsRead)
{
    const SettingsFile file(app(), user());
    const QByteArray long60k = "/" + QByteArray(60 * 1024, 'a');
    ASSERT_TRUE(writeFile(app() + "/settings.ini", long60k + "\r\n/add\r\n"));
    EXPECT_EQ(file.readFolder(), QString::fromLatin1(long60k));
    EXPECT_EQ(file.readAddFolder(), "/add");
    ASSERT_TRUE(writeFile(app() + "/settings.ini", "/" + QByteArray(8 << 20, 'b') + "\r\n/add\r\n"));
    EXPECT_EQ(file.readFolder(), settings::defaultOutFolder()) << "an overlong line is no folder";
    ASSERT_TRUE(writeFile(app() + "/settings.ini", "/out\r\n/" + QByteArray(8 << 20, 'c') + "\r\n"));
    EXPECT_EQ(file.readFolder(), "/out");
    EXPECT_EQ(file.readAddFolder(), QString());
}

TEST_F(Places, AnInstalledProgramKeepsItsSettingsInTheUserFolder)
{
    const QString bin = scratch.filePath("prefix/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("prefix/lib/tonvera")));
    EXPECT_TRUE(SettingsFile::isInstalledProgram(bin));
    EXPECT_FALSE(SettingsFile::isInstalledProgram(app()));
    const SettingsFile file(bin, user());
    EXPECT_EQ(file.path(), user() + "/settings.ini");
    ASSERT_TRUE(file.writeFolder("/srv/music"));
    EXPECT_EQ(readFile(user() + "/settings.ini"), "/srv/music\r\n");
    EXPECT_EQ(QDir(bin).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing is written beside the program";

    // An old settings.ini beside the program is read when the user has none, if that folder is the user's own.
    ASSERT_TRUE(QFile::remove(user() + "/settings.ini"));
    ASSERT_TRUE(writeFile(bin + "/settings.ini", "/from/old\r\n"));
#ifndef Q_OS_WIN
    ASSERT_EQ(::chmod(QFile::encodeName(bin).constData(), 0755), 0);
    EXPECT_EQ(file.readFolder(), "/from/old");
    ASSERT_EQ(::chmod(QFile::encodeName(bin).constData(), 0777), 0);
    EXPECT_EQ(file.readFolder(), settings::defaultOutFolder()) << "a folder others may write in is not trusted";
#endif
}

TEST(EncoderValues, BitRateIsTheNumberAtTheStartOfTheText)
{
    struct Case {
        const char* text;
        int kbps;
    } cases[] = {{"160", 160}, {"128kbps", 128}, {"  96 k", 96}, {"112.5", 112}, {"113.5", 114},
                 {"320.4", 320}, {"abc", 0},     {"", 0},         {"cmbBitrate", 0}, {"k128", 0}};
    for (const Case& c : cases) {
        settings::EncoderValues v;
        v.bitrateText = c.text;
        EXPECT_EQ(v.bitrateKbps(), c.kbps) << c.text;
    }
    EXPECT_EQ(settings::EncoderValues::startValues().bitrateText, "160");
    EXPECT_EQ(settings::EncoderValues::startValues().qualityIndex, 1);
}

TEST_F(Places, TargetQualitiesAreTheThirdLineAndOlderFilesReadAsTheDefaults)
{
    const SettingsFile file(app(), user());
    const QString path = app() + "/settings.ini";
    // A file of one or two lines (older programs) gives the defaults: today's settings of every mode.
    ASSERT_TRUE(writeFile(path, "/music\r\n/adds\r\n"));
    EXPECT_EQ(file.readQualities(), settings::TargetQualities());

    settings::TargetQualities chosen;
    chosen.mp3BitRate = 128;
    chosen.flacLevel = 8;
    chosen.opusBitRate = 96;
    chosen.m4aLossless = true;
    ASSERT_TRUE(file.writeQualities(chosen));
    EXPECT_EQ(readFile(path), "/music\r\n/adds\r\nmp3=128 ogg=default wma=default flac=8 opus=96 aac=192 m4a=alac\r\n");
    EXPECT_EQ(file.readQualities(), chosen);
    // The folders' writes keep the qualities, and the qualities' write keeps the folders.
    ASSERT_TRUE(file.writeFolder("/other"));
    ASSERT_TRUE(file.writeAddFolder("/adds2"));
    EXPECT_EQ(file.readQualities(), chosen);
    EXPECT_EQ(file.readFolder(), "/other");
    EXPECT_EQ(file.readAddFolder(), "/adds2");
    // With no second folder, an empty second line keeps the qualities in their place.
    ASSERT_TRUE(writeFile(path, "/music\r\n"));
    ASSERT_TRUE(file.writeQualities(chosen));
    EXPECT_EQ(file.readAddFolder(), "");
    EXPECT_EQ(file.readQualities(), chosen);
    ASSERT_TRUE(file.writeFolder("/music2"));
    EXPECT_EQ(file.readQualities(), chosen);

    // A VBR quality is kept as "mp3=V<quality>" (a program that knows none reads the mode's own bit rate).
    settings::TargetQualities vbr;
    vbr.mp3Vbr = 2;
    ASSERT_TRUE(file.writeQualities(vbr));
    EXPECT_TRUE(readFile(path).contains("\r\nmp3=V2 ogg=default"));
    EXPECT_EQ(file.readQualities(), vbr);
    EXPECT_EQ(settings::TargetQualities::fromText("mp3=V10"), settings::TargetQualities());

    // Values out of range or unknown read as their defaults.
    const settings::TargetQualities odd =
        settings::TargetQualities::fromText("mp3=999 ogg=abc flac=12 opus=3 aac=1000 m4a=wav other=1");
    EXPECT_EQ(odd, settings::TargetQualities());
}

// The read options (line 4) and the look-up options (line 5): their text forms, what odd or hostile
// values read as, and files of older programs (fewer lines) giving the defaults.
TEST_F(Places, ReadAndLookupOptionsAreTheFourthAndFifthLines)
{
    const SettingsFile file(app(), user());
    const QString path = app() + "/settings.ini";
    for (const QByteArray& older : {QByteArray("/music\r\n"), QByteArray("/music\r\n/adds\r\nflac=8\r\n")}) {
        ASSERT_TRUE(writeFile(path, older));
        EXPECT_EQ(file.readReadOptions(), settings::ReadOptions());
        EXPECT_TRUE(file.readReadOptions().secure) << "new settings read securely";
        EXPECT_EQ(file.readLookupOptions(), settings::LookupOptions());
    }
    const settings::LookupOptions defaults;
    EXPECT_EQ(defaults.toText(), "musicbrainz=https://musicbrainz.org gnudb=off gnudb-address=https://gnudb.gnudb.org/~cddb/cddb.cgi "
                                 "coverart=https://coverartarchive.org cover=1200 cover-limit=10 cover-file=off "
                                 "ctdb=http://db.cuetools.net ctdb-repair=off");

    settings::LookupOptions chosen;
    chosen.musicBrainz = QUrl("http://127.0.0.1:5000/mb path");   // a blank is kept encoded
    chosen.useGnudb = true;
    chosen.coverArt = QUrl(QString::fromUtf8("https://caa.example.org/\u00e9"));
    chosen.coverPixels = settings::LookupOptions::NoCover;
    chosen.coverMegabytes = 100;
    chosen.saveCoverFile = true;
    chosen.ctdb = QUrl("http://127.0.0.1:5001/ctdb");
    chosen.ctdbRepair = true;
    ASSERT_TRUE(file.writeLookupOptions(chosen));
    ASSERT_TRUE(file.writeReadOptions({false, -1164}));
    EXPECT_EQ(readFile(path), "/music\r\n/adds\r\nflac=8\r\nread=burst offset=-1164\r\n" + chosen.toText().toUtf8() + "\r\n");
    EXPECT_TRUE(chosen.toText().startsWith("musicbrainz=http://127.0.0.1:5000/mb%20path gnudb=on")) << chosen.toText().toStdString();
    EXPECT_EQ(file.readLookupOptions(), chosen);
    EXPECT_EQ(file.readReadOptions(), (settings::ReadOptions{false, -1164}));
    ASSERT_TRUE(file.writeFolder("/other"));
    ASSERT_TRUE(file.writeQualities(settings::TargetQualities()));
    EXPECT_EQ(file.readLookupOptions(), chosen);
    EXPECT_EQ(file.readReadOptions(), (settings::ReadOptions{false, -1164}));
    EXPECT_EQ(file.readAddFolder(), "/adds");

    // Values out of range, unknown, or addresses the look-ups must not use read as the defaults.
    EXPECT_EQ(settings::ReadOptions::fromText("read=paranoid offset=3001 other=1"), settings::ReadOptions());
    EXPECT_EQ(settings::ReadOptions::fromText("offset=-3000 read=burst"), (settings::ReadOptions{false, -3000}));
    for (const char* address : {"file:///etc/passwd", "ftp://mirror.example.org", "javascript:alert(1)", "http://", "musicbrainz.org", ""}) {
        const settings::LookupOptions odd = settings::LookupOptions::fromText(
            QStringLiteral("musicbrainz=%1 gnudb-address=%1 coverart=%1 ctdb=%1").arg(QString::fromUtf8(address)));
        EXPECT_EQ(odd, defaults) << address;
    }
    EXPECT_EQ(settings::LookupOptions::fromText("cover=333 cover-limit=0 gnudb=yes cover-file=1 ctdb-repair=1"), defaults);
    EXPECT_EQ(settings::LookupOptions::fromText("cover=original cover-limit=101").coverPixels, 0);
    EXPECT_EQ(settings::LookupOptions::fromText("cover=original cover-limit=101").coverMegabytes, 10);
}

// The naming options (line 6): the template runs to the line's end, blanks included; older files and
// odd values give the defaults.
TEST_F(Places, NamingOptionsAreTheSixthLine)
{
    using settings::NamingOptions;
    using settings::ReplayGainMode;
    const SettingsFile file(app(), user());
    const QString path = app() + "/settings.ini";
    ASSERT_TRUE(writeFile(path, "/music\r\n/adds\r\nflac=8\r\nread=burst offset=6\r\n"));
    EXPECT_EQ(file.readNamingOptions(), NamingOptions());

    const NamingOptions chosen{"%albumartist%/%album%/%track% %title%", true, ReplayGainMode::Album};
    ASSERT_TRUE(file.writeNamingOptions(chosen));
    EXPECT_EQ(readFile(path), "/music\r\n/adds\r\nflac=8\r\nread=burst offset=6\r\n\r\n"
                              "replaygain=album tree=on name=%albumartist%/%album%/%track% %title%\r\n");
    EXPECT_EQ(file.readNamingOptions(), chosen);
    EXPECT_EQ(file.readReadOptions(), (settings::ReadOptions{false, 6})) << "the other lines stay";

    const struct { const char* text; NamingOptions expected; } cases[] = {
        {"replaygain=track tree=off name=", {"", false, ReplayGainMode::Track}},   // the sources' own names
        {"replaygain=loud tree=yes", {"", false, ReplayGainMode::Off}},   // no template chosen
        {"name=%title% name=x", {"%title% name=x", false, ReplayGainMode::Off}},
        {"tree=on name=  %track%  ", {"%track%", true, ReplayGainMode::Off}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NamingOptions::fromText(QString::fromUtf8(c.text)), c.expected) << c.text;
    NamingOptions broken;
    broken.nameTemplate = "a\nb";
    EXPECT_EQ(NamingOptions::fromText(broken.toText()).nameTemplate, "ab") << "a line break is never kept";

    // Without a chosen template files keep their names (an empty template) and rips take the default.
    EXPECT_EQ(NamingOptions().nameTemplate, "");
    EXPECT_EQ(NamingOptions().ripNameTemplate(), "%track% %title%");
    EXPECT_EQ(chosen.ripNameTemplate(), "%albumartist%/%album%/%track% %title%");
}
