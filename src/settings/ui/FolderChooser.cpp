#include "settings/ui/FolderChooser.h"

#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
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
    m_tree->setGeometry(twipsRect(240, 1380, 4320, 2790));

    addRule("Image3", twipsRect(240, 4350, 4320, 15));
    tonvera::widgets::addDragSurface(driveLabel);
    tonvera::widgets::addDragSurface(folderLabel);

    m_ok = tonvera::widgets::framedImageButton(this, "Frame1", twipsRect(2310, 4500, 1050, 390), "Label1", tr("OK"), tr("OK"));
    m_cancel = tonvera::widgets::framedImageButton(this, "Frame2", twipsRect(3510, 4500, 1050, 390), "cdtomp3", tr("Cancel"),
                                        tr("Cancel"));
    setDefaultImage(m_ok);
    connect(m_ok, &QAbstractButton::clicked, this, [this] {
        emit folderChosen(folder());
        accept();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);

    tonvera::widgets::confineDragToSurfaces(this);

    fillDrives();
    connect(m_drives, &QComboBox::activated, this, &FolderChooser::driveChosen);
    startAt(QDir::currentPath());
}

void FolderChooser::fillDrives()
{
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
    m_drives->clear();
    for (const QStorageInfo& volume : volumes) {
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
}

QString FolderChooser::folder() const
{
    const QModelIndex current = m_tree->currentIndex();
    const QString path = current.isValid() ? m_folders->filePath(current) : m_folders->rootPath();
    return QDir::toNativeSeparators(path);
}

} // namespace tonvera::settings
