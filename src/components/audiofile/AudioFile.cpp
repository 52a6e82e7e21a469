/*
 * Reads one audio file or writes one, through the backend readers and writers picked by extension.
 * openRead tries readers in turn until one opens the file. openWrite creates a writer for the
 * input format set by setInputFormat and the target settings given before it. When the writer's
 * layout differs, a SampleConverter sits between writeSamples and the writer. Each operation
 * records its outcome through succeed() or fail(), and fail() also emits fileError. close()
 * finishes the output and deletes it when finishing failed.
 */
#include "components/audiofile/AudioFile.h"

#include "components/audiofile/AudioBackends.h"
#include "components/audioinfo/FileAccess.h"

#include <QFile>
#include <QFileInfo>

namespace tonvera {

using namespace audiofile;


AudioFile::AudioFile(QObject* parent) : QObject(parent) {}

AudioFile::~AudioFile() { close(); }

// The code and the reason are kept for the caller to read after the call, and the signal is
// emitted for every failure.
void AudioFile::fail(ResultCode code, const QString& why)
{
    m_lastResult = code;
    m_lastError = why;
    emit fileError(code);
}

void AudioFile::openRead(const QString& fileName, int keepChannels)
{
    // Opening for reading first finishes any write in progress.
    close();
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        // A missing file, an unreadable file and something that is not a file (a directory, say)
        // each get their own reason, all under ErrorNotFound.
        fail(ErrorNotFound, !info.exists()                        ? audioinfo::missingFileText(fileName)
                            : info.isFile() && !info.isReadable() ? QStringLiteral("permission denied")
                                                                  : QStringLiteral("not a readable file"));
        return;
    }
    if (info.size() == 0) {
        fail(ErrorCorrupt, QStringLiteral("the file is empty"));
        return;
    }
    {
        // The system's own reason (too many open files, no permission...) rather than a guess later.
        QFile probe(fileName);
        // The probe lives only in this scope and is closed at once. It exists to get the system's
        // message.
        if (!probe.open(QIODevice::ReadOnly)) {
            fail(ErrorNotFound, QStringLiteral("cannot open the file: %1").arg(probe.errorString()));
            return;
        }
    }
    // A reader that answers NotMine passes the file to the next one, while the first Failed ends
    // the search with that reader's reason.
    for (MakeReader makeReader : readersFor(fileName)) {
        std::unique_ptr<AudioReader> reader = makeReader();
        // Example: a keepChannels of 0 becomes 2, so stereo is always kept.
        reader->setKeepChannels(qBound(2, keepChannels, int(MaxChannels)));
        const OpenOutcome outcome = reader->open(fileName);
        if (outcome.kind == OpenOutcome::Opened) {
            // The callers' blocks grow with the rate and the channels: a header claiming what no real
            // file holds is damaged, not an invitation to allocate gigabytes.
            const StreamFormat format = reader->fileFormat();
            // A reader rejected here is destroyed on return and is not kept.
            if (format.rate < 1 || format.rate > MaxSampleRate || format.channels < 1 || format.channels > MaxChannels) {
                fail(ErrorCorrupt, QStringLiteral("damaged header: it claims %1 Hz and %2 channel(s)")
                                       .arg(format.rate).arg(format.channels));
                return;
            }
            m_reader = std::move(reader);
            succeed();
            return;
        }
        if (outcome.kind == OpenOutcome::Failed) {
            fail(ResultCode(outcome.code), outcome.why);
            return;
        }
    }
    // Reached when every reader answered NotMine or none was registered.
    fail(ErrorUnsupported, QStringLiteral("not an audio file we can read"));
}

template <class Sample>
QVector<Sample> AudioFile::readBlock(int frames)
{
    QVector<Sample> samples;
    if (!m_reader) {
        fail(ErrorNotOpen, QStringLiteral("no file open for reading"));
        return samples;
    }
    // A request for zero or fewer frames counts as a success with an empty block.
    if (frames <= 0) {
        succeed();
        return samples;
    }
    const int channels = m_reader->channels();
    // Sized for the whole request, then shrunk to what came back: 4096 stereo frames allocate 8192
    // samples, and 1000 frames read leave 2000.
    samples.resize(qsizetype(frames) * channels);
    qint64 got;
    // The sample size picks the narrow or the wide read at compile time.
    if constexpr (sizeof(Sample) == 2)
        got = m_reader->read(samples.data(), frames);
    else
        got = m_reader->readWide(samples.data(), frames);
    samples.resize(qsizetype(got) * channels);
    // Zero frames with no error is the end of the data and counts as a success. Only zero frames
    // with an error is ErrorDecode.
    if (got == 0 && !m_reader->error().isEmpty())
        fail(ErrorDecode, m_reader->error());
    else
        succeed();
    return samples;
}

QVector<qint16> AudioFile::readSamples(int frames) { return readBlock<qint16>(frames); }
QVector<qint32> AudioFile::readSamplesWide(int frames) { return readBlock<qint32>(frames); }

qint64 AudioFile::seekFrame(qint64 frame)
{
    if (!m_reader) {
        fail(ErrorNotOpen, QStringLiteral("no file open for reading"));
        return 0;
    }
    succeed();
    // The frame reached may differ from the frame asked for, because the reader clamps it.
    return m_reader->seek(frame);
}

void AudioFile::setInputFormat(int rate, int channels, int bits)
{
    // openWrite uses these values, so they must be set before it.
    if (rate <= 0 || channels < 1 || channels > MaxChannels || (bits != 16 && bits != 24))
        return fail(ErrorSettings, QStringLiteral("input must be 1 to %1 channels of 16 or 24 bits at a positive rate")
                                       .arg(MaxChannels));
    m_inputRate = rate;
    m_inputChannels = channels;
    m_inputBits = bits;
    succeed();
}

void AudioFile::setPcmFormat(int rate, int channels, int bits)
{
    WavSettings wav;
    // The PCM values go through the same parser as a WAV text, for example "44100,2,16".
    if (!parseWavFormat(QStringLiteral("%1,%2,%3").arg(rate).arg(channels).arg(bits), &wav))
        return fail(ErrorSettings, QStringLiteral("unusable PCM format"));
    m_settings.wav = wav;
    succeed();
}

void AudioFile::setOggFormat(int rate, int channels, int bitRateKbps)
{
    // Zero passes for the rate, the channels and the bit rate, and channels above 2 are refused.
    if (rate < 0 || channels < 0 || channels > 2 || bitRateKbps < 0)
        return fail(ErrorSettings, QStringLiteral("unusable Ogg Vorbis format"));
    m_settings.ogg.rate = rate;
    m_settings.ogg.channels = channels;
    m_settings.ogg.bitRateKbps = bitRateKbps;
    succeed();
}

void AudioFile::setWmaFormat(int profile)
{
    if (!findWmaProfile(profile))
        return fail(ErrorSettings, QStringLiteral("unknown WMA profile %1").arg(profile));
    m_settings.wma.profile = profile;
    succeed();
}

void AudioFile::setVoxFormat(int variant)
{
    if (!findVoxVariant(variant))
        return fail(ErrorSettings, QStringLiteral("unknown VOX variant %1").arg(variant));
    m_settings.vox.variant = variant;
    succeed();
}

void AudioFile::setFlacFormat(int level)
{
    if (level < FlacLevelMin || level > FlacLevelMax)
        return fail(ErrorSettings, QStringLiteral("the FLAC level must be 0 to 8, not %1").arg(level));
    m_settings.flac.level = level;
    succeed();
}

void AudioFile::setOpusFormat(int bitRateKbps)
{
    if (bitRateKbps < OpusBitRateMin || bitRateKbps > OpusBitRateMax)
        return fail(ErrorSettings, QStringLiteral("the Opus bit rate must be 6 to 256 kbit/s, not %1").arg(bitRateKbps));
    m_settings.opus.bitRateKbps = bitRateKbps;
    succeed();
}

void AudioFile::setM4aFormat(bool lossless, int bitRateKbps)
{
    // For lossless output the bit rate is not checked, and the stored one is kept.
    if (!lossless && (bitRateKbps < AacBitRateMin || bitRateKbps > AacBitRateMax))
        return fail(ErrorSettings, QStringLiteral("the AAC bit rate must be 32 to 320 kbit/s, not %1").arg(bitRateKbps));
    m_settings.m4a.codec = lossless ? M4aSettings::Alac : M4aSettings::Aac;
    if (!lossless)
        m_settings.m4a.bitRateKbps = bitRateKbps;
    succeed();
}

void AudioFile::setWavFormat(const QString& text)
{
    WavSettings wav;
    if (!parseWavFormat(text, &wav))
        return fail(ErrorSettings, QStringLiteral("unusable WAV format \"%1\"").arg(text));
    m_settings.wav = wav;
    succeed();
}

void AudioFile::openWrite(const QString& fileName)
{
    close();
    std::unique_ptr<AudioWriter> writer = writerFor(fileName);
    if (!writer)
        return fail(ErrorUnsupported, QStringLiteral("no writer for the extension of %1").arg(fileName));
    // Recorded before the probe, which creates the file. Opening in append mode keeps an existing
    // file's content, and refuse() deletes only a file this call created.
    const bool existed = QFileInfo::exists(fileName);
    {
        QFile probe(fileName);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(ErrorCreate, QStringLiteral("cannot create the file: %1").arg(probe.errorString()));
    }
    const auto refuse = [&](const QString& why) {
        writer->abandon();
        if (!existed)
            QFile::remove(fileName);
        m_converter.reset();
        fail(ErrorSettings, why);
    };
    QString why;
    if (!writer->open(fileName, {m_inputRate, m_inputChannels, m_inputBits}, m_settings, &why))
        return refuse(why);
    const StreamFormat target = writer->format();
    // A converter is made only when the rate or the channel count differs, and the bit depth is
    // not converted here.
    if (target.rate != m_inputRate || target.channels != m_inputChannels) {
        m_converter = std::make_unique<SampleConverter>(StreamFormat{m_inputRate, m_inputChannels}, target);
        if (!m_converter->ok())
            return refuse(QStringLiteral("cannot convert %1 Hz, %2 channels to %3 Hz, %4 channels")
                              .arg(m_inputRate).arg(m_inputChannels).arg(target.rate).arg(target.channels));
    }
    m_writer = std::move(writer);
    m_writePath = fileName;
    succeed();
}

void AudioFile::writeSamples(const QVector<qint16>& samples)
{
    // Integer division drops a trailing partial frame.
    writeSamples(samples.constData(), samples.size() / m_inputChannels);
}

void AudioFile::writeSamples(const qint16* samples, qint64 frames)
{
    if (!m_writer)
        return fail(ErrorNotOpen, QStringLiteral("no file open for writing"));
    QString why;
    bool ok;
    if (m_converter) {
        // The buffer is reused across calls on the same thread, and convert() clears it first.
        thread_local std::vector<qint16> converted;
        m_converter->convert(samples, frames, converted);
        // The frames written are counted from the converted output, which differs from frames
        // whenever the rate changes.
        ok = m_writer->write(converted.data(), qint64(converted.size()) / m_writer->format().channels, &why);
    } else {
        ok = m_writer->write(samples, frames, &why);
    }
    if (!ok)
        return fail(ErrorWrite, why);
    succeed();
}

void AudioFile::writeSamplesWide(const qint32* samples, qint64 frames)
{
    if (!m_writer)
        return fail(ErrorNotOpen, QStringLiteral("no file open for writing"));
    if (m_converter) {
        // Rate and channel conversion work on 16-bit samples.
        thread_local std::vector<qint16> narrowed;
        narrowed.resize(size_t(frames * m_inputChannels));
        for (size_t i = 0; i < narrowed.size(); ++i)
            narrowed[i] = narrow(samples[i]);
        return writeSamples(narrowed.data(), frames);
    }
    QString why;
    if (!m_writer->writeWide(samples, frames, &why))
        return fail(ErrorWrite, why);
    succeed();
}

void AudioFile::close()
{
    m_reader.reset();
    if (!m_writer)
        return;
    QString why;
    bool ok = true;
    // The samples the resampler still holds are written before the writer finishes.
    if (m_converter) {
        std::vector<qint16> tail;
        m_converter->flush(tail);
        ok = m_writer->write(tail.data(), qint64(tail.size()) / m_writer->format().channels, &why);
    }
    // finish() comes first in the expression, so it runs even when writing the tail failed.
    ok = m_writer->finish(&why) && ok;
    m_writer.reset();
    m_converter.reset();
    if (ok)
        return succeed();
    // Deletes the output even when it existed before openWrite.
    QFile::remove(m_writePath);  // not complete: not to be taken for a finished file
    fail(ErrorWrite, why);
}

void AudioFile::discard()
{
    m_reader.reset();
    if (!m_writer)
        return;
    m_writer->abandon();
    m_writer.reset();
    m_converter.reset();
    // The file is removed without being finalised, whether or not it existed before.
    QFile::remove(m_writePath);
    succeed();
}

qint64 AudioFile::length() const { return m_reader ? m_reader->length() : 0; }
qint64 AudioFile::promisedLength() const { return m_reader ? m_reader->promisedLength() : 0; }
int AudioFile::fileSampleRate() const { return m_reader ? m_reader->fileFormat().rate : 0; }
int AudioFile::fileChannels() const { return m_reader ? m_reader->fileFormat().channels : 0; }
// Both values are the rate as stored, because reading does no rate conversion.
int AudioFile::sampleRate() const { return fileSampleRate(); }
// The channels delivered, which may be 2 after a mix-down. fileChannels() gives the stored count.
int AudioFile::channels() const { return m_reader ? m_reader->channels() : 0; }
QString AudioFile::damage() const { return m_reader ? m_reader->damage() : QString(); }
int AudioFile::outputChannels() const { return m_writer ? m_writer->format().channels : 0; }
int AudioFile::sampleBits() const { return m_reader ? m_reader->sampleBits() : 0; }
QString AudioFile::formatName() const { return m_reader ? m_reader->formatName() : QString(); }

} // namespace tonvera
