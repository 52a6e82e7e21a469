// The open dialogs' start folder: kept as the settings file's second line, read by old and new programs alike.
#include "app/MainWindow.h"
#include "support/TestServices.h"
#include "convert/Modes.h"
#include "settings/AppState.h"
#include "settings/OpenDialogFolder.h"
#include "settings/OutputFolder.h"
#include "settings/SettingsFile.h"
#include "widgets/Modal.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/StartUp.h"
#include "support/Tools.h"

using tonvera::settings::SettingsFile;
using testtools::readFile;
using testtools::writeFile;

namespace {

struct Scratch : ::testing::Test {
    QTemporaryDir scratch;
    QString app() const { return scratch.filePath("app"); }
    QString user() const { return scratch.filePath("user"); }
    QString settingsIni() const { return app() + "/settings.ini"; }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(app())); }
};

// HOME points at a scratch folder for the test's life.
struct ScratchHome {
    QTemporaryDir home;
    QByteArray before = qgetenv("HOME");
    QByteArray xdgBefore = qgetenv("XDG_CONFIG_HOME");
    ScratchHome()
    {
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~ScratchHome()
    {
        qputenv("HOME", before);
        if (xdgBefore.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdgBefore);
    }
};

} // namespace

TEST_F(Scratch, TheAddFolderIsTheSecondLineAndEachWriteKeepsTheOtherLine)
{
    const SettingsFile file(app(), user());
    // No file yet: the first line becomes the default output folder, which old programs read as before.
    ASSERT_TRUE(file.writeAddFolder("/music/new"));
    EXPECT_EQ(readFile(settingsIni()), tonvera::settings::defaultOutFolder().toUtf8() + "\r\n/music/new\r\n");
    ASSERT_TRUE(file.writeFolder("/out, here"));
    EXPECT_EQ(readFile(settingsIni()), "/out, here\r\n/music/new\r\n");
    ASSERT_TRUE(file.writeAddFolder(QString::fromUtf8("/música/日本語")));
    EXPECT_EQ(readFile(settingsIni()), QString::fromUtf8("/out, here\r\n/música/日本語\r\n").toUtf8());
    EXPECT_EQ(file.readFolder(), "/out, here");
    EXPECT_EQ(file.readAddFolder(), QString::fromUtf8("/música/日本語"));
    // What a program that reads only the first line sees.
    EXPECT_EQ(SettingsFile::folderFromBytes(readFile(settingsIni())), "/out, here");

    // A folder name with a line break cannot be kept and changes nothing.
    const QByteArray before = readFile(settingsIni());
    QString why;
    EXPECT_FALSE(file.writeAddFolder("/evil\r\nfolder", &why));
    EXPECT_TRUE(why.contains("line break"));
    EXPECT_EQ(readFile(settingsIni()), before);
}

TEST_F(Scratch, OldOneLineFilesReadWithNoAddFolder)
{
    const SettingsFile file(app(), user());
    for (const QByteArray& bytes : {QByteArray("/old/out\r\n"), QByteArray("/old/out"), QByteArray("/old/out\n")}) {
        ASSERT_TRUE(writeFile(settingsIni(), bytes));
        EXPECT_EQ(file.readFolder(), "/old/out");
        EXPECT_EQ(file.readAddFolder(), "");
    }
    // An old file rewritten by the options keeps being one line.
    ASSERT_TRUE(file.writeFolder("/old/out2"));
    EXPECT_EQ(readFile(settingsIni()), "/old/out2\r\n");
}

TEST(OpenDialogFolder, KeptFolderElseMusicElseHome)
{
    ScratchHome home;
    const QString kept = home.home.filePath("kept");
    EXPECT_EQ(tonvera::settings::openDialogStartFolder(QString()), QDir::homePath());
    EXPECT_EQ(tonvera::settings::openDialogStartFolder(kept), QDir::homePath());  // gone: not used
    ASSERT_TRUE(QDir().mkpath(home.home.filePath("Music")));
    EXPECT_EQ(tonvera::settings::openDialogStartFolder(kept), home.home.filePath("Music"));
    ASSERT_TRUE(QDir().mkpath(kept));
    EXPECT_EQ(tonvera::settings::openDialogStartFolder(kept), kept);
}

// Through the main window: the first dialog opens in the home folder, not the program's; the next in the
// folder files were last added from, also after a restart.
TEST_F(Scratch, TheOpenDialogStartsWhereFilesWereLastAdded)
{
    ScratchHome home;
    const QString albums = home.home.filePath("albums");
    ASSERT_TRUE(QDir().mkpath(albums));
    ASSERT_TRUE(testtools::makeTone(albums + "/a.wav", 0.2, 44100, 2, 440));
    const SettingsFile file(app(), user());
    ASSERT_TRUE(file.writeFolder("/kept/out"));

    const QString currentBefore = QDir::currentPath();  // start-up moves into the program's folder
    QStringList startFolders;
    tonvera::widgets::setFileChooserForTesting([&](QFileDialog* dialog) {
        startFolders << dialog->directory().absolutePath();
        return QStringList{albums + "/a.wav"};
    });
    for (int run = 0; run < 2; ++run) {
        tonvera::settings::AppState state(app());
        state.setServiceOverrides(testtools::testServices());
        tonvera::app::MainWindow form(state);
        testtools::startUpClosingDialogs(form, false);
        form.showFileMode("WAVTOMP3");
        form.addFiles();
    }
    tonvera::widgets::setFileChooserForTesting({});
    QDir::setCurrent(currentBefore);
    EXPECT_EQ(startFolders, (QStringList{QDir::homePath(), albums}));
    EXPECT_EQ(readFile(settingsIni()), "/kept/out\r\n" + albums.toUtf8() + "\r\n");
}
