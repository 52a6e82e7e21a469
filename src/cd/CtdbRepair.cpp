#include "cd/CtdbRepair.h"

#include "components/audiofile/AudioFile.h"
#include "components/audioinfo/TagFile.h"
#include "convert/OutputNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tonvera::cd {

namespace {

constexpr int BlockFrames = 1 << 16;

// A writer of the format the file being mended is in; false, with why, for one that is not lossless.
bool setLosslessFormat(const QString& format, AudioFile& out, QString* why)
{
    if (format == QStringLiteral("WAV"))
        out.setPcmFormat(44100, 2, 16);
    else if (format == QStringLiteral("FLAC"))
        out.setFlacFormat(8);
    else if (format == QStringLiteral("M4A (ALAC)"))
        out.setM4aFormat(true, 0);
    else {
        *why = QStringLiteral("%1 is not a lossless format this program mends").arg(format);
        return false;
    }
    out.setInputFormat(44100, 2, 16);
    return true;
}

// The CRC of a file's decoded samples, or false with why.
bool decodedCrc(const QString& path, uint32_t* crc, uint64_t* frames, QString* why)
{
    AudioFile file;
    file.openRead(path);
    *crc = 0;
    *frames = 0;
    while (file.lastResult() >= 0) {
        const QVector<qint16> block = file.readSamples(BlockFrames);
        if (block.isEmpty())
            break;
        *crc = crc32Update(*crc, reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()) * 2);
        *frames += uint64_t(block.size()) / 2;
    }
    if (file.lastResult() < 0 || !file.damage().isEmpty()) {
        *why = file.lastResult() < 0 ? file.errorString() : file.damage();
        return false;
    }
    return true;
}

} // namespace

const CtdbEntry* ctdbRepairEntry(const CtdbLookup& lookup, int minConfidence)
{
    const CtdbEntry* best = nullptr;
    for (const CtdbEntry& e : lookup.entries)
        if (e.confidence >= minConfidence && !e.parityFile.isEmpty() && (!best || e.confidence > best->confidence))
            best = &e;
    return best;
}

CtdbRepairPlan planCtdbRepairFrom(const CtdbChecksums& sums, const CtdbEntry& entry, const CtdbSource& source)
{
    CtdbSyndromes syndromes;
    QString why;
    if (!fetchCtdbSyndromes(entry, source, std::min(entry.npar, CtdbMaxNpar), &syndromes, &why)) {
        CtdbRepairPlan plan;
        plan.why = why;
        return plan;
    }
    return planCtdbRepair(sums, syndromes, entry.crc);
}

CtdbRepairPlan ctdbRepairPlan(const CtdbChecksums* sums, const CtdbLookup& lookup, const CtdbSource& source,
                              int minConfidence, QString* note)
{
    const CtdbEntry* entry = ctdbRepairEntry(lookup, minConfidence);
    if (!entry) {
        *note = QStringLiteral("no entry of confidence %1 or more has parity to mend the rip with").arg(minConfidence);
        return {};
    }
    if (!sums || !sums->complete()) {
        *note = QStringLiteral("the rip cannot be mended: not every track of the disc was read");
        return {};
    }
    const CtdbRepairPlan plan = planCtdbRepairFrom(*sums, *entry, source);
    *note = plan.outcome == CtdbRepairPlan::Repairable
                ? QStringLiteral("entry %1 (confidence %2) mends %3 sample(s)").arg(entry->id).arg(entry->confidence).arg(plan.samplesChanged())
                : QStringLiteral("the rip cannot be mended from entry %1: %2").arg(entry->id, plan.why);
    return plan;
}

size_t ctdbSamplesChanged(const CtdbRepairPlan& plan, uint64_t first, uint64_t frames)
{
    size_t count = 0;
    uint64_t last = UINT64_MAX;
    for (const CtdbCorrection& c : plan.corrections) {
        const uint64_t frame = c.word / 2;
        if (frame >= first && frame < first + frames && frame != last)
            ++count;
        last = frame;
    }
    return count;
}

QString damagedCopyPath(const QString& path)
{
    const QFileInfo file(path);
    const QString suffix = file.suffix();
    return file.dir().filePath(file.completeBaseName() + QStringLiteral(".damaged") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

bool repairTrackFile(const QString& path, uint64_t first, const CtdbRepairPlan& plan, TrackChecksums* sums, QString* why)
{
    const QFileInfo file(path);
    const QString damaged = damagedCopyPath(path);
    if (QFileInfo::exists(damaged) || QFileInfo(damaged).isSymLink()) {
        *why = QStringLiteral("%1 is there already: the damaged file would be kept under that name, and it is not "
                              "replaced").arg(QFileInfo(damaged).fileName());
        return false;
    }
    AudioFile in;
    in.openRead(path);
    if (in.lastResult() < 0) {
        *why = in.errorString();
        return false;
    }
    AudioFile out;
    if (!setLosslessFormat(in.formatName(), out, why))
        return false;
    const QString extension = QLatin1Char('.') + file.suffix();
    convert::OutputNamer namer(file.absolutePath());
    const QString temporary = namer.reserveTemporary(file.fileName(), extension, why);
    if (temporary.isEmpty())
        return false;
    const auto fail = [&](const QString& reason) {
        out.discard();
        QFile::remove(temporary);
        *why = reason;
        return false;
    };
    out.openWrite(temporary);
    if (out.lastResult() < 0)
        return fail(out.errorString());
    uint32_t written = 0;
    uint64_t at = 0;
    for (;;) {
        QVector<qint16> block = in.readSamples(BlockFrames);
        if (block.isEmpty())
            break;
        auto* bytes = reinterpret_cast<uint8_t*>(block.data());
        const size_t size = size_t(block.size()) * 2;
        applyCtdbRepair(plan, first + at, bytes, size);
        written = crc32Update(written, bytes, size);
        if (sums)
            sums->add(bytes, size);
        out.writeSamples(block);
        if (out.lastResult() < 0)
            return fail(out.errorString());
        at += uint64_t(block.size()) / 2;
    }
    if (in.lastResult() < 0 || !in.damage().isEmpty())
        return fail(in.lastResult() < 0 ? in.errorString() : in.damage());
    out.close();
    if (out.lastResult() < 0)
        return fail(out.errorString());
    QString tagWhy;
    if (!audioinfo::carryTags(path, temporary, &tagWhy))
        return fail(QStringLiteral("its tag could not be carried over: %1").arg(tagWhy));
    uint32_t readBack = 0;
    uint64_t frames = 0;
    QString readWhy;
    if (!decodedCrc(temporary, &readBack, &frames, &readWhy))
        return fail(QStringLiteral("the mended file does not read back: %1").arg(readWhy));
    if (readBack != written || frames != at)
        return fail(QStringLiteral("the mended file does not read back as it was written"));
    bool taken = false;
    if (!convert::moveWithoutReplacing(path, damaged, &taken, why))
        return fail(taken ? QStringLiteral("%1 is there already: it is not replaced").arg(QFileInfo(damaged).fileName()) : *why);
    if (!convert::moveWithoutReplacing(temporary, path, &taken, why)) {
        QString back;
        convert::moveWithoutReplacing(damaged, path, &taken, &back);
        return fail(*why);
    }
    return true;
}

} // namespace tonvera::cd
