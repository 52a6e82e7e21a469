/*
 * Tests for borderless window chrome and run-summary notes, written with GoogleTest on top of Qt
 * Test. Each chrome test builds a BorderlessWindow from a name and a twip size, adds a title
 * strip, and then finds its parts by object name to check dragging, size, closing and where the
 * focus starts. The notes test opens message boxes through showNote over one owner widget. It
 * follows them through dismissal and deferred deletion to check that they queue.
 */
#include "widgets/BorderlessWindow.h"
#include "widgets/Modal.h"
#include "widgets/WindowDrag.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "support/Gui.h"

using testtools::dragsOf;

TEST(Chrome, OnlyTheLeftButtonAloneOnADragSurfaceMovesTheWindow)
{
    tonvera::widgets::BorderlessWindow window("about", 5775, 4125);
    window.addTitleStrip("About");
    QWidget* strip = window.findChild<QWidget*>("Frame3");
    QWidget* title = window.findChild<QWidget*>("Image12");
    QWidget* close = window.findChild<QWidget*>("Image13");
    ASSERT_TRUE(strip && title && close);

    // The cast gives the initializer list a single element type, QWidget*, instead of mixing
    // BorderlessWindow* with QWidget*. The window body, the strip and the title image are each
    // expected to be drag surfaces.
    for (QWidget* surface : {static_cast<QWidget*>(&window), strip, title}) {
        // For every surface, a left-button drag must move exactly the window and nothing else. The
        // object name is streamed so that a failure shows which surface broke.
        EXPECT_EQ(dragsOf(surface, Qt::LeftButton), QList<QWidget*>{&window}) << surface->objectName().toStdString();
        EXPECT_TRUE(dragsOf(surface, Qt::NoButton).isEmpty());
        EXPECT_TRUE(dragsOf(surface, Qt::RightButton).isEmpty());
        EXPECT_TRUE(dragsOf(surface, Qt::MiddleButton).isEmpty());
        // Left and right held together must not drag, so the left button has to be the only one
        // down.
        EXPECT_TRUE(dragsOf(surface, Qt::LeftButton | Qt::RightButton).isEmpty());
    }
    EXPECT_TRUE(dragsOf(close, Qt::LeftButton).isEmpty()) << "a clickable image is not a drag surface";
}

TEST(Chrome, WindowHasTheTwipSizeAndItsCloseImageCloses)
{
    tonvera::widgets::BorderlessWindow window("Form4", 4800, 2400);
    window.addTitleStrip("Rename");
    // Both sides divide by 15 twips per pixel: 4800 / 15 = 320 and 2400 / 15 = 160.
    EXPECT_EQ(window.size(), QSize(320, 160));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    auto* close = window.findChild<tonvera::widgets::ImageButton*>("Image13");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), "Close");
    EXPECT_EQ(close->accessibleName(), "Close");
    // The close image's icon comes from the compiled-in Qt resource, so a missing resource file
    // fails here rather than showing a blank button.
    EXPECT_TRUE(QFile::exists(":/chrome/close.svg"));
    window.show();
    close->click();
    // Pending events are processed before the visibility check, so the close the click triggers
    // has run.
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
}

// A window shown with the focus nowhere starts on its first field, never on the title strip: Return then
// clicks the window's default image, and neither Return nor Space closes the window.
TEST(Chrome, TheFocusStartsOnTheFirstFieldAndReturnMeansTheDefaultImage)
{
    tonvera::widgets::BorderlessWindow window("Form4", 4800, 2400);
    window.addTitleStrip("Rename");
    auto* field = new QLineEdit(&window);
    auto* ok = new tonvera::widgets::ImageButton("Label6", "OK", &window, {}, "OK");
    window.setDefaultImage(ok);
    QSignalSpy closeClicked(&window, &tonvera::widgets::BorderlessWindow::closeImageClicked);
    QSignalSpy okClicked(ok, &QAbstractButton::clicked);
    window.show();
    window.activateWindow();
    // The starting focus is only checked once the window manager reports the window as active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), field);
    // Space goes to the line edit as text and must not click any image. Return should click the
    // default image exactly once, and the close signal must stay silent.
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(okClicked.count(), 1);
    EXPECT_EQ(closeClicked.count(), 0);
    EXPECT_TRUE(window.isVisible());

    // Without a field the default image takes the focus; without one either, the first image outside the strip.
    for (bool withDefault : {true, false}) {
        tonvera::widgets::BorderlessWindow images("Form5", 4800, 2400);
        images.addTitleStrip("CD Player");
        auto* first = new tonvera::widgets::ImageButton("Picture7", "Previous", &images, {}, "<");
        auto* play = new tonvera::widgets::ImageButton("Picture1", "Play", &images, {}, ">");
        if (withDefault)
            images.setDefaultImage(play);
        images.show();
        images.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&images));
        // With no default image, the focus goes to the image created first, not the one titled
        // Play.
        EXPECT_EQ(QApplication::focusWidget(), withDefault ? play : first);
    }
}

// The closing notes of runs: window-modal over their owner, one at a time, each going once dismissed.
TEST(Notes, ComeOneAtATimeWindowModalOverTheirOwner)
{
    QWidget owner;
    owner.show();
    QMessageBox* first = tonvera::widgets::showNote(&owner, "conversionSummary", "Tonvera", "1 file written in 0:01.");
    QMessageBox* second = tonvera::widgets::showNote(&owner, "ripSummary", "Tonvera", "2 files written in 0:02.");
    // The QPointer guards turn null once Qt deletes their boxes, which lets the test see deletion
    // without touching freed memory.
    const QPointer<QMessageBox> firstAlive(first), secondAlive(second);
    EXPECT_EQ(first->parentWidget(), &owner);
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible()) << "the second waits for the first";
    QTest::mouseClick(first->button(QMessageBox::Ok), Qt::LeftButton);
    // Dismissed notes are removed with deferred deletion, which only happens once DeferredDelete
    // events are delivered. This forces that delivery without running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstAlive.isNull());
    // This is an ASSERT because the lines that follow dereference second.
    ASSERT_FALSE(secondAlive.isNull());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->windowModality(), Qt::WindowModal);
    QTest::mouseClick(second->button(QMessageBox::Ok), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(secondAlive.isNull());

    // A note asked for after the last one has gone shows at once.
    QMessageBox* third = tonvera::widgets::showNote(&owner, "ripSummary", "Tonvera", "3 files written in 0:03.");
    EXPECT_TRUE(third->isVisible());
    // The third note is closed before the owner goes out of scope.
    third->close();
}
