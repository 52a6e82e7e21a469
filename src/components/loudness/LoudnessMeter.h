// Loudness after EBU R128 / ITU-R BS.1770-4: integrated loudness, loudness range and true
// peak of a stream fed block by block, and the album loudness over several streams. Used while audio
// is converted or ripped, so that no second decoding pass is needed.
#pragma once
#include <QString>
#include <QVector>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tonvera::loudness {

struct Measurement {
    double integrated = 0.0;   // LUFS; -HUGE_VAL for silence
    double range = 0.0;        // LU
    double truePeak = 0.0;     // linear: 1.0 is full scale (0 dBTP)
    double truePeakDb() const; // dBTP
};

class Meter {
public:
    // A meter for interleaved 16-bit samples of channels channels at rate Hz, weighed in the order
    // L R C LFE Ls Rs (the LFE not counted); isValid() is false for a rate or channel count it cannot
    // measure (libebur128's limits). Without withRange the loudness range is not measured (it stays 0).
    // It gives libebur128's values (to a thousandth of an LU) at a fraction of its cost.
    Meter(int rate, int channels, bool withRange = true);
    ~Meter();
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    bool isValid() const { return m_weighting != nullptr; }
    // frames: sample frames (one sample per channel) at samples.
    void add(const int16_t* samples, size_t frames);
    Measurement measurement() const;
    qint64 frames() const { return m_frames; }

    // The loudness of the meters together (gated over all their blocks), their range, and the highest
    // true peak of them: an album's loudness. Null meters and invalid ones are passed over.
    static Measurement together(const std::vector<const Meter*>& meters);

private:
    struct Weighting;
    std::unique_ptr<Weighting> m_weighting;
    qint64 m_frames = 0;
    bool m_withRange = true;
    // The highest peak between samples (ITU-R BS.1770-4 Annex 2: four times oversampled). Stretches
    // whose samples are too low to exceed it are passed over: the interpolator cannot raise a peak by
    // more than its bound.
    struct TruePeak;
    std::unique_ptr<TruePeak> m_truePeak;
};

// A meter fed on a thread of its own, so that measuring costs the feeding thread (a conversion's copy
// loop) next to nothing where a core is free. add() hands a block over without copying it (QVector is
// shared) and waits only while MaxQueued blocks are still unmeasured; finish() waits for the rest and
// gives the meter. When no thread can be started the blocks are measured on the caller's thread.
class MeterThread {
public:
    MeterThread(int rate, int channels, bool withRange = true);
    ~MeterThread();
    void add(const QVector<int16_t>& samples);
    std::shared_ptr<Meter> finish();

private:
    void run();
    static constexpr size_t MaxQueued = 16;
    std::shared_ptr<Meter> m_meter;
    int m_channels;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<QVector<int16_t>> m_queue;
    bool m_ended = false;
    std::thread m_thread;
};

// The vector instructions meters use at most, from the widest: by default the widest the processor has.
// Each has its own build of the meter's loops; tests set a limit to check the narrower ones.
enum class VectorInstructions { Avx512, Avx2, Sse2 };
void limitVectorInstructions(VectorInstructions widest);

// ReplayGain 2.0's reference loudness, and the one of R128 gains in Opus.
inline constexpr double ReplayGainReference = -18.0;
inline constexpr double OpusReference = -23.0;

} // namespace tonvera::loudness
