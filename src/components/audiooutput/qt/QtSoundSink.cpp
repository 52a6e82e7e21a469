// The sound sink over Qt Multimedia, built as the module tonvera-audio.
#include "components/audiooutput/SoundSink.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <memory>

namespace tonvera::audiooutput {

namespace {

// The device whose id is wanted, else (wanted empty) the default; null when not there.
QAudioDevice chosenDevice(const QByteArray& wanted)
{
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    if (wanted.isEmpty())
        return outputs.isEmpty() ? QAudioDevice() : QMediaDevices::defaultAudioOutput();
    for (const QAudioDevice& d : outputs)
        if (d.id() == wanted)
            return d;
    return QAudioDevice();
}

class QtSoundSink : public SoundSink {
public:
    QtSoundSink(const QAudioDevice& device, const QAudioFormat& format, int bufferMs)
        : m_sink(std::make_unique<QAudioSink>(device, format)),
          m_bufferBytes(qsizetype(format.bytesForDuration(qint64(bufferMs) * 1000)))
    {
        QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_sink.get(), [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_started && m_sink->error() != QAudio::NoError
                && m_sink->error() != QAudio::UnderrunError && onDeviceFailed)
                onDeviceFailed();
        });
    }

    bool start(QIODevice* source) override
    {
        // Asked for again at every start: the sink keeps what the server granted last time as its
        // buffer size, so that every restart would ask for less, until the stream's pre-buffer no
        // longer fits in it and the stream never starts (silence, and a clock that stands still).
        m_sink->setBufferSize(m_bufferBytes);
        m_sink->start(source);
        m_started = m_sink->error() != QAudio::OpenError && m_sink->state() != QAudio::StoppedState;
        return m_started;
    }
    void stop() override
    {
        m_started = false;
        m_sink->stop();
    }
    qint64 processedUSecs() const override { return m_sink->processedUSecs(); }

private:
    std::unique_ptr<QAudioSink> m_sink;
    qsizetype m_bufferBytes;
    bool m_started = false;
};

} // namespace

} // namespace tonvera::audiooutput

using namespace tonvera::audiooutput;

extern "C" Q_DECL_EXPORT int tonvera_sound_device_count(const char* deviceId)
{
    const QByteArray wanted(deviceId);
    if (chosenDevice(wanted).isNull())
        return 0;
    return wanted.isEmpty() ? int(QMediaDevices::audioOutputs().size()) : 1;
}

extern "C" Q_DECL_EXPORT SoundSink* tonvera_open_sound_sink(const char* deviceId, int rate, int channels, int bufferMs,
                                                            SinkOpenResult* result)
{
    const QAudioDevice device = chosenDevice(QByteArray(deviceId));
    if (device.isNull()) {
        *result = SinkOpenResult::NoDevice;
        return nullptr;
    }
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        *result = SinkOpenResult::Format;
        return nullptr;
    }
    *result = SinkOpenResult::Ok;
    return new QtSoundSink(device, format, bufferMs);
}
