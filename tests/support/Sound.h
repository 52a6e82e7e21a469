// Sound output in tests: a null sink of the test program's own on the PulseAudio server (so that
// programs running side by side do not hear each other), made the output of everything this process
// and its children play (TONVERA_AUDIO_DEVICE), and recordings of what reached it (its monitor, with
// parec). In CI a missing server fails the test; elsewhere the test is skipped.
#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>
#include <QVector>
#include <memory>

namespace testtools {

// The sink's format: what recordings deliver.
constexpr int SinkRate = 44100;
constexpr int SinkChannels = 2;

// The private sink's name, made on first use; empty when no server answers.
QByteArray privateSink();

// Use at the top of a sound test: skips (or fails in CI) without a server and sink.
#define REQUIRE_SOUND_SERVER()                                                                   \
    do {                                                                                         \
        if (::testtools::privateSink().isEmpty()) {                                              \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                             \
                FAIL() << "no PulseAudio server: sound tests must run in CI";                    \
            GTEST_SKIP() << "no PulseAudio server";                                              \
        }                                                                                        \
    } while (0)

// Records the private sink's monitor from construction to stop(): 16-bit stereo at SinkRate.
class Recording {
public:
    Recording();
    ~Recording();
    QVector<qint16> stop();

private:
    std::unique_ptr<QProcess> m_parec;
    std::unique_ptr<QTemporaryFile> m_file;
};

// Where sound is: the first and the last frame whose level passes threshold (-1, -1 when silent).
struct SoundSpan {
    qint64 first = -1;
    qint64 last = -1;
    qint64 frames() const { return first < 0 ? 0 : last - first + 1; }
};
SoundSpan soundSpan(const QVector<qint16>& stereo, int threshold = 1000);

// Frames [first, first + count) of a stereo recording.
QVector<qint16> framesOf(const QVector<qint16>& stereo, qint64 first, qint64 count);

// The silent gaps of at least minFrames inside the sound of a recording, as (first, frames) pairs.
std::vector<std::pair<qint64, qint64>> silentGaps(const QVector<qint16>& stereo, qint64 minFrames, int threshold = 1000);

} // namespace testtools
