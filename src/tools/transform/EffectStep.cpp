#include "tools/transform/EffectStep.h"

#include "components/audiofile/AudioFile.h"
#include "components/transform/Dsp.h"
#include "convert/OutputNaming.h"
#include "tools/transform/StepNaming.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace tonvera::transform {

namespace {

constexpr qint64 BlockFrames = 16384;
const QString Extension = QStringLiteral(".wav");

// Reads up to frames frames as interleaved stereo (a mono input widened: each sample in both channels).
// Returns the frames read: fewer at the end of the data, 0 after it or on an error (see lastResult()).
qint64 readStereo(AudioFile& file, qint64 frames, QVector<qint16>& stereo)
{
    if (file.channels() != 1) {
        stereo = file.readSamples(int(frames));
        return stereo.size() / 2;
    }
    const QVector<qint16> samples = file.readSamples(int(frames));
    stereo.resize(samples.size() * 2);
    for (qsizetype i = 0; i < samples.size(); ++i)
        stereo[2 * i] = stereo[2 * i + 1] = samples[i];
    return samples.size();
}

// The effect's output, as 16-bit samples into the output file.
class FileSink : public FrameSink {
public:
    explicit FileSink(AudioFile& out) : m_out(out) {}
    void write(const float* frames, qint64 count) override
    {
        if (count <= 0 || failed())
            return;
        m_samples.resize(size_t(count) * 2);
        floatsToSamples(frames, count * 2, m_samples.data());
        m_out.writeSamples(m_samples.data(), count);
    }
    bool failed() const { return m_out.lastResult() < 0; }

private:
    AudioFile& m_out;
    QVector<qint16> m_samples;
};

class StepRun {
public:
    StepRun(const StepJob& job, JobObserver& observer)
        : m_job(job), m_observer(observer), m_sink(m_out), m_namer(QFileInfo(job.outputPath).absolutePath())
    {
    }

    bool run(QString* why)
    {
        const QString name = QFileInfo(m_job.outputPath).fileName();
        m_in.openRead(m_job.inputPath);
        if (m_in.lastResult() < 0)
            return fail(why, QStringLiteral("cannot open the input: %1").arg(m_in.errorString()));
        m_length = m_in.length();
        m_rate = m_in.sampleRate();
        m_selection = m_job.startFrame < 0 ? selectionFor(m_job.startPercent, m_job.endPercent, m_length)
                                           : Selection{std::min(m_job.startFrame, m_length),
                                                       std::clamp<qint64>(m_job.lengthFrames, 0,
                                                                          m_length - std::min(m_job.startFrame, m_length))};
        if (m_selection.length < 0)
            return fail(why, QStringLiteral("the start position is beyond the end position; %1 not written").arg(name));
        std::unique_ptr<Effect> effect = m_job.effect->make(m_job.settings, {m_rate, m_selection.length});
        m_total = double(m_length + m_selection.length * (effect->analysisPasses() + (effect->wantsMirror() ? 1 : 0)));

        QString reason;
        m_partPath = m_namer.reserveTemporary(name, Extension, &reason);
        if (m_partPath.isEmpty())
            return fail(why, QStringLiteral("cannot create %1: %2").arg(name, reason));
        m_out.setPcmFormat(m_rate, 2, 16);
        m_out.setInputFormat(m_rate, 2);
        m_out.openWrite(m_partPath);
        if (m_out.lastResult() < 0) {
            QFile::remove(m_partPath);
            return fail(why, QStringLiteral("cannot create %1: %2").arg(name, m_out.errorString()));
        }

        if (!copyFrames(m_selection.start, why))
            return false;
        for (int pass = 0; pass < effect->analysisPasses(); ++pass)
            if (!analyse(*effect, pass, why))
                return false;
        if (!applyEffect(*effect, why))
            return false;
        if (!seek(m_selection.start + m_selection.length, why) || !copyFrames(-1, why))
            return false;

        m_out.close();   // removes the file itself when it cannot be finished
        if (m_out.lastResult() < 0)
            return fail(why, QStringLiteral("cannot finish %1: %2").arg(name, m_out.errorString()));
        m_writtenPath = m_namer.publish(m_partPath, name, Extension, &reason);
        if (m_writtenPath.isEmpty()) {
            QFile::remove(m_partPath);
            return fail(why, QStringLiteral("cannot write %1: %2").arg(name, reason));
        }
        m_observer.progress(1.0);
        return true;
    }

    QString writtenPath() const { return m_writtenPath; }

    ~StepRun()
    {
        m_out.discard();   // a step that did not finish leaves no file
        if (!m_mirrorPath.isEmpty())
            QFile::remove(m_mirrorPath);
    }

private:
    bool fail(QString* why, const QString& text)
    {
        if (why)
            *why = text;
        return false;
    }

    // True while the input reads well; otherwise says why.
    bool inputOk(QString* why)
    {
        return m_in.lastResult() >= 0 || fail(why, QStringLiteral("cannot read the input: %1").arg(m_in.errorString()));
    }

    // After each block: progress, a stop request, a failed write.
    bool blockDone(qint64 frames, QString* why)
    {
        m_done += double(frames);
        m_observer.progress(m_total > 0 ? std::min(1.0, m_done / m_total) : 1.0);
        if (m_sink.failed())
            return fail(why, QStringLiteral("cannot write %1: %2").arg(QFileInfo(m_job.outputPath).fileName(), m_out.errorString()));
        if (m_observer.stopRequested())
            return fail(why, QStringLiteral("stopped"));
        return true;
    }

    bool seek(qint64 frame, QString* why)
    {
        m_in.seekFrame(frame);
        return inputOk(why);
    }

    // Copies frames unchanged (all that is left when frames is negative).
    bool copyFrames(qint64 frames, QString* why)
    {
        for (qint64 left = frames; frames < 0 || left > 0;) {
            const qint64 got = readStereo(m_in, frames < 0 ? BlockFrames : std::min(left, BlockFrames), m_samples);
            if (got == 0)
                return inputOk(why);
            m_out.writeSamples(m_samples.data(), got);
            left -= got;
            if (!blockDone(got, why))
                return false;
        }
        return true;
    }

    // Reads up to count frames of file as floats; returns the frames read.
    qint64 readFloats(AudioFile& file, qint64 count, std::vector<float>& floats)
    {
        const qint64 got = readStereo(file, count, m_samples);
        floats.resize(size_t(got) * 2);
        samplesToFloats(m_samples.data(), got * 2, floats.data());
        return got;
    }

    bool analyse(Effect& effect, int pass, QString* why)
    {
        if (!seek(m_selection.start, why))
            return false;
        for (qint64 position = 0; position < m_selection.length;) {
            const qint64 got = readFloats(m_in, std::min(BlockFrames, m_selection.length - position), m_floats);
            if (got == 0)
                return inputOk(why);
            effect.analyse(pass, m_floats.data(), got);
            position += got;
            if (!blockDone(got, why))
                return false;
        }
        return true;
    }

    // Opens the file the mirror is read from, backwards block by block: the input itself where it seeks
    // directly (WAV), else a copy of the selection as a hidden WAV beside the output, since the
    // compressed formats seek backwards by decoding again from their start. Gives the frame in that
    // file where the selection starts.
    bool openMirror(AudioFile& mirrorFile, qint64* selectionStart, QString* why)
    {
        *selectionStart = m_selection.start;
        if (m_in.formatName() != QLatin1String("WAV")) {
            QString reason;
            const QString name = QFileInfo(m_job.outputPath).fileName();
            m_mirrorPath = m_namer.reserveTemporary(name, Extension, &reason);
            if (m_mirrorPath.isEmpty())
                return fail(why, QStringLiteral("cannot create a copy of the selection: %1").arg(reason));
            AudioFile copy;
            copy.setPcmFormat(m_rate, 2, 16);
            copy.setInputFormat(m_rate, 2);
            copy.openWrite(m_mirrorPath);
            if (copy.lastResult() < 0)
                return fail(why, QStringLiteral("cannot create a copy of the selection: %1").arg(copy.errorString()));
            if (!seek(m_selection.start, why))
                return false;
            qint64 copiedFrames = 0;   // fewer than the selection when the data ends before its stated length
            while (copiedFrames < m_selection.length && copy.lastResult() >= 0) {
                const qint64 got = readStereo(m_in, std::min(BlockFrames, m_selection.length - copiedFrames), m_samples);
                if (got == 0)
                    break;
                copy.writeSamples(m_samples.data(), got);
                copiedFrames += got;
                if (m_observer.stopRequested())
                    return fail(why, QStringLiteral("stopped"));
            }
            if (!inputOk(why))
                return false;
            m_selection.length = std::min(m_selection.length, copiedFrames);
            copy.close();
            if (copy.lastResult() < 0)
                return fail(why, QStringLiteral("cannot write a copy of the selection: %1").arg(copy.errorString()));
            *selectionStart = 0;
        }
        mirrorFile.openRead(m_mirrorPath.isEmpty() ? m_job.inputPath : m_mirrorPath);
        if (mirrorFile.lastResult() < 0)
            return fail(why, QStringLiteral("cannot open the input: %1").arg(mirrorFile.errorString()));
        return true;
    }

    bool applyEffect(Effect& effect, QString* why)
    {
        // With a copy of the selection, the selection is read from it as well: the input then stands at
        // the selection's end already and is never sought backwards.
        AudioFile mirrorFile, copyFile;
        qint64 mirrorStart = 0;
        if (effect.wantsMirror() && !openMirror(mirrorFile, &mirrorStart, why))
            return false;
        AudioFile& selection = m_mirrorPath.isEmpty() ? m_in : copyFile;
        if (!m_mirrorPath.isEmpty()) {
            copyFile.openRead(m_mirrorPath);
            if (copyFile.lastResult() < 0)
                return fail(why, QStringLiteral("cannot read the copy of the selection: %1").arg(copyFile.errorString()));
        } else if (!seek(m_selection.start, why)) {
            return false;
        }
        const qint64 length = m_selection.length;
        for (qint64 position = 0; position < length;) {
            const qint64 got = readFloats(selection, std::min(BlockFrames, length - position), m_floats);
            if (got == 0) {
                if (selection.lastResult() < 0)
                    return fail(why, QStringLiteral("cannot read the input: %1").arg(selection.errorString()));
                break;   // the data ends before the stated length: so does the selection
            }
            Block block{m_floats.data(), got, position, nullptr};
            if (effect.wantsMirror()) {
                mirrorFile.seekFrame(mirrorStart + length - position - got);
                if (readFloats(mirrorFile, got, m_mirror) != got)
                    return fail(why, QStringLiteral("cannot read the input: %1").arg(mirrorFile.errorString()));
                for (qint64 a = 0, b = got - 1; a < b; ++a, --b) {
                    std::swap(m_mirror[size_t(2 * a)], m_mirror[size_t(2 * b)]);
                    std::swap(m_mirror[size_t(2 * a + 1)], m_mirror[size_t(2 * b + 1)]);
                }
                block.mirror = m_mirror.data();
            }
            effect.process(block, m_sink);
            position += got;
            if (!blockDone(effect.wantsMirror() ? 2 * got : got, why))
                return false;
        }
        effect.finish(m_sink);
        return blockDone(0, why);
    }

    const StepJob& m_job;
    JobObserver& m_observer;
    AudioFile m_in;
    AudioFile m_out;
    FileSink m_sink;
    convert::OutputNamer m_namer;
    QString m_partPath, m_writtenPath;
    QString m_mirrorPath;   // the hidden copy of the selection a mirror is read from, if one was made
    qint64 m_length = 0;
    int m_rate = 44100;
    Selection m_selection;
    double m_total = 0, m_done = 0;
    QVector<qint16> m_samples;
    std::vector<float> m_floats, m_mirror;
};

} // namespace

bool runEffectStep(const StepJob& job, JobObserver& observer, QString* why, QString* written)
{
    if (!job.effect)
        return why ? (*why = QStringLiteral("no effect given"), false) : false;
    StepRun run(job, observer);
    if (!run.run(why))
        return false;
    if (written)
        *written = run.writtenPath();
    return true;
}

} // namespace tonvera::transform
