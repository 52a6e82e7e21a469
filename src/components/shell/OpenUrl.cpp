/*
 * Sends each openUrl call to the opener set by setUrlOpenerForTesting while one is set, otherwise
 * to QDesktopServices; the opener lives in a function-local static.
 */
#include "components/shell/OpenUrl.h"

#include <QDesktopServices>

namespace tonvera::shell {

namespace {
std::function<bool(const QUrl&)>& testOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}
} // namespace

bool openUrl(const QUrl& url)
{
    if (testOpener())
        return testOpener()(url);
    return QDesktopServices::openUrl(url);
}

void setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener) { testOpener() = std::move(opener); }

} // namespace tonvera::shell
