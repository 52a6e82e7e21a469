#include "RipTestSupport.h"

#include "widgets/Modal.h"
#include "cd/CdConvert.h"
#include "cd/ui/DeleteUnfinishedQuestion.h"
#include "cd/ui/CdRunWindows.h"
#include "cd/ui/RipProgressWindow.h"

#include "support/Gui.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>

namespace settings = tonvera::settings;

using namespace tonvera::cd;

namespace {

// Answers the next modal window by clicking its control named name (the handler then removes itself).
void clickInNextModal(const char* name)
{
    tonvera::widgets::setModalHandlerForTesting([name](QDialog* dialog) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QWidget* control = dialog->findChild<QWidget*>(name);
        EXPECT_TRUE(control) << name;
        if (control)
            QTest::mouseClick(control, Qt::LeftButton);
        QCoreApplication::processEvents();
        const int result = dialog->result();
        tonvera::widgets::setModalHandlerForTesting({});
        return result;
    });
}

} // namespace

TEST(ProgressWindow, ChangeProgressShowsPercentBarAndPath)
{
    QLocale::setDefault(QLocale::c());
    RipProgressWindow w;
    w.show();
    const QString path = "/home/me/ConvertedAudio/Track 1.wav";
    const QWidget* bar = w.findChild<QWidget*>("picProgress1");
    const QWidget* fill = w.findChild<QWidget*>("picProgress2");
    const std::tuple<float, float, const char*> cases[] = {
        {26, 100, "Progress 26.00 %"}, {1, 3, "Progress 33.33 %"}, {100, 100, "Progress 100.00 %"}, {1, 20, "Progress 05.00 %"}};
    for (const auto& [cur, tot, text] : cases) {
        w.changeProgress("Extracting track " + path, cur, tot);
        EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(w, "Label1")->text(), text);
        EXPECT_EQ(fill->width(), int(float(bar->contentsRect().width()) * cur / tot)) << text;
    }
    EXPECT_EQ(fill->width(), bar->contentsRect().width() / 20);
    EXPECT_EQ(testtools::child<tonvera::widgets::TextPicture>(w, "lblStatus")->text(), "Extracting track " + path);
    EXPECT_EQ(w.currentFile(), path);
}

TEST(ProgressWindow, DeleteQuestionAnswers)
{
    const std::pair<const char*, DeleteAnswer> cases[] = {
        {"Label6", DeleteAnswer::OK}, {"cdtomp3", DeleteAnswer::NO}, {"Image13", DeleteAnswer::Close}};
    for (const auto& [button, answer] : cases) {
        clickInNextModal(button);
        EXPECT_EQ(DeleteUnfinishedQuestion::ask(nullptr), answer) << button;
    }
}

// The user clicks Cancel in the progress window of the second track and answers DeleteUnfinishedQuestion.
class CancellingWindows : public CdRunWindows {
public:
    using CdRunWindows::CdRunWindows;
    void trackBegins(const QString& path) override
    {
        CdRunWindows::trackBegins(path);
        ++tracks;
        EXPECT_TRUE(window()->isVisible());
    }
    void letEventsRun() override
    {
        CdRunWindows::letEventsRun();
        if (tracks == 2 && !clicked) {
            clicked = true;
            QTest::mouseClick(window()->findChild<QWidget*>("cdtomp3"), Qt::LeftButton);
            EXPECT_FALSE(window()->isVisible());
            clickInNextModal(answer);
        }
    }
    int tracks = 0;
    bool clicked = false;
    const char* answer = "cdtomp3";
};

class ProgressWindowRun : public DiscFixture {};

TEST_F(ProgressWindowRun, CancelInTheWindowEndsTheRunAsAnswered)
{
    openDisc({30, 60, 30, 30}, testtools::FrameContent::Counter);
    std::vector<TrackRow> rows;
    for (int n = 1; n <= 4; ++n)
        rows.push_back({QStringLiteral("Track %1").arg(n), QString(), true});
    QWidget owner;
    const std::pair<const char*, QStringList> cases[] = {
        {"cdtomp3", {"Track 1.wav", "Track 2.wav"}}, {"Label6", {"Track 1.wav"}}, {"Image13", {"Track 1.wav", "Track 2.wav"}}};
    for (const auto& [answer, files] : cases) {
        CancellingWindows windows(&owner);
        windows.answer = answer;
        const QString out = path(answer);
        const CdRunSummary summary = startCdConvert(drive, rows, false, {}, out, windows);
        EXPECT_TRUE(summary.stopped) << answer;
        EXPECT_EQ(windows.tracks, 2) << answer;
        EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), files) << answer;
        EXPECT_FALSE(windows.window());   // unloaded after its track
    }
}

TEST_F(ProgressWindowRun, ErrorsAreShownInMessageBoxes)
{
    openDisc({30}, testtools::FrameContent::Counter);
    QWidget owner;
    CdRunWindows windows(&owner);
    QString title, text;
    tonvera::widgets::setModalHandlerForTesting([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        EXPECT_TRUE(box);
        title = dialog->windowTitle();
        text = box ? box->text() : QString();
        return 0;
    });
    settings::EncoderValues options = settings::EncoderValues::startValues();
    options.bitrateText = "150";
    startCdConvert(drive, {{"Track 1", "", true}}, true, options, dir.path(), windows);
    tonvera::widgets::setModalHandlerForTesting({});
    EXPECT_EQ(title, "Critical error...");
    EXPECT_EQ(text, "Invalid format parameters");
}
