#include "convert/ReplayGain.h"

#include "components/audiofile/AudioFile.h"
#include "components/audioinfo/TagFile.h"
#include "convert/ConversionJob.h"

#include <QFileInfo>

#include <cmath>

namespace tonvera::convert {

std::optional<ReplayGainMode> replayGainModeOf(const QString& text)
{
    for (ReplayGainMode mode : {ReplayGainMode::Off, ReplayGainMode::Track, ReplayGainMode::Album})
        if (text.compare(replayGainModeName(mode), Qt::CaseInsensitive) == 0)
            return mode;
    return std::nullopt;
}

QString replayGainModeName(ReplayGainMode mode)
{
    switch (mode) {
    case ReplayGainMode::Track: return QStringLiteral("track");
    case ReplayGainMode::Album: return QStringLiteral("album");
    case ReplayGainMode::Off: break;
    }
    return QStringLiteral("off");
}

namespace {

bool isOpus(const QString& path) { return path.endsWith(QLatin1String(".opus"), Qt::CaseInsensitive); }

void addFields(QMap<QString, QString>& fields, const QString& path, const loudness::Measurement& m, const char* scope)
{
    if (!std::isfinite(m.integrated))
        return;
    if (isOpus(path)) {
        const long q78 = std::lround(qBound(-128.0, loudness::OpusReference - m.integrated, 127.99) * 256.0);
        fields.insert(QStringLiteral("R128_%1_GAIN").arg(QLatin1String(scope)), QString::number(q78));
        return;
    }
    fields.insert(QStringLiteral("REPLAYGAIN_%1_GAIN").arg(QLatin1String(scope)),
                  QStringLiteral("%1 dB").arg(loudness::ReplayGainReference - m.integrated, 0, 'f', 2));
    fields.insert(QStringLiteral("REPLAYGAIN_%1_PEAK").arg(QLatin1String(scope)), QString::number(m.truePeak, 'f', 6));
}

} // namespace

QMap<QString, QString> replayGainFields(const QString& path, const loudness::Measurement& track,
                                        const loudness::Measurement* album)
{
    QMap<QString, QString> fields;
    addFields(fields, path, track, "TRACK");
    if (album)
        addFields(fields, path, *album, "ALBUM");
    return fields;
}

bool writeReplayGain(const QString& path, const QMap<QString, QString>& fields, bool fresh, QString* why)
{
    if (fields.isEmpty() || !audioinfo::TagFile::canHoldTags(path))
        return true;
    audioinfo::TagFile file;
    const auto change = [&](audioinfo::TagSet& tags) {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            tags.replayGain.insert(it.key(), it.value());
    };
    if (file.update(path, change, fresh ? audioinfo::WriteMode::Fresh : audioinfo::WriteMode::Replace))
        return true;
    *why = file.errorString();
    return false;
}

std::shared_ptr<const loudness::Meter> measureFile(const QString& path, QString* why, QString* damage)
{
    AudioFile reader;
    reader.openRead(path, AudioFile::MaxChannels);
    if (reader.lastResult() < 0) {
        *why = reader.errorString();
        return nullptr;
    }
    loudness::MeterThread meter(reader.sampleRate(), reader.channels());
    qint64 framesRead = 0;
    QString readError;
    for (;;) {
        const QVector<qint16> block = reader.readSamples(reader.sampleRate());
        if (reader.lastResult() < 0) {
            readError = reader.errorString();
            break;
        }
        if (block.isEmpty())
            break;
        framesRead += block.size() / reader.channels();
        meter.add(block);
    }
    if (framesRead == 0 && !readError.isEmpty()) {
        *why = QStringLiteral("damaged or truncated: %1").arg(readError);
        return nullptr;
    }
    if (damage)
        *damage = damageOf(reader, framesRead, readError);
    return meter.finish();
}

QMap<QString, QString> writeAlbumGain(const std::vector<MeasuredOutput>& outputs)
{
    QMap<QString, std::vector<const MeasuredOutput*>> albums;
    for (const MeasuredOutput& output : outputs)
        if (output.meter)
            albums[QFileInfo(output.path).absolutePath()].push_back(&output);
    QMap<QString, QString> failures;
    for (const auto& album : albums) {
        std::vector<const loudness::Meter*> meters;
        for (const MeasuredOutput* output : album)
            meters.push_back(output->meter.get());
        const loudness::Measurement whole = loudness::Meter::together(meters);
        for (const MeasuredOutput* output : album) {
            QString why;
            if (!writeReplayGain(output->path, replayGainFields(output->path, output->meter->measurement(), &whole),
                                 false, &why))
                failures.insert(output->path, QStringLiteral("cannot write the ReplayGain tags: %1").arg(why));
        }
    }
    return failures;
}

} // namespace tonvera::convert
