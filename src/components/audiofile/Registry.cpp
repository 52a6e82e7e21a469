// The tables that choose a reader or a writer by a file's extension, and the parsing of SetWavFormat's text.
#include "components/audiofile/AudioBackends.h"
#include "components/audiofile/Stretches.h"

#include <QFileInfo>

namespace tonvera::audiofile {

namespace {

// Extensions are lower case because readersFor lowercases the file's suffix before comparing.
struct ReaderEntry {
    const char* extension;
    MakeReader make;
};

// Tried in this order for a matching extension; FFmpeg is then tried last for every file.
const ReaderEntry readerTable[] = {
    {"wav", makeSndfileReader},
    {"vox", makeVoxReader},
    {"ogg", makeVorbisReader},
    {"ogg", makeOpusReader},    // Ogg holding Opus under the Vorbis extension
    {"opus", makeOpusReader},
    {"flac", makeFlacReader},
};

struct WriterEntry {
    const char* extension;
    std::unique_ptr<AudioWriter> (*make)();
};

// The first entry with a matching extension is used, and each extension appears once.
const WriterEntry writerTable[] = {
    {"mp3", makeMp3Writer}, {"ogg", makeOggWriter}, {"wma", makeWmaWriter},
    {"wav", makeWavWriter}, {"vox", makeVoxWriter}, {"flac", makeFlacWriter},
    {"opus", makeOpusWriter}, {"m4a", makeM4aWriter},
};

} // namespace

// "Song.OGG" gives the Vorbis, Opus and FFmpeg readers in that order, while an unknown or missing
// extension gives only the FFmpeg reader.
std::vector<MakeReader> readersFor(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    std::vector<MakeReader> readers;
    for (const ReaderEntry& e : readerTable)
        if (ext == QLatin1String(e.extension))
            readers.push_back(e.make);
    readers.push_back(makeFfmpegReader);
    return readers;
}

// An extension with no entry returns nullptr.
std::unique_ptr<AudioWriter> writerFor(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    for (const WriterEntry& e : writerTable)
        if (ext == QLatin1String(e.extension))
            return e.make();
    return nullptr;
}

// Only MP3 and FLAC output have joiners; any other extension sets why and returns nullptr.
std::unique_ptr<StretchJoiner> stretchJoinerFor(const QString& path, int rate, int channels, int bits, qint64 length,
                                                const WriterSettings& settings, QString* why)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    const StreamFormat input{rate, channels, bits};
    if (ext == QLatin1String("mp3"))
        return makeMp3Joiner(path, input, length, settings, why);
    if (ext == QLatin1String("flac"))
        return makeFlacJoiner(path, input, length, settings, why);
    *why = QStringLiteral("%1 output is written by one encoder").arg(ext.toUpper());
    return nullptr;
}

// One value sets only bits ("24"), and three values fill WavSettings's fields in declaration
// order. Empty text keeps the defaults, and any other count fails.
bool parseWavFormat(const QString& text, WavSettings* out)
{
    // Empty parts are dropped, so "24," reads as one value while "16,,2" is two values and fails.
    const QStringList parts = text.split(',', Qt::SkipEmptyParts);
    QVector<int> values;
    for (const QString& p : parts) {
        bool ok = false;
        values.append(p.trimmed().toInt(&ok));
        // A value that is not a number or is negative rejects the whole text.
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
    // A bits of 0 passes only when the text gave no values, keeping the default.
    if (s.bits != 8 && s.bits != 16 && s.bits != 24 && s.bits != 32 && !(values.isEmpty() && s.bits == 0))
        return false;
    if (s.channels > 2)
        return false;
    *out = s;
    return true;
}

} // namespace tonvera::audiofile
