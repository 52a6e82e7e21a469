// The main window: title strip, toolbar, the track list and the file list in one place, the drive list
// and the bottom panel with the CD mode boxes and the four format menu buttons. Its load step brings the
// program into its ready state; its Exit image ends the program.
//
// Other subsystems read and drive the public controls below directly; each one's objectName is its name.
#pragma once
#include "app/Modes.h"
#include "widgets/BorderlessWindow.h"
#include "components/audioinfo/AudioInformation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QUrl>
#include <QPointer>
#include <QTreeWidget>
#include <array>

class FormatMenu;
class ConversionProgressWindow;
class QAction;
class OptionsWindow;

class MainWindow : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: mode, program folder, then the steps of the other subsystems (see the .cpp). The
    // caller shows the window when it returns. askForMissingDrive false: without a CD drive start-up
    // does not show NoDriveDialog (a file conversion started from the command line has no use for it).
    void Form_Load(bool askForMissingDrive = true);
    // Start-up's drive step: selects entry 0 of DriveList and runs the drive selection (DriveList_Click).
    // With no entry, shows NoDriveDialog modally and returns false (start-up then ends there).
    bool SelectFirstDrive(bool askForMissingDrive = true);

    // Modes. SelectCdMode takes "CDTOMP3" or "CDTOWAV"; SelectFileMode one of the sixteen file codes.
    void SelectCdMode(const QString& code);
    void SelectFileMode(const QString& code);
    // SelectFileMode without its open dialog: the mode, its pictures, the file list shown and emptied.
    // False for a code that is not a file mode.
    bool ShowFileMode(const QString& code);
    void ShowTrackView();
    // Opens the format menu of a source group ("MP3", "WAV", "WMA", "OGG") below its button.
    void ShowFormatMenu(const QString& group);
    void CloseFormatMenus();
    // The loaded format menu of a group, or null.
    FormatMenu* formatMenu(const QString& group) const;

    // File list commands.
    void mnuAddFile_click();
    void AddFilesFromDialog(const modes::SourceGroup& group);
    void AddDroppedFiles(const QList<QUrl>& urls);
    void RemoveSelected();
    void mnuRemoveAll_click();
    void CheckAll();
    void UncheckAll();
    // Rename the selected track through RenameDialog (the track list only, in any mode).
    void Rename();

    // Start Convert: clears the CD flags, makes sure the output folder (txtOutPath) exists - reporting
    // it and starting nothing when it cannot be created - then converts by the mode: the file list
    // through the conversion window, or the checked tracks (MP3 when optMP3 is checked, else WAV), each
    // with its own progress window. A Start Convert while a CD run is going on does nothing.
    void StartConvert();
    void BeginConvert();
    // The file branch: shows the conversion window once when a row is checked; its job does the rest.
    void ConvertListedFiles();
    // The conversion window while one is shown, or null.
    ConversionProgressWindow* conversionWindow() const;

    // Reads the settings file into the options window, which it loads hidden; txtOutPath follows that
    // window's folder from then on.
    void ReadSettings();
    // Shows the options window, not modal, owned by the main window.
    void showOptions();
    // The options window (loaded by ReadSettings at start-up, null before).
    OptionsWindow* optionsWindow() const { return m_options; }
    // A drive was chosen in DriveList: the track list is refilled from the disc in it.
    void DriveList_Click();

    // Exit: closes the format menus now and ends the program about 300 ms later (frmdummy's Timer1).
    void ExitProgram();
    void Minimize();

    // Output folder of CD conversion (hidden).
    QLineEdit* txtOutPath = nullptr;
    // CD drives; entry k stands for record k of the drive layer's CD list.
    QComboBox* DriveList = nullptr;
    // Track list (CD modes): columns "File Name / Track", "Track Time"; row k is track k.
    QTreeWidget* audiolist = nullptr;
    // File list (file modes): columns "Source File" (full path), "File Length", "FileName".
    QTreeWidget* lvConvert = nullptr;
    // CD mode boxes: their handlers run on every change of value, from the user or from code.
    QCheckBox* optMP3 = nullptr;
    QCheckBox* Check4 = nullptr;
    tonvera::widgets::TextPicture* lblAction = nullptr;
    tonvera::widgets::TextPicture* picCDtoMP3 = nullptr;
    tonvera::widgets::TextPicture* picCDtoWAV = nullptr;

    // Toolbar: icon and text image of each action.
    tonvera::widgets::ImageButton *Image2 = nullptr, *Label5 = nullptr;   // Start Convert
    tonvera::widgets::ImageButton *Image5 = nullptr, *Label6 = nullptr;   // Options
    tonvera::widgets::ImageButton *Image3 = nullptr, *Label8 = nullptr;   // Check All
    tonvera::widgets::ImageButton *Image4 = nullptr, *Label9 = nullptr;   // Uncheck All
    tonvera::widgets::ImageButton *Image6 = nullptr, *Label10 = nullptr;  // ID3v2 Tag Editor
    tonvera::widgets::ImageButton *Image17 = nullptr, *Image16 = nullptr; // Audio Transform
    tonvera::widgets::ImageButton *Picture3 = nullptr, *Image20 = nullptr; // Player
    tonvera::widgets::ImageButton *Image1 = nullptr, *Label11 = nullptr;  // About Us
    tonvera::widgets::ImageButton *Image7 = nullptr, *Label7 = nullptr;   // Help
    // Title strip.
    tonvera::widgets::ImageButton *ImgHelpTop = nullptr, *ImgMinimizeTop1 = nullptr, *ImgTopMinimize2 = nullptr,
                        *Image13 = nullptr;
    // Bottom panel: the CD mode images and the format menu buttons (by source group, as in modes::SourceGroups).
    tonvera::widgets::ImageButton *cdtomp3 = nullptr, *cdtowav = nullptr;
    std::array<tonvera::widgets::ImageButton*, 4> formatButtons{};

    // Popup menus: mnuPopup on the track list, mnuConvert on the file list and the file-mode pictures.
    // The actions are the commands; the keys of the lists trigger the same actions.
    QMenu* mnuPopup = nullptr;
    QAction *play = nullptr, *Optionmenu = nullptr, *mnuChangeName = nullptr, *Help = nullptr,
            *mp3convert = nullptr, *wavconvert = nullptr;
    QMenu* mnuConvert = nullptr;
    QAction *mnuPlay = nullptr, *mnuAddFile = nullptr, *mnuRemoveSelected = nullptr, *mnuRemoveAll = nullptr,
            *mnuEdit = nullptr, *mnuConvertNow = nullptr;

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
    void buildTitleStrip();
    void buildToolbar();
    void buildLists();
    void buildModePictures();
    void buildBottomPanel();
    void buildMenus();
    bool listEvent(QObject* watched, QEvent* event);
    void addFileRow(const QString& path, bool atTop);
    void closesFormatMenusOnClick(QWidget* widget);
    void showDropHintOfMode();
    void hideDropHintsOfGroup(const modes::SourceGroup& group);

    std::array<QPointer<FormatMenu>, 4> m_menus;
    QPointer<ConversionProgressWindow> m_progress;
    tonvera::AudioInformation AudioInform1;
    OptionsWindow* m_options = nullptr;
    bool m_ending = false;
    bool m_cdRunning = false;
    bool m_unloading = false;
};
