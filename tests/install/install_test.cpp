// Installing: everything lands in its freedesktop place under a temporary prefix, the desktop entry and
// the AppStream metadata validate, the installed programs run from any folder and find their FFmpeg
// module where it was installed, and the Debian package names the runtime libraries it needs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/Clips.h"
#include "support/Tools.h"

using testtools::run;
using testtools::ToolResult;

namespace {

const QString AppId = "org.tonvera.Tonvera";

// One install for the tests of this fixture in one run of the program. ctest runs each test on its own, so each
// installs anew; tests/CMakeLists.txt keeps them from running at once (they share the build's install manifest).
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new QTemporaryDir;
        const ToolResult r = run("cmake", {"--install", TONVERA_BINARY_DIR, "--prefix", s_prefix->path()}, 300000);
        s_installed = r.exitCode == 0;
        if (!s_installed)
            s_why = r.out + r.err;
    }
    static void TearDownTestSuite()
    {
        delete s_prefix;
        s_prefix = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_installed) << s_why.toStdString(); }
    static QString at(const QString& relative) { return s_prefix->filePath(relative); }

    // Runs an installed program from an unrelated folder with an environment of its own.
    static ToolResult runInstalled(const QString& program, const QStringList& args,
                                   const QMap<QString, QString>& extraEnv = {})
    {
        QTemporaryDir elsewhere;
        QProcess process;
        process.setWorkingDirectory(elsewhere.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", elsewhere.path());
        for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.start(at("bin/" + program), args);
        ToolResult result;
        if (process.waitForStarted() && process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
            result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    static inline QTemporaryDir* s_prefix = nullptr;
    static inline bool s_installed = false;
    static inline QByteArray s_why;
};

} // namespace

TEST_F(Installed, EveryFileIsInItsPlace)
{
    const QStringList files = {
        "bin/tonvera",
        "bin/tonvera-cli",
        "lib/tonvera/tonvera-ffmpeg.so",
        "lib/tonvera/tonvera-audio.so",
        "share/applications/" + AppId + ".desktop",
        "share/metainfo/" + AppId + ".metainfo.xml",
        "share/man/man1/tonvera-cli.1",
        "share/systemd/user/tonvera-sync@.service",
        "share/icons/hicolor/scalable/apps/" + AppId + ".svg",
        "share/doc/tonvera/help/index.html",
        "share/doc/tonvera/help/cd-drive.html",
    };
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo(at(file)).isFile()) << file.toStdString();
    for (const char* program : {"bin/tonvera", "bin/tonvera-cli"})
        EXPECT_TRUE(QFileInfo(at(program)).isExecutable()) << program;
    // The mirror's user unit runs the program installed beside it.
    const QByteArray unit = testtools::readFile(at("share/systemd/user/tonvera-sync@.service"));
    EXPECT_TRUE(unit.contains("\nExecStart=" + QFile::encodeName(at("bin/tonvera-cli")) + " sync --watch ")) << unit.toStdString();
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString icon = QString("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
        const QImage image(at(icon));
        EXPECT_EQ(image.size(), QSize(size, size)) << icon.toStdString();
    }
    // The desktop entry opens files in the window and names the audio types it takes.
    const QByteArray entry = testtools::readFile(at("share/applications/" + AppId + ".desktop"));
    EXPECT_TRUE(entry.contains("\nExec=tonvera %F\n"));
    for (const char* type : {"audio/mpeg;", "audio/x-wav;", "audio/x-ms-wma;", "audio/ogg;"})
        EXPECT_TRUE(entry.contains(type)) << type;
    // The manual page is one man(1) reads.
    const ToolResult man = run("man", {"-l", "-P", "cat", at("share/man/man1/tonvera-cli.1")});
    EXPECT_EQ(man.exitCode, 0) << man.err.toStdString();
    EXPECT_TRUE(man.out.contains("EXIT STATUS"));
}

TEST_F(Installed, TheDesktopEntryAndTheMetadataValidate)
{
    const ToolResult desktop = run("desktop-file-validate", {at("share/applications/" + AppId + ".desktop")});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.out.toStdString() << desktop.err.toStdString();
    EXPECT_TRUE(desktop.out.trimmed().isEmpty()) << desktop.out.toStdString();  // no warnings either
    const ToolResult appstream = run("appstreamcli", {"validate", "--no-net", at("share/metainfo/" + AppId + ".metainfo.xml")});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.out.toStdString() << appstream.err.toStdString();
}

TEST_F(Installed, TheProgramsRunFromAnyFolder)
{
    const ToolResult version = runInstalled("tonvera-cli", {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith("tonvera-cli ")) << version.out.toStdString();

    QTemporaryDir shots;
    const ToolResult screenshot = runInstalled("tonvera", {"--screenshot", shots.path()});
    EXPECT_EQ(screenshot.exitCode, 0) << screenshot.err.toStdString();
    EXPECT_TRUE(QFileInfo(shots.filePath("Form1.png")).isFile());
}

// The installed program loads the installed module (the loader's own trace names the file it loaded).
TEST_F(Installed, TheInstalledFfmpegModuleIsTheOneLoaded)
{
    QTemporaryDir clips;
    const QString mp3 = testtools::makeClip(clips.path(), {"tone.mp3"});
    ASSERT_FALSE(mp3.isEmpty());
    // Decoding an MP3 takes the FFmpeg module (file information alone reads headers and needs none).
    const ToolResult info = runInstalled("tonvera-cli", {"convert", "--mode", "MP3TOWAV", "--out", clips.filePath("out"), mp3},
                                         {{"LD_DEBUG", "files"}});
    EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
    const QByteArray loaded = "file=" + QFileInfo(at("lib/tonvera/tonvera-ffmpeg.so")).canonicalFilePath().toUtf8();
    const QByteArray direct = "file=" + QDir::cleanPath(at("lib/tonvera/tonvera-ffmpeg.so")).toUtf8();
    EXPECT_TRUE(info.err.contains(loaded) || info.err.contains(direct)) << info.err.left(4000).toStdString();
}

// An installed program looks for its modules only in its own library folder: with the module gone it
// says so, and it never falls back on the build tree.
// The window keeps no settings file beside itself.
TEST_F(Installed, TheInstalledProgramsUseOnlyTheirOwnFolders)
{
    QTemporaryDir clips;
    const QString mp3 = testtools::makeClip(clips.path(), {"tone.mp3"});
    const QString module = at("lib/tonvera/tonvera-ffmpeg.so");
    ASSERT_TRUE(QFile::rename(module, module + ".away"));
    const ToolResult convert = runInstalled("tonvera-cli", {"convert", "--mode", "MP3TOWAV", "--out", clips.filePath("out"), mp3},
                                            {{"LD_DEBUG", "files"}});
    QFile::rename(module + ".away", module);
    EXPECT_EQ(convert.exitCode, 1);
    EXPECT_FALSE(convert.err.contains("file=" TONVERA_BINARY_DIR)) << convert.err.left(4000).toStdString();

    QTemporaryDir shots;
    ASSERT_EQ(runInstalled("tonvera", {"--screenshot", shots.path()}).exitCode, 0);
    EXPECT_EQ(QDir(at("bin")).entryList(QDir::Files | QDir::Hidden), QStringList({"tonvera", "tonvera-cli"}));
}

// The Debian package holds the same files and depends on the Debian runtime packages of the libraries.
TEST(DebianPackage, DependsOnTheRuntimeLibraries)
{
    QTemporaryDir out;
    const ToolResult pack = run("cpack", {"-G", "DEB", "-B", out.path(), "--config",
                                          QString(TONVERA_BINARY_DIR) + "/CPackConfig.cmake"}, 600000);
    ASSERT_EQ(pack.exitCode, 0) << pack.out.toStdString() << pack.err.toStdString();
    const QStringList debs = QDir(out.path()).entryList({"tonvera_*.deb"});
    ASSERT_EQ(debs.size(), 1);
    const QString deb = out.filePath(debs.first());
    const ToolResult depends = run("dpkg-deb", {"-f", deb, "Depends"});
    // (dpkg-shlibdeps names the packages of the libraries the programs really load, no more.)
    for (const char* package : {"libqt6widgets6", "libqt6svg6", "libqt6multimedia6", "libmp3lame0", "libtag1v5", "libcdio19",
                                "libavformat59", "libsndfile1", "libvorbisenc2"})
        EXPECT_TRUE(depends.out.contains(package)) << package << " not in " << depends.out.toStdString();
    const ToolResult contents = run("dpkg-deb", {"-c", deb});
    for (const char* file : {"./usr/bin/tonvera", "./usr/bin/tonvera-cli", "./usr/lib/tonvera/tonvera-ffmpeg.so",
                             "./usr/share/applications/org.tonvera.Tonvera.desktop"})
        EXPECT_TRUE(contents.out.contains(file)) << file;
}
