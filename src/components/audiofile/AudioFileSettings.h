// Settings of the AudioFile writers, one struct per target format. Plain values only; the writers
// (one per format, inside this folder) turn them into their library's parameters.
// A rate or channel count of 0 means "the same as the input given by SetInputFormat".
#pragma once
#include <QString>
#include <span>

namespace tonvera::audiofile {

// MP3 through LAME, constant bit rate or VBR, with a LAME info tag (a Xing tag for VBR).
// Defaults (no setter called): the input's rate and channels, 128 kbit/s (LAME's own default).
struct Mp3EncoderSettings {
    int SampleRate = 0;   // Hz; 0 = the input's rate
    int Channels = 0;     // 1 or 2; 0 = the input's channels
    int BitRate = 128;    // kbit/s
    int VbrQuality = -1;  // 0-9: VBR at LAME's -V quality instead of BitRate; -1: constant BitRate
};
inline constexpr int Mp3VbrMin = 0, Mp3VbrMax = 9;

// Ogg Vorbis through libvorbisenc. Defaults: the input's rate and channels at quality 4
// (about 128 kbit/s for 44.1 kHz stereo, and valid at every rate, unlike a fixed bit rate).
struct OggSettings {
    int rate = 0;
    int channels = 0;
    int bitRateKbps = 0;  // average bit rate; 0 = quality-based
    float quality = 0.4f; // libvorbisenc quality (-0.1 to 1.0), used when bitRateKbps is 0
};

// WMA (wmav2 in ASF) through FFmpeg, chosen by a profile number (see wmaProfiles()).
struct WmaSettings {
    int profile = 41;     // 44.1 kHz stereo 128 kbit/s
};

// WAV through libsndfile: integer PCM of 8, 16, 24 or 32 bits. Default (bits 0): the input's format,
// 16-bit, or 24-bit for wide input (a 24-bit source stays 24-bit).
struct WavSettings {
    int rate = 0;
    int channels = 0;
    int bits = 0;
};

// FLAC through libFLAC: the input's rate, channels and bits (16 or 24), STREAMINFO MD5 set.
struct FlacSettings {
    int level = 5;        // compression level 0-8, as flac -0 ... -8
};

// Opus in Ogg through libopusenc: 48000 Hz (the input is resampled), the input's channels.
struct OpusSettings {
    int bitRateKbps = 128;  // 6-256
};

// M4A (MP4 audio) through FFmpeg: AAC (its native encoder) at a bit rate, or lossless ALAC that keeps
// the input's rate and bits.
struct M4aSettings {
    enum Codec { Aac, Alac } codec = Aac;
    int bitRateKbps = 192;  // AAC only
};

inline constexpr int FlacLevelMin = 0, FlacLevelMax = 8;
inline constexpr int OpusBitRateMin = 6, OpusBitRateMax = 256;
inline constexpr int AacBitRateMin = 32, AacBitRateMax = 320;

// VOX (raw Dialogic OKI ADPCM, mono) through libsndfile, chosen by a variant number (see voxVariants()).
struct VoxSettings {
    int variant = 0;      // 0: 8000 Hz
};

struct WmaProfile { int number; int rate; int channels; int bitRateKbps; };
struct VoxVariant { int number; int rate; };

// The profile table of SetWmaFormat and the variant table of SetVoxFormat. They are plain data in
// this header because the FFmpeg module (which writes WMA) reads them too.
inline constexpr WmaProfile wmaProfileTable[] = {
    {10, 22050, 1, 32}, {20, 32000, 2, 64}, {40, 44100, 2, 96}, {41, 44100, 2, 128},
    {42, 44100, 2, 160}, {43, 44100, 2, 192}, {50, 48000, 2, 192},
};
inline constexpr VoxVariant voxVariantTable[] = {{0, 8000}, {1, 6000}};

inline std::span<const WmaProfile> wmaProfiles() { return wmaProfileTable; }
inline std::span<const VoxVariant> voxVariants() { return voxVariantTable; }

// The entry of a table with this number, or null.
template <class Entry>
const Entry* findNumber(std::span<const Entry> table, int number)
{
    for (const Entry& e : table)
        if (e.number == number)
            return &e;
    return nullptr;
}
inline const WmaProfile* findWmaProfile(int number) { return findNumber(wmaProfiles(), number); }
inline const VoxVariant* findVoxVariant(int number) { return findNumber(voxVariants(), number); }

// Parses a SetWavFormat text: "" gives PCM in the input's format (bits 0, see WavSettings); otherwise "BITS" or
// "RATE,CHANNELS,BITS" (a 0 takes the input's value). False for any other text.
bool parseWavFormat(const QString& text, WavSettings* out);

struct WriterSettings {
    Mp3EncoderSettings mp3;
    OggSettings ogg;
    WmaSettings wma;
    WavSettings wav;
    VoxSettings vox;
    FlacSettings flac;
    OpusSettings opus;
    M4aSettings m4a;
};

} // namespace tonvera::audiofile
