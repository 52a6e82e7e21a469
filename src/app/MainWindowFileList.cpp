// MainWindow: the file list, the track list's Rename, the two popup menus and the list keys.
#include "app/MainWindow.h"

#include "app/ModeControls.h"
#include "app/RenameDialog.h"
#include "components/audioinfo/StreamInfo.h"
#include "settings/AppState.h"
#include "settings/OpenDialogFolder.h"
#include "widgets/Modal.h"
#include "components/audioinfo/LengthText.h"
#include "convert/OutputNaming.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressDialog>

#include <algorithm>

namespace tonvera::app {

namespace {
// The property that marks the file modes' pictures, which open the file list's menu.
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
    m_trackMenu = new QMenu(this);
    m_trackMenu->setObjectName(QStringLiteral("mnuPopup"));
    m_cdPlayerAction = addEntry(m_trackMenu, "play", tr("CD Player"), Qt::Key_F4);
    m_optionsAction = addEntry(m_trackMenu, "Optionmenu", tr("Options"), Qt::Key_F3);
    m_renameAction = addEntry(m_trackMenu, "mnuChangeName", tr("Rename"), Qt::Key_F2);
    m_helpAction = addEntry(m_trackMenu, "Help", tr("Help"), Qt::Key_F1);
    m_convertToMp3Action = addEntry(m_trackMenu, "mp3convert", tr("Convert To Mp3"), Qt::Key_F5);
    m_convertToWavAction = addEntry(m_trackMenu, "wavconvert", tr("Convert To Wav"), Qt::Key_F6);
    // The rip log's entries, in this one menu the right button opens.
    m_trackMenu->addSeparator();
    m_trackMenu->addActions({m_viewLog, m_verifyFolder});

    m_fileMenu = new QMenu(this);
    m_fileMenu->setObjectName(QStringLiteral("mnuConvert"));
    m_playAction = addEntry(m_fileMenu, "mnuPlay", tr("&Play"), QKeySequence(Qt::CTRL | Qt::Key_P));
    m_fileMenu->addSeparator()->setObjectName(QStringLiteral("dashking"));
    m_addFileAction = addEntry(m_fileMenu, "mnuAddFile", tr("A&dd File"), QKeySequence(Qt::CTRL | Qt::Key_D));
    m_removeSelectedAction = addEntry(m_fileMenu, "mnuRemoveSelected", tr("Remove &Selected"), QKeySequence(Qt::CTRL | Qt::Key_S));
    m_removeAllAction = addEntry(m_fileMenu, "mnuRemoveAll", tr("&Remove All"), QKeySequence(Qt::CTRL | Qt::Key_R));
    m_fileMenu->addSeparator()->setObjectName(QStringLiteral("dash1"));
    m_editInfoAction = addEntry(m_fileMenu, "mnuEdit", tr("&Edit File Info"), QKeySequence(Qt::CTRL | Qt::Key_E));
    m_mirrorAction = addEntry(m_fileMenu, "mnuMirror", tr("&Mirror library..."));
    m_trackMenu->insertAction(m_helpAction, m_mirrorAction);
    m_fileMenu->addSeparator()->setObjectName(QStringLiteral("dash2"));
    m_convertNowAction = addEntry(m_fileMenu, "mnuConvertNow", tr("Convert"), QKeySequence(Qt::CTRL | Qt::Key_C));

    // play, mnuPlay: the player of the mode; mnuEdit: the tag editor; Help (F1): the help viewer on its
    // contents, then closeFormatMenus.
    connect(m_cdPlayerAction, &QAction::triggered, this, &MainWindow::openPlayer);   // ends with closeFormatMenus
    connect(m_playAction, &QAction::triggered, this, &MainWindow::openPlayer);
    connect(m_editInfoAction, &QAction::triggered, this, &MainWindow::openTagEditor);
    connect(m_mirrorAction, &QAction::triggered, this, &MainWindow::showMirror);
    connect(m_optionsAction, &QAction::triggered, this, &MainWindow::showOptions); // format menus stay open
    connect(m_helpAction, &QAction::triggered, this, [this] { showHelp(); closeFormatMenus(); });
    connect(m_renameAction, &QAction::triggered, this, &MainWindow::renameTrack);
    connect(m_convertToMp3Action, &QAction::triggered, this, [this] {
        m_mp3Box->setChecked(true);
        if (m_mp3Box->isChecked())
            m_wavBox->setChecked(false);
        startConvert();
    });
    connect(m_convertToWavAction, &QAction::triggered, this, [this] {
        m_wavBox->setChecked(true);
        if (m_wavBox->isChecked())
            m_mp3Box->setChecked(false);
        startConvert();
        closeFormatMenus();
    });
    connect(m_addFileAction, &QAction::triggered, this, &MainWindow::addFiles);
    connect(m_removeSelectedAction, &QAction::triggered, this, &MainWindow::removeSelected);
    connect(m_removeAllAction, &QAction::triggered, this, &MainWindow::removeAllFiles);
    connect(m_convertNowAction, &QAction::triggered, this, &MainWindow::convertAndCloseMenus);

    m_fileList->installEventFilter(this);
    connect(m_driveList, &QComboBox::activated, this, &MainWindow::driveChosen);
    m_fileList->setAcceptDrops(true);
    m_fileList->setDropIndicatorShown(false);
    for (const modes::FileMode& mode : modes::FileModes) {
        modePictures(mode).indicator->setProperty(FileModePicture, true);
        modePictures(mode).dropHint->setProperty(FileModePicture, true);
    }
}

// Right button on the lists and the file-mode pictures, the list keys, and drops on the file list.
bool MainWindow::listEvent(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        const bool onTracks = watched == m_trackList->viewport();
        const bool onFiles = watched == m_fileList->viewport() || watched->property(FileModePicture).toBool();
        if (onFiles)
            m_playAction->setEnabled(!m_files->rows().empty());
        if (press->button() == Qt::RightButton && (onTracks || onFiles))
            (onTracks ? m_trackMenu : m_fileMenu)->popup(press->globalPosition().toPoint());
        return false;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // F1 to F6 and the Ctrl keys are the menu entries' shortcuts; Delete belongs to the file list.
        if (watched != m_fileList || key != Qt::Key_Delete)
            return false;
        m_removeSelectedAction->trigger();
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (watched == m_fileList->viewport()) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        return false;
    case QEvent::Drop:
        if (watched == m_fileList->viewport()) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData()->hasUrls()) {
                drop->acceptProposedAction();
                addDroppedFiles(drop->mimeData()->urls());
            }
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- adding files ------------------------------------------------------------------------------------

void MainWindow::addFileRows(const QStringList& paths, bool atTop)
{
    if (paths.isEmpty())
        return;
    // Lengths come from the files' headers, on every core; a long list shows its progress after half a
    // second, and the window stays usable meanwhile.
    QProgressDialog progress(tr("Reading the lengths of %n file(s)...", nullptr, int(paths.size())), QString(), 0,
                             int(paths.size()), this);
    progress.setObjectName(QStringLiteral("fileListProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const QVector<qint64> lengths = audioinfo::readDurations(paths, [&progress](int done, int) {
        progress.setValue(done);
        // Painting and signals, but no clicks or keys: the list must not change while rows are being added.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    std::vector<FileRow> rows;
    rows.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        rows.push_back({paths[i], tonvera::lengthText(qMax<qint64>(0, lengths.value(i))), QFileInfo(paths[i]).fileName()});
    // Rows from the open dialog go to the top, each above the one before it, as if added one by one.
    if (atTop)
        std::reverse(rows.begin(), rows.end());
    m_files->insert(atTop ? 0 : m_files->rowCount(), std::move(rows));
}

void MainWindow::addFiles()
{
    if (const modes::SourceGroup* group = modes::sourceGroup(m_state.mode()))
        addFilesFromDialog(*group);
}

void MainWindow::addFilesFromDialog(const modes::SourceGroup& group)
{
    const QString ext = QString::fromLatin1(group.extension);
    // The dialog starts where files were last added from (kept in the settings file across runs).
    const settings::SettingsFile settingsFile(m_state.programFolder());
    const OpenDialogNames names = openDialogOf(group);
    QFileDialog dialog(this, names.title, settings::openDialogStartFolder(settingsFile),
                       QStringLiteral("%1 (*%2)").arg(QLatin1String(group.name), ext));
    dialog.setObjectName(names.name);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList chosen = widgets::chooseFiles(&dialog);
    QString whyNot;
    // Not remembering the folder costs the user nothing of this run: it is said on standard error only.
    if (!chosen.isEmpty()
        && !settings::rememberOpenDialogFolder(settingsFile, QFileInfo(chosen.first()).absolutePath(), &whyNot))
        qWarning("The folder files were added from is not remembered: %s", qPrintable(whyNot));
    QStringList added;
    for (const QString& path : chosen) {
        // An empty file has nothing to convert: it is passed over and the rest of the selection is added.
        if (QFileInfo(path).size() > 0)
            added << path;
    }
    addFileRows(added, true);
    if (!added.isEmpty())
        hideDropHintsOfGroup(group);
}

void MainWindow::addDroppedFiles(const QList<QUrl>& urls)
{
    const modes::SourceGroup* group = modes::sourceGroup(m_state.mode());
    if (!group)
        return;
    QStringList added;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.endsWith(QLatin1String(group->extension), Qt::CaseInsensitive) || QFileInfo(path).isDir())
            continue;
        added << path;
    }
    addFileRows(added, false);
    if (!added.isEmpty())
        hideDropHintsOfGroup(*group);
}

// ---- removing and checking ---------------------------------------------------------------------------

void MainWindow::removeSelected()
{
    // Every selected row goes; the row that then stands where the first removed one stood (or the last
    // row, when that was past the end) becomes the selected row.
    QModelIndexList selected = m_fileList->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    std::sort(selected.begin(), selected.end());
    const int firstRemoved = selected.first().row();
    for (auto cell = selected.crbegin(); cell != selected.crend(); ++cell)
        m_files->removeRows(cell->row(), 1);
    const int count = m_files->rowCount();
    if (count == 0)
        return;
    m_fileList->selectionModel()->setCurrentIndex(m_files->index(std::min(firstRemoved, count - 1), 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindow::removeAllFiles()
{
    m_files->clear();
    showDropHintOfMode();
}

void MainWindow::showDropHintOfMode()
{
    if (const modes::FileMode* mode = modes::fileMode(m_state.mode()))
        modePictures(*mode).dropHint->show();
}

void MainWindow::hideDropHintsOfGroup(const modes::SourceGroup& group)
{
    for (const modes::FileMode& mode : modes::FileModes)
        if (mode.group == &group)
            modePictures(mode).dropHint->hide();
}

void MainWindow::checkAll()
{
    if (modes::isCdMode(m_state.mode()))
        m_tracks->setAllChecked(true);
    else
        m_files->setAllChecked(true);
}

void MainWindow::uncheckAll()
{
    if (modes::isCdMode(m_state.mode()))
        m_tracks->setAllChecked(false);
    else
        m_files->setAllChecked(false);
}

// ---- Rename ------------------------------------------------------------------------------------------

void MainWindow::renameTrack()
{
    // Asked only when there is a row to take the name, so that a typed name is never dropped.
    const QPersistentModelIndex row(m_trackList->currentIndex());
    if (!row.isValid())
        return;
    const std::optional<QString> name = RenameDialog::askForName(this);
    if (name && row.isValid())
        setTrackName(row.row(), *name);
}

void MainWindow::setTrackName(int row, const QString& name)
{
    cd::TrackRow track = m_tracks->row(row);
    // The name becomes the track's output file name: it must stay one name inside the output folder.
    track.text = tonvera::convert::safeFileStem(name);
    track.title = name.isEmpty() ? track.text : name;
    m_tracks->setRow(row, std::move(track));
}

QString MainWindow::selectedFile() const
{
    const QModelIndex current = m_fileList->currentIndex();
    return current.isValid() && m_fileList->selectionModel()->isRowSelected(current.row())
               ? m_files->row(current.row()).path
               : QString();
}

} // namespace tonvera::app
