// The options window: the output folder and the MP3 encoder's choices for CD extraction. Start-up loads it
// hidden and it lives for the whole run; the main window shows it not modal. Its controls hold either what
// the user is changing or the remembered values (settings::remembered()): OK remembers them and writes the
// settings file, Close (or Escape) puts the remembered ones back, and every showing starts from them.
#pragma once
#include "widgets/BorderlessWindow.h"
#include "settings/EncoderOptions.h"
#include "settings/SettingsFile.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class FolderChooser;

class OptionsWindow : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    // appPath: the program's folder (strAppPath), where the settings file lies. owner: the main window.
    explicit OptionsWindow(const QString& appPath, QWidget* owner = nullptr);

    // Start-up: the settings file's folder (or the default folder) becomes strOutFolder and Text1.
    void ReadSettings();
    // Start-up: the encoder choices every run starts from become the remembered ones and show in the controls.
    void setStartValues();
    // Writes Text1 to the settings file. On failure shows a message naming the file and returns false.
    bool SaveSettings();

    // The encoder values as the controls stand: what Start Convert builds the encoder configuration from.
    settings::EncoderValues encoderValues() const;

    // Shows the window not modal over its owner, or raises it when it is shown already.
    void present();

    // Makes folder the output folder of this run: strOutFolder, Text1 and outFolderChanged. The folder
    // chooser's OK ends here.
    void useFolder(const QString& folder);

    // The folder chooser, once Browse... has opened it (null before).
    FolderChooser* browseWindow() const;

    // Shows a warning over this window, or over the owner while this one is hidden, without waiting for it
    // (never blocks the event loop).
    void showMessage(const QString& text);

    QLineEdit* Text1;          // the output folder; the user cannot edit it
    tonvera::widgets::ImageButton* cdtomp3; // "Browse...": opens the folder chooser
    QComboBox* cmbQuality;     // drop-down list of settings::qualityEntries()
    QComboBox* cmbBitrate;     // editable; settings::bitrateEntries() or a bit rate of one's own
    QCheckBox* chkCopyright;
    QCheckBox* chkOriginal;
    QCheckBox* chkPrivate;
    QCheckBox* chkCRC;
    tonvera::widgets::ImageButton* Image2; // the picture labels: a click toggles their check box
    tonvera::widgets::ImageButton* Image3;
    tonvera::widgets::ImageButton* Image4;
    tonvera::widgets::ImageButton* Image5;
    tonvera::widgets::ImageButton* Label13; // "OK"

signals:
    // The output folder of this run changed (OK, or a folder chosen in the folder chooser). The main window
    // keeps txtOutPath equal to it, so CD extraction and file conversion use one folder.
    void outFolderChanged(const QString& folder);

public slots:
    // Close image and Escape: the unconfirmed changes give way to the remembered values; the window hides.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void confirm();
    void showRemembered();
    void showEncoderValues(const settings::EncoderValues& values);
    void openBrowse();

    settings::SettingsFile m_settingsFile;
    QPointer<FolderChooser> m_browse;
};
