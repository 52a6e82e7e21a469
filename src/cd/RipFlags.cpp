/*
 * Defines the shared cancel flags and the current file path of CD extraction, all starting
 * cleared.
 */
#include "cd/RipFlags.h"

namespace modGeneral {

bool flgStop = false;
bool flgDeleteFile = false;
QString strRipFile;

} // namespace modGeneral
