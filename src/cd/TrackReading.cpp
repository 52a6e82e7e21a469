#include "cd/TrackReading.h"

#include <algorithm>
#include <cstring>

namespace tonvera::cd {

namespace {

constexpr int BurstTries = 3;
constexpr int64_t FrameBytes = cdrom::FrameBytes;

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Frames of a track as the offset places them, from the drive in the read mode. The last disc frame read
// is kept, so that reading on where the last read ended reads no frame twice (paranoia would seek back).
class FrameReader {
public:
    FrameReader(cdrom::Drive& drive, const ReadSettings& settings, uint32_t audioEnd)
        : m_drive(drive), m_settings(settings), m_audioEnd(audioEnd)
    {
    }
    // A new read of the track: nothing is taken from the last one.
    void restart() { m_cached = -1; }
    std::vector<uint32_t>& givenUp() { return m_givenUp; }

    // count frames of the track from disc frame first (before the shift) into out.
    bool read(uint32_t first, uint32_t count, uint8_t* out)
    {
        const int64_t shift = int64_t(m_settings.offsetSamples) * 4;
        const int64_t from = int64_t(first) * FrameBytes + shift;
        const int64_t f0 = floorDiv(from, FrameBytes);
        const int64_t f1 = floorDiv(from + int64_t(count) * FrameBytes + FrameBytes - 1, FrameBytes);
        if (shift == 0 && f1 <= int64_t(m_audioEnd))
            return rawRead(uint32_t(f0), uint32_t(f1 - f0), out);
        m_buffer.assign(size_t(f1 - f0) * FrameBytes, 0);   // silence where there is no disc
        const int64_t lo = std::max<int64_t>(f0, 0), hi = std::min<int64_t>(f1, m_audioEnd);
        if (lo < hi) {
            int64_t next = lo;
            if (m_cached == lo) {
                std::memcpy(m_buffer.data() + (lo - f0) * FrameBytes, m_cache.data(), FrameBytes);
                ++next;
            }
            if (next < hi && !rawRead(uint32_t(next), uint32_t(hi - next), m_buffer.data() + (next - f0) * FrameBytes))
                return false;
            m_cached = hi - 1;
            m_cache.assign(m_buffer.begin() + (hi - 1 - f0) * FrameBytes, m_buffer.begin() + (hi - f0) * FrameBytes);
        }
        std::memcpy(out, m_buffer.data() + (from - f0 * FrameBytes), size_t(count) * FrameBytes);
        return true;
    }

private:
    bool rawRead(uint32_t start, uint32_t frames, uint8_t* out)
    {
        if (m_settings.mode == ReadMode::Secure)
            return m_drive.readAudioVerified(start, frames, out, m_givenUp, m_settings.paranoiaRetries);
        for (int attempt = 0; attempt < BurstTries; ++attempt)
            if (m_drive.readAudio(start, frames, out))
                return true;
        return false;
    }

    cdrom::Drive& m_drive;
    const ReadSettings& m_settings;
    uint32_t m_audioEnd;
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_cache;
    int64_t m_cached = -1;            // the disc frame in m_cache
    std::vector<uint32_t> m_givenUp;  // disc frames paranoia gave up on
};

// One read of the whole track. sink, sums, disc and frameCrcs may each be null; without sums the
// track's CRC goes to crc. disc (given with sums) gets the track once it was read to its end.
struct Pass {
    TrackSink* sink = nullptr;
    TrackChecksums* sums = nullptr;
    DiscCrc* disc = nullptr;
    std::vector<uint32_t>* frameCrcs = nullptr;
    uint32_t crc = 0;
};

// Progress is the sink's to report (an MP3 sink reports from its encoder thread, which may still run
// while the reads after the copy go on): the reads around the copy show only in the status line.
ReadEnd readPass(FrameReader& reader, const TrackPlace& place, Pass& pass, JobObserver& observer, QString* why,
                 cdrom::Drive& drive)
{
    reader.restart();
    std::vector<uint8_t> block(FramesPerRead * cdrom::FrameBytes);
    for (uint32_t at = place.first; at < place.end;) {
        const uint32_t frames = std::min(FramesPerRead, place.end - at);
        const size_t bytes = size_t(frames) * cdrom::FrameBytes;
        if (!reader.read(at, frames, block.data())) {
            *why = drive.errorString();
            return ReadEnd::ReadFailed;
        }
        if (pass.frameCrcs)
            for (uint32_t f = 0; f < frames; ++f)
                pass.frameCrcs->push_back(crc32Update(0, block.data() + size_t(f) * cdrom::FrameBytes, cdrom::FrameBytes));
        if (pass.sums)
            pass.sums->add(block.data(), bytes);
        else
            pass.crc = crc32Update(pass.crc, block.data(), bytes);
        if (pass.sink && !pass.sink->take(block.data(), frames))
            return ReadEnd::SinkFailed;
        at += frames;
        if (observer.stopRequested())
            return ReadEnd::Stopped;
    }
    if (pass.sums)
        pass.crc = pass.sums->crc();
    if (pass.disc)
        pass.disc->addTrack(place.discSample, pass.sums->samplesAdded(), pass.sums->spanCrc());
    return ReadEnd::Done;
}

} // namespace

QString readModeName(ReadMode mode) { return mode == ReadMode::Secure ? QStringLiteral("Secure") : QStringLiteral("Burst"); }

bool parseReadMode(const QString& text, ReadMode* mode)
{
    for (ReadMode m : {ReadMode::Burst, ReadMode::Secure})
        if (text.compare(readModeName(m), Qt::CaseInsensitive) == 0) {
            *mode = m;
            return true;
        }
    return false;
}

QString framePosition(uint32_t frame)
{
    return QStringLiteral("%1:%2.%3")
        .arg(frame / (60 * 75), 2, 10, QLatin1Char('0'))
        .arg(frame / 75 % 60, 2, 10, QLatin1Char('0'))
        .arg(frame % 75, 2, 10, QLatin1Char('0'));
}

ReadEnd readTrackChecked(cdrom::Drive& drive, const TrackPlace& place, const ReadSettings& settings,
                         TrackSink& sink, JobObserver& observer, TrackChecks& checks, DiscCrc* disc, QString* why)
{
    checks = TrackChecks();
    checks.mode = settings.mode;
    FrameReader reader(drive, settings, place.audioEnd);
    const uint32_t frames = place.end - place.first;
    TrackChecksums sums(uint64_t(frames) * 588, place.isFirstAudio, place.isLastAudio);
    if (disc) {
        const DiscCrc::Span counted = disc->countedPart(place.discSample, uint64_t(frames) * 588);
        sums.setSpan(counted.from, counted.to);
    }
    const auto keepSums = [&] {
        checks.copyCrc = sums.crc();
        checks.accurateRipV1 = sums.accurateRipV1();
        checks.accurateRipV2 = sums.accurateRipV2();
        checks.ctdbCrc = disc ? sums.spanCrc() : 0;
        checks.peak = sums.peak();
    };

    if (settings.mode == ReadMode::Burst) {
        Pass copy{&sink, &sums, disc};
        const ReadEnd end = readPass(reader, place, copy, observer, why, drive);
        checks.passes = 1;
        keepSums();
        checks.complete = end == ReadEnd::Done;
        return end;
    }

    std::vector<std::vector<uint32_t>> others(1);   // per-frame CRCs of every read but the copy
    observer.status(QStringLiteral("test read"));
    Pass test{nullptr, nullptr, nullptr, &others[0]};
    ReadEnd end = readPass(reader, place, test, observer, why, drive);
    checks.passes = 1;
    checks.tested = true;
    checks.testCrc = test.crc;
    if (end != ReadEnd::Done)
        return end;

    observer.status(QStringLiteral("copy read"));
    reader.givenUp().clear();   // what counts is what the copy holds
    std::vector<uint32_t> copyFrames;
    Pass copy{&sink, &sums, disc, &copyFrames};
    end = readPass(reader, place, copy, observer, why, drive);
    checks.passes = 2;
    keepSums();
    if (end != ReadEnd::Done)
        return end;
    checks.complete = true;
    const std::vector<uint32_t> givenUp = reader.givenUp();

    while (checks.testCrc != checks.copyCrc && checks.passes < settings.maxPasses) {
        observer.status(QStringLiteral("re-read %1").arg(checks.passes - 1));
        Pass again{nullptr, nullptr, nullptr, &others.emplace_back()};
        end = readPass(reader, place, again, observer, why, drive);
        ++checks.passes;
        if (end != ReadEnd::Done)
            return end;
        checks.testCrc = again.crc;
    }

    // Unstable: frames the reads did not agree on, unless a read agreed with the whole copy; and frames
    // paranoia gave up on while reading the copy.
    if (checks.testCrc != checks.copyCrc)
        for (uint32_t f = 0; f < copyFrames.size(); ++f)
            if (std::any_of(others.begin(), others.end(), [&](const std::vector<uint32_t>& o) {
                    return f < o.size() && o[f] != copyFrames[f];
                }))
                checks.unstableFrames.push_back(f);
    if (checks.testCrc == checks.copyCrc)
        for (uint32_t f = 0; f < copyFrames.size() && f < others[0].size(); ++f)
            if (others[0][f] != copyFrames[f])
                checks.rereadFrames.push_back(f);
    const int64_t shiftFrames = floorDiv(settings.offsetSamples, 588);
    for (uint32_t discFrame : givenUp) {
        const int64_t f = int64_t(discFrame) - shiftFrames - int64_t(place.first);
        if (f >= 0 && f < int64_t(frames))
            checks.unstableFrames.push_back(uint32_t(f));
    }
    std::sort(checks.unstableFrames.begin(), checks.unstableFrames.end());
    checks.unstableFrames.erase(std::unique(checks.unstableFrames.begin(), checks.unstableFrames.end()),
                                checks.unstableFrames.end());
    return ReadEnd::Done;
}

} // namespace tonvera::cd
