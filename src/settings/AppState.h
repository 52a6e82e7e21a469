// The state the whole program shares: the conversion mode, the program's folder, the output folder of
// this run and the MP3 encoder values the options window remembers. main() owns the one instance and
// hands it to the windows and engines that need it; it is read and written on the user-interface thread.
#pragma once
#include "settings/EncoderOptions.h"

#include <QObject>
#include <QString>

namespace tonvera::settings {

class AppState : public QObject {
    Q_OBJECT
public:
    // programFolder: where the program lies (settings.ini goes beside it when that folder is writable).
    explicit AppState(QString programFolder, QObject* parent = nullptr);

    // The mode code: "CDTOMP3" at start, "CDTOWAV" or one of the sixteen file modes.
    QString mode() const { return m_mode; }
    void setMode(const QString& code) { m_mode = code; }

    QString programFolder() const { return m_programFolder; }

    // The output folder of this run as the options window remembers it (OK, the folder chooser).
    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& folder) { m_outputFolder = folder; }

    // The encoder values the options window remembers: written by its OK, shown at every showing.
    EncoderValues encoderValues() const { return m_encoder; }
    void setEncoderValues(const EncoderValues& values) { m_encoder = values; }

    // True while a file conversion job runs, in whichever conversion window: never a second one inside it.
    bool conversionRunning() const { return m_conversionRunning; }
    void setConversionRunning(bool running) { m_conversionRunning = running; }

    // Asks for the program to end; main() connects quitRequested to the event loop's exit.
    void requestQuit() { emit quitRequested(); }

signals:
    void quitRequested();

private:
    QString m_mode = QStringLiteral("CDTOMP3");
    QString m_programFolder;
    QString m_outputFolder;
    EncoderValues m_encoder = EncoderValues::startValues();
    bool m_conversionRunning = false;
};

} // namespace tonvera::settings
