#include "settings/ui/LookupDialog.h"

#include "components/net/HttpGet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tonvera::settings {

namespace {

QLineEdit* addressBox(const char* name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumWidth(320);
    return box;
}

QCheckBox* checkBox(const char* name, const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

LookupDialog::LookupDialog(const LookupOptions& shown, const QStringList& overridden, QWidget* parent)
    : QDialog(parent), m_shown(shown)
{
    setObjectName(QStringLiteral("frmLookup"));
    setWindowTitle(tr("Look-up"));
    // The options window's dark check boxes (light words, no gap) would not show on the dialog's face.
    setStyleSheet(QStringLiteral("QCheckBox { color: %1; spacing: 6px; }").arg(palette().color(QPalette::WindowText).name()));
    auto* note = new QLabel(tr("When a disc's tracks are listed, Tonvera asks MusicBrainz for its release; the "
                               "release's titles name the tracks and its front cover goes into every ripped file."),
                            this);
    note->setWordWrap(true);

    m_musicBrainz = addressBox("txtMusicBrainz", this);
    m_useGnudb = checkBox("chkGnudb", tr("Ask gnudb when MusicBrainz knows no release"), this);
    m_gnudb = addressBox("txtGnudb", this);
    connect(m_useGnudb, &QCheckBox::toggled, m_gnudb, &QWidget::setEnabled);
    m_coverArt = addressBox("txtCoverArt", this);
    m_coverSize = new QComboBox(this);
    m_coverSize->setObjectName(QStringLiteral("cmbCoverSize"));
    m_coverSize->addItem(tr("No cover"), LookupOptions::NoCover);
    for (int pixels : offeredCoverSizes())
        m_coverSize->addItem(pixels == 0 ? tr("Original size") : tr("%1 pixels").arg(pixels), pixels);
    m_coverLimit = new QSpinBox(this);
    m_coverLimit->setObjectName(QStringLiteral("spnCoverLimit"));
    m_coverLimit->setRange(1, LookupOptions::MaxCoverMegabytes);
    m_coverLimit->setSuffix(tr(" MB"));
    m_coverLimit->setToolTip(tr("A larger cover is not used: the tracks go without one."));
    m_coverFile = checkBox("chkCoverFile", tr("Save the cover as cover.jpg beside the tracks"), this);
    m_coverFile->setToolTip(tr("A cover.jpg that is there already is left as it is."));
    const auto coverChosen = [this] {
        const bool cover = m_coverSize->currentData().toInt() != LookupOptions::NoCover;
        m_coverArt->setEnabled(cover);
        m_coverLimit->setEnabled(cover);
        m_coverFile->setEnabled(cover);
    };
    connect(m_coverSize, &QComboBox::currentIndexChanged, this, coverChosen);
    m_ctdb = addressBox("txtCtdb", this);
    m_ctdbRepair = checkBox("chkCtdbRepair", tr("Repair a rip that differs from the CUETools database"), this);
    m_ctdbRepair->setToolTip(tr("Damage within the database's parity is mended before the tracks are final; "
                                "the log says how many samples were repaired."));

    auto* form = new QFormLayout;
    const auto row = [&](const QString& label, QWidget* field) {
        auto* l = new QLabel(label, this);
        l->setBuddy(field);
        form->addRow(l, field);
    };
    row(tr("&MusicBrainz server:"), m_musicBrainz);
    form->addRow(QString(), m_useGnudb);
    row(tr("&gnudb server:"), m_gnudb);
    row(tr("Cover &Art Archive:"), m_coverArt);
    row(tr("Cover &size:"), m_coverSize);
    row(tr("&Largest cover:"), m_coverLimit);
    form->addRow(QString(), m_coverFile);
    row(tr("CUE&Tools database:"), m_ctdb);
    form->addRow(QString(), m_ctdbRepair);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("lblLookupError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #d03030;"));
    m_error->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                         | QDialogButtonBox::RestoreDefaults, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QAbstractButton::clicked, this,
            [this] { showOptions(LookupOptions()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(form);
    if (!overridden.isEmpty()) {
        auto* overrideNote = new QLabel(tr("%1 set in the environment: it is asked in place of the address above.")
                                             .arg(overridden.join(QStringLiteral(", "))),
                                         this);
        overrideNote->setObjectName(QStringLiteral("lblLookupOverride"));
        overrideNote->setWordWrap(true);
        layout->addWidget(overrideNote);
    }
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    showOptions(shown);
    coverChosen();
}

void LookupDialog::showOptions(const LookupOptions& options)
{
    m_musicBrainz->setText(options.musicBrainz.toDisplayString());
    m_useGnudb->setChecked(options.useGnudb);
    m_gnudb->setText(options.gnudb.toDisplayString());
    m_gnudb->setEnabled(options.useGnudb);
    m_coverArt->setText(options.coverArt.toDisplayString());
    m_coverSize->setCurrentIndex(qMax(0, m_coverSize->findData(options.coverPixels)));
    m_coverLimit->setValue(options.coverMegabytes);
    m_coverFile->setChecked(options.saveCoverFile);
    m_ctdb->setText(options.ctdb.toDisplayString());
    m_ctdbRepair->setChecked(options.ctdbRepair);
    m_error->hide();
}

QUrl LookupDialog::addressIn(const QLineEdit* box)
{
    QString text = box->text().trimmed();
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl address(text, QUrl::StrictMode);
    return net::isWebAddress(address) ? address : QUrl();
}

LookupOptions LookupDialog::options() const
{
    LookupOptions options;
    const auto take = [](const QLineEdit* box, const QUrl& shown) {
        const QUrl address = addressIn(box);
        return address.isValid() ? address : shown;
    };
    options.musicBrainz = take(m_musicBrainz, m_shown.musicBrainz);
    options.useGnudb = m_useGnudb->isChecked();
    options.gnudb = take(m_gnudb, m_shown.gnudb);
    options.coverArt = take(m_coverArt, m_shown.coverArt);
    options.coverPixels = m_coverSize->currentData().toInt();
    options.coverMegabytes = m_coverLimit->value();
    options.saveCoverFile = m_coverFile->isChecked();
    options.ctdb = take(m_ctdb, m_shown.ctdb);
    options.ctdbRepair = m_ctdbRepair->isChecked();
    return options;
}

void LookupDialog::accept()
{
    for (QLineEdit* box : {m_musicBrainz, m_gnudb, m_coverArt, m_ctdb}) {
        if (!addressIn(box).isValid()) {
            m_error->setText(tr("\"%1\" is not an http or https address.").arg(box->text().trimmed()));
            m_error->show();
            box->setFocus();
            box->selectAll();
            return;
        }
    }
    QDialog::accept();
}

} // namespace tonvera::settings
