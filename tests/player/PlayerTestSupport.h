// Fixtures of the player tests: tone files made by sox, and a file of steps (one tone per second) whose
// recorded pitch tells which part of the file was playing.
#pragma once
#include "support/Clips.h"
#include "support/Sound.h"
#include "support/Tools.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace playertest {

// Frequencies of the steps file: second k holds stepHz(k).
inline double stepHz(int second) { return 300.0 * (second + 1); }

// A stereo 44100 Hz WAV of `seconds` one-second steps at stepHz(0), stepHz(1), ...
inline QString makeSteps(const QString& dir, int seconds)
{
    QStringList parts;
    for (int k = 0; k < seconds; ++k) {
        const QString part = dir + QStringLiteral("/step%1.wav").arg(k);
        if (!testtools::makeTone(part, 1.0, 44100, 2, stepHz(k)))
            return {};
        parts << part;
    }
    const QString path = dir + "/steps.wav";
    return testtools::runOk("sox", parts + QStringList{path}) ? path : QString();
}

// Pitch of the recording over [first, first + frames) (frames at the sink rate).
inline double pitchAt(const QVector<qint16>& recording, qint64 first, qint64 frames)
{
    return testtools::dominantFrequency(testtools::framesOf(recording, first, frames), testtools::SinkChannels,
                                        testtools::SinkRate);
}

inline double seconds(qint64 frames) { return double(frames) / testtools::SinkRate; }

} // namespace playertest
