// Opening a web address or a mailto: link in the user's browser or mail program. Failures are silent,
// as the windows that use it show no message for them.
#pragma once
#include <QUrl>
#include <functional>

namespace tonvera::shell {

// Hands url to the desktop (QDesktopServices::openUrl). Returns false when nothing could open it.
bool openUrl(const QUrl& url);

// Tests observe the addresses instead of launching a program; pass {} to restore the desktop.
void setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener);

} // namespace tonvera::shell
