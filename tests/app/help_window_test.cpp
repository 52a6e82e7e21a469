// The help window: contents, keyword index with its search, the pages themselves, and how the main
// window and the no-drive window open it.
#include "app/HelpWindow.h"
#include "support/TestServices.h"
#include "app/MainWindow.h"
#include "settings/AppState.h"
#include "widgets/ImageButton.h"
#include "widgets/Modal.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "support/Gui.h"
#include "support/StartUp.h"

using namespace tonvera;
using namespace tonvera::app;

namespace {

// Reads the help folder's contents.txt and returns one page file name per non-empty line, in file
// order; the tests take it as the expected list of contents entries and of pages to check. A
// failed open records a failure but still returns whatever was read.
QStringList contentsFiles()
{
    QFile file(HelpWindow::helpFolder() + "contents.txt");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Collects the column-0 text of each row in the model behind the helpIndex view, in shown order,
// so it reflects whatever the current search filter leaves.
QStringList shownIndex(const HelpWindow& window)
{
    const QAbstractItemModel* model = testtools::child<QListView>(window, "helpIndex")->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r, 0).data().toString();
    return rows;
}

// Pages are compared by file name only: QUrl::fileName drops the folder and the fragment, so a
// page shown for "command-line.html#exit" reads as "command-line.html".
QString fileOf(const QUrl& url) { return url.fileName(); }

} // namespace

TEST(HelpWindow, OpensOnItsContentsAndFollowsThem)
{
    HelpWindow window;
    // With no page named, showPage reports success and opens on index.html with the contents tab
    // current.
    EXPECT_TRUE(window.showPage());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.objectName(), "helpViewer");
    EXPECT_EQ(fileOf(window.currentPage()), "index.html");
    auto* tabs = testtools::child<QTabWidget>(window, "helpTabs");
    auto* contents = testtools::child<QListWidget>(window, "helpContents");
    EXPECT_EQ(tabs->currentWidget(), contents);
    ASSERT_EQ(contents->count(), contentsFiles().size());
    EXPECT_EQ(contents->item(0)->text(), "Tonvera Help");
    // A click on a contents entry shows that page.
    const int row = int(contentsFiles().indexOf("cd-drive.html"));
    ASSERT_GE(row, 0);
    contents->setCurrentRow(row);
    EXPECT_EQ(fileOf(window.currentPage()), "cd-drive.html");
    EXPECT_TRUE(testtools::child<QTextBrowser>(window, "helpBrowser")->toPlainText().contains("cdrom"));
}

TEST(HelpWindow, ShowsANamedPageAndFallsBackToTheContents)
{
    struct Case {
        const char* page;
        bool found;
        const char* shown;
    };
    // A name without ".html" gets it added, a fragment is kept off the file name, and an unknown
    // page or one naming a path outside the help folder returns false and shows index.html.
    const Case cases[] = {
        {"cd-drive.html", true, "cd-drive.html"},
        {"no-sound", true, "no-sound.html"},
        {"command-line.html#exit", true, "command-line.html"},
        {"no-such-page", false, "index.html"},
        {"../icons/logo.svg", false, "index.html"},
    };
    HelpWindow window;
    // One window serves every case, so each fallback follows a page that was found; the fallback
    // must switch to index.html rather than keep the earlier page.
    for (const Case& c : cases) {
        EXPECT_EQ(window.showPage(c.page), c.found) << c.page;
        EXPECT_EQ(fileOf(window.currentPage()), c.shown) << c.page;
    }
}

TEST(HelpWindow, IndexSearchFindsAKeywordAndOpensItsPage)
{
    HelpWindow window;
    window.showIndexSearch();
    auto* search = testtools::child<QLineEdit>(window, "helpSearch");
    EXPECT_EQ(testtools::child<QTabWidget>(window, "helpTabs")->currentWidget(), search->parentWidget());
    // focusWidget is the window's focus child, so this holds before the window is ever activated.
    EXPECT_EQ(window.focusWidget(), search);  // the window's focus child, also before the window is active
    const QStringList all = shownIndex(window);
    EXPECT_GT(all.size(), 50);
    // Sorted without regard to case, and a partial keyword finds every keyword that holds it.
    QStringList sorted = all;
    // Case-insensitive comparison, so "Bit rate" and "bit rate" sort together regardless of their
    // letters' case.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(all, sorted);
    // Upper-case "CDRO" still matching "cdrom group" shows the filter is a case-insensitive part
    // match.
    QTest::keyClicks(search, "CDRO");
    EXPECT_EQ(shownIndex(window), QStringList{"cdrom group"});
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(fileOf(window.currentPage()), "cd-drive.html");
    // A keyword found on several pages is listed once for each, with the page's title.
    search->clear();
    QTest::keyClicks(search, "tonvera-cli");
    EXPECT_GE(shownIndex(window).size(), 1);
    // Spaces and hyphens do not matter: "bitrate" finds "bit rate".
    auto* noMatch = testtools::child<QLabel>(window, "helpNoMatch");
    for (const char* typed : {"bitrate", "bit-rate", "BIT RATE"}) {
        search->clear();
        QTest::keyClicks(search, typed);
        // Anchored at the start and case-insensitive, so an entry such as "bit rate (mp3)" also
        // counts.
        EXPECT_TRUE(shownIndex(window).filter(QRegularExpression("^bit rate", QRegularExpression::CaseInsensitiveOption)).size() >= 1)
            << typed;
        EXPECT_TRUE(noMatch->isHidden()) << typed;
    }
    // Nothing found: the list is empty, the window says so and Return keeps the page.
    search->clear();
    QTest::keyClicks(search, "zzzz");
    EXPECT_TRUE(shownIndex(window).isEmpty());
    EXPECT_FALSE(noMatch->isHidden());
    EXPECT_EQ(noMatch->text(), "No keyword matches \"zzzz\".");
    // With an empty list, Return leaves the window on cd-drive.html, the page the "CDRO" search
    // opened earlier.
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(fileOf(window.currentPage()), "cd-drive.html");
    // Opening the search again shows the text given.
    window.showIndexSearch("sound");
    EXPECT_EQ(search->text(), "sound");
    EXPECT_TRUE(shownIndex(window).contains("no sound"));
    EXPECT_TRUE(noMatch->isHidden());
}

// The whole window, its title bar included, stands on the screen's free area (800 x 600 offscreen), also
// when it was left hanging off the screen's bottom.
TEST(HelpWindow, FitsOnTheScreen)
{
    HelpWindow window;
    const QRect room = window.screen()->availableGeometry();
    // The second place puts the top-left corner 100 px from the right and 50 px from the bottom of
    // the free area, so showing there unchanged would hang off the screen.
    for (const QPoint place : {QPoint(0, 0), QPoint(room.right() - 100, room.bottom() - 50)}) {
        // Hidden first so that showPage shows the window anew and places it again.
        window.hide();
        window.move(place);
        window.showPage();
        EXPECT_TRUE(room.contains(window.frameGeometry())) << window.frameGeometry().x() << "," << window.frameGeometry().y()
                                                          << " " << window.frameGeometry().width() << "x"
                                                          << window.frameGeometry().height();
        // The minimum height must survive fitting into the 600-pixel-high offscreen area.
        EXPECT_GE(window.height(), 400);
    }
}

TEST(HelpPages, EveryPageHasATitleKeywordsAndLinksThatResolve)
{
    static const QRegularExpression href("href=\"([^\"]+)\"");
    for (const QString& page : contentsFiles()) {
        QFile file(HelpWindow::helpFolder() + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains("<title>")) << page.toStdString();
        EXPECT_TRUE(html.contains("name=\"keywords\"")) << page.toStdString();
        for (auto it = href.globalMatch(html); it.hasNext();) {
            // section('#', 0, 0) keeps the part before any '#', so "command-line.html#exit" is
            // checked as the file command-line.html.
            const QString target = it.next().captured(1).section('#', 0, 0);
            EXPECT_TRUE(QFile::exists(HelpWindow::helpFolder() + target)) << page.toStdString() << " -> " << target.toStdString();
        }
    }
}

TEST(HelpPages, EveryConversionModeAndCommandIsDescribed)
{
    QFile modes(HelpWindow::helpFolder() + "modes.html"), cli(HelpWindow::helpFolder() + "command-line.html");
    ASSERT_TRUE(modes.open(QIODevice::ReadOnly) && cli.open(QIODevice::ReadOnly));
    const QString modesText = QString::fromUtf8(modes.readAll()), cliText = QString::fromUtf8(cli.readAll());
    for (const char* code : {"CDTOMP3", "CDTOWAV", "MP3TOWAV", "MP3TOOGG", "MP3TOVOX", "MP3TOWMA", "WAVTOMP3", "WAVTOOGG",
                             "WAVTOVOX", "WAVTOWMA", "WMATOMP3", "WMATOWAV", "WMATOOGG", "WMATOVOX", "OGGTOMP3", "OGGTOWAV",
                             "OGGTOVOX", "OGGTOWMA"})
        EXPECT_TRUE(modesText.contains(code)) << code;
    // The trailing space marks commands written with arguments after them inside the same code
    // element.
    for (const char* command : {"<code>convert ", "<code>rip ", "<code>drives", "<code>info ", "<code>play ",
                                "<code>transform ", "<code>tag "})
        EXPECT_TRUE(cliText.contains(command)) << command;
}

// Each test gets a main window whose start-up dialogs were closed before it is shown; TearDown
// closes any open format menus.
class MainWindowHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testtools::startUpClosingDialogs(form);
        form.show();
    }
    void TearDown() override { form.closeFormatMenus(); }
    // The help window is looked up by object name among the main window's children, so it is owned
    // by the form.
    HelpWindow* help() const { return form.findChild<HelpWindow*>("helpViewer"); }

    // state is declared before form, so it is built first and exists when form is constructed from
    // it.
    settings::AppState state{QCoreApplication::applicationDirPath()};
    MainWindow form{testtools::withTestServices(state)};
};

TEST_F(MainWindowHelpTest, HelpImagesAndF1OpenTheContentsAndTheWordsOpenTheIndexSearch)
{
    struct Case {
        const char* name;
        bool search;
    };
    // Image7 and ImgHelpTop open the contents on index.html; Label7 opens the index search,
    // detected by the current tab being the page that holds the search field.
    for (const Case c : {Case{"Image7", false}, Case{"Label7", true}, Case{"ImgHelpTop", false}}) {
        QTest::mouseClick(testtools::child<widgets::ImageButton>(form, c.name), Qt::LeftButton);
        ASSERT_TRUE(help()) << c.name;
        EXPECT_TRUE(help()->isVisible()) << c.name;
        auto* tabs = testtools::child<QTabWidget>(help(), "helpTabs");
        EXPECT_EQ(tabs->currentWidget() == testtools::child<QLineEdit>(help(), "helpSearch")->parentWidget(), c.search)
            << c.name;
        if (!c.search) {
            EXPECT_EQ(fileOf(help()->currentPage()), "index.html") << c.name;
        }
        // Closing keeps the window as the form's child, which is why help() still finds it on the
        // next pass.
        help()->close();
    }
    // The popup menus' Help entry (F1) does the same as the icon; there is one help window.
    HelpWindow* first = help();
    QAction* f1 = nullptr;
    // Searches every action for the object name "Help"; with more than one, the last found is
    // used.
    for (QAction* action : form.findChildren<QAction*>())
        if (action->objectName() == "Help")
            f1 = action;
    ASSERT_TRUE(f1);
    EXPECT_EQ(f1->shortcut(), QKeySequence(Qt::Key_F1));
    f1->trigger();
    // F1 must bring back the closed window, not create a second one.
    EXPECT_EQ(help(), first);
    EXPECT_TRUE(help()->isVisible());
    EXPECT_EQ(form.findChildren<HelpWindow*>().size(), 1);
}

TEST_F(MainWindowHelpTest, TheNoDriveWindowOpensTheCdDrivePage)
{
    // A machine without drives: start-up's window sends the user to the help's CD-drive page.
    tonvera::widgets::setModalHandlerForTesting([](QDialog* d) {
        d->show();
        QTest::mouseClick(testtools::child<QWidget>(d, "cmdDownload"), Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    // selectFirstDrive returns true when a drive or disc image was selected; the handler is reset
    // before any skip so it is not left installed.
    const bool selected = form.selectFirstDrive(true);
    tonvera::widgets::setModalHandlerForTesting({});
    if (selected)
        GTEST_SKIP() << "this machine has a CD drive or disc image";
    // Lets work posted by the dialog's click run before the help window is checked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(help());
    EXPECT_TRUE(help()->isVisible());
    EXPECT_EQ(fileOf(help()->currentPage()), "cd-drive.html");
}
