// The missing-components window: shown at start-up when no CD drive can be selected. An ordinary window
// with a title bar; it points the user to the troubleshooting page.
#pragma once
#include <QDialog>
#include <QLabel>
#include <QPushButton>

class NoDriveDialog : public QDialog {
    Q_OBJECT
public:
    explicit NoDriveDialog(QWidget* parent = nullptr);

    QLabel* Label4 = nullptr;           // the troubleshooting address, a link
    QPushButton* cmdDownload = nullptr; // opens the same address
    QPushButton* cmdLater = nullptr;    // closes the window

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void download();
};
