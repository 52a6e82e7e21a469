// The tables that choose a reader or a writer by a file's extension, and the settings tables.
#include "components/audiofile/AudioBackends.h"

#include <QFileInfo>

namespace tonvera::audiofile {

namespace {

struct ReaderEntry {
    const char* extension;
    std::unique_ptr<AudioReader> (*make)();
};

// Tried in this order for a matching extension; FFmpeg is then tried last for every file.
const ReaderEntry readerTable[] = {
    {"wav", makeSndfileReader},
    {"vox", makeVoxReader},
    {"ogg", makeVorbisReader},
};

struct WriterEntry {
    const char* extension;
    std::unique_ptr<AudioWriter> (*make)();
};

const WriterEntry writerTable[] = {
    {"mp3", makeMp3Writer}, {"ogg", makeOggWriter}, {"wma", makeWmaWriter},
    {"wav", makeWavWriter}, {"vox", makeVoxWriter},
};

constexpr WmaProfile wmaProfileTable[] = {
    {10, 22050, 1, 32}, {20, 32000, 2, 64}, {40, 44100, 2, 96}, {41, 44100, 2, 128},
    {42, 44100, 2, 160}, {43, 44100, 2, 192}, {50, 48000, 2, 192},
};

constexpr VoxVariant voxVariantTable[] = {{0, 8000}, {1, 6000}};

} // namespace

std::vector<std::unique_ptr<AudioReader>> readersFor(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    std::vector<std::unique_ptr<AudioReader>> readers;
    for (const ReaderEntry& e : readerTable)
        if (ext == QLatin1String(e.extension))
            readers.push_back(e.make());
    readers.push_back(makeFfmpegReader());
    return readers;
}

std::unique_ptr<AudioWriter> writerFor(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    for (const WriterEntry& e : writerTable)
        if (ext == QLatin1String(e.extension))
            return e.make();
    return nullptr;
}

std::span<const WmaProfile> wmaProfiles() { return wmaProfileTable; }
std::span<const VoxVariant> voxVariants() { return voxVariantTable; }

namespace {
template <class Entry>
const Entry* findNumber(std::span<const Entry> table, int number)
{
    for (const Entry& e : table)
        if (e.number == number)
            return &e;
    return nullptr;
}
} // namespace

const WmaProfile* findWmaProfile(int number) { return findNumber(wmaProfiles(), number); }
const VoxVariant* findVoxVariant(int number) { return findNumber(voxVariants(), number); }

bool parseWavFormat(const QString& text, WavSettings* out)
{
    const QStringList parts = text.split(',', Qt::SkipEmptyParts);
    QVector<int> values;
    for (const QString& p : parts) {
        bool ok = false;
        values.append(p.trimmed().toInt(&ok));
        if (!ok || values.last() < 0)
            return false;
    }
    WavSettings s;
    if (values.size() == 1)
        s.bits = values[0];
    else if (values.size() == 3)
        s = {values[0], values[1], values[2]};
    else if (!values.isEmpty())
        return false;
    if (s.bits != 8 && s.bits != 16 && s.bits != 24 && s.bits != 32)
        return false;
    if (s.channels > 2)
        return false;
    *out = s;
    return true;
}

} // namespace tonvera::audiofile
