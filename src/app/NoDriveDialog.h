// The missing-components window: shown at start-up when no CD drive can be selected. An ordinary window
// with a title bar; it points the user to the help's page on CD drives (there is nothing to download here).
#pragma once
#include <QDialog>
#include <QLabel>
#include <QPushButton>


namespace tonvera::app {

class NoDriveDialog : public QDialog {
    Q_OBJECT
public:
    explicit NoDriveDialog(QWidget* parent = nullptr);

signals:
    // Label4 or Download was clicked: the window has closed itself and the help should show page
    // (a page name of HelpWindow::showPage).
    void helpRequested(const QString& page);


protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_link = nullptr;            // Label4: the help page's title, a link
    QPushButton* m_download = nullptr;   // cmdDownload: opens the same page
    QPushButton* m_later = nullptr;      // cmdLater: closes the window
    void download();
};

} // namespace tonvera::app
