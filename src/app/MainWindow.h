// The main window: title strip, toolbar, the track list and the file list in one place, the drive list
// and the bottom panel with the CD mode boxes and the four format menu buttons. Its start-up brings the
// program into its ready state; its Exit image ends the program. Its parts keep their object names
// (`Form1`, `lvConvert`, `Image2`...), by which tests and automation find them.
#pragma once
#include "app/ListModels.h"
#include "common/Job.h"
#include "components/cdrom/Drive.h"
#include "convert/Modes.h"
#include "metadata/DiscLookup.h"
#include "widgets/BorderlessWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTreeView>
#include <QUrl>
#include <array>
#include <optional>

class QAction;

namespace tonvera::settings {
class AppState;
class OptionsWindow;
}
namespace tonvera::convert { class ConversionProgressWindow; class MirrorWindow; }
namespace tonvera::cd { class CdRunWindows; struct CdRunReport; class VerifyWindow; }
namespace tonvera::transform { class TransformWindow; }

namespace tonvera::app {

class FormatMenu;
class HelpWindow;

class MainWindow : public widgets::BorderlessWindow {
    Q_OBJECT
public:
    // state: the program's shared state, owned by main(); it outlives the window.
    explicit MainWindow(settings::AppState& state, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: mode, settings, fault handlers, the drive list and its first drive. The caller shows the
    // window when it returns. askForMissingDrive false: without a CD drive start-up does not show the
    // no-drive dialog (a file conversion started from the command line has no use for it).
    void startUp(bool askForMissingDrive = true);
    // Start-up's drive step: selects the drive list's first entry and reads its disc. With no entry, shows
    // the no-drive dialog modally and returns false.
    bool selectFirstDrive(bool askForMissingDrive = true);

    // Modes. selectCdMode takes a CD mode code ("CDTOMP3", "CDTOWAV", "CDTOFLAC"...); selectFileMode a
    // file mode's code. The modes without a format menu of their own are in the "More formats" menu.
    void selectCdMode(const QString& code);
    void selectFileMode(const QString& code);
    // selectFileMode without its open dialog: the mode, its pictures, the file list shown and emptied.
    // False for a code that is not a file mode.
    bool showFileMode(const QString& code);
    void showTrackView();
    // Opens the format menu of a source group ("MP3", "WAV", "WMA", "OGG") below its button.
    void showFormatMenu(const QString& group);
    void closeFormatMenus();
    // The loaded format menu of a group, or null.
    FormatMenu* formatMenu(const QString& group) const;
    // The "More formats" menu (built once; shown by cmdMoreFormats), and a new one like it: one action per
    // mode, named by its code, its data true for a CD mode; a submenu per source group ("mnuFLACto").
    QMenu* moreFormatsMenu() const;
    static QMenu* makeMoreFormatsMenu(QWidget* parent);

    // File list commands.
    void addFiles();   // the open dialog of the mode's source format
    void addFilesFromDialog(const modes::SourceGroup& group);
    void addDroppedFiles(const QList<QUrl>& urls);
    void removeSelected();
    void removeAllFiles();
    void checkAll();
    void uncheckAll();
    // Renames the selected track through the rename dialog (the track list only, in any mode).
    void renameTrack();
    // Gives track row (from 0) a new name, as the rename dialog does: made one file name, "Unknown" when empty.
    void setTrackName(int row, const QString& name);
    // The path of the file list's selected row; empty when no row is selected.
    QString selectedFile() const;

    // Start Convert: makes sure the output folder exists - reporting it and starting nothing when it cannot
    // be created - then converts by the mode: the file list through the conversion window, or the checked
    // tracks (MP3 when the MP3 box is checked, else WAV) as a run on workers with its progress window;
    // it returns at once. A Start Convert while a CD run is going on does nothing.
    void startConvert();
    // The conversion window while one is shown, or null.
    convert::ConversionProgressWindow* conversionWindow() const;
    // The CD run going on (until its questions are answered), or null.
    cd::CdRunWindows* cdRun() const;
    // "View log" (actViewLog, Ctrl+L, also in the track list's menu): the last CD run's log in
    // the desktop's viewer; enabled once a run has written one.
    void viewRipLog();
    QString lastRipLog() const { return m_lastRipLog; }

    // Shows the options window, not modal, owned by the main window (made at its first showing).
    void showOptions();
    // "Mirror library..." (mnuMirror, in both popup menus): the library mirror window, made on first use
    // and kept, so that it shows the last choices again; not modal.
    void showMirror();
    convert::MirrorWindow* mirrorWindow() const;
    // The options window, made at its first use.
    settings::OptionsWindow* optionsWindow();
    // A drive was chosen in the drive list: the track list is refilled from the disc in it.
    void driveChosen();

    // The help window (created on first use, owned by the main window, not modal): on page (a page name
    // of HelpWindow::showPage; empty: the contents), or on its keyword index search.
    void showHelp(const QString& page = {});
    void showHelpSearch();
    HelpWindow* helpWindow() const;  // null until the help was first shown

    // The Player icon: in a CD mode the CD player over the drive list's drive (or the no-disc message
    // when the track list is empty), in a file mode the media player on the selected file (nothing
    // with an empty file list); modal. Then closes the format menus.
    void openPlayer();
    // The tag editor on the selected file of the file list (its path box empty without one); modal.
    // Then closes the format menus.
    void openTagEditor();
    // Audio Transform: hides the main window and shows the workbench, which brings it back when closed.
    void openTransform();
    // The workbench once it has been opened, or null.
    transform::TransformWindow* transformWindow() const;

    // Exit (the Exit image, the window system's close, its keys and menu): while a file conversion, a
    // library mirror or a CD rip is going on, asks first (quitWhileRunning) whether to stop it, and does nothing when the
    // answer is to keep it going; then endProgram.
    void exitProgram();
    // Ends without asking (a termination signal): stops a running conversion, mirror or rip and waits for it
    // (neither keeps a file it cut short), closes the format menus and ends the program about 300 ms
    // later.
    void endProgram();
    void minimize();

signals:
    // Emitted once the main window is unloaded by Exit, just before the program ends.
    void unloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether the work going on, if any, may be stopped for the program to end: the user's answer.
    bool mayStopRunningWork();
    // After a CD run: each tried row's verdict in the track list's Result column, and the log.
    void showRipResults(const cd::CdRunReport& report);
    QString m_lastRipLog;
    QAction* m_viewLog = nullptr;
    QAction* m_verifyFolder = nullptr;   // Verify folder... (actVerifyFolder, Ctrl+Shift+L)

    void buildTitleStrip();
    void buildToolbar();
    void buildLists();
    void buildModePictures();
    void buildBottomPanel();
    void buildMoreFormats();
    void buildMenus();
    bool listEvent(QObject* watched, QEvent* event);
    void addFileRows(const QStringList& paths, bool atTop);
    void closesFormatMenusOnClick(QWidget* widget);
    void showDropHintOfMode();
    void hideDropHintsOfGroup(const modes::SourceGroup& group);
    // Ends the program when a mode picture's name (picturesOf) does not find that one picture: tests and
    // automation find them by these names.
    void requireModePictureNames() const;
    void convertListedFiles();
    void convertAndCloseMenus();
    // Looks the chosen drive's disc up on a worker; what it finds names the tracks (a chooser first when
    // several releases hold the disc), or lblDiscInfo says why nothing was found.
    void lookUpDisc();
    void discLookedUp();
    void useRelease(const metadata::Release& release, const QString& source);
    // No release names the disc (why says so): the disc's CD-Text names the tracks it has titles for,
    // and lblDiscInfo says which names the tracks have.
    void useDiscText(const QString& why);
    void showDiscInfo(const QString& text, const QString& details = {});

    settings::AppState& m_state;
    cdrom::Drive m_drive;   // the drive chosen in the drive list, with its table of contents
    std::array<QPointer<FormatMenu>, 4> m_menus;
    QPointer<convert::ConversionProgressWindow> m_progress;
    QPointer<convert::MirrorWindow> m_mirror;
    QPointer<HelpWindow> m_help;
    settings::OptionsWindow* m_options = nullptr;
    QPointer<cd::CdRunWindows> m_cdRun;   // the CD run going on, or null
    QPointer<cd::VerifyWindow> m_verify;  // Verify folder's window, or null
    QPointer<transform::TransformWindow> m_transform;   // without owner: the main window hides meanwhile
    bool m_ending = false;
    bool m_unloading = false;

    QComboBox* m_driveList = nullptr;        // DriveList: entry k is drive k of cdrom::listDrives()
    TrackListModel* m_tracks = nullptr;      // "File Name / Track", "Track Time"; row k is track k + 1
    QTreeView* m_trackList = nullptr;        // audiolist: shows m_tracks
    FileListModel* m_files = nullptr;        // "Source File" (full path), "File Length", "FileName"
    QTreeView* m_fileList = nullptr;         // lvConvert: shows m_files
    // The CD mode boxes: their handlers run on every change of value, from the user or from code.
    QCheckBox* m_mp3Box = nullptr;           // optMP3
    QCheckBox* m_wavBox = nullptr;           // Check4
    widgets::TextPicture* m_modeLabel = nullptr;       // lblAction: names the CD mode
    widgets::TextPicture* m_cdToMp3Picture = nullptr;  // picCDtoMP3
    widgets::TextPicture* m_cdToWavPicture = nullptr;  // picCDtoWAV
    widgets::TextPicture* m_discInfo = nullptr;        // lblDiscInfo: the look-up's release or why there is none
    // Each file mode's indicator and drop hint (picturesOf), by the mode's place in modes::FileModes.
    struct ModePictureWidgets {
        widgets::TextPicture* indicator = nullptr;
        widgets::TextPicture* dropHint = nullptr;
    };
    std::array<ModePictureWidgets, modes::FileModes.size()> m_modePictures;
    const ModePictureWidgets& modePictures(const modes::FileMode& mode) const
    {
        return m_modePictures[modes::indexOf(mode)];
    }
    metadata::DiscLookup m_lookedUp;         // written by the look-up, read once it has finished
    std::optional<metadata::Release> m_release;   // the release that named the tracks
    JobRunner m_lookup;                      // the disc look-up; after what it writes, so it ends first
    bool m_discLookups = true;

    // Toolbar: icon and text image of each action.
    widgets::ImageButton *m_convertIcon = nullptr, *m_convertWords = nullptr;       // Image2, Label5
    widgets::ImageButton *m_optionsIcon = nullptr, *m_optionsWords = nullptr;       // Image5, Label6
    widgets::ImageButton *m_checkAllIcon = nullptr, *m_checkAllWords = nullptr;     // Image3, Label8
    widgets::ImageButton *m_uncheckAllIcon = nullptr, *m_uncheckAllWords = nullptr; // Image4, Label9
    widgets::ImageButton *m_tagsIcon = nullptr, *m_tagsWords = nullptr;             // Image6, Label10
    widgets::ImageButton *m_transformIcon = nullptr, *m_transformWords = nullptr;   // Image17, Image16
    widgets::ImageButton *m_playerIcon = nullptr, *m_playerWords = nullptr;         // Picture3, Image20
    widgets::ImageButton *m_aboutIcon = nullptr, *m_aboutWords = nullptr;           // Image1, Label11
    widgets::ImageButton *m_helpIcon = nullptr, *m_helpWords = nullptr;             // Image7, Label7
    // Title strip: ImgHelpTop, ImgMinimizeTop1, ImgTopMinimize2, Image13.
    widgets::ImageButton *m_titleHelp = nullptr, *m_minimizeWords = nullptr, *m_minimizeIcon = nullptr,
                         *m_exitButton = nullptr;
    // Bottom panel: the CD mode images and the format menu buttons (by source group, as in modes::SourceGroups).
    widgets::ImageButton *m_cdToMp3Button = nullptr, *m_cdToWavButton = nullptr;   // cdtomp3, cdtowav
    std::array<widgets::ImageButton*, 4> m_formatButtons{};

    // Popup menus: mnuPopup on the track list, mnuConvert on the file list and the file-mode pictures.
    // The actions are the commands; the keys of the lists trigger the same actions.
    QMenu* m_trackMenu = nullptr;
    QMenu* m_moreMenu = nullptr;                 // mnuMoreFormats: one action per mode, named by its code
    widgets::ImageButton* m_moreButton = nullptr;  // cmdMoreFormats
    QAction *m_cdPlayerAction = nullptr, *m_optionsAction = nullptr, *m_renameAction = nullptr,
            *m_helpAction = nullptr, *m_convertToMp3Action = nullptr, *m_convertToWavAction = nullptr;
    QMenu* m_fileMenu = nullptr;
    QAction *m_playAction = nullptr, *m_addFileAction = nullptr, *m_removeSelectedAction = nullptr,
            *m_removeAllAction = nullptr, *m_editInfoAction = nullptr, *m_convertNowAction = nullptr;
    QAction* m_mirrorAction = nullptr;   // mnuMirror, in both menus
};

} // namespace tonvera::app
