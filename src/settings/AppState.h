// The state the whole program shares: the conversion mode, the program's folder, the output folder of
// this run and the MP3 encoder values the options window remembers. main() owns the one instance and
// hands it to the windows and engines that need it; it is written on the user-interface thread, and the
// mode code may also be read from other threads.
#pragma once
#include "settings/TargetQualities.h"
#include "settings/EncoderOptions.h"
#include "settings/LookupOptions.h"
#include "settings/NamingOptions.h"
#include "settings/OutputFolder.h"
#include "settings/ReadOptions.h"
#include "settings/ServiceOverrides.h"

#include <QMutex>
#include <QObject>
#include <QString>

namespace tonvera::settings {

class SettingsFile;

class AppState : public QObject {
    Q_OBJECT
public:
    // programFolder: where the program lies (settings.ini goes beside it when that folder is writable).
    explicit AppState(QString programFolder, QObject* parent = nullptr);

    // The mode code: "CDTOMP3" at start, "CDTOWAV" or one of the sixteen file modes.
    // Callable from any thread.
    QString mode() const
    {
        QMutexLocker lock(&m_modeLock);
        return m_mode;
    }
    void setMode(const QString& code)
    {
        QMutexLocker lock(&m_modeLock);
        m_mode = code;
    }

    QString programFolder() const { return m_programFolder; }

    // The output folder of this run (the options window's OK, the folder chooser, --out): the one folder
    // CD extraction and file conversion write into.
    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& folder) { m_outputFolder = folder; }

    // The encoder values the options window remembers: written by its OK, shown at every showing.
    EncoderValues encoderValues() const { return m_encoder; }
    void setEncoderValues(const EncoderValues& values) { m_encoder = values; }

    // The qualities of the conversion targets (the options window's Formats, kept in the settings file).
    settings::TargetQualities targetQualities() const { return m_qualities; }
    void setTargetQualities(const settings::TargetQualities& qualities) { m_qualities = qualities; }
    // Output names, folder tree and ReplayGain as the options window remembers them (OK).
    NamingOptions namingOptions() const { return m_naming; }
    void setNamingOptions(const NamingOptions& options) { m_naming = options; }
    // How CD rips read (the options window's OK) and what the disc look-up asks (its Look-up...); both
    // kept in the settings file.
    ReadOptions readOptions() const { return m_read; }
    void setReadOptions(const ReadOptions& options) { m_read = options; }
    LookupOptions lookupOptions() const { return m_lookup; }
    void setLookupOptions(const LookupOptions& options) { m_lookup = options; }

    // The addresses main() found in its environment in place of the public services'.
    ServiceOverrides serviceOverrides() const { return m_overrides; }
    void setServiceOverrides(const ServiceOverrides& overrides) { m_overrides = overrides; }

    // Takes what the settings file keeps (output folder, target qualities, read, look-up and naming
    // options) as this run's; a missing file or line gives the defaults. main() calls it at start.
    void loadSettings(const SettingsFile& file);
    // Keeps the output folder, and the read and naming options where they differ from the file's (a file
    // that holds just a folder stays one line). False, with why, when the file cannot be written.
    bool saveSettings(const SettingsFile& file, QString* why) const;

    // Asks for the program to end; main() connects quitRequested to the event loop's exit.
    void requestQuit() { emit quitRequested(); }

signals:
    void quitRequested();

private:
    mutable QMutex m_modeLock;
    QString m_mode = QStringLiteral("CDTOMP3");
    QString m_programFolder;
    QString m_outputFolder = defaultOutFolder();
    EncoderValues m_encoder = EncoderValues::startValues();
    settings::TargetQualities m_qualities;
    NamingOptions m_naming;
    ReadOptions m_read;
    LookupOptions m_lookup;
    ServiceOverrides m_overrides;
};

} // namespace tonvera::settings
