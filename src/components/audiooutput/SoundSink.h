// SoundSink: what AudioOutput needs of the sound system, one stream of 16-bit interleaved samples pulled
// from a QIODevice. It is made in the module tonvera-audio (audiooutput/qt/, over Qt Multimedia's
// QAudioSink), loaded on first use, so that a program that plays nothing (tonvera-cli convert) starts
// without Qt Multimedia and the GUI, X11 and font libraries it brings. Everything here is inline: the
// module uses nothing of tonvera_core.
#pragma once
#include <QIODevice>

#include <functional>

namespace tonvera::audiooutput {

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Starts pulling from source (pull mode). False when the device could not start.
    virtual bool start(QIODevice* source) = 0;
    virtual void stop() = 0;
    // Microseconds of audio the device has played since start().
    virtual qint64 processedUSecs() const = 0;

    // Called when the device stops with an error while started (it went away, or the server did); an
    // underrun is no error. Set by the owner.
    std::function<void()> onDeviceFailed;
};

// The module's entry points, resolved by name.
enum class SinkOpenResult { Ok, NoDevice, Format };
// deviceId: the id of the output device to use (UTF-8), or empty for the default one.
using DeviceCountFunction = int(const char* deviceId);  // "tonvera_sound_device_count"
// "tonvera_open_sound_sink": a sink for rate and channels on the device deviceId names, holding about bufferMs of
// audio ahead of the speaker; null with the reason in result.
using OpenSinkFunction = SoundSink*(const char* deviceId, int rate, int channels, int bufferMs, SinkOpenResult* result);

} // namespace tonvera::audiooutput
