// The main window refuses to be resized. On Windows this was a window procedure that swallowed
// WM_SYSCOMMAND/SC_SIZE; here the window has a fixed size and the decision is kept as a pure function.
#pragma once
#include <cstdint>

namespace modGeneral {

constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;

// True when the message is passed on to the previous window procedure; false when MainWindowProc
// answers it with 0 itself (a sizing command, SC_SIZE 0xF000 with any sub-code 0xF000..0xF00F).
bool MainWindowProcPassesOn(std::uint32_t message, std::uint32_t wParam);

} // namespace modGeneral
