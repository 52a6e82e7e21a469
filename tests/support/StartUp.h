// Start-up of a main window in a test: the no-drive window that start-up shows modally on a machine
// without CD drives is answered (closed) at once.
#pragma once

namespace tonvera::app { class MainWindow; }

namespace testtools {

// Runs window.startUp(askForMissingDrive) with every modal window closed at once; the modal hook is
// restored afterwards.
void startUpClosingDialogs(tonvera::app::MainWindow& window, bool askForMissingDrive = true);

} // namespace testtools
