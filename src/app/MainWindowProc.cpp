/*
 * Tells whether a message passes on: sizing system commands, 0xF000 to 0xF00F, do not.
 */
#include "app/MainWindowProc.h"

namespace modGeneral {

bool MainWindowProcPassesOn(std::uint32_t message, std::uint32_t wParam)
{
    constexpr std::uint32_t SC_SIZE = 0xF000;
    return !(message == WM_SYSCOMMAND && (wParam & 0xFFFFFFF0u) == SC_SIZE);
}

} // namespace modGeneral
