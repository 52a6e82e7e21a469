// Where the keyboard focus starts: on a list or the first field, never on a title strip's Close or Exit,
// so that a first Return or Space neither quits the program nor closes a window.
#include "app/MainWindow.h"
#include "support/TestServices.h"
#include "app/Screenshots.h"
#include "settings/AppState.h"
#include "widgets/BorderlessWindow.h"
#include "widgets/Modal.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

#include "support/Gui.h"
#include "support/StartUp.h"

using namespace tonvera;

namespace {

// Whether focused lies on window's title strip (Close, Exit, Minimize, Help).
bool onTitleStrip(const QWidget* focused, const QWidget* window)
{
    const auto* borderless = qobject_cast<const widgets::BorderlessWindow*>(window);
    return focused && borderless && borderless->titleStrip() && borderless->titleStrip()->isAncestorOf(focused);
}

} // namespace

TEST(FirstFocus, TheMainWindowStartsOnItsListAndReturnOrSpaceDoNotQuit)
{
    QTemporaryDir programFolder;
    settings::AppState state{programFolder.path()};
    state.setServiceOverrides(testtools::testServices());
    int quits = 0;
    QObject::connect(&state, &settings::AppState::quitRequested, [&] { ++quits; });
    app::MainWindow form{state};
    testtools::startUpClosingDialogs(form);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), testtools::child<QTreeView>(form, "audiolist"));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter})
        QTest::keyClick(QApplication::focusWidget(), key);
    QApplication::processEvents();
    EXPECT_FALSE(qApp->findChild<QObject*>("frmdummy")) << "no end of the program was started";
    EXPECT_TRUE(form.isVisible());

    // A file mode shows its list with the focus.
    form.showFileMode("WAVTOMP3");
    EXPECT_EQ(QApplication::focusWidget(), testtools::child<QTreeView>(form, "lvConvert"));
    EXPECT_EQ(quits, 0);
}

TEST(FirstFocus, NoWindowStartsOnItsTitleStrip)
{
    QTemporaryDir programFolder;
    settings::AppState state{programFolder.path()};
    state.setServiceOverrides(testtools::testServices());
    app::MainWindow form{state};
    testtools::startUpClosingDialogs(form);
    form.show();
    const auto makers = app::screenshots::everyWindow(state);
    ASSERT_GT(makers.size(), 15u);
    for (const auto& make : makers) {
        std::unique_ptr<QWidget> window(make(&form));
        const std::string name = window->objectName().toStdString();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << name;
        QWidget* focused = QApplication::focusWidget();
        EXPECT_FALSE(onTitleStrip(focused, window.get()))
            << name << ": the focus starts on " << (focused ? focused->objectName().toStdString() : "nothing");
        if (qobject_cast<widgets::BorderlessWindow*>(window.get())) {
            EXPECT_TRUE(focused && focused->window() == window.get()) << name << ": the window takes the keys";
        }
        window->hide();
    }
}
