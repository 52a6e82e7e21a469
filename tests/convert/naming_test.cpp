// Output names from outside text (tags, discs): the cleaner, the templates, names below the output
// folder, and a conversion named from its source's tags or keeping its folder tree.
#include "components/audioinfo/TagFile.h"
#include "convert/ConversionJob.h"
#include "convert/NameTemplate.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testtools;
using namespace tonvera::convert;

namespace {

// The context handed to convertFiles in this file: a default CancelToken and a callback that calls
// the context's own take() each time it fires.
struct QuietRun : tonvera::JobContext {
    QuietRun() : JobContext(tonvera::CancelToken(), [this] { take(); }) {}
};

// The test's own rule for one path component, checked on every name part produced below. It must
// not be empty, "." or "..", and must have no slash or NUL. It must not lead with a dot or a dash,
// and must fit 255 UTF-8 bytes, the usual limit for one file name. Its UTF-8 must also decode and
// encode back to the same bytes.
bool isSafePart(const QString& part)
{
    return !part.isEmpty() && part != "." && part != ".." && !part.contains('/') && !part.contains(QChar(0))
        && !part.startsWith('.') && !part.startsWith('-') && part.toUtf8().size() <= 255
        && part.toUtf8() == QString::fromUtf8(part.toUtf8()).toUtf8();
}

} // namespace

// Slashes and backslashes become underscores. Control characters, DEL and NUL are dropped, and an
// empty value becomes "Unknown". Leading dots and dashes turn into underscores, while dots and
// spaces inside a name are kept.
TEST(SafeNames, HostileValuesBecomeOneHarmlessPart)
{
    const QString thousand = QString(1000, QChar(0x00e9));   // 2 bytes each in UTF-8
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(100);   // 4 bytes each
    const std::pair<QString, QString> cases[] = {
        {"../../x", "___.._x"},
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {"..", "__"},
        {".", "_"},
        {"", "Unknown"},
        {QString("a") + QChar(0) + "b", "ab"},
        {"tab\there\nnew\x7f", "tabherenew"},
        {"-rf", "_rf"},
        {".hidden", "_hidden"},
        {"--x", "__x"},
        {"v1.2 (live)", "v1.2 (live)"},
        {QString(QChar(0xD800)) + "x", "x"},   // a lone surrogate has no UTF-8 form
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(safeNamePart(in), expected) << in.toStdString();
    // For over-long input the part is cut by UTF-8 bytes. With 2-byte é the cut keeps 127
    // characters (254 bytes). With 4-byte notes it keeps 63 (252 bytes), so 252 is the least a
    // whole-character cut can leave under 255.
    for (const QString& in : {thousand, emoji, QString(300, 'a') + "/" + thousand}) {
        const QString part = safeNamePart(in);
        EXPECT_TRUE(isSafePart(part)) << part.size();
        EXPECT_GE(part.toUtf8().size(), 252) << "cut at the last whole character, not earlier";
        EXPECT_TRUE(in.startsWith(part) || in.contains('/'));
    }
    // Each note is one surrogate pair, two UTF-16 units and 4 bytes. Seven bytes hold one note but
    // not two, so the result is the first two UTF-16 units.
    EXPECT_EQ(cutToUtf8Bytes(emoji, 7), emoji.left(2)) << "a 4-byte character is never halved";
}

// A slash in the template is the only thing that makes a folder. Each field value is cleaned so
// its own slashes, NULs and dot names cannot add or climb folders.
TEST(SafeNames, TemplatesUseOnlyTheirOwnSeparators)
{
    NameFields song;
    song.track = 1;
    song.title = "Song One";
    song.artist = "Artist";
    song.album = "Album";
    // The track number is padded to two digits: 1 gives "01".
    EXPECT_EQ(expandNameTemplate(defaultNameTemplate(), song), "01 Song One");
    EXPECT_EQ(expandNameTemplate(offeredNameTemplates()[1], song), "Artist/Album/01 Song One");
    song.albumArtist = "Various";
    EXPECT_EQ(expandNameTemplate("%albumartist%/%album%/%track% %title%", song), "Various/Album/01 Song One");

    NameFields hostile;
    hostile.track = 7;
    hostile.title = "../../etc/passwd";
    hostile.albumArtist = "..";
    hostile.album = QString("a") + QChar(0) + "/b";
    EXPECT_EQ(expandNameTemplate("%albumartist%/%album%/%track% %title%", hostile), "__/a_b/07 .._.._etc_passwd");
    hostile.title = "%album%";   // a value is text, never a placeholder
    EXPECT_EQ(expandNameTemplate("%track% %title%", hostile), "07 %album%");
    hostile.title = "-x";
    hostile.track = 0;
    // With track 0 the number is left out, so the title leads the part and its dash is replaced.
    EXPECT_EQ(expandNameTemplate("%track% %title%", hostile), "_x") << "no track number, no leading dash";

    NameFields untitled;
    untitled.track = 3;
    untitled.artist = "Someone";
    // An empty result tells the caller to fall back on the file's usual name rather than build one
    // from the other fields.
    EXPECT_EQ(expandNameTemplate(defaultNameTemplate(), untitled), QString()) << "no title: the usual name";
    NameFields noAlbum;
    noAlbum.title = "T";
    // Missing album artist and album fall back to fixed words instead of empty folder names.
    EXPECT_EQ(expandNameTemplate("%albumartist%/%album%/%title%", noAlbum), "Unknown Artist/Unknown Album/T");

    NameFields huge;
    huge.track = 1;
    huge.title = QString(1000, 'x');
    // The 1000-character title appears as a folder and inside the file name; each part must be cut
    // on its own.
    for (const QString& part : expandNameTemplate("%title%/%track% %title%", huge).split('/'))
        EXPECT_TRUE(isSafePart(part));
}

TEST(SafeNames, OutputsNamedFromOutsideNeverLeaveTheFolderNorReplaceAFile)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkdir(out));
    ASSERT_TRUE(writeFile(out + "/01 Song.mp3", "the user's own file"));
    OutputNamer namer(out);
    // Each write reserves a temporary path, fills it, then publishes it under the wanted name.
    // Either step returns an empty string and a reason in why when it fails.
    const auto write = [&](const OutputName& name, const QString& content) {
        QString why;
        const QString temporary = namer.reserveTemporary(name, ".mp3", &why);
        EXPECT_FALSE(temporary.isEmpty()) << why.toStdString();
        EXPECT_TRUE(writeFile(temporary, content.toUtf8()));
        const QString path = namer.publish(temporary, name, ".mp3", &why);
        EXPECT_FALSE(path.isEmpty()) << why.toStdString();
        return path;
    };
    const QString thousand(1000, QChar(0x4e2d));   // 3 bytes each
    // The stems are picked to collide. "01 Song" meets the user's existing file. The case variants
    // must still get distinct paths. The two 3000-byte stems both cut to the same 85 characters
    // (255 bytes).
    const QStringList stems = {"../../x", "01 Song", "01 SONG", "01 song", thousand, thousand + "!"};
    QStringList written;
    for (const QString& stem : stems)
        written << write(OutputName::ofPath(QString(), expandNameTemplate("%title%", NameFields{0, 0, stem, {}, {}, {}, {}, {}})),
                         stem);
    // The folder part is cleaned one component at a time, so each ".." becomes "__" and the file
    // stays under out (checked at the end).
    written << write(OutputName::ofPath("a/../..", "x"), "x");
    for (const QString& path : written) {
        EXPECT_TRUE(path.startsWith(out + "/")) << path.toStdString();
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        for (const QString& part : QDir(out).relativeFilePath(path).split('/'))
            EXPECT_TRUE(isSafePart(part)) << part.toStdString();
    }
    EXPECT_EQ(readFile(out + "/01 Song.mp3"), QByteArray("the user's own file"));
    EXPECT_EQ(written[1], out + "/01 Song (2).mp3");
    EXPECT_EQ(written.size(), QSet<QString>(written.begin(), written.end()).size()) << "names differing in case stay apart";
    EXPECT_EQ(readFile(written[4]), thousand.toUtf8());
    EXPECT_EQ(readFile(written[5]), (thousand + "!").toUtf8()) << "two titles cut to one name do not overwrite each other";
    EXPECT_EQ(QFileInfo(written[6]).absolutePath(), out + "/a/__/__");
    // After publishing, no temporary file with ".part-" in its name may remain.
    EXPECT_EQ(filesBelow(out).filter(".part-").size(), 0);
}

// Alpha and Beta carry the same title and track, so the default template gives them one name. The
// second gets " (2)". The untagged clip keeps its own stem.
TEST(SafeNames, ConversionNamesFromTagsAndKeepsTheTree)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("library"), out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(root + "/Alpha/CD1") && QDir().mkpath(root + "/Beta") && QDir().mkdir(out));
    const QString alpha = makeClip(root + "/Alpha/CD1", {"01 Intro.wav", 22050, 1, 440, 0.5});
    const QString beta = makeClip(root + "/Beta", {"01 Intro.wav", 22050, 1, 880, 0.5});
    const QString plain = makeClip(root, {"plain.wav", 22050, 1, 660, 0.5});
    tonvera::audioinfo::TagSet tags;
    tags.title = "Intro/Outro";
    tags.track = 1;
    tags.artist = "Band";
    tags.album = "First";
    tonvera::audioinfo::TagFile tagFile;
    ASSERT_TRUE(tagFile.write(alpha, tags)) << tagFile.errorString().toStdString();
    tags.album = ".";
    ASSERT_TRUE(tagFile.write(beta, tags)) << tagFile.errorString().toStdString();

    ConversionRequest request;
    request.items = {{alpha, true, {}}, {beta, true, {}}, {plain, true, {}}};
    request.outputFolder = out;
    request.modeCode = QStringLiteral("WAVTOOGG");
    request.nameTemplate = defaultNameTemplate();
    QuietRun run;
    JobReport report = convertFiles(request, run);
    EXPECT_TRUE(report.failures.isEmpty());
    EXPECT_EQ(filesBelow(out), QStringList({"01 Intro_Outro (2).ogg", "01 Intro_Outro.ogg", "plain.ogg"}))
        << "without a title tag the file keeps its own name";

    const QString treeOut = dir.filePath("tree");
    ASSERT_TRUE(QDir().mkdir(treeOut));
    request.outputFolder = treeOut;
    // With no template and a tree root, outputs keep each source's folder below the root and its
    // file name.
    request.nameTemplate.clear();
    request.treeRoot = root;
    report = convertFiles(request, run);
    EXPECT_TRUE(report.failures.isEmpty());
    EXPECT_EQ(filesBelow(treeOut), QStringList({"Alpha/CD1/01 Intro.ogg", "Beta/01 Intro.ogg", "plain.ogg"}));
    // 880 Hz is Beta's tone, proving Beta/01 Intro.ogg came from Beta's source and not from
    // Alpha's same-named clip.
    EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(treeOut + "/Beta/01 Intro.ogg"), 2, 44100), 880, 10);

    const QString albums = dir.filePath("albums");
    ASSERT_TRUE(QDir().mkdir(albums));
    request.outputFolder = albums;
    request.nameTemplate = offeredNameTemplates()[1];
    // Rooting the tree at Alpha leaves Beta and plain.wav outside it, so each fails. Alpha's
    // folder CD1 is kept, and the template adds artist/album/track title below it.
    request.treeRoot = root + "/Alpha";
    report = convertFiles(request, run);
    ASSERT_EQ(report.failures.size(), 2) << "sources outside the tree fail with a reason";
    EXPECT_TRUE(report.failures[0].reason.contains("not inside the folder tree")) << report.failures[0].reason.toStdString();
    EXPECT_EQ(filesBelow(albums), QStringList({"CD1/Band/First/01 Intro_Outro.ogg"}));
}

// Only checked items count, and folders are compared by whole components. So /m/a and /m/ab share
// /m, not /m/a, and with nothing checked the result is empty.
TEST(SafeNames, TheWindowsTreeIsTheDeepestFolderOfTheCheckedSources)
{
    const std::pair<QVector<ListItem>, QString> cases[] = {
        {{{"/m/a/b/x.wav", true, {}}, {"/m/a/b/c/y.wav", true, {}}}, "/m/a/b"},
        {{{"/m/a/x.wav", true, {}}, {"/m/ab/y.wav", true, {}}}, "/m"},
        {{{"/x.wav", true, {}}, {"/m/y.wav", true, {}}}, "/"},
        {{{"/m/a/x.wav", true, {}}, {"/n/y.wav", false, {}}}, "/m/a"},
        {{{"/m/a/x.wav", false, {}}}, ""},
    };
    for (const auto& [items, folder] : cases)
        EXPECT_EQ(commonFolder(items), folder) << folder.toStdString();
}
