// Writing one stream as stretches that independent encoders make at once (on several threads), joined
// into one file that decodes as one encoder's would: the exact length (the gapless header of the whole
// stream) and no seam.
//
// A stretch keeps the input frames [begin, end) (multiples of grid(), except a last end at the stream's
// length) and is fed the input from feedBegin() to feedEnd(): a lossy encoder's pre-roll before begin
// primes its psychoacoustic model and bit reservoir, its post-roll after end lets the seam be cut where
// the next stretch's first kept frame fits. Stretches are made and encoded on any threads; they are
// appended in order, each once its encoder has finished. Nothing but append() and finish() touches the
// output file.
#pragma once
#include "components/audiofile/AudioFileSettings.h"

#include <QString>
#include <QtGlobal>
#include <memory>

namespace tonvera::audiofile {

class StretchEncoder {
public:
    virtual ~StretchEncoder() = default;
    virtual qint64 feedBegin() const = 0;
    virtual qint64 feedEnd() const = 0;
    // The next frames of the feed, interleaved in the layout the joiner was made for; wide samples are
    // 24-bit values (see AudioFile.h), narrowed where the target keeps 16 bits.
    virtual bool write(const qint16* samples, qint64 frames, QString* why) = 0;
    virtual bool writeWide(const qint32* samples, qint64 frames, QString* why) = 0;
    // After the whole feed: flushes the encoder.
    virtual bool finish(QString* why) = 0;
};

class StretchJoiner {
public:
    virtual ~StretchJoiner() = default;
    virtual qint64 grid() const = 0;
    virtual std::unique_ptr<StretchEncoder> stretch(qint64 begin, qint64 end) = 0;
    // Takes the next stretch, finished; why says what failed: the stretch could not be joined to the one
    // before it (the stream is then to be written otherwise), or the file could not be written.
    enum class Appended { Joined, Unjoinable, WriteFailed };
    virtual Appended append(std::unique_ptr<StretchEncoder> stretch, QString* why) = 0;
    // After the last stretch: writes what is held and the stream's headers.
    virtual bool finish(QString* why) = 0;
};

// A joiner writing path (created now) for input of rate, channels and bits (16, or 24 for wide samples)
// that holds length frames, or null with why set when path's format, or these settings, cannot be
// written in stretches (a rate the target resamples, a format whose encoder cannot be joined).
std::unique_ptr<StretchJoiner> stretchJoinerFor(const QString& path, int rate, int channels, int bits, qint64 length,
                                                const WriterSettings& settings, QString* why);

} // namespace tonvera::audiofile
