// Writes one output file of CD extraction: open (created, or an existing file cut to nothing), blocks
// of bytes, flushes, close, and the 44-byte header of a 44100 Hz 16-bit stereo PCM WAV file.
// Every method reports failure by returning false; errorString() then says why.
#pragma once
#include <QString>

#include <cstdint>

namespace tonvera::cd {

class RawFileWriter {
public:
    RawFileWriter() = default;
    RawFileWriter(const RawFileWriter&) = delete;
    RawFileWriter& operator=(const RawFileWriter&) = delete;
    ~RawFileWriter();   // closes a file still open

    bool open(const QString& path);
    bool write(const void* data, uint32_t size);
    bool flush();
    bool close();
    // Writes the header at the current position (the file's start right after open) and flushes.
    // dataBytes: bytes of audio data that follow.
    bool writeWavHeader(uint32_t dataBytes);
    // Rewrites the header at the file's start for dataBytes data bytes, leaving the position unchanged.
    bool rewriteWavHeader(uint32_t dataBytes);
    // Writes over bytes already written from offset on (an MP3's info tag over its first frame),
    // leaving the position unchanged.
    bool writeAt(uint64_t offset, const void* data, uint32_t size);

    bool isOpen() const { return m_handle >= 0 && !m_path.isEmpty(); }
    QString errorString() const { return m_errorText; }

    static constexpr int WavHeaderBytes = 44;

private:
    bool noteResult(bool ok);

    int m_handle = -1;          // POSIX descriptor; -1 when not open
    QString m_path;             // empty until an open succeeds
    QString m_errorText;
};

} // namespace tonvera::cd
