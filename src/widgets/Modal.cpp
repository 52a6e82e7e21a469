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

QMessageBox* showNote(QWidget* owner, const QString& objectName, const QString& title, const QString& text,
                      const QString& toolTip, QMessageBox::Icon icon)
{
    static const char* const Waiting = "tonveraNoteWaiting";   // a note not yet opened
    static const char* const NoteProperty = "tonveraNote";
    QMessageBox* earlier = nullptr;   // the newest note over owner that is open or waiting
    if (owner)
        for (QMessageBox* note : owner->findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly))
            if (note->property(NoteProperty).toBool() && (note->isVisible() || note->property(Waiting).toBool()))
                earlier = note;
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, owner);
    box->setObjectName(objectName);
    box->setProperty(NoteProperty, true);
    box->setToolTip(toolTip);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    if (earlier) {
        box->setProperty(Waiting, true);
        QObject::connect(earlier, &QDialog::finished, box, [box] {
            box->setProperty(Waiting, false);
            box->open();
        });
    } else {
        box->open();
    }
    return box;
}

} // namespace tonvera::widgets
