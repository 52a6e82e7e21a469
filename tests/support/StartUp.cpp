#include "support/StartUp.h"

#include "app/MainWindow.h"
#include "widgets/Modal.h"

namespace testtools {

void startUpClosingDialogs(tonvera::app::MainWindow& window, bool askForMissingDrive)
{
    tonvera::widgets::setModalHandlerForTesting([](QDialog*) { return 0; });
    window.startUp(askForMissingDrive);
    tonvera::widgets::setModalHandlerForTesting({});
}

} // namespace testtools
