#include "widgets/Modal.h"

namespace tonvera::widgets {

namespace {
std::function<int(QDialog*)>& testHandler()
{
    static std::function<int(QDialog*)> handler;
    return handler;
}
std::function<QStringList(QFileDialog*)>& testChooser()
{
    static std::function<QStringList(QFileDialog*)> chooser;
    return chooser;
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

QStringList chooseFiles(QFileDialog* dialog)
{
    if (testChooser())
        return testChooser()(dialog);
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
}

void setFileChooserForTesting(std::function<QStringList(QFileDialog*)> chooser) { testChooser() = std::move(chooser); }

} // namespace tonvera::widgets
