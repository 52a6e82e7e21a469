#include "settings/ui/FolderChooser.h"

#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QStorageInfo>
#include <QTreeView>

namespace tonvera::settings {

using tonvera::widgets::ImageButton;
using tonvera::widgets::TextPicture;
using tonvera::widgets::twipsRect;
using tonvera::widgets::Words;

FolderChooser::FolderChooser(QWidget* owner) : BorderlessWindow(QStringLiteral("browse"), 4800, 5100, owner)
{
    setWindowTitle(tr("Browse"));
    setStyleSheet(tonvera::widgets::controlsStyleSheet());
    addTitleStrip(tr("Browse"));

    auto* driveLabel = new TextPicture("Image2", tr("Drive:"), Words::Label, this);
    driveLabel->setGeometry(twipsRect(240, 600, 720, 345));
    m_drives = new QComboBox(this);
    m_drives->setObjectName("Drive1");
    m_drives->setAccessibleName(tr("Drive"));
    m_drives->setGeometry(twipsRect(960, 600, 3600, 345));

    auto* folderLabel = new TextPicture("Image1", tr("Folder:"), Words::Label, this);
    folderLabel->setGeometry(twipsRect(240, 1080, 4320, 270));
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_folders->setReadOnly(true);
    m_tree = new QTreeView(this);
    m_tree->setObjectName("Dir1");
    m_tree->setAccessibleName(tr("Folder"));
    m_tree->setModel(m_folders);
    m_tree->setHeaderHidden(true);
    for (int column = 1; column < m_folders->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setGeometry(twipsRect(240, 1380, 4320, 2430));
    // Where the tree's folder stands; a path typed here and Return (or OK) goes there.
    m_path = new QLineEdit(this);
    m_path->setObjectName("folderPath");
    m_path->setAccessibleName(tr("Folder path"));
    m_path->setGeometry(twipsRect(240, 3900, 4320, 345));

    addRule("Image3", twipsRect(240, 4350, 4320, 15));
    tonvera::widgets::addDragSurface(driveLabel);
    tonvera::widgets::addDragSurface(folderLabel);

    m_ok = tonvera::widgets::framedImageButton(this, "Frame1", twipsRect(2310, 4500, 1050, 390), "Label1", tr("OK"), tr("OK"));
    m_cancel = tonvera::widgets::framedImageButton(this, "Frame2", twipsRect(3510, 4500, 1050, 390), "cdtomp3", tr("Cancel"),
                                        tr("Cancel"));
    m_newFolder = tonvera::widgets::framedImageButton(this, "Frame4", twipsRect(240, 4500, 1650, 390), "newFolder",
                                                      tr("Make a folder in the chosen one"), tr("New folder"));
    setDefaultImage(m_ok);
    connect(m_ok, &QAbstractButton::clicked, this, [this] {
        if (m_path->text() != folder() && !goToTypedPath())
            return;
        emit folderChosen(folder());
        accept();
    });
    m_path->installEventFilter(this);
    connect(m_newFolder, &QAbstractButton::clicked, this, &FolderChooser::makeFolder);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);

    tonvera::widgets::confineDragToSurfaces(this);

    fillDrives();
    connect(m_drives, &QComboBox::activated, this, &FolderChooser::driveChosen);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { m_path->setText(folder()); });
    // The folders load in the background: the current one is scrolled into view as its branch arrives, until
    // the current folder itself has loaded.
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        if (m_scrollPending.isEmpty())
            return;
        m_tree->scrollTo(m_tree->currentIndex());
        if (loaded == m_scrollPending)
            m_scrollPending.clear();
    });
    startAt(QDir::currentPath());
}

void FolderChooser::fillDrives()
{
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
    m_drives->clear();
    // The file system's root comes first even where the mount table does not list it (a container, a chroot).
    m_drives->addItem(QDir::toNativeSeparators(QDir::rootPath()), QDir::rootPath());
    for (const QStorageInfo& volume : volumes) {
        if (volume.rootPath() == QDir::rootPath())
            continue;
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = QDir::toNativeSeparators(volume.rootPath());
        const QString name = volume.displayName();
        m_drives->addItem(name.isEmpty() || name == volume.rootPath() ? root : root + "  [" + name + "]",
                        volume.rootPath());
    }
}

void FolderChooser::startAt(const QString& folder)
{
    const QString start = QDir(folder).exists() && !folder.isEmpty() ? folder : QDir::currentPath();
    const QString root = QStorageInfo(start).rootPath();
    int entry = m_drives->findData(root);
    if (entry < 0) { // a volume not listed: offer it all the same
        m_drives->addItem(QDir::toNativeSeparators(root), root);
        entry = m_drives->count() - 1;
    }
    m_drives->setCurrentIndex(entry);
    showFolder(root, QDir(start).absolutePath());
}

void FolderChooser::driveChosen(int entry)
{
    const QString root = m_drives->itemData(entry).toString();
    if (!QDir(root).isReadable()) {
        // A drive without a readable disc: the folder list keeps its folder and the drive list follows it.
        m_drives->setCurrentIndex(m_drives->findData(QStorageInfo(folder()).rootPath()));
        return;
    }
    showFolder(root, root);
}

void FolderChooser::showFolder(const QString& root, const QString& folder)
{
    m_folders->setRootPath(root);
    m_tree->setRootIndex(m_folders->index(root));
    const QModelIndex current = m_folders->index(folder);
    m_tree->setCurrentIndex(current);
    m_tree->expand(current);
    m_tree->scrollTo(current);
    m_scrollPending = m_folders->filePath(current);
    m_path->setText(this->folder());
}

// Return in the path goes to the typed folder and, unlike elsewhere in the window, does not press OK.
bool FolderChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_path && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            goToTypedPath();
            return true;
        }
    }
    return BorderlessWindow::eventFilter(watched, event);
}

bool FolderChooser::goToTypedPath()
{
    const QString typed = QDir::cleanPath(QDir::fromNativeSeparators(m_path->text().trimmed()));
    if (typed.isEmpty() || !QDir::isAbsolutePath(typed) || !QFileInfo(typed).isDir()) {
        QMessageBox::information(this, tr("Browse"), tr("There is no folder \"%1\".").arg(m_path->text().trimmed()));
        m_path->setFocus();
        return false;
    }
    startAt(typed);
    return true;
}

void FolderChooser::makeFolder()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("New folder"), tr("Name of the new folder:"), QLineEdit::Normal,
                                               tr("New folder"), &ok).trimmed();
    if (!ok || name.isEmpty())
        return;
    const QDir parent(QDir::fromNativeSeparators(folder()));
    QString why;
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        why = tr("A folder's name cannot be \".\", \"..\" or hold \"/\".");
    else if (parent.exists(name))
        why = tr("\"%1\" is there already.").arg(name);
    // Made through the folder model, which lists the new folder at once; a folder made behind its back
    // can be dropped again by the model's refresh of the parent, and the selection with it.
    else if (!makeFolderIn(parent.path(), name))
        why = tr("\"%1\" could not be made in %2.").arg(name, QDir::toNativeSeparators(parent.path()));
    if (!why.isEmpty()) {
        QMessageBox::warning(this, tr("New folder"), why);
        return;
    }
    startAt(parent.filePath(name));
}

bool FolderChooser::makeFolderIn(const QString& parent, const QString& name)
{
    // The model makes folders only while it is writable; the tree stays read-only for the user.
    m_folders->setReadOnly(false);
    const bool made = m_folders->mkdir(m_folders->index(parent), name).isValid();
    m_folders->setReadOnly(true);
    return made;
}

QString FolderChooser::folder() const
{
    const QModelIndex current = m_tree->currentIndex();
    const QString path = current.isValid() ? m_folders->filePath(current) : m_folders->rootPath();
    return QDir::toNativeSeparators(path);
}

} // namespace tonvera::settings
