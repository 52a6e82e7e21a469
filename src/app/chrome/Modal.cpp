/*
 * Runs a dialog with exec() or, when a test handler is set, opens it and passes it to that
 * handler; a dialog still visible afterwards is closed with the handler's result.
 */
#include "app/chrome/Modal.h"

namespace chrome {

namespace {
std::function<int(QDialog*)>& testHandler()
{
    static std::function<int(QDialog*)> handler;
    return handler;
}
} // namespace

int showModal(QDialog* dialog)
{
    if (!testHandler())
        return dialog->exec();
    dialog->open();
    const int result = testHandler()(dialog);
    if (dialog->isVisible())
        dialog->done(result);
    return result;
}

void setModalHandlerForTesting(std::function<int(QDialog*)> handler) { testHandler() = std::move(handler); }

} // namespace chrome
