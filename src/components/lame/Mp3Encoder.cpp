/*
 * Encodes interleaved 16-bit PCM into MP3 through one libmp3lame instance owned by each
 * Mp3Encoder. start() checks the configuration against the layer III rates and bit rates, then
 * builds and configures the instance, and keeps it only once LAME accepts the parameters. encode()
 * may then run any number of times, followed by finish() and, for an info tag, infoTagFrame().
 * Every output call grows the caller's vector by a worst-case bound, lets LAME write there, then
 * shrinks it to the bytes made.
 */
#include "components/lame/Mp3Encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <iterator>

namespace tonvera::lame {

namespace {

struct PresetSettings {
    Preset preset;
    int quality;     // LAME's algorithm quality: 0 best .. 9 fastest
    int lowpassHz;   // 0: LAME's choice for the bit rate
};
// start() looks this up by the configured Preset; a lowpassHz of 0 leaves LAME's own edge in
// place.
constexpr PresetSettings Presets[] = {
    {Preset::Normal, 5, 0}, {Preset::Low, 9, 0}, {Preset::High, 2, 0}, {Preset::Voice, 5, 12000},
    {Preset::Phone, 5, 3200}, {Preset::Radio, 5, 15000}, {Preset::Tape, 5, 16000}, {Preset::HiFi, 2, 17000},
    {Preset::Cd, 2, 19000}, {Preset::Studio, 0, 20000},
};

// Only exact rates pass: 44000 fails both tests, so start() refuses it rather than rounding it.
bool isMpeg1Rate(int hz) { return hz == 32000 || hz == 44100 || hz == 48000; }
// MPEG-2 and its low-rate extension MPEG-2.5 share the bit-rate table.
bool isMpeg2Rate(int hz) { return hz == 8000 || hz == 11025 || hz == 12000 || hz == 16000 || hz == 22050 || hz == 24000; }

// The second table serves both MPEG-2 and 2.5 outputs; a bit rate of 0 never reaches here.
bool isLayer3Bitrate(int kbps, bool mpeg1)
{
    static constexpr int v1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int v2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    return mpeg1 ? std::find(std::begin(v1), std::end(v1), kbps) != std::end(v1)
                 : std::find(std::begin(v2), std::end(v2), kbps) != std::end(v2);
}

MPEG_mode lameMode(ChannelMode mode)
{
    switch (mode) {
    case ChannelMode::Stereo: return STEREO;
    case ChannelMode::JointStereo: return JOINT_STEREO;
    case ChannelMode::DualChannel: return DUAL_CHANNEL;
    case ChannelMode::Mono: return MONO;
    }
    // Reached only for a value outside the four named modes, which falls back to joint stereo.
    return JOINT_STEREO;
}

// LAME's worst case of output bytes for a number of sample frames.
size_t worstCaseBytes(int64_t frames) { return size_t(frames) * 5 / 4 + 7200; }
// 65536 frames; encode() feeds longer input in pieces of this size, each with its own known worst
// case.
constexpr int64_t ChunkFrames = 1 << 16;   // LAME takes an int count: longer input goes in pieces

} // namespace

QString errorText(EncoderError error)
{
    switch (error) {
    case EncoderError::None: return QStringLiteral("No Error");
    case EncoderError::InvalidFormat: return QStringLiteral("Invalid format");
    case EncoderError::InvalidFormatParameters: return QStringLiteral("Invalid format parameters");
    case EncoderError::NoMoreHandles: return QStringLiteral("No more handles");
    case EncoderError::InvalidHandle: return QStringLiteral("Invalid handle");
    case EncoderError::BufferTooSmall: return QStringLiteral("Buffer too small");
    }
    return {};
}

// Owns the LAME handle and closes it on destruction, so every early return in start() and every
// close() releases LAME.
struct Mp3Encoder::Lame {
    lame_t flags = nullptr;
    ~Lame()
    {
        if (flags)
            lame_close(flags);
    }
};

Mp3Encoder::Mp3Encoder() = default;
Mp3Encoder::~Mp3Encoder() = default;

// Resetting an empty pointer does nothing, so start() can call this unconditionally.
void Mp3Encoder::close() { m_lame.reset(); }

size_t Mp3Encoder::bytesNeeded(int64_t frames)
{
    // Every piece but the last is ChunkFrames long; each may take its own worst case.
    const int64_t pieces = frames > 0 ? (frames + ChunkFrames - 1) / ChunkFrames : 1;
    // Example: 100000 frames make 2 pieces; 125000 + 7200 = 132200, plus 7200 for the second
    // piece, gives 139400. For 0 frames the result is 7200, the room finish() takes.
    return worstCaseBytes(frames) + size_t(pieces - 1) * 7200;
}

bool Mp3Encoder::isStarted() const { return m_lame != nullptr; }

EncoderError Mp3Encoder::start(const Mp3EncoderConfig& c)
{
    // An earlier stream is dropped first, so a failed start() leaves isStarted() false.
    close();
    const int outRate = c.outputRate ? c.outputRate : c.inputRate;
    const auto preset = std::find_if(std::begin(Presets), std::end(Presets),
                                     [&](const PresetSettings& p) { return p.preset == c.preset; });
    if (!isMpeg1Rate(c.inputRate) && !isMpeg2Rate(c.inputRate))
        return EncoderError::InvalidFormatParameters;
    // The output rate must belong to the chosen version: 44100 Hz input with mpeg1 false and
    // outputRate 0 is refused.
    if (c.mpeg1 ? !isMpeg1Rate(outRate) : !isMpeg2Rate(outRate))
        return EncoderError::InvalidFormatParameters;
    // A negative vbrQuality means constant bit rate; in VBR mode bitrateKbps is neither checked
    // nor used.
    const bool vbr = c.vbrQuality >= 0;
    if ((!vbr && c.bitrateKbps != 0 && !isLayer3Bitrate(c.bitrateKbps, c.mpeg1)) || c.vbrQuality > 9 || c.channels < 1
        || c.channels > 2 || preset == std::end(Presets))
        return EncoderError::InvalidFormatParameters;

    // Built in a local owner, so any failure below frees it and leaves m_lame empty.
    auto lame = std::make_unique<Lame>();
    lame->flags = lame_init();
    if (!lame->flags)
        return EncoderError::NoMoreHandles;
    lame_t l = lame->flags;
    lame_set_in_samplerate(l, c.inputRate);
    lame_set_num_channels(l, c.channels);
    lame_set_out_samplerate(l, outRate);
    // One input channel forces mono output whatever mode says.
    lame_set_mode(l, c.channels == 1 ? MONO : lameMode(c.mode));
    if (vbr) {
        lame_set_VBR(l, vbr_default);
        lame_set_VBR_quality(l, float(c.vbrQuality));
    } else {
        lame_set_VBR(l, vbr_off);
        if (c.bitrateKbps)
            lame_set_brate(l, c.bitrateKbps);
    }
    lame_set_quality(l, preset->quality);
    if (preset->lowpassHz)
        lame_set_lowpassfreq(l, preset->lowpassHz);
    lame_set_extension(l, c.privateBit ? 1 : 0);
    lame_set_error_protection(l, c.crc ? 1 : 0);
    lame_set_copyright(l, c.copyright ? 1 : 0);
    lame_set_original(l, c.original ? 1 : 0);
    lame_set_bWriteVbrTag(l, c.infoTag ? 1 : 0);
    lame_set_write_id3tag_automatic(l, 0);
    // LAME's own check of the whole combination runs before the instance is kept.
    if (lame_init_params(l) < 0)
        return EncoderError::InvalidFormatParameters;
    m_lame = std::move(lame);
    // encode() uses this to pick the interleaved or single-channel call and to step through
    // samples.
    m_channels = c.channels;
    return EncoderError::None;
}

EncoderError Mp3Encoder::encode(const int16_t* samples, int64_t frames, std::vector<uint8_t>& out)
{
    if (!m_lame)
        return EncoderError::InvalidHandle;
    // Zero or negative frames append nothing and succeed.
    while (frames > 0) {
        // Pieces whose worst-case output is known.
        const int chunk = int(std::min<int64_t>(frames, ChunkFrames));
        const size_t at = out.size();
        // With bytesNeeded(frames) reserved by the caller this never reallocates; the zero-filled
        // tail is cut back below.
        out.resize(at + worstCaseBytes(chunk));
        // The const_cast is LAME's signature only: it reads the samples.
        const int bytes = m_channels == 2
            ? lame_encode_buffer_interleaved(m_lame->flags, const_cast<short*>(samples), chunk, out.data() + at,
                                             int(out.size() - at))
            : lame_encode_buffer(m_lame->flags, samples, samples, chunk, out.data() + at, int(out.size() - at));
        // Only this piece's bytes are removed; earlier pieces stay appended. -1 maps to
        // BufferTooSmall, other negatives to InvalidFormatParameters.
        if (bytes < 0) {
            out.resize(at);
            return bytes == -1 ? EncoderError::BufferTooSmall : EncoderError::InvalidFormatParameters;
        }
        out.resize(at + size_t(bytes));
        // For mono the same buffer was passed as both channels; 65536 stereo frames move the
        // pointer by 131072 values.
        samples += int64_t(chunk) * m_channels;
        frames -= chunk;
    }
    return EncoderError::None;
}

EncoderError Mp3Encoder::finish(std::vector<uint8_t>& out)
{
    if (!m_lame)
        return EncoderError::InvalidHandle;
    const size_t at = out.size();
    // A fixed 7200 bytes of room, the same as bytesNeeded(0).
    out.resize(at + 7200);
    const int bytes = lame_encode_flush(m_lame->flags, out.data() + at, 7200);
    // A negative result leaves out as it was.
    out.resize(at + size_t(std::max(bytes, 0)));
    return bytes < 0 ? EncoderError::BufferTooSmall : EncoderError::None;
}

std::vector<uint8_t> Mp3Encoder::infoTagFrame() const
{
    if (!m_lame)
        return {};
    // A returned size above these 8192 bytes yields an empty frame, as does 0.
    std::vector<uint8_t> frame(8192);
    const size_t bytes = lame_get_lametag_frame(m_lame->flags, frame.data(), frame.size());
    frame.resize(bytes <= frame.size() ? bytes : 0);
    return frame;
}

} // namespace tonvera::lame
