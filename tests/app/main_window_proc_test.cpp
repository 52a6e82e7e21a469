/*
 * Checks that the main window's filter refuses every system-command sub-code from 0xF000 to
 * 0xF00F, and passes on other system commands and other message types.
 */
#include "app/MainWindowProc.h"

#include <gtest/gtest.h>

using modGeneral::MainWindowProcPassesOn;
using modGeneral::WM_SYSCOMMAND;

TEST(MainWindowProc, RefusesEverySizingSubCodeAndPassesTheRest)
{
    for (std::uint32_t w = 0xF000; w <= 0xF00F; ++w)
        EXPECT_FALSE(MainWindowProcPassesOn(WM_SYSCOMMAND, w)) << std::hex << w;
    EXPECT_TRUE(MainWindowProcPassesOn(WM_SYSCOMMAND, 0xF010)); // move
    EXPECT_TRUE(MainWindowProcPassesOn(WM_SYSCOMMAND, 0xF060)); // close
    EXPECT_TRUE(MainWindowProcPassesOn(WM_SYSCOMMAND, 0xF020)); // minimise
    EXPECT_TRUE(MainWindowProcPassesOn(0x0005, 0xF000));        // not a system command
}
