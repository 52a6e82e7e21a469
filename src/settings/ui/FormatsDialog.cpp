#include "settings/ui/FormatsDialog.h"

#include "components/audiofile/AudioFileSettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tonvera::settings {

namespace {

// A list of (text, value) entries; the entry of value is selected (the first when none has it).
QComboBox* choice(const char* name, const QList<std::pair<QString, int>>& entries, int value, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const auto& [text, data] : entries)
        box->addItem(text, data);
    box->setCurrentIndex(qMax(0, box->findData(value)));
    return box;
}

QList<std::pair<QString, int>> rates(std::initializer_list<int> kbps, const QString& own = {})
{
    QList<std::pair<QString, int>> entries;
    if (!own.isEmpty())
        entries.append({own, -1});
    for (int k : kbps)
        entries.append({QStringLiteral("%1 kbit/s").arg(k), k});
    return entries;
}

// The MP3 list holds the bit rates by their number and the VBR qualities as VbrEntry + quality.
constexpr int VbrEntry = 1000;

std::optional<int> optionalOf(const QComboBox* box)
{
    const int value = box->currentData().toInt();
    return value < 0 ? std::nullopt : std::optional<int>(value);
}

} // namespace

FormatsDialog::FormatsDialog(const settings::TargetQualities& shown, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFormats"));
    setWindowTitle(tr("Formats"));
    auto* note = new QLabel(tr("These settings apply to file conversions and to CD to FLAC, Opus and M4A. "
                               "CD to MP3 uses the MP3 Encoder's Quality and Bit Rate of the Options, or the MP3 "
                               "VBR quality chosen here."),
                            this);
    note->setWordWrap(true);

    QList<std::pair<QString, int>> mp3 = rates({64, 96, 128, 160, 192, 256, 320}, tr("Mode's own (WAV to MP3 320, others 128)"));
    // LAME's VBR presets with the average bit rate each gives on music.
    static constexpr int vbrKbps[] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};
    for (int q = audiofile::Mp3VbrMin; q <= audiofile::Mp3VbrMax; ++q)
        mp3.append({tr("VBR V%1 (about %2 kbit/s)").arg(q).arg(vbrKbps[q]), VbrEntry + q});
    m_mp3 = choice("cmbMp3Quality", mp3, shown.mp3Vbr ? VbrEntry + *shown.mp3Vbr : shown.mp3BitRate.value_or(-1), this);
    m_mp3->setToolTip(tr("A constant bit rate, or a VBR quality (LAME -V0 best to -V9 smallest)"));
    m_ogg = choice("cmbOggQuality", rates({64, 96, 128, 160, 192, 256, 320}, tr("Mode's own (128)")),
                   shown.oggBitRate.value_or(-1), this);
    QList<std::pair<QString, int>> profiles{{tr("Mode's own (profile 41)"), -1}};
    for (const audiofile::WmaProfile& p : audiofile::wmaProfiles())
        profiles.append({tr("%1: %2 Hz, %3 channel(s), %4 kbit/s").arg(p.number).arg(p.rate).arg(p.channels).arg(p.bitRateKbps),
                         p.number});
    m_wma = choice("cmbWmaQuality", profiles, shown.wmaProfile.value_or(-1), this);
    QList<std::pair<QString, int>> levels;
    for (int level = audiofile::FlacLevelMin; level <= audiofile::FlacLevelMax; ++level)
        levels.append({level == 5 ? tr("5 (default)") : QString::number(level), level});
    m_flac = choice("cmbFlacLevel", levels, shown.flacLevel, this);
    m_opus = choice("cmbOpusBitrate", rates({6, 16, 24, 32, 48, 64, 96, 128, 160, 192, 256}), shown.opusBitRate, this);
    m_aac = choice("cmbAacBitrate", rates({64, 96, 128, 160, 192, 256, 320}), shown.aacBitRate, this);
    m_m4a = choice("cmbM4aCodec", {{tr("AAC"), 0}, {tr("ALAC (lossless)"), 1}}, shown.m4aLossless ? 1 : 0, this);

    auto* form = new QFormLayout;
    const auto row = [&](const QString& label, QComboBox* box) {
        auto* l = new QLabel(label, this);
        l->setBuddy(box);
        form->addRow(l, box);
    };
    row(tr("&MP3 (files):"), m_mp3);
    row(tr("O&gg Vorbis:"), m_ogg);
    row(tr("&WMA:"), m_wma);
    row(tr("&FLAC level:"), m_flac);
    row(tr("O&pus:"), m_opus);
    row(tr("M4A &codec:"), m_m4a);
    row(tr("&AAC:"), m_aac);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

settings::TargetQualities FormatsDialog::qualities() const
{
    settings::TargetQualities q;
    const int mp3 = m_mp3->currentData().toInt();
    if (mp3 >= VbrEntry)
        q.mp3Vbr = mp3 - VbrEntry;
    else
        q.mp3BitRate = optionalOf(m_mp3);
    q.oggBitRate = optionalOf(m_ogg);
    q.wmaProfile = optionalOf(m_wma);
    q.flacLevel = m_flac->currentData().toInt();
    q.opusBitRate = m_opus->currentData().toInt();
    q.aacBitRate = m_aac->currentData().toInt();
    q.m4aLossless = m_m4a->currentData().toInt() == 1;
    return q;
}

} // namespace tonvera::settings
