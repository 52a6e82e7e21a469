// The exact length of an MP4 (M4A) file's sound, read from its boxes without decoding and without a
// library, so that the header reader (StreamInfo) and the FFmpeg decoder agree on it.
//
// The first track whose handler is "soun" counts: its media holds mdhd's duration, of which the first
// edit's media time is the encoder's delay (AAC's priming). An edit list states the playing length in
// the movie's time scale, which is coarser (FFmpeg and iTunes write milliseconds), so the sound is
// the media less the delay when that agrees with the edit within one tick of the movie's scale;
// otherwise (media padded at the end, as iTunes writes it, or an edit that cuts) the edit's length,
// and never more than the media holds. Without an edit list, the media's duration.
// The same track's first sample entry gives the channels its codec configuration holds.
#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <functional>

namespace tonvera::audioinfo {

struct Mp4Length {
    qint64 frames = -1;     // in the media's time scale; -1 when the file's boxes do not tell it
    qint64 timeScale = 0;   // the media's units per second (its sample rate, as a rule)
    // The channels the codec's own configuration gives (AAC's AudioSpecificConfig, ALAC's cookie),
    // which the sample entry's count (2 by rule in MP4) does not tell; 0 when it tells none.
    int codecChannels = 0;
    // frames at rate Hz (the decoded stream's rate), rounded to the nearest.
    qint64 framesAt(int rate) const;
};

// read(offset, n) gives up to n bytes of the file from offset (fewer at its end).
Mp4Length readMp4Length(const std::function<QByteArray(qint64 offset, qint64 n)>& read, qint64 fileSize);

} // namespace tonvera::audioinfo
