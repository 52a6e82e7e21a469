// The encoder's error texts.
#pragma once
#include <QString>

#include <cstdint>

namespace modLAME {

// The text for an encoder error code; empty for a code outside the table.
QString LameErrorText(uint32_t code);

} // namespace modLAME
