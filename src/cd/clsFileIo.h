// Writes one output file of CD extraction: open (created, or an existing file cut to nothing), blocks
// of bytes, flushes, close, and the 44-byte header of a 44100 Hz 16-bit stereo PCM WAV file.
// Every method reports failure by returning false; errorText() then says why.
#pragma once
#include <QString>

#include <cstdint>

class clsFileIo {
public:
    clsFileIo() = default;
    clsFileIo(const clsFileIo&) = delete;
    clsFileIo& operator=(const clsFileIo&) = delete;
    ~clsFileIo();   // closes a file still open

    bool OpenFile(const QString& FileN);
    bool WriteBytes(const void* Pointer, uint32_t Size);
    bool FlushBuffers();
    bool CloseFile();
    // Writes the header at the current position (the file's start right after OpenFile) and flushes.
    // Lenght: bytes of audio data that follow.
    bool writeWavHeader(uint32_t Lenght);
    // Rewrites the header at the file's start for Lenght data bytes, leaving the position unchanged.
    bool rewriteWavHeader(uint32_t Lenght);

    bool isOpen() const { return m_handle >= 0 && !m_path.isEmpty(); }
    QString errorText() const { return m_errorText; }

    static constexpr int WavHeaderBytes = 44;

private:
    bool noteResult(bool ok);

    int m_handle = -1;          // POSIX descriptor; -1 when not open
    QString m_path;             // empty until an open succeeds
    QString m_errorText;
};
