#include "cd/modLAME.h"

namespace modLAME {

QString LameErrorText(uint32_t code)
{
    static const char* const texts[] = {"No Error", "Invalid format", "Invalid format parameters",
                                        "No more handles", "Invalid handle", "Buffer too small"};
    return code < std::size(texts) ? QString::fromLatin1(texts[code]) : QString();
}

} // namespace modLAME
