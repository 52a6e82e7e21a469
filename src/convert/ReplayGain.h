// ReplayGain 2.0 / EBU R128 loudness tags from measurements taken while audio was converted or ripped.
//
// Tags by the file's type: an Opus file (".opus") gets R128_TRACK_GAIN (and R128_ALBUM_GAIN), the gain
// to -23 LUFS as a whole number of 1/256 dB (RFC 7845); every other file gets REPLAYGAIN_TRACK_GAIN
// ("-6.52 dB", to -18 LUFS) and REPLAYGAIN_TRACK_PEAK (the true peak, linear: "0.988553"), and the same
// two with ALBUM_ for an album. A silent stream has no loudness and gets no tags.
#pragma once
#include "components/loudness/LoudnessMeter.h"
#include "settings/NamingOptions.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tonvera::convert {

using settings::ReplayGainMode;

// "off", "track", "album" (any case); nullopt for anything else.
std::optional<ReplayGainMode> replayGainModeOf(const QString& text);
QString replayGainModeName(ReplayGainMode mode);

// The tag fields for path (by its extension) with track's loudness, and album's when given.
QMap<QString, QString> replayGainFields(const QString& path, const loudness::Measurement& track,
                                        const loudness::Measurement* album = nullptr);

// Adds the fields to path's tag. fresh: path is an output not yet handed over (TagFile.h's Fresh).
// A file type without tags (VOX) is passed over; false, with why set, when the tag cannot be written.
bool writeReplayGain(const QString& path, const QMap<QString, QString>& fields, bool fresh, QString* why);

// Decodes path, every channel, and measures it; null, with why set, when nothing of it can be read. A
// damaged file is measured as far as it can be read, with damage set ("damaged or truncated: ...").
std::shared_ptr<const loudness::Meter> measureFile(const QString& path, QString* why, QString* damage = nullptr);

// One measured output of an album.
struct MeasuredOutput {
    QString path;
    std::shared_ptr<const loudness::Meter> meter;
};

// Album gain over outputs grouped by folder (the files that end up in one folder are one album): adds
// the track and album fields to each (a file already handed over is rewritten safely). Returns the
// failures: path -> reason.
QMap<QString, QString> writeAlbumGain(const std::vector<MeasuredOutput>& outputs);

} // namespace tonvera::convert
