// Samples as libFLAC's encoder takes them: one 32-bit integer per sample at the stream's bit depth,
// from 16-bit samples (widened) or from 24-bit samples held in 32 bits (narrowed when the stream has fewer).
#pragma once
#include <QtGlobal>

#include <FLAC/format.h>
#include <vector>

namespace tonvera::audiofile {

inline void toFlacSamples(const qint16* samples, size_t count, int bits, std::vector<FLAC__int32>& out)
{
    out.resize(count);
    const int shift = bits - 16;
    for (size_t i = 0; i < count; ++i)
        out[i] = FLAC__int32(samples[i]) * (1 << shift);
}

inline void toFlacSamples(const qint32* samples, size_t count, int bits, std::vector<FLAC__int32>& out)
{
    out.resize(count);
    const int shift = 24 - bits;
    for (size_t i = 0; i < count; ++i)
        out[i] = samples[i] >> shift;
}

} // namespace tonvera::audiofile
