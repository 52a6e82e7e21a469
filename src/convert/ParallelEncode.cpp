#include "convert/ParallelEncode.h"

#include "components/audiofile/AudioFile.h"
#include "components/audiofile/Stretches.h"

#include <QFile>
#include <atomic>
#include <mutex>
#include <vector>

namespace tonvera::convert {

namespace {

constexpr int DefaultStretchSeconds = 30;

// What the workers share: the stretches finished and not yet joined, and how the run ends.
class StretchRun {
public:
    StretchRun(audiofile::StretchJoiner& joiner, ConversionObserver& observer, int count, qint64 length)
        : m_joiner(joiner), m_observer(observer), m_finished(size_t(count)), m_length(length)
    {
    }

    enum class End { Done, Stopped, Unjoinable, WriteError };

    bool goingOn() const { return m_goingOn.load(); }

    // Counts frames of the source encoded; false when the run is to stop.
    bool encoded(qint64 frames)
    {
        std::lock_guard lock(m_mutex);
        m_done += frames;
        m_observer.progress(m_length > 0 ? double(m_done) / double(m_length) : 0.0);
        if (m_observer.stopRequested())
            end(End::Stopped, {});
        return goingOn();
    }

    // Takes stretch index's finished encoder and joins every stretch that is next in order.
    void finished(int index, std::unique_ptr<audiofile::StretchEncoder> stretch)
    {
        std::lock_guard lock(m_mutex);
        m_finished[size_t(index)] = std::move(stretch);
        while (goingOn() && m_joined < int(m_finished.size()) && m_finished[size_t(m_joined)]) {
            QString why;
            using Appended = audiofile::StretchJoiner::Appended;
            const Appended appended = m_joiner.append(std::move(m_finished[size_t(m_joined)]), &why);
            ++m_joined;
            if (appended != Appended::Joined)
                end(appended == Appended::WriteFailed ? End::WriteError : End::Unjoinable, why);
        }
    }

    void fail(End how, const QString& why)
    {
        std::lock_guard lock(m_mutex);
        end(how, why);
    }

    End outcome() const { return m_end; }
    QString reason() const { return m_reason; }

private:
    void end(End how, const QString& why)   // with m_mutex held
    {
        if (!goingOn())
            return;
        m_end = how;
        m_reason = why;
        m_goingOn = false;
    }

    audiofile::StretchJoiner& m_joiner;
    ConversionObserver& m_observer;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<audiofile::StretchEncoder>> m_finished;
    int m_joined = 0;
    qint64 m_done = 0;
    qint64 m_length;
    std::atomic<bool> m_goingOn{true};
    End m_end = End::Done;
    QString m_reason;
};

// Feeds stretch from a reader of its own; false when the run is to end (stopped, damage, an encoder
// failure, told to the run).
bool feed(audiofile::StretchEncoder& stretch, AudioFile& in, qint64 begin, qint64 end, bool wide, StretchRun& run)
{
    if (in.seekFrame(stretch.feedBegin()) != stretch.feedBegin()) {
        run.fail(StretchRun::End::Unjoinable, QStringLiteral("the source could not be read in stretches"));
        return false;
    }
    const int block = qMax(1, in.sampleRate());
    QString why;
    for (qint64 at = stretch.feedBegin(); at < stretch.feedEnd();) {
        const int wanted = int(qMin<qint64>(block, stretch.feedEnd() - at));
        QVector<qint16> samples;
        QVector<qint32> wideSamples;
        if (wide)
            wideSamples = in.readSamplesWide(wanted);
        else
            samples = in.readSamples(wanted);
        const qint64 frames = (wide ? wideSamples.size() : samples.size()) / qMax(1, in.channels());
        if (in.lastResult() < 0 || frames != wanted || !in.damage().isEmpty()) {
            run.fail(StretchRun::End::Unjoinable, QStringLiteral("the source is damaged"));
            return false;
        }
        const bool written = wide ? stretch.writeWide(wideSamples.constData(), frames, &why)
                                  : stretch.write(samples.constData(), frames, &why);
        if (!written) {
            run.fail(StretchRun::End::WriteError, why);
            return false;
        }
        const qint64 kept = qMax<qint64>(0, qMin(at + frames, end) - qMax(at, begin));
        at += frames;
        if (!run.encoded(kept))
            return false;
    }
    if (stretch.finish(&why))
        return true;
    run.fail(StretchRun::End::WriteError, why);
    return false;
}

} // namespace

std::optional<FileOutcome> encodeInStretches(AudioFile& reader, const QString& source, int keepChannels,
                                             const WriterSetup& setup, const QString& output,
                                             ConversionObserver& observer, const StretchOptions& options)
{
    // The settings of the targets that can be written in stretches (MP3, FLAC); the joiner checks them.
    audiofile::WriterSettings settings;
    if (setup.mp3)
        settings.mp3 = *setup.mp3;
    settings.flac = setup.flac;
    const qint64 length = reader.length();
    // Stretches read the source at once from their own places: only PCM files, whose length is exact
    // and whose every part can be read without the rest.
    if (options.threads < 2 || reader.formatName() != QLatin1String("WAV") || length != reader.promisedLength())
        return std::nullopt;
    const qint64 asked = options.stretchFrames > 0 ? options.stretchFrames : qint64(DefaultStretchSeconds) * reader.sampleRate();
    if (length < 2 * asked)
        return std::nullopt;
    const bool wide = reader.sampleBits() > 16;
    QString why;
    std::unique_ptr<audiofile::StretchJoiner> joiner = audiofile::stretchJoinerFor(
        output, reader.sampleRate(), reader.channels(), wide ? 24 : 16, length, settings, &why);
    if (!joiner || joiner->grid() <= 0)
        return std::nullopt;
    const qint64 stretchFrames = qMax<qint64>(1, asked / joiner->grid()) * joiner->grid();
    // The last stretch takes the rest: none is shorter than the others, so every seam has frames to choose from.
    const int count = int(length / stretchFrames);

    observer.progress(0.0);
    StretchRun run(*joiner, observer, count, length);
    std::atomic<int> next{0};
    runOnThreads(qMin(options.threads, count), [&] {
        AudioFile in;
        in.openRead(source, keepChannels);
        if (in.lastResult() < 0) {
            run.fail(StretchRun::End::Unjoinable, in.errorString());
            return;
        }
        for (int i = next++; i < count && run.goingOn(); i = next++) {
            const qint64 begin = i * stretchFrames;
            const qint64 end = i == count - 1 ? length : begin + stretchFrames;
            std::unique_ptr<audiofile::StretchEncoder> stretch = joiner->stretch(begin, end);
            if (!feed(*stretch, in, begin, end, wide, run))
                return;
            run.finished(i, std::move(stretch));
        }
    });
    reader.close();
    if (run.outcome() == StretchRun::End::Done && !joiner->finish(&why))
        run.fail(StretchRun::End::WriteError, why);
    joiner.reset();
    switch (run.outcome()) {
    case StretchRun::End::Done:
        observer.progress(1.0);
        return FileOutcome{FileOutcome::Converted, output, QString(), QString(), nullptr, QString()};
    case StretchRun::End::Stopped:
        QFile::remove(output);
        return FileOutcome{FileOutcome::Cancelled, QString(), QString(), QString(), nullptr, QString()};
    case StretchRun::End::WriteError:
        QFile::remove(output);
        return FileOutcome{FileOutcome::Failed, QString(), QStringLiteral("write error: %1").arg(run.reason()),
                           QString(), nullptr, QString()};
    case StretchRun::End::Unjoinable:
        break;
    }
    QFile::remove(output);
    reader.openRead(source, keepChannels);   // copyAudio converts it from the start
    if (reader.lastResult() < 0)
        return FileOutcome{FileOutcome::Failed, QString(), reader.errorString(), QString(), nullptr, QString()};
    return std::nullopt;
}

} // namespace tonvera::convert
