// The encoder-stream interface over libmp3lame. Handles are slots 1..MaxStreams of a stream table.
#include "components/lame/LameEnc.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace lame_enc {

namespace {

// Handles are slot index plus one, so valid handles run from 1 to 16 and 0 is never one.
constexpr size_t MaxStreams = 16;
// 1152 sample frames of two 16-bit values each, 2304 values; beInitStream reports this as the
// chunk size.
constexpr uint32_t ValuesPerChunk = 1152 * 2;               // one MPEG-1 frame of stereo
// 1152 * 5 / 4 + 7200 = 8640 bytes; every encode and flush call passes this as the room in output.
constexpr uint32_t OutputBufferBytes = 1152 * 5 / 4 + 7200; // LAME's worst case for that many samples

// A slot is free while lame is null; beInitStream takes the first free one and beCloseStream frees
// it.
struct Stream {
    lame_global_flags* lame = nullptr;
};
std::array<Stream, MaxStreams> g_streams;

// A quality preset is an algorithm quality (0 best .. 9 fastest) and a low-pass edge (0: LAME's
// choice for the bit rate). The bit rate, mode and MPEG version stay the caller's.
struct PresetSettings {
    int32_t preset;
    int quality;
    int lowpassHz;
};
// configure() matches nPreset against this table; a preset not listed makes the record invalid.
constexpr PresetSettings Presets[] = {
    {LQP_NORMAL_QUALITY, 5, 0}, {LQP_LOW_QUALITY, 9, 0}, {LQP_HIGH_QUALITY, 2, 0},
    {LQP_VOICE_QUALITY, 5, 12000}, {LQP_PHONE, 5, 3200}, {LQP_RADIO, 5, 15000},
    {LQP_TAPE, 5, 16000}, {LQP_HIFI, 2, 17000}, {LQP_CD, 2, 19000}, {LQP_STUDIO, 0, 20000},
};

bool isMpeg1Rate(uint32_t hz) { return hz == 32000 || hz == 44100 || hz == 48000; }
// Only the MPEG-2 rates of 16 to 24 kHz are accepted here.
bool isMpeg2Rate(uint32_t hz) { return hz == 16000 || hz == 22050 || hz == 24000; }

bool isLayer3Bitrate(uint32_t kbps, bool mpeg1)
{
    static constexpr uint32_t v1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr uint32_t v2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    return mpeg1 ? std::find(std::begin(v1), std::end(v1), kbps) != std::end(v1)
                 : std::find(std::begin(v2), std::end(v2), kbps) != std::end(v2);
}

// Any other mode gives -1, which configure() treats as invalid.
int lameMode(int32_t mode)
{
    switch (mode) {
    case BE_MP3_MODE_STEREO: return STEREO;
    case BE_MP3_MODE_JSTEREO: return JOINT_STEREO;
    case BE_MP3_MODE_DUALCHANNEL: return DUAL_CHANNEL;
    case BE_MP3_MODE_MONO: return MONO;
    default: return -1;
    }
}

// Applies the record to a fresh LAME instance; false when the record asks for what we do not encode.
bool configure(lame_global_flags* lame, const BE_CONFIG& c)
{
    // A dwReSampleRate of 0 keeps the input rate.
    const uint32_t outRate = c.dwReSampleRate ? c.dwReSampleRate : c.dwSampleRate;
    const bool mpeg1 = c.dwMpegVersion == MPEG1;
    const auto preset = std::find_if(std::begin(Presets), std::end(Presets),
                                     [&](const PresetSettings& p) { return p.preset == c.nPreset; });
    if (!isMpeg1Rate(c.dwSampleRate) && !isMpeg2Rate(c.dwSampleRate))
        return false;
    // The output rate must belong to the named version: MPEG1 with a 22050 Hz output is refused,
    // as is any dwMpegVersion other than MPEG1 or MPEG2.
    if (mpeg1 ? !isMpeg1Rate(outRate) : c.dwMpegVersion != MPEG2 || !isMpeg2Rate(outRate))
        return false;
    // A bit rate of 0 passes and leaves LAME's default; a nonzero one must be in the version's
    // table. VBR and emphasis values above 3 are refused.
    if ((c.dwBitrate != 0 && !isLayer3Bitrate(c.dwBitrate, mpeg1)) || lameMode(c.nMode) < 0 || c.bEnableVBR
        || preset == std::end(Presets) || c.dwEmphasis > 3)
        return false;

    lame_set_in_samplerate(lame, int(c.dwSampleRate));
    // Input is always two interleaved channels, even for mono output.
    lame_set_num_channels(lame, 2);
    lame_set_out_samplerate(lame, int(outRate));
    lame_set_mode(lame, MPEG_mode(lameMode(c.nMode)));
    lame_set_VBR(lame, vbr_off);
    if (c.dwBitrate)
        lame_set_brate(lame, int(c.dwBitrate));
    lame_set_quality(lame, preset->quality);
    if (preset->lowpassHz)
        lame_set_lowpassfreq(lame, preset->lowpassHz);
    lame_set_extension(lame, c.bPrivate ? 1 : 0);
    lame_set_error_protection(lame, c.bCRC ? 1 : 0);
    lame_set_copyright(lame, c.bCopyright ? 1 : 0);
    lame_set_original(lame, c.bOriginal ? 1 : 0);
    lame_set_emphasis(lame, int(c.dwEmphasis));
    lame_set_disable_reservoir(lame, c.bNoRes ? 1 : 0);
    lame_set_strict_ISO(lame, c.bStrictIso ? 1 : 0);
    // Neither a VBR/info tag nor an ID3 tag is written into the stream.
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_write_id3tag_automatic(lame, 0);
    // A negative result from LAME's own check also fails; the caller then closes the instance.
    return lame_init_params(lame) >= 0;
}

Stream* stream(HBE_STREAM handle)
{
    // Handle 3 maps to g_streams[2]; 0, a number above 16 or a closed slot give null.
    if (handle == 0 || handle > g_streams.size() || !g_streams[handle - 1].lame)
        return nullptr;
    return &g_streams[handle - 1];
}

} // namespace

BE_ERR beInitStream(const BE_CONFIG* config, uint32_t* samplesPerChunk, uint32_t* outputBufferSize, HBE_STREAM* handle)
{
    if (!config || !samplesPerChunk || !outputBufferSize || !handle)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    if (config->dwConfig != BE_CONFIG_LAME)
        return BE_ERR_INVALID_FORMAT;
    // The record must be at least the 331-byte size this code reads.
    if (config->dwStructVersion < 1 || config->dwStructSize < sizeof(BE_CONFIG))
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    auto slot = std::find_if(g_streams.begin(), g_streams.end(), [](const Stream& s) { return !s.lame; });
    if (slot == g_streams.end())
        return BE_ERR_NO_MORE_HANDLES;
    lame_global_flags* lame = lame_init();
    if (!lame)
        return BE_ERR_NO_MORE_HANDLES;
    // On a refused record the instance is closed so the slot stays free.
    if (!configure(lame, *config)) {
        lame_close(lame);
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    // The slot is claimed only here, after success; the handle is its index plus one.
    slot->lame = lame;
    *samplesPerChunk = ValuesPerChunk;
    *outputBufferSize = OutputBufferBytes;
    *handle = HBE_STREAM(slot - g_streams.begin() + 1);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beEncodeChunk(HBE_STREAM handle, uint32_t nSamples, const int16_t* samples, uint8_t* output, uint32_t* outputBytes)
{
    Stream* s = stream(handle);
    if (!s)
        return BE_ERR_INVALID_HANDLE;
    // Values come in left/right pairs, so an odd count is refused; LAME gets nSamples / 2 sample
    // frames.
    if (!samples || !output || !outputBytes || nSamples % 2)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    // More than 2304 values, one frame's worth, are refused against the fixed 8640 bytes of room.
    if (nSamples > ValuesPerChunk)
        return BE_ERR_BUFFER_TOO_SMALL;
    // The const_cast is LAME's signature only: it reads the samples.
    const int n = lame_encode_buffer_interleaved(s->lame, const_cast<short*>(samples), int(nSamples / 2), output,
                                                 int(OutputBufferBytes));
    if (n < 0) {
        *outputBytes = 0;
        // With any negative code no bytes are reported.
        return n == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    *outputBytes = uint32_t(n);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beDeinitStream(HBE_STREAM handle, uint8_t* output, uint32_t* outputBytes)
{
    Stream* s = stream(handle);
    if (!s)
        return BE_ERR_INVALID_HANDLE;
    if (!output || !outputBytes)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    // Flushing does not free the slot; beCloseStream is still needed.
    const int n = lame_encode_flush(s->lame, output, int(OutputBufferBytes));
    *outputBytes = n > 0 ? uint32_t(n) : 0;
    // A negative result reports no bytes.
    return n < 0 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_SUCCESSFUL;
}

BE_ERR beCloseStream(HBE_STREAM handle)
{
    Stream* s = stream(handle);
    if (!s)
        return BE_ERR_INVALID_HANDLE;
    lame_close(s->lame);
    // The slot becomes free, and a later beInitStream may hand out the same handle number again.
    s->lame = nullptr;
    return BE_ERR_SUCCESSFUL;
}

} // namespace lame_enc
