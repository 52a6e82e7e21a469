// The options window's Look-up...: where the disc look-up asks (MusicBrainz, gnudb as a fall-back, the
// Cover Art Archive) and what a rip does with the release's cover (its size, the largest accepted, a
// cover.jpg beside the tracks), and the CUETools database rips are checked against (its address, whether a
// rip that differs is repaired from its parity). OK keeps the choices for this run and in the settings file, and is refused
// with a line saying why while an address is not an http or https one; Cancel leaves them as they were.
#pragma once
#include "settings/LookupOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tonvera::settings {

class LookupDialog : public QDialog {
    Q_OBJECT
public:
    // overridden: the names of the environment variables that stand in for addresses (a note says so).
    LookupDialog(const LookupOptions& shown, const QStringList& overridden, QWidget* parent = nullptr);
    // The choices as the controls stand; an address that is not usable stays as it was shown.
    LookupOptions options() const;

public slots:
    void accept() override;

private:
    void showOptions(const LookupOptions& options);
    // The address typed into box ("musicbrainz.org" reads as https://musicbrainz.org); invalid when it is
    // not an http or https address.
    static QUrl addressIn(const QLineEdit* box);

    LookupOptions m_shown;
    QLineEdit* m_musicBrainz;   // txtMusicBrainz
    QCheckBox* m_useGnudb;      // chkGnudb
    QLineEdit* m_gnudb;         // txtGnudb: enabled while chkGnudb is checked
    QLineEdit* m_coverArt;      // txtCoverArt
    QComboBox* m_coverSize;     // cmbCoverSize: no cover, 250, 500, 1200 pixels, the original size
    QSpinBox* m_coverLimit;     // spnCoverLimit: megabytes
    QCheckBox* m_coverFile;     // chkCoverFile
    QLineEdit* m_ctdb;          // txtCtdb
    QCheckBox* m_ctdbRepair;    // chkCtdbRepair
    QLabel* m_error;            // lblLookupError: why OK was refused
};

} // namespace tonvera::settings
