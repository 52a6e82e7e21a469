#include "cd/CdPlayer.h"

#include <algorithm>

namespace tonvera::cd {

namespace {
constexpr int SampleRate = 44100;
constexpr int Channels = 2;
constexpr qint64 SamplesPerFrame = 588;        // stereo sample frames in one CD frame
constexpr uint32_t ChunkFrames = 15;           // CD frames read per request: 200 ms
constexpr size_t ChunksKept = 64;              // enough to find any frame still in the output's buffers
} // namespace

CdPlayer::CdPlayer(QObject* parent) : QObject(parent)
{
    m_buffer.resize(size_t(ChunkFrames) * cdrom::FrameBytes);
    connect(&m_output, &audiooutput::AudioOutput::dataRequested, this, &CdPlayer::queueNextChunk);
    connect(&m_output, &audiooutput::AudioOutput::playbackEnded, this, [this] {
        m_playing = false;
        m_place = m_endLba;
        m_output.stop();
        emit finished();
    });
    connect(&m_output, &audiooutput::AudioOutput::errorOccurred, this, [this](int) {
        fail(m_output.errorString());
        stop();
        emit failed(m_error);
    });
}

CdPlayer::~CdPlayer() { close(); }

bool CdPlayer::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool CdPlayer::open(int driveIndex)
{
    const std::vector<cdrom::DriveInfo> drives = cdrom::listDrives();
    if (driveIndex < 0 || driveIndex >= int(drives.size())) {
        close();
        return fail(tr("there is no drive number %1").arg(driveIndex));
    }
    return open(drives[size_t(driveIndex)]);
}

bool CdPlayer::open(const cdrom::DriveInfo& drive)
{
    close();
    if (!m_drive.open(drive))
        return fail(m_drive.errorString());
    if (m_drive.tracks().empty()) {
        m_drive.close();
        return fail(tr("no disc in the drive"));
    }
    const cdrom::Track* first = firstAudioFrom(1);
    m_place = first ? first->start : m_drive.tracks().front().start;
    m_error.clear();
    return true;
}

void CdPlayer::close()
{
    stop();
    m_output.close();
    m_drive.close();
    m_chunks.clear();
}

bool CdPlayer::discPresent() const { return m_drive.isOpen() && !m_drive.tracks().empty(); }

int CdPlayer::trackCount() const { return m_drive.isOpen() ? int(m_drive.tracks().size()) : 0; }

bool CdPlayer::hasAudio() const { return firstAudioFrom(1) != nullptr; }

const cdrom::Track* CdPlayer::trackAt(uint32_t lba) const
{
    for (const cdrom::Track& t : m_drive.tracks())
        if (lba >= t.start && lba < t.end)
            return &t;
    return nullptr;
}

const cdrom::Track* CdPlayer::firstAudioFrom(int number) const
{
    if (!m_drive.isOpen())
        return nullptr;
    for (const cdrom::Track& t : m_drive.tracks())
        if (t.number >= number && t.isAudio && t.frames() > 0)
            return &t;
    return nullptr;
}

uint32_t CdPlayer::currentLba() const
{
    if (!m_playing || m_chunks.empty())
        return m_place;
    const qint64 played = m_output.playedFrames();
    auto chunk = std::upper_bound(m_chunks.begin(), m_chunks.end(), played,
                                  [](qint64 frame, const Chunk& c) { return frame < c.outputFrame; });
    if (chunk == m_chunks.begin())
        return m_chunks.front().lba;
    --chunk;
    return chunk->lba + uint32_t((played - chunk->outputFrame) / SamplesPerFrame);
}

std::optional<DiscPosition> CdPlayer::position() const
{
    if (!discPresent() || !hasAudio())
        return std::nullopt;
    const uint32_t lba = currentLba();
    const cdrom::Track* track = trackAt(lba);
    if (!track)   // at the very end of the disc: the end of its last track
        track = &m_drive.tracks().back();
    const uint32_t offset = std::min(lba, track->end) - track->start;
    DiscPosition p;
    p.track = track->number;
    p.minutes = int(offset / (cdrom::FramesPerSecond * 60));
    p.seconds = int(offset / cdrom::FramesPerSecond % 60);
    p.frames = int(offset % cdrom::FramesPerSecond);
    return p;
}

bool CdPlayer::play()
{
    if (!discPresent())
        return fail(tr("no disc in the drive"));
    if (m_playing)
        return true;
    const cdrom::Track* at = trackAt(m_place);
    if (!at || !firstAudioFrom(at->number)) {   // at the end of the disc: from its start again
        const cdrom::Track* first = firstAudioFrom(1);
        if (!first)
            return fail(tr("the disc holds no audio tracks"));
        return startAt(first->start);
    }
    return startAt(m_place);
}

bool CdPlayer::playTrack(int number)
{
    if (!discPresent())
        return fail(tr("no disc in the drive"));
    const cdrom::Track* track = firstAudioFrom(number);
    if (!track || !m_drive.track(number))
        return fail(tr("there is no audio track %1 on the disc").arg(number));
    return startAt(track->start);
}

bool CdPlayer::startAt(uint32_t lba)
{
    m_output.stop();
    m_playing = false;
    if (!m_output.isOpen() && !m_output.open(SampleRate, Channels))
        return fail(m_output.errorString());
    const cdrom::Track* track = trackAt(lba);
    m_endLba = m_stopAtTrackEnd && track ? track->end : m_drive.tracks().back().end;
    m_readLba = lba;
    m_place = lba;
    m_chunks.clear();
    m_queuedOutputFrames = 0;
    if (!m_output.play())
        return fail(m_output.errorString());
    m_playing = true;
    queueNextChunk();
    return m_playing;
}

void CdPlayer::queueNextChunk()
{
    if (!m_playing)
        return;
    // Data tracks are passed over.
    for (const cdrom::Track* t = trackAt(m_readLba); t && !t->isAudio && m_readLba < m_endLba; t = trackAt(m_readLba))
        m_readLba = t->end;
    if (m_readLba >= m_endLba)
        return;   // the output runs dry and reports the end
    const cdrom::Track* track = trackAt(m_readLba);
    const uint32_t frames = std::min({ChunkFrames, m_endLba - m_readLba, track ? track->end - m_readLba : ChunkFrames});
    if (!m_drive.readAudio(m_readLba, frames, m_buffer.data())) {
        fail(m_drive.errorString());
        stop();
        emit failed(m_error);
        return;
    }
    m_chunks.push_back({m_queuedOutputFrames, m_readLba});
    while (m_chunks.size() > ChunksKept)
        m_chunks.pop_front();
    const qint64 sampleFrames = qint64(frames) * SamplesPerFrame;
    m_output.enqueue(reinterpret_cast<const qint16*>(m_buffer.data()), sampleFrames);
    m_queuedOutputFrames += sampleFrames;
    m_readLba += frames;
}

void CdPlayer::pause()
{
    if (!m_playing)
        return;
    m_place = currentLba();
    m_output.stop();
    m_playing = false;
}

void CdPlayer::stop()
{
    const uint32_t at = currentLba();
    m_output.stop();
    m_playing = false;
    if (const cdrom::Track* track = trackAt(at))
        m_place = track->start;
}

QString CdPlayer::timeText(const DiscPosition& p)
{
    return QStringLiteral("%1:%2").arg(p.minutes, 2, 10, QLatin1Char('0')).arg(p.seconds, 2, 10, QLatin1Char('0'));
}

} // namespace tonvera::cd
