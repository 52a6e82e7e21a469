// Inner interfaces of AudioFile: one reader per decoding backend and one writer per target format,
// each chosen from a table keyed by the file's extension. Only this folder includes this header.
#pragma once
#include "components/audiofile/AudioFileSettings.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <memory>
#include <vector>

struct soxr;  // libsoxr's handle, kept opaque here

namespace tonvera::lame {
struct Mp3EncoderConfig;
}

namespace tonvera::audiofile {

class StretchJoiner;

struct StreamFormat {
    int rate = 0;
    int channels = 0;
    int bits = 16;    // of the samples given to a writer: 16, or 24 for wide samples (see readWide)
};

// Wide samples: 24-bit values in 32-bit integers, used where a source holds more than 16 bits and the
// target can keep them. A 16-bit sample s is s << 8 as a wide one; narrowing drops the low 8 bits.
inline qint32 widen(qint16 sample) { return qint32(sample) * 256; }
inline qint16 narrow(qint32 sample) { return qint16(sample >> 8); }

// What a reader's open answers: the file is not for this backend (try the next), it is but cannot
// be read (stop, with a reason), or it is open.
struct OpenOutcome {
    enum Kind { NotMine, Failed, Opened } kind = NotMine;
    int code = 0;       // an AudioFile::ResultCode when Failed
    QString why;
    static OpenOutcome notMine() { return {}; }
    static OpenOutcome failed(int code, QString why) { return {Failed, code, std::move(why)}; }
    static OpenOutcome opened() { return {Opened, 0, {}}; }
};

class AudioReader {
public:
    virtual ~AudioReader() = default;
    // Before open: a file of at most this many channels is delivered with all of them (in WAV order:
    // front left, front right, centre, LFE, back left, back right, side left, side right); one of more
    // is mixed down to stereo.
    void setKeepChannels(int channels) { m_keepChannels = channels; }
    virtual OpenOutcome open(const QString& path) = 0;
    virtual QString formatName() const = 0;
    virtual StreamFormat fileFormat() const = 0;   // as stored
    virtual int channels() const = 0;              // delivered: the file's, or 2 when mixed down
    virtual qint64 length() const = 0;             // frames; see AudioFile.h for exactness
    // The frames the file's header promises, which a damaged or truncated file does not hold.
    virtual qint64 promisedLength() const { return length(); }
    // Fills out with at most frames frames (interleaved); returns the frames given, 0 at the end.
    // A decoding error ends the data: 0 is returned and error() tells it.
    virtual qint64 read(qint16* out, qint64 frames) = 0;
    // Moves to frame (clamped to the data); returns the frame reached.
    virtual qint64 seek(qint64 frame) = 0;
    virtual QString error() const { return {}; }
    // Damage met that did not end the data (frames dropped or replaced by silence, a stream cut short, a
    // checksum that does not match what was decoded); empty while none is known. Some of it is known
    // only once the data has been read to its end.
    virtual QString damage() const { return {}; }
    // The bits a sample holds as stored: 16 for 16-bit and narrower PCM and for lossy codecs, 24 for
    // 24-bit and wider PCM (32-bit and floating-point data come out of readWide at 24 bits).
    virtual int sampleBits() const { return 16; }
    // As read(), in wide samples. The default widens what read() gives.
    virtual qint64 readWide(qint32* out, qint64 frames)
    {
        std::vector<qint16> narrowed(size_t(frames * channels()));
        const qint64 got = read(narrowed.data(), frames);
        for (qint64 i = 0; i < got * channels(); ++i)
            out[i] = widen(narrowed[size_t(i)]);
        return got;
    }

protected:
    int m_keepChannels = 2;
};

// Hands out up to frames frames of decoded, interleaved samples held in pending from offset on, calling
// decodeMore() (which refills pending and resets offset, or returns false at the end) when it runs dry;
// convert maps a held sample to an output one. Returns the frames given. Shared by the decoders that
// decode a packet at a time (FLAC, FFmpeg).
template <class Pending, class Sample, class Convert, class DecodeMore>
qint64 takeDecoded(const Pending& pending, size_t& offset, int channels, Sample* out, qint64 frames,
                   Convert convert, DecodeMore decodeMore)
{
    qint64 done = 0;
    while (done < frames) {
        const qint64 available = qint64(pending.size() - offset) / channels;
        if (available == 0) {
            if (!decodeMore())
                break;
            continue;
        }
        const qint64 count = qMin(available, frames - done);
        const auto* from = pending.data() + offset;
        Sample* to = out + done * channels;
        for (qint64 i = 0; i < count * channels; ++i)
            to[i] = convert(from[i]);
        offset += size_t(count * channels);
        done += count;
    }
    return done;
}

class AudioWriter {
public:
    virtual ~AudioWriter() = default;
    // Creates path for input of the given format; on failure returns false with why set.
    virtual bool open(const QString& path, StreamFormat input, const WriterSettings& settings, QString* why) = 0;
    // The layout write() takes; the caller converts the input to it. Valid after open().
    virtual StreamFormat format() const = 0;
    virtual bool write(const qint16* samples, qint64 frames, QString* why) = 0;
    // As write(), in wide samples (given when the input's bits are 24). The default narrows them to
    // 16 bits for write(); the writers of lossless targets keep them.
    virtual bool writeWide(const qint32* samples, qint64 frames, QString* why)
    {
        std::vector<qint16> narrowed(size_t(frames * format().channels));
        for (size_t i = 0; i < narrowed.size(); ++i)
            narrowed[i] = narrow(samples[i]);
        return write(narrowed.data(), frames, why);
    }
    // Flushes the encoder and makes the file complete. The writer is done afterwards, either way.
    virtual bool finish(QString* why) = 0;
    // Closes without finalising (the file is deleted by the caller).
    virtual void abandon() = 0;
};

// A plain output file for the writers that produce bytes themselves (MP3, Ogg). Every call reports
// failure (disk full, I/O error) through its result; close() flushes and syncs nothing beyond stdio.
class ByteOutput {
public:
    ~ByteOutput();
    bool open(const QString& path);
    bool write(const void* data, size_t size);
    bool writeAt(qint64 offset, const void* data, size_t size);  // over bytes already written
    bool close();      // true when everything reached the file
    void abandon();    // closes without caring about the result
    // The system's reason for the last failure ("No space left on device").
    QString errorString() const { return m_error; }
private:
    bool noteFailure();
    std::FILE* m_file = nullptr;
    QString m_error;
};

// Opus and Vorbis order the channels of 3 to 8 otherwise than WAV: for a stream of channels channels,
// the WAV position of each channel in the stream's order (null for 1, 2 and more than 8, which need
// no reordering or have no common order).
const int* vorbisToWavOrder(int channels);

// False when the Ogg file at path is cut short: its last page is incomplete or is not the end of a
// stream. A file that cannot be read counts as complete (its reader reports why).
bool oggEndsCleanly(const QString& path);

using MakeReader = std::unique_ptr<AudioReader> (*)();
// The makers of the readers that may open a file, the ones registered for its extension first,
// FFmpeg last. A reader is made only when the one before it answered NotMine, so FFmpeg's module
// loads only for files the others do not take.
std::vector<MakeReader> readersFor(const QString& path);
// The writer for an output path's extension, or null when none writes it.
std::unique_ptr<AudioWriter> writerFor(const QString& path);

std::unique_ptr<AudioReader> makeSndfileReader();
std::unique_ptr<AudioReader> makeVoxReader();
std::unique_ptr<AudioReader> makeVorbisReader();
std::unique_ptr<AudioReader> makeFfmpegReader();
std::unique_ptr<AudioWriter> makeMp3Writer();
std::unique_ptr<AudioWriter> makeOggWriter();
std::unique_ptr<AudioWriter> makeWmaWriter();
std::unique_ptr<AudioWriter> makeWavWriter();
std::unique_ptr<AudioWriter> makeVoxWriter();
std::unique_ptr<AudioReader> makeFlacReader();
std::unique_ptr<AudioWriter> makeFlacWriter();
std::unique_ptr<AudioReader> makeOpusReader();
std::unique_ptr<AudioWriter> makeOpusWriter();
std::unique_ptr<AudioWriter> makeM4aWriter();

// The MP3 writer's encoder set-up for input: the layout it encodes (format), and whether the settings
// name a bit rate or quality at all; mp3Refusal says why the encoder refused them.
lame::Mp3EncoderConfig mp3Config(const Mp3EncoderSettings& settings, StreamFormat input, StreamFormat* format);
bool mp3Usable(const Mp3EncoderSettings& settings);
QString mp3Refusal(const Mp3EncoderSettings& settings, StreamFormat format);

// The joiners of stretchJoinerFor (Stretches.h), one per format that can be written in stretches.
std::unique_ptr<StretchJoiner> makeMp3Joiner(const QString& path, StreamFormat input, qint64 length,
                                             const WriterSettings& settings, QString* why);
std::unique_ptr<StretchJoiner> makeFlacJoiner(const QString& path, StreamFormat input, qint64 length,
                                              const WriterSettings& settings, QString* why);

// Converts interleaved 16-bit input of one rate and channel count to another, streaming: any count to
// mono, mono to stereo, or the count kept.
class SampleConverter {
public:
    SampleConverter(StreamFormat from, StreamFormat to);
    ~SampleConverter();
    // False when the channels cannot be mapped or the rate converter could not be made (nothing would
    // come out).
    bool ok() const
    {
        const bool mapped = m_from.channels == m_to.channels || m_to.channels == 1
                            || (m_from.channels == 1 && m_to.channels == 2);
        return mapped && (m_from.rate == m_to.rate || m_soxr);
    }
    // Appends the converted frames of input to out (cleared first).
    void convert(const qint16* input, qint64 frames, std::vector<qint16>& out);
    // Appends what the resampler still holds at the end of the data.
    void flush(std::vector<qint16>& out);

private:
    void resample(const qint16* input, qint64 frames, std::vector<qint16>& out);
    StreamFormat m_from, m_to;
    std::vector<qint16> m_mixed;
    ::soxr* m_soxr = nullptr;
};

} // namespace tonvera::audiofile
