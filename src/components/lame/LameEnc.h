// LAME's encoder-stream interface: a stream is configured by the 331-byte BE_CONFIG record in its
// LAME form and encodes interleaved 16-bit stereo samples, chunk by chunk, into a caller's buffer of
// the size beInitStream announces. Constant bit rate only; no tag and no VBR header is written.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lame_enc {

#pragma pack(push, 1)
struct BE_CONFIG {
    uint32_t dwConfig;          // BE_CONFIG_LAME
    uint32_t dwStructVersion;   // 1
    uint32_t dwStructSize;      // sizeof(BE_CONFIG)
    uint32_t dwSampleRate;      // of the input, Hz
    uint32_t dwReSampleRate;    // of the output, Hz; 0: same as the input
    int32_t nMode;              // BE_MP3_MODE_*
    uint32_t dwBitrate;         // kbit/s; 0: the encoder's default
    uint32_t dwMaxBitrate;
    int32_t nPreset;            // LQP_* quality preset
    uint32_t dwMpegVersion;     // MPEG1 or MPEG2
    uint32_t dwPsyModel;
    uint32_t dwEmphasis;
    int32_t bPrivate;           // header flags: nonzero sets the bit
    int32_t bCRC;
    int32_t bCopyright;
    int32_t bOriginal;
    int32_t bWriteVBRHeader;
    int32_t bEnableVBR;
    int32_t nVBRQuality;
    uint32_t dwVbrAbr_bps;
    int32_t nVbrMethod;
    int32_t bNoRes;
    int32_t bStrictIso;
    uint16_t nQuality;
    uint8_t btReserved[237];
};
#pragma pack(pop)
static_assert(sizeof(BE_CONFIG) == 331);
static_assert(offsetof(BE_CONFIG, dwBitrate) == 24 && offsetof(BE_CONFIG, nPreset) == 32);
static_assert(offsetof(BE_CONFIG, bPrivate) == 48 && offsetof(BE_CONFIG, nVbrMethod) == 80);
static_assert(offsetof(BE_CONFIG, nQuality) == 92 && offsetof(BE_CONFIG, btReserved) == 94);

constexpr uint32_t BE_CONFIG_LAME = 256;
constexpr uint32_t MPEG2 = 0;
constexpr uint32_t MPEG1 = 1;
enum : int32_t { BE_MP3_MODE_STEREO = 0, BE_MP3_MODE_JSTEREO = 1, BE_MP3_MODE_DUALCHANNEL = 2, BE_MP3_MODE_MONO = 3 };
enum : int32_t { VBR_METHOD_NONE = -1 };

// Quality presets.
enum : int32_t {
    LQP_NORMAL_QUALITY = 0, LQP_LOW_QUALITY = 1, LQP_HIGH_QUALITY = 2, LQP_VOICE_QUALITY = 3,
    LQP_PHONE = 1000, LQP_RADIO = 6000, LQP_TAPE = 7000, LQP_HIFI = 8000, LQP_CD = 9000, LQP_STUDIO = 10000,
};

using BE_ERR = uint32_t;
using HBE_STREAM = uint32_t;
enum : BE_ERR {
    BE_ERR_SUCCESSFUL = 0,
    BE_ERR_INVALID_FORMAT = 1,
    BE_ERR_INVALID_FORMAT_PARAMETERS = 2,
    BE_ERR_NO_MORE_HANDLES = 3,
    BE_ERR_INVALID_HANDLE = 4,
    BE_ERR_BUFFER_TOO_SMALL = 5,
};

// Starts a stream. *samplesPerChunk: 16-bit values per MPEG frame; *outputBufferSize: bytes the
// caller's output buffer must hold for one beEncodeChunk of up to 1176 values, or for beDeinitStream.
BE_ERR beInitStream(const BE_CONFIG* config, uint32_t* samplesPerChunk, uint32_t* outputBufferSize, HBE_STREAM* stream);
// Encodes nSamples interleaved 16-bit values (left first); *outputBytes receives the bytes placed in output.
BE_ERR beEncodeChunk(HBE_STREAM stream, uint32_t nSamples, const int16_t* samples, uint8_t* output, uint32_t* outputBytes);
// Hands out the stream's last bytes.
BE_ERR beDeinitStream(HBE_STREAM stream, uint8_t* output, uint32_t* outputBytes);
BE_ERR beCloseStream(HBE_STREAM stream);

} // namespace lame_enc
