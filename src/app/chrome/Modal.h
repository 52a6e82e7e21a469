// Modal windows go through here so that tests can answer them without a blocking exec().
#pragma once
#include <QDialog>
#include <functional>

namespace chrome {

// Shows dialog modally (exec) and returns its result code. With a test handler set, the handler gets the
// dialog instead (shown with open(), not yet answered) and its return value is the result.
int showModal(QDialog* dialog);

// Tests answer modal windows here (click its buttons, return dialog->result()); pass {} to restore exec().
void setModalHandlerForTesting(std::function<int(QDialog*)> handler);

} // namespace chrome
