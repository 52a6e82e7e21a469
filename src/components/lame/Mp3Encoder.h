// The one MP3 encoder of the program, over libmp3lame: CD extraction and file conversion both encode
// through it. Input is interleaved signed 16-bit samples (left first); output is MPEG audio layer III
// frames at a constant bit rate or at a VBR quality, appended to the caller's byte vector.
#pragma once
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace tonvera::lame {

enum class ChannelMode { Stereo, JointStereo, DualChannel, Mono };

// A quality preset: an algorithm quality and a low-pass edge; the bit rate and mode stay the caller's.
enum class Preset { Normal, Low, High, Voice, Phone, Radio, Tape, HiFi, Cd, Studio };

struct Mp3EncoderConfig {
    int inputRate = 44100;        // Hz
    int outputRate = 0;           // Hz; 0: the input's rate
    int channels = 2;             // of the input: 1 or 2
    ChannelMode mode = ChannelMode::JointStereo;
    int bitrateKbps = 128;        // 0: the encoder's default for the rate
    int vbrQuality = -1;          // 0 (best) to 9: variable bit rate at LAME's -V quality, bitrateKbps unused;
                                  // -1: constant bit rate
    Preset preset = Preset::Normal;
    bool mpeg1 = true;            // false: MPEG-2 and 2.5 (8 to 24 kHz)
    bool privateBit = false;      // header flags
    bool crc = false;
    bool copyright = false;
    bool original = false;
    bool infoTag = false;         // room for a LAME info tag in the first frame (see infoTagFrame())
};

// Why the encoder refused or stopped; errorText() gives the words shown to the user.
enum class EncoderError { None, InvalidFormat, InvalidFormatParameters, NoMoreHandles, InvalidHandle, BufferTooSmall };
QString errorText(EncoderError error);

class Mp3Encoder {
public:
    Mp3Encoder();
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    // Starts a stream; InvalidFormatParameters for a rate, bit rate or channel count that MPEG layer III
    // (of the chosen version) does not have: nothing is rounded to a neighbour.
    EncoderError start(const Mp3EncoderConfig& config);
    // Encodes frames sample frames (channels values each) and appends the bytes made to out.
    EncoderError encode(const int16_t* samples, int64_t frames, std::vector<uint8_t>& out);
    // Appends the stream's last bytes.
    EncoderError finish(std::vector<uint8_t>& out);
    // The most bytes encode() appends for frames sample frames (finish(): for 0). With that much capacity
    // spare in out, neither allocates anything of ours: a caller may run them where no allocation may be.
    static size_t bytesNeeded(int64_t frames);
    // After finish(), with infoTag set: the frame to write over the stream's first frame (exact length
    // and gapless playback); empty when there is none.
    std::vector<uint8_t> infoTagFrame() const;
    // Ends the stream, if any; safe to call twice.
    void close();
    bool isStarted() const;

private:
    struct Lame;
    std::unique_ptr<Lame> m_lame;
    int m_channels = 2;
};

} // namespace tonvera::lame
