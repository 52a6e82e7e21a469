// The folder chooser: a list of this system's drives (its roots and mounted volumes), a tree of the
// chosen drive's folders and the current folder's path, which can be typed; New folder makes a folder in
// the current one and goes there. OK hands the current folder to whoever listens (folderChosen) and closes;
// Cancel, Close and Escape close and change nothing.
#pragma once
#include "widgets/BorderlessWindow.h"

class QComboBox;
class QLineEdit;
class QFileSystemModel;
class QTreeView;

namespace tonvera::settings {

class FolderChooser : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit FolderChooser(QWidget* owner = nullptr);

    // Starts the lists at folder: its drive in Drive1, the folder itself current in Dir1. A folder that does
    // not exist starts them at the process's current folder.
    void startAt(const QString& folder);

    // Dir1's current folder, with the platform's separators.
    QString folder() const;

signals:
    void folderChosen(const QString& folder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillDrives();
    void driveChosen(int entry);
    void showFolder(const QString& root, const QString& folder);
    // Goes to the folder typed in folderPath; false (with a message) when there is no such folder.
    bool goToTypedPath();
    void makeFolder();
    bool makeFolderIn(const QString& parent, const QString& name);

    QFileSystemModel* m_folders;
    QComboBox* m_drives;              // Drive1: the drives; each entry's data is its root path
    QTreeView* m_tree;                // Dir1: the folders of the chosen drive
    QLineEdit* m_path;                // folderPath: the current folder, typeable
    widgets::ImageButton* m_newFolder;
    QString m_scrollPending;          // the folder shown last, until it has loaded and stands in view
    widgets::ImageButton* m_ok;       // Label1
    widgets::ImageButton* m_cancel;   // cdtomp3
};

} // namespace tonvera::settings
