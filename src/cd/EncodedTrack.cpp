#include "cd/EncodedTrack.h"

#include "components/audiofile/AudioFile.h"

#include <QFile>

namespace tonvera::cd {

namespace {

// Hands the blocks of a track to an AudioFile writer (16-bit stereo at 44100 Hz, as CD frames hold).
class EncodingSink : public TrackSink {
public:
    EncodingSink(AudioFile& writer, uint32_t frames, JobObserver& observer)
        : m_writer(writer), m_frames(frames), m_observer(observer)
    {
    }
    bool take(const uint8_t* data, uint32_t frames) override
    {
        m_writer.writeSamples(reinterpret_cast<const qint16*>(data), qint64(frames) * cdrom::FrameBytes / 4);
        if (m_writer.lastResult() < 0)
            return false;
        m_written += frames;
        m_observer.progress(double(m_written) / double(m_frames));
        return true;
    }
    uint32_t written() const { return m_written; }

private:
    AudioFile& m_writer;
    uint32_t m_frames;
    JobObserver& m_observer;
    uint32_t m_written = 0;
};

} // namespace

TrackOutcome ripTrackToFile(const TrackRead& read, const QString& path, const QString& shown, uint32_t frames,
                            modes::Target target, const settings::TargetQualities& qualities, JobObserver& observer)
{
    TrackOutcome outcome;
    AudioFile writer;
    switch (target) {
    case modes::Target::Flac: writer.setFlacFormat(qualities.flacLevel); break;
    case modes::Target::Opus: writer.setOpusFormat(qualities.opusBitRate); break;
    case modes::Target::M4a: writer.setM4aFormat(qualities.m4aLossless, qualities.aacBitRate); break;
    default: break;
    }
    if (writer.lastResult() >= 0) {
        writer.setInputFormat(44100, 2);
        writer.openWrite(path);
    }
    if (writer.lastResult() < 0) {
        outcome.messages.append({QStringLiteral("Could not open %1: %2").arg(shown, writer.errorString())});
        return outcome;
    }
    EncodingSink sink(writer, frames, observer);
    QString why;
    const ReadEnd how = read(sink, &why);
    if (how == ReadEnd::ReadFailed)
        outcome.messages.append({why});
    if (how == ReadEnd::SinkFailed) {
        outcome.messages.append({QStringLiteral("Could not write %1: %2").arg(shown, writer.errorString())});
        writer.discard();
        return outcome;
    }
    writer.close();   // a file that cannot be finished is removed
    if (writer.lastResult() < 0) {
        outcome.messages.append({QStringLiteral("Could not write %1: %2").arg(shown, writer.errorString())});
        return outcome;
    }
    outcome.framesWritten = sink.written();
    outcome.result = how == ReadEnd::Done ? RipResult::Complete : how == ReadEnd::Stopped ? RipResult::Stopped
                                                                                         : RipResult::Failed;
    return outcome;
}

} // namespace tonvera::cd
