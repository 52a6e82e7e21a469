// StreamInfo: the format, rate, channels and playing time of an audio file, read from its headers without
// decoding a sample, so that thousands of files can be listed quickly.
//
//   MP3   the first frame header after any ID3v2 tag; the length from the Xing/Info tag (less the encoder
//         delay and padding of its LAME extension) or the VBRI tag; without either, from the byte count
//         when the opening frames share one bit rate (CBR), else by a scan of the frame headers.
//   WAV   the RIFF chunks: "fmt " and the "data" size ("fact" for compressed data); a data chunk without
//         a length (0 or 0xFFFFFFFF) runs to the end of the file.
//   Ogg   the Vorbis or Opus identification header and the granule position of the last page (for Opus
//         less the pre-skip; Opus always plays at 48000 Hz). Also for .opus files.
//   FLAC  the STREAMINFO block (after an ID3v2 tag, if any).
//   M4A   the MP4 header TagLib reads; the length in samples from the sound track's boxes (Mp4Length.h).
//   WMA, MPC  the header TagLib reads (ASF file properties, MPC stream header).
//   VOX   Dialogic OKI ADPCM: two samples a byte, 8000 Hz mono (the file has no header).
//
// Which reader applies is chosen by the file's extension (as AudioFile does); the content must match.
// Thread-safe: every call works on its own file handle and state.
#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace tonvera::audioinfo {

enum class Container { Unknown, Mp3, Wav, Ogg, Wma, Mpc, Vox, Flac, M4a };

// By extension: .mp3 .mp2 .mpeg (Mp3), .wav, .ogg .opus (Ogg), .wma .asf, .mpc .mp+, .vox, .flac, .m4a .mp4;
// anything else Unknown.
Container containerOf(const QString& path);

struct StreamInfo {
    Container container = Container::Unknown;
    QString formatName;        // "MP3", "WAV", "Ogg Vorbis", "Opus", "WMA", "MPC", "VOX", "FLAC", "M4A (AAC)", "M4A (ALAC)"
    int sampleRate = 0;        // Hz
    int channels = 0;
    qint64 frames = 0;         // sample frames (one sample per channel)
    qint64 durationMs = 0;     // frames * 1000 / sampleRate, truncated
    int bitRateKbps = 0;       // average; 0 when unknown
    bool lengthFromFileEnd = false;  // WAV: the data chunk gives no length, the audio runs to the file's end
};

// Reads path's stream description. False (with errorString) when the file is missing, unreadable, of an
// extension no reader takes, or not of the format its extension names.
class StreamInfoReader {
public:
    bool read(const QString& path, StreamInfo& info);
    // The same from fd, a descriptor open for reading on path (whose name chooses the reader); the
    // descriptor's offset is not used.
    bool read(int fd, const QString& path, StreamInfo& info);
    QString errorString() const { return m_error; }

private:
    QString m_error;
};

// Playing times in milliseconds of many files, read on `threads` worker threads (0: one per core);
// -1 for a file that cannot be read. progress(done, total) is called on the calling thread about every
// 50 ms while the work goes on and once at the end, so a window can update a bar and let events run
// there; the call returns when every file is read. When the system refuses threads, the ones it gave
// read every file (none: the calling thread does, with progress at the end only).
QVector<qint64> readDurations(const QStringList& paths, const std::function<void(int done, int total)>& progress = {},
                              int threads = 0);

} // namespace tonvera::audioinfo
