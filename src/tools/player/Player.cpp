#include "tools/player/Player.h"

#include <algorithm>
#include <cmath>

namespace tonvera::player {

Player::Player(QObject* parent) : QObject(parent)
{
    connect(&m_output, &audiooutput::AudioOutput::dataRequested, this, &Player::queueNextBlock);
    connect(&m_output, &audiooutput::AudioOutput::positionChanged, this, [this](qint64 frames) {
        const qint64 at = frames + m_startFrame;
        emit positionChanged(at, timeForFrames(at));
    });
    connect(&m_output, &audiooutput::AudioOutput::playbackEnded, this, [this] {
        emit finished();
        stop();
    });
    connect(&m_output, &audiooutput::AudioOutput::errorOccurred, this, [this](int code) {
        m_lastError = m_output.errorString();
        emit playerError(code);
        stop();
    });
    connect(&m_file, &AudioFile::fileError, this, [this](int code) {
        m_lastError = m_file.errorString();
        emit fileError(code);
    });
}

bool Player::play(const QString& path, qint64 fromFrame)
{
    if (m_playing)
        stop();
    m_paused = false;
    m_path = path;
    m_file.openRead(path);
    if (m_file.lastResult() < 0) {
        fail(m_file.errorString());
        return false;
    }
    m_startFrame = 0;
    if (m_file.length() <= 0) {
        m_file.close();
        fail(tr("the file holds no audio"));
        return false;
    }
    m_lengthFrames = m_file.length();
    m_rate = m_file.sampleRate();
    m_channels = m_file.channels();
    if (!m_output.open(m_rate, m_channels)) {
        m_file.close();
        fail(m_output.errorString());
        return false;
    }
    m_blockFrames = m_output.framesForTime(BlockMs);
    if (fromFrame > 0)
        m_startFrame = m_file.seekFrame(std::min(fromFrame, m_lengthFrames));
    if (!m_output.play()) {
        m_file.close();
        m_output.close();
        fail(m_output.errorString());
        return false;
    }
    m_stopped = false;
    m_playing = true;
    m_lastError.clear();
    queueNextBlock();
    return true;
}

void Player::queueNextBlock()
{
    if (m_stopped || m_paused)
        return;
    const QVector<qint16> block = m_file.readSamples(int(m_blockFrames));
    if (m_file.lastResult() < 0) {
        stop();  // the file went bad part way (fileError has said why): no "finished"
        return;
    }
    if (block.size() >= 2)
        m_output.enqueue(block);
}

qint64 Player::position() const
{
    if (m_stopped)
        return 0;
    return m_paused ? m_startFrame : m_startFrame + m_output.playedFrames();
}

bool Player::restartAt(qint64 frame)
{
    m_output.stop();
    if (!m_output.play()) {
        m_lastError = m_output.errorString();
        emit playerError(m_output.lastResult());
        stop();
        return false;
    }
    m_startFrame = m_file.seekFrame(frame);
    queueNextBlock();
    return true;
}

void Player::togglePause()
{
    if (m_stopped)
        return;
    if (m_paused) {
        m_paused = false;
        restartAt(m_startFrame);
    } else {
        m_paused = true;
        m_startFrame += m_output.playedFrames();
        m_output.stop();
        emit positionChanged(m_startFrame, timeForFrames(m_startFrame));
    }
}

qint64 Player::seekToFrame(qint64 frame)
{
    if (m_stopped)
        return 0;
    m_paused = false;
    restartAt(std::clamp<qint64>(frame, 0, m_lengthFrames));
    return m_startFrame;
}

qint64 Player::seekToSlider(int value)
{
    return seekToFrame(qint64(std::llround(double(value) / SliderSteps * double(m_lengthFrames))));
}

void Player::stop()
{
    const bool wasOpen = !m_stopped || m_file.isReading();
    m_stopped = true;
    m_paused = false;
    m_output.close();
    m_file.close();
    m_playing = false;
    if (wasOpen)
        emit stopped();
}

QVector<qint16> Player::pictureSamples(qint64 position) const
{
    if (m_stopped || m_paused || m_lengthFrames < position + PictureFrames)
        return {};
    return m_output.recentSamples(PictureFrames * m_channels);
}

QString Player::timeText(qint64 ms)
{
    const qint64 m = ms / 60000;
    const qint64 s = ms / 1000 - 60 * m;
    return QStringLiteral("%1:%2.%3").arg(m).arg(s, 2, 10, QLatin1Char('0')).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

int Player::sliderValue(qint64 position, qint64 length)
{
    if (length <= 0)
        return 0;
    return int(std::lround(std::min(1.0, double(std::max<qint64>(position, 0)) / double(length)) * SliderSteps));
}

} // namespace tonvera::player
