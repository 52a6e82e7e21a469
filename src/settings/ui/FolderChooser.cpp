#include "settings/ui/FolderChooser.h"

#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStorageInfo>
#include <QTreeView>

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
    Drive1 = new QComboBox(this);
    Drive1->setObjectName("Drive1");
    Drive1->setAccessibleName(tr("Drive"));
    Drive1->setGeometry(twipsRect(960, 600, 3600, 345));

    auto* folderLabel = new TextPicture("Image1", tr("Folder:"), Words::Label, this);
    folderLabel->setGeometry(twipsRect(240, 1080, 4320, 270));
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_folders->setReadOnly(true);
    Dir1 = new QTreeView(this);
    Dir1->setObjectName("Dir1");
    Dir1->setAccessibleName(tr("Folder"));
    Dir1->setModel(m_folders);
    Dir1->setHeaderHidden(true);
    for (int column = 1; column < m_folders->columnCount(); ++column)
        Dir1->hideColumn(column);
    Dir1->setGeometry(twipsRect(240, 1380, 4320, 2790));

    addRule("Image3", twipsRect(240, 4350, 4320, 15));
    tonvera::widgets::addDragSurface(driveLabel);
    tonvera::widgets::addDragSurface(folderLabel);

    Label1 = tonvera::widgets::framedImageButton(this, "Frame1", twipsRect(2310, 4500, 1050, 390), "Label1", tr("OK"), tr("OK"));
    cdtomp3 = tonvera::widgets::framedImageButton(this, "Frame2", twipsRect(3510, 4500, 1050, 390), "cdtomp3", tr("Cancel"),
                                        tr("Cancel"));
    setDefaultImage(Label1);
    connect(Label1, &QAbstractButton::clicked, this, [this] {
        emit folderChosen(folder());
        accept();
    });
    connect(cdtomp3, &QAbstractButton::clicked, this, &QDialog::reject);

    tonvera::widgets::confineDragToSurfaces(this);

    fillDrives();
    connect(Drive1, &QComboBox::activated, this, &FolderChooser::driveChosen);
    startAt(QDir::currentPath());
}

void FolderChooser::fillDrives()
{
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
    Drive1->clear();
    for (const QStorageInfo& volume : volumes) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = QDir::toNativeSeparators(volume.rootPath());
        const QString name = volume.displayName();
        Drive1->addItem(name.isEmpty() || name == volume.rootPath() ? root : root + "  [" + name + "]",
                        volume.rootPath());
    }
}

void FolderChooser::startAt(const QString& folder)
{
    const QString start = QDir(folder).exists() && !folder.isEmpty() ? folder : QDir::currentPath();
    const QString root = QStorageInfo(start).rootPath();
    int entry = Drive1->findData(root);
    if (entry < 0) { // a volume not listed: offer it all the same
        Drive1->addItem(QDir::toNativeSeparators(root), root);
        entry = Drive1->count() - 1;
    }
    Drive1->setCurrentIndex(entry);
    showFolder(root, QDir(start).absolutePath());
}

void FolderChooser::driveChosen(int entry)
{
    const QString root = Drive1->itemData(entry).toString();
    if (!QDir(root).isReadable()) {
        // A drive without a readable disc: the folder list keeps its folder and the drive list follows it.
        Drive1->setCurrentIndex(Drive1->findData(QStorageInfo(folder()).rootPath()));
        return;
    }
    showFolder(root, root);
}

void FolderChooser::showFolder(const QString& root, const QString& folder)
{
    m_folders->setRootPath(root);
    Dir1->setRootIndex(m_folders->index(root));
    const QModelIndex current = m_folders->index(folder);
    Dir1->setCurrentIndex(current);
    Dir1->expand(current);
    Dir1->scrollTo(current);
}

QString FolderChooser::folder() const
{
    const QModelIndex current = Dir1->currentIndex();
    const QString path = current.isValid() ? m_folders->filePath(current) : m_folders->rootPath();
    return QDir::toNativeSeparators(path);
}
