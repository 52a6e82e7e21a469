// MainWindow: the file list, the track list's Rename, the two popup menus and the list keys.
#include "app/MainWindow.h"

#include "app/RenameDialog.h"
#include "widgets/Modal.h"
#include "app/dragdrop.h"
#include "app/modGeneral.h"
#include "components/audioinfo/LengthText.h"
#include "convert/OutputNaming.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {
// The property that marks the thirty-two file-mode pictures, which open the file list's menu.
const char* const FileModePicture = "fileModePicture";

QAction* addEntry(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    menu->parentWidget()->addAction(action); // the shortcut acts anywhere on the main window, once a press
    return action;
}
} // namespace

void MainWindow::buildMenus()
{
    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    play = addEntry(mnuPopup, "play", tr("CD Player"), Qt::Key_F4);
    Optionmenu = addEntry(mnuPopup, "Optionmenu", tr("Options"), Qt::Key_F3);
    mnuChangeName = addEntry(mnuPopup, "mnuChangeName", tr("Rename"), Qt::Key_F2);
    Help = addEntry(mnuPopup, "Help", tr("Help"), Qt::Key_F1);
    mp3convert = addEntry(mnuPopup, "mp3convert", tr("Convert To Mp3"), Qt::Key_F5);
    wavconvert = addEntry(mnuPopup, "wavconvert", tr("Convert To Wav"), Qt::Key_F6);

    mnuConvert = new QMenu(this);
    mnuConvert->setObjectName(QStringLiteral("mnuConvert"));
    mnuPlay = addEntry(mnuConvert, "mnuPlay", tr("&Play"), QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuConvert->addSeparator()->setObjectName(QStringLiteral("dashking"));
    mnuAddFile = addEntry(mnuConvert, "mnuAddFile", tr("A&dd File"), QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuRemoveSelected = addEntry(mnuConvert, "mnuRemoveSelected", tr("Remove &Selected"), QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuRemoveAll = addEntry(mnuConvert, "mnuRemoveAll", tr("&Remove All"), QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuConvert->addSeparator()->setObjectName(QStringLiteral("dash1"));
    mnuEdit = addEntry(mnuConvert, "mnuEdit", tr("&Edit File Info"), QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuConvert->addSeparator()->setObjectName(QStringLiteral("dash2"));
    mnuConvertNow = addEntry(mnuConvert, "mnuConvertNow", tr("Convert"), QKeySequence(Qt::CTRL | Qt::Key_C));

    // play, mnuPlay: OpenPlayer (play then closes the format menus); Help: the help file, then
    // CloseFormatMenus; mnuEdit: the tag editor. Connected as those land.
    connect(play, &QAction::triggered, this, &MainWindow::CloseFormatMenus);
    connect(Optionmenu, &QAction::triggered, this, &MainWindow::showOptions); // format menus stay open
    connect(Help, &QAction::triggered, this, &MainWindow::CloseFormatMenus);
    connect(mnuChangeName, &QAction::triggered, this, &MainWindow::Rename);
    connect(mp3convert, &QAction::triggered, this, [this] {
        optMP3->setChecked(true);
        if (optMP3->isChecked())
            Check4->setChecked(false);
        StartConvert();
    });
    connect(wavconvert, &QAction::triggered, this, [this] {
        Check4->setChecked(true);
        if (Check4->isChecked())
            optMP3->setChecked(false);
        StartConvert();
        CloseFormatMenus();
    });
    connect(mnuAddFile, &QAction::triggered, this, &MainWindow::mnuAddFile_click);
    connect(mnuRemoveSelected, &QAction::triggered, this, &MainWindow::RemoveSelected);
    connect(mnuRemoveAll, &QAction::triggered, this, &MainWindow::mnuRemoveAll_click);
    connect(mnuConvertNow, &QAction::triggered, this, &MainWindow::BeginConvert);

    lvConvert->installEventFilter(this);
    connect(DriveList, &QComboBox::activated, this, &MainWindow::DriveList_Click);
    lvConvert->setAcceptDrops(true);
    lvConvert->setDropIndicatorShown(false);
    for (const modes::FileMode& mode : modes::FileModes)
        for (const char* name : {mode.indicator, mode.dropHint})
            findChild<QWidget*>(QString::fromLatin1(name))->setProperty(FileModePicture, true);
}

// Right button on the lists and the file-mode pictures, the list keys, and drops on the file list.
bool MainWindow::listEvent(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        const bool onTracks = watched == audiolist->viewport();
        const bool onFiles = watched == lvConvert->viewport() || watched->property(FileModePicture).toBool();
        if (onFiles)
            mnuPlay->setEnabled(lvConvert->topLevelItemCount() > 0);
        if (press->button() == Qt::RightButton && (onTracks || onFiles))
            (onTracks ? mnuPopup : mnuConvert)->popup(press->globalPosition().toPoint());
        return false;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // F1 to F6 and the Ctrl keys are the menu entries' shortcuts; Delete belongs to the file list.
        if (watched != lvConvert || key != Qt::Key_Delete)
            return false;
        mnuRemoveSelected->trigger();
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (watched == lvConvert->viewport()) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        return false;
    case QEvent::Drop:
        if (watched == lvConvert->viewport()) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData()->hasUrls()) {
                drop->acceptProposedAction();
                AddDroppedFiles(drop->mimeData()->urls());
            }
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- adding files ------------------------------------------------------------------------------------

void MainWindow::addFileRow(const QString& path, bool atTop)
{
    auto* row = new QTreeWidgetItem;
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
    row->setText(0, path);
    AudioInform1.load(path);
    row->setText(1, tonvera::LengthText(AudioInform1.durationMs()));
    row->setText(2, dragdrop::FileNameOfPath(path));
    row->setToolTip(0, path);
    if (atTop)
        lvConvert->insertTopLevelItem(0, row);
    else
        lvConvert->addTopLevelItem(row);
}

void MainWindow::mnuAddFile_click()
{
    if (const modes::SourceGroup* group = modes::sourceGroup(modGeneral::strMode))
        AddFilesFromDialog(*group);
}

void MainWindow::AddFilesFromDialog(const modes::SourceGroup& group)
{
    const QString ext = QString::fromLatin1(group.extension);
    QFileDialog dialog(this, tr(group.dialogTitle), QString(),
                       QStringLiteral("%1 (*%2)").arg(QLatin1String(group.name), ext));
    dialog.setObjectName(QString::fromLatin1(group.dialog));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QString selection = dragdrop::SelectionText(tonvera::widgets::chooseFiles(&dialog));
    if (selection.isEmpty())
        return;
    const int count = dragdrop::SelectionCount(selection);
    for (int i = 1; i <= count; ++i) {
        const QString path = dragdrop::SelectionItem(selection, i);
        // An empty file has nothing to convert: it is passed over and the rest of the selection is added.
        if (QFileInfo(path).size() == 0)
            continue;
        addFileRow(path, true);
        hideDropHintsOfGroup(group);
    }
}

void MainWindow::AddDroppedFiles(const QList<QUrl>& urls)
{
    const modes::SourceGroup* group = modes::sourceGroup(modGeneral::strMode);
    if (!group)
        return;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (path.right(4).toUpper() != QString::fromLatin1(group->extension).toUpper() || QFileInfo(path).isDir())
            continue;
        addFileRow(path, false);
        hideDropHintsOfGroup(*group);
    }
}

// ---- removing and checking ---------------------------------------------------------------------------

void MainWindow::RemoveSelected()
{
    // Every selected row goes; the row that then stands where the first removed one stood (or the last
    // row, when that was past the end) becomes the selected row.
    int firstRemoved = -1;
    for (int i = 0; i < lvConvert->topLevelItemCount();) {
        if (lvConvert->topLevelItem(i)->isSelected()) {
            if (firstRemoved < 0)
                firstRemoved = i;
            delete lvConvert->takeTopLevelItem(i);
        } else {
            ++i;
        }
    }
    const int count = lvConvert->topLevelItemCount();
    if (firstRemoved < 0 || count == 0)
        return;
    lvConvert->setCurrentItem(lvConvert->topLevelItem(std::min(firstRemoved, count - 1)));
}

void MainWindow::mnuRemoveAll_click()
{
    lvConvert->clear();
    showDropHintOfMode();
}

void MainWindow::showDropHintOfMode()
{
    if (const modes::FileMode* mode = modes::fileMode(modGeneral::strMode))
        findChild<QWidget*>(QString::fromLatin1(mode->dropHint))->show();
}

void MainWindow::hideDropHintsOfGroup(const modes::SourceGroup& group)
{
    for (const modes::FileMode& mode : modes::FileModes)
        if (modes::sourceGroup(QString::fromLatin1(mode.code)) == &group)
            findChild<QWidget*>(QString::fromLatin1(mode.dropHint))->hide();
}

static void setAllChecked(QTreeWidget* list, Qt::CheckState state)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setCheckState(0, state);
}

void MainWindow::CheckAll() { setAllChecked(modes::isCdMode(modGeneral::strMode) ? audiolist : lvConvert, Qt::Checked); }

void MainWindow::UncheckAll()
{
    setAllChecked(modes::isCdMode(modGeneral::strMode) ? audiolist : lvConvert, Qt::Unchecked);
}

// ---- Rename ------------------------------------------------------------------------------------------

void MainWindow::Rename()
{
    // Asked only when there is a row to take the name, so that a typed name is never dropped.
    QTreeWidgetItem* row = audiolist->currentItem();
    if (!row)
        return;
    RenameDialog window(this);
    if (tonvera::widgets::showModal(&window) != QDialog::Accepted)
        return;
    // The name becomes the track's output file name: it must stay one name inside the output folder.
    row->setText(0, tonvera::convert::safeFileStem(window.Text1->text()));
}
