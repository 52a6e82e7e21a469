// AudioFile: reads any supported audio file as blocks of 16-bit samples, or writes such blocks to a new
// file in the format its extension names (.mp3 .wav .wma .ogg .vox .flac .opus .m4a).
//
// Wide samples: a source of more than 16 bits (24-bit WAV, FLAC, ALAC) reports sampleBits() 24 and
// can be read as 24-bit values in 32-bit integers (readSamplesWide); a writer given input of 24 bits
// (SetInputFormat) takes them through writeSamplesWide and keeps them where its target can (WAV, FLAC,
// ALAC); the others take them as 16-bit.
//
// Units: a "frame" is one sample per channel; lengths and positions count frames. Sample arrays are
// signed 16-bit, channels interleaved, so an array of n values holds n / channels() frames.
//
// Reading: delivers the file's own rate; files with more than the channels openRead is asked to keep
// (two unless told) are mixed down to stereo (channels() 2, fileChannels() the file's count); kept
// channels come in WAV order (front left, front right, centre, LFE, back left, back right, side left,
// side right). length() is exact for WAV, VOX, Ogg Vorbis and MP3
// with a Xing/LAME info tag; for other MP3 and for WMA it is the container's estimate of the playing
// time, and ReadSamples simply delivers what the file holds. SeekFrame is exact in every format:
// WAV, VOX and Ogg seek directly, MP3 passes over whole frames undecoded (a jump across a 20-minute
// file takes milliseconds), WMA and the other FFmpeg formats decode forward (from the start for a
// backward jump).
// A decoding error part-way ends the data cleanly (an empty array) and raises FileError. Damage a
// decoder passes over (a FLAC frame with a bad CRC, lost sync, an Ogg stream cut short, a FLAC whose
// decoded audio does not match its MD5 signature) does not end the data: damage() names it.
//
// Writing: the setters choose the format's parameters before OpenWrite; SetInputFormat tells the layout
// of the arrays given to WriteSamples (44100 Hz stereo until it is called), and the writer converts
// rate and channels to its target (libsoxr for the rate).
// CloseAudioFile finalises the output (encoder flushed, headers and sizes true). DiscardAudioFile
// instead removes an output that is not to be kept. OpenWrite truncates an existing file.
//
// Every operation sets LastResult: 0 or more is success, below 0 one of the ResultCode values.
// Not thread-safe; one object is used by one thread at a time (different objects run in parallel).
#pragma once
#include "components/audiofile/AudioFileSettings.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <memory>

namespace tonvera::audiofile {
class AudioReader;
class AudioWriter;
class SampleConverter;
}

namespace tonvera {

class AudioFile : public QObject {
    Q_OBJECT
public:
    enum ResultCode {
        ResultOk = 0,
        ErrorNotFound = -1,      // the path does not exist or cannot be opened for reading
        ErrorUnsupported = -2,   // not an audio file, or a format or codec we do not read
        ErrorCorrupt = -3,       // the file is damaged or truncated
        ErrorCreate = -4,        // the output cannot be created
        ErrorSettings = -5,      // a setter's value, or the settings at OpenWrite, cannot be used
        ErrorWrite = -6,         // writing or finalising the output failed (disk full, I/O error)
        ErrorNotOpen = -7,       // no file of the needed kind is open
        ErrorDecode = -8,        // data could not be decoded part-way through a file
    };

    // The largest rate and channel count a file may claim; a header beyond them is taken as damaged.
    static constexpr int MaxSampleRate = 768000;
    static constexpr int MaxChannels = 64;

    explicit AudioFile(QObject* parent = nullptr);
    ~AudioFile() override;

    // Reading.
    void openRead(const QString& fileName, int keepChannels = 2);
    QVector<qint16> readSamples(int frames);       // at most frames frames; empty at the end of the data
    QVector<qint32> readSamplesWide(int frames);   // the same as 24-bit values (a 16-bit sample s is s << 8)
    qint64 seekFrame(qint64 frame);               // returns the frame reached (clamped to the data)

    // Writing. Setters apply to the next OpenWrite.
    void setInputFormat(int rate, int channels, int bits = 16);  // bits: 16, or 24 for wide samples
    int outputChannels() const;   // of the file being written, after OpenWrite
    void setPcmFormat(int rate, int channels, int bits);
    void setOggFormat(int rate, int channels, int bitRateKbps);
    void setWmaFormat(int profile);
    void setVoxFormat(int variant);
    void setFlacFormat(int level);                      // 0-8
    void setOpusFormat(int bitRateKbps);                // 6-256
    void setM4aFormat(bool lossless, int bitRateKbps);  // ALAC, or AAC at 32-320 kbit/s
    void setWavFormat(const QString& text);
    audiofile::Mp3EncoderSettings& mp3Settings() { return m_settings.mp3; }
    void openWrite(const QString& fileName);
    void writeSamples(const QVector<qint16>& samples);
    void writeSamples(const qint16* samples, qint64 frames);
    void writeSamplesWide(const qint32* samples, qint64 frames);

    // Closes whatever is open; for a writer, finalises the file, or deletes it when that fails.
    // Harmless when nothing is open.
    void close();
    // Closes an open writer without finalising and deletes its file (a failed or unwanted output).
    void discard();

    // After a successful OpenRead.
    qint64 length() const;          // frames per channel
    qint64 promisedLength() const;  // frames the header promises; more than length() for a truncated file
    int fileSampleRate() const;
    int fileChannels() const;
    int sampleRate() const;         // of the samples delivered (the file's own rate)
    int channels() const;           // of the samples delivered
    // Damage met so far that did not end the data (see above); empty for none. Complete once the data
    // has been read to its end.
    QString damage() const;
    int sampleBits() const;         // 16, or 24 for a source that holds more than 16 bits
    QString formatName() const;     // "WAV", "MP3", "Ogg Vorbis", "WMA", "VOX"...; empty when nothing is read
    int lastResult() const { return m_lastResult; }
    QString errorString() const { return m_lastError; }  // a short English reason for the last failure
    bool isReading() const { return m_reader != nullptr; }
    bool isWriting() const { return m_writer != nullptr; }

signals:
    void fileError(int code);

private:
    template <class Sample>
    QVector<Sample> readBlock(int frames);
    void fail(ResultCode code, const QString& why);
    void succeed() { m_lastResult = ResultOk; m_lastError.clear(); }

    std::unique_ptr<audiofile::AudioReader> m_reader;
    std::unique_ptr<audiofile::AudioWriter> m_writer;
    std::unique_ptr<audiofile::SampleConverter> m_converter;
    audiofile::WriterSettings m_settings;
    int m_inputRate = 44100;
    int m_inputChannels = 2;
    int m_inputBits = 16;
    QString m_writePath;
    int m_lastResult = ResultOk;
    QString m_lastError;
};

} // namespace tonvera
