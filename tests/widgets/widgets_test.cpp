#include "widgets/BorderlessWindow.h"
#include "widgets/WindowDrag.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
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

    for (QWidget* surface : {static_cast<QWidget*>(&window), strip, title}) {
        EXPECT_EQ(dragsOf(surface, Qt::LeftButton), QList<QWidget*>{&window}) << surface->objectName().toStdString();
        EXPECT_TRUE(dragsOf(surface, Qt::NoButton).isEmpty());
        EXPECT_TRUE(dragsOf(surface, Qt::RightButton).isEmpty());
        EXPECT_TRUE(dragsOf(surface, Qt::MiddleButton).isEmpty());
        EXPECT_TRUE(dragsOf(surface, Qt::LeftButton | Qt::RightButton).isEmpty());
    }
    EXPECT_TRUE(dragsOf(close, Qt::LeftButton).isEmpty()) << "a clickable image is not a drag surface";
}

TEST(Chrome, WindowHasTheTwipSizeAndItsCloseImageCloses)
{
    tonvera::widgets::BorderlessWindow window("Form4", 4800, 2400);
    window.addTitleStrip("Rename");
    EXPECT_EQ(window.size(), QSize(320, 160));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    auto* close = window.findChild<tonvera::widgets::ImageButton*>("Image13");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), "Close");
    EXPECT_EQ(close->accessibleName(), "Close");
    EXPECT_TRUE(QFile::exists(":/chrome/close.svg"));
    window.show();
    close->click();
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
}
