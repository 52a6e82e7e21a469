// The options window: the output folder, the MP3 encoder's choices for CD extraction, how CD tracks are
// read (mode and offset), (Look-up...) the disc look-up's servers and covers, (Formats...) the qualities of
// the other targets, and how outputs are named (a template), whether a file conversion keeps the sources'
// folder tree, and ReplayGain. The folder, the read mode and offset, the look-up's and the formats'
// choices are kept in the settings file. Start-up loads it
// hidden and it lives for the whole run; the main window shows it not modal. Its controls hold either what
// the user is changing or the remembered values (AppState): OK remembers them and writes the
// settings file, Close (or Escape) puts the remembered ones back, and every showing starts from them.
#pragma once
#include "widgets/BorderlessWindow.h"
#include "settings/EncoderOptions.h"
#include "settings/NamingOptions.h"
#include "settings/ReadOptions.h"
#include "settings/SettingsFile.h"

#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QSpinBox;

namespace tonvera::settings {

class AppState;
class FolderChooser;

class OptionsWindow : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    // state: where the remembered folder and encoder values live; its program folder holds the settings
    // file. owner: the main window.
    explicit OptionsWindow(AppState& state, QWidget* owner = nullptr);

    // Shows the encoder choices every run starts from and makes them the remembered ones.
    void setStartValues();
    // Writes the remembered folder and options to the settings file. On failure shows a message naming the
    // file and returns false.
    bool saveSettings();

    // The encoder values as the controls stand: what Start Convert builds the encoder configuration from.
    EncoderValues encoderValues() const;
    // The naming choices as the controls stand.
    NamingOptions namingOptions() const;
    // The read mode and offset as the controls stand (a rip uses the remembered ones: AppState).
    ReadOptions readOptions() const;
    // The output folder as the window shows it.
    QString folder() const;

    // Shows the window not modal over its owner, or raises it when it is shown already.
    void present();

    // Makes folder the output folder of this run: remembered, shown and sent by outFolderChanged. The
    // folder chooser's OK ends here.
    void useFolder(const QString& folder);

    // The folder chooser, once Browse... has opened it (null before).
    FolderChooser* browseWindow() const;

    // Shows a warning over this window, or over the owner while this one is hidden, without waiting for it
    // (never blocks the event loop).
    void showMessage(const QString& text);

signals:
    // The output folder of this run changed (OK, or a folder chosen in the folder chooser). The main window
    // keeps its CD output folder equal to it, so CD extraction and file conversion use one folder.
    void outFolderChanged(const QString& folder);

public slots:
    // Close image and Escape: the unconfirmed changes give way to the remembered values; the window hides.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void confirm();
    void showRemembered();
    void showEncoderValues(const EncoderValues& values);
    void showNamingOptions(const NamingOptions& options);
    void showReadOptions(const ReadOptions& options);
    void openBrowse();
    void openFormats();
    void openLookup();
    // Opens dialog (not modal, deleted when closed); its OK runs keep, which remembers the choices and
    // writes them to the settings file, or returns false with why not: a message then adds forThisRun.
    void openKeeping(QDialog* dialog, const std::function<bool(QString*)>& keep, const QString& forThisRun);

    AppState& m_state;
    SettingsFile m_settingsFile;
    QPointer<FolderChooser> m_browse;
    QLineEdit* m_folder;                    // Text1: the output folder; the user cannot edit it
    widgets::ImageButton* m_browseButton;   // cdtomp3: "Browse..." opens the folder chooser
    QComboBox* m_quality;                   // cmbQuality: drop-down list of qualityEntries()
    QComboBox* m_bitrate;                   // cmbBitrate: editable; bitrateEntries() or a rate of one's own
    QCheckBox* m_copyright;
    QCheckBox* m_original;
    QCheckBox* m_private;
    QCheckBox* m_crc;
    // The picture labels: a click toggles their check box.
    widgets::ImageButton* m_copyrightLabel;
    widgets::ImageButton* m_originalLabel;
    widgets::ImageButton* m_privateLabel;
    widgets::ImageButton* m_crcLabel;
    widgets::ImageButton* m_ok;             // Label13
    widgets::ImageButton* m_formatsButton;  // cmdFormats: "Formats..." opens the target qualities (FormatsDialog)
    QComboBox* m_names;                     // cmbNames: editable; offeredNameTemplates() or one's own
    QComboBox* m_replayGain;                // cmbReplayGain: Off, Track, Album
    QCheckBox* m_keepTree;                  // chkKeepTree, with its picture label imgKeepTree
    widgets::ImageButton* m_keepTreeLabel;
    QComboBox* m_readMode;                  // cmbReadMode: Secure, Burst
    QSpinBox* m_readOffset;                 // spnReadOffset: samples
    widgets::ImageButton* m_lookupButton;   // cmdLookup: "Look-up..." opens LookupDialog
};

} // namespace tonvera::settings
