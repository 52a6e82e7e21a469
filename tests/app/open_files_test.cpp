// "tonvera FILE...": the files are listed in the file mode of their format; the others are named and left out.
#include "app/MainWindow.h"
#include "support/TestServices.h"
#include "app/OpenFiles.h"
#include "settings/AppState.h"
#include "widgets/Modal.h"

#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>

#include "support/Gui.h"
#include "support/StartUp.h"
#include "support/Tools.h"

using namespace tonvera;
using namespace tonvera::app;

namespace {

struct Folder {
    QTemporaryDir dir;
    // Makes each file (a few bytes are enough: the plan looks at names and existence only).
    explicit Folder(const QStringList& names)
    {
        for (const QString& name : names)
            EXPECT_TRUE(testtools::writeFile(dir.filePath(name), "data"));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

TEST(OpenFiles, EachFormatOpensInItsMode)
{
    const struct {
        const char* file;
        const char* mode;
    } cases[] = {{"a.mp3", "MP3TOWAV"}, {"a.wav", "WAVTOMP3"}, {"a.WMA", "WMATOMP3"}, {"a.Ogg", "OGGTOMP3"}};
    for (const auto& c : cases) {
        Folder folder({c.file});
        const OpenFilesPlan plan = planOpenFiles({folder.path(c.file)});
        EXPECT_EQ(plan.mode, c.mode) << c.file;
        EXPECT_EQ(plan.files, QStringList{folder.path(c.file)}) << c.file;
        EXPECT_TRUE(plan.warnings.isEmpty()) << c.file;
    }
}

TEST(OpenFiles, TheFirstKnownFormatWinsAndTheRestAreNamed)
{
    Folder folder({"notes.txt", "one.wav", "two.mp3", "three.WAV", "ünï cödé.wav"});
    const OpenFilesPlan plan = planOpenFiles({folder.path("notes.txt"), folder.path("missing.wav"), folder.path("one.wav"),
                                              folder.path("two.mp3"), "file://" + folder.path("three.WAV"),
                                              folder.path("ünï cödé.wav")});
    EXPECT_EQ(plan.mode, "WAVTOMP3");
    EXPECT_EQ(plan.files, (QStringList{folder.path("one.wav"), folder.path("three.WAV"), folder.path("ünï cödé.wav")}));
    ASSERT_EQ(plan.warnings.size(), 3);
    EXPECT_TRUE(plan.warnings[0].contains("notes.txt") && plan.warnings[0].contains("not an MP3, WAV, WMA, OGG, FLAC, Opus or M4A"));
    EXPECT_TRUE(plan.warnings[1].contains("missing.wav") && plan.warnings[1].contains("no such file"));
    EXPECT_TRUE(plan.warnings[2].contains("two.mp3") && plan.warnings[2].contains("not of the first file's format (WAV)"));

    // Relative paths are taken from the current folder.
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.dir.path());
    const OpenFilesPlan relative = planOpenFiles({"two.mp3"});
    QDir::setCurrent(before);
    EXPECT_EQ(relative.files, QStringList{folder.path("two.mp3")});

    const OpenFilesPlan nothing = planOpenFiles({folder.path("notes.txt")});
    EXPECT_TRUE(nothing.mode.isEmpty());
    EXPECT_TRUE(nothing.files.isEmpty());
}

TEST(OpenFiles, TheMainWindowListsTheFilesInTheirMode)
{
    Folder folder({"b.ogg", "a.ogg"});
    settings::AppState state{QCoreApplication::applicationDirPath()};
    MainWindow form{testtools::withTestServices(state)};
    testtools::startUpClosingDialogs(form, false);
    // No open dialog may appear: the mode is shown without it.
    widgets::setFileChooserForTesting([](QFileDialog*) {
        ADD_FAILURE() << "an open dialog was shown";
        return QStringList();
    });
    EXPECT_TRUE(openFiles(form, planOpenFiles({folder.path("b.ogg"), folder.path("a.ogg")})));
    widgets::setFileChooserForTesting({});
    EXPECT_EQ(state.mode(), "OGGTOMP3");
    auto* list = testtools::child<QTreeView>(form, "lvConvert");
    EXPECT_TRUE(list->isVisibleTo(&form));
    EXPECT_EQ(testtools::columnTexts(list), (QStringList{folder.path("b.ogg"), folder.path("a.ogg")}));
    EXPECT_FALSE(openFiles(form, OpenFilesPlan{}));
    EXPECT_EQ(state.mode(), "OGGTOMP3");
}

// The files left out are named in the window too, not only on standard error: a note over the main
// window once it runs, naming each and why; also when no file could be opened.
TEST(OpenFiles, TheWindowNamesTheFilesLeftOut)
{
    Folder folder({"a.flac", "b.wav", "c.opus"});
    settings::AppState state{QCoreApplication::applicationDirPath()};
    MainWindow form{testtools::withTestServices(state)};
    testtools::startUpClosingDialogs(form, false);
    form.show();
    const auto noteShown = [&] {
        QMessageBox* note = form.findChild<QMessageBox*>("openFilesLeftOut");
        return note && note->isVisible() ? note : nullptr;
    };
    EXPECT_TRUE(openFiles(form, planOpenFiles({folder.path("a.flac"), folder.path("b.wav"), folder.path("c.opus")})));
    EXPECT_EQ(testtools::columnTexts(testtools::child<QTreeView>(form, "lvConvert")), QStringList{folder.path("a.flac")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return noteShown() != nullptr; }));
    const QString text = noteShown()->text();
    EXPECT_TRUE(text.contains("b.wav: not of the first file's format (FLAC)")) << text.toStdString();
    EXPECT_TRUE(text.contains("c.opus: not of the first file's format (FLAC)")) << text.toStdString();
    EXPECT_FALSE(text.contains("a.flac"));
    noteShown()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_FALSE(openFiles(form, planOpenFiles({folder.path("missing.wav")})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return noteShown() != nullptr; }));
    EXPECT_TRUE(noteShown()->text().contains("No file was opened")) << noteShown()->text().toStdString();
    EXPECT_TRUE(noteShown()->text().contains("missing.wav: no such file"));
    noteShown()->close();
}

// The program itself: a file of another format is named on standard error, and the window runs until ended.
TEST(OpenFiles, TheProgramNamesWhatItLeavesOut)
{
    Folder folder({"song.mp3", "other.wav"});
    QProcess process;
    process.start(testtools::tonveraPath(), {folder.path("song.mp3"), folder.path("other.wav")});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray err;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        err += process.readAllStandardError();
        return err.contains("other.wav") || process.state() == QProcess::NotRunning;
    }, 60000));
    EXPECT_TRUE(err.contains("other.wav: not of the first file's format (MP3)")) << err.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(60000));

    const testtools::ToolResult bad = testtools::run(testtools::tonveraPath(), {"--no-such-option"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("unknown option --no-such-option"));
}
