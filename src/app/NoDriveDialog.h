// The missing-components window: shown at start-up when no CD drive can be selected. An ordinary window
// with a title bar; it points the user to the troubleshooting page.
#pragma once
#include <QDialog>
#include <QLabel>
#include <QPushButton>


namespace tonvera::app {

class NoDriveDialog : public QDialog {
    Q_OBJECT
public:
    explicit NoDriveDialog(QWidget* parent = nullptr);


protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_link = nullptr;            // Label4: the troubleshooting address, a link
    QPushButton* m_download = nullptr;   // cmdDownload: opens the same address
    QPushButton* m_later = nullptr;      // cmdLater: closes the window
    void download();
};

} // namespace tonvera::app
