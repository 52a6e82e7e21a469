// Modal windows go through here so that tests can answer them without a blocking exec().
#pragma once
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <functional>

namespace tonvera::widgets {

// Shows dialog modally (exec) and returns its result code. With a test handler set, the handler gets the
// dialog instead (shown with open(), not yet answered) and its return value is the result.
int showModal(QDialog* dialog);

// Tests answer modal windows here (click its buttons, return dialog->result()); pass {} to restore exec().
void setModalHandlerForTesting(std::function<int(QDialog*)> handler);

// Shows the closing message of a run over owner without blocking the caller: window-modal over owner (the
// window takes no input until OK), deleted when closed. Notes over one owner come one at a time: a note
// asked for while another is open opens once that one has gone. Returns it (shown or waiting).
QMessageBox* showNote(QWidget* owner, const QString& objectName, const QString& title, const QString& text,
                      const QString& toolTip = {}, QMessageBox::Icon icon = QMessageBox::Information);

// Shows an open dialog modally and returns the files chosen (none when cancelled). Tests answer it here
// with the files a user would have chosen; pass {} to restore the dialog.
QStringList chooseFiles(QFileDialog* dialog);
void setFileChooserForTesting(std::function<QStringList(QFileDialog*)> chooser);

} // namespace tonvera::widgets
