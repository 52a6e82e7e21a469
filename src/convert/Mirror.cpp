#include "convert/Mirror.h"

#include "components/audiofile/AudioFile.h"
#include "components/audioinfo/StreamInfo.h"
#include "components/audioinfo/TagFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>

namespace tonvera::convert {

int shardOf(const QString& relativePath, int shards)
{
    quint32 hash = 2166136261u;
    for (const char byte : relativePath.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return int(hash % quint32(qMax(1, shards)));
}

std::optional<modes::Target> mirrorTarget(const QString& format)
{
    using modes::Target;
    static const QHash<QString, Target> targets{
        {"mp3", Target::Mp3}, {"ogg", Target::Ogg},   {"opus", Target::Opus}, {"m4a", Target::M4a},
        {"flac", Target::Flac}, {"wav", Target::Wav}, {"wma", Target::Wma},
    };
    const auto found = targets.constFind(format.toLower());
    return found == targets.constEnd() ? std::nullopt : std::optional<Target>(*found);
}

QString mirrorProblem(const MirrorRequest& request)
{
    const QFileInfo source(request.source);
    if (!source.isDir())
        return QStringLiteral("no folder %1").arg(request.source);
    const QString from = source.canonicalFilePath() + QLatin1Char('/');
    const QString to = QFileInfo(request.mirror).absoluteFilePath() + QLatin1Char('/');
    const QString toCanonical = QFileInfo(request.mirror).canonicalFilePath() + QLatin1Char('/');
    for (const QString& mirror : {to, toCanonical})
        if (mirror.length() > 1 && (mirror.startsWith(from) || from.startsWith(mirror)))
            return QStringLiteral("the mirror %1 and the source %2 lie inside one another").arg(request.mirror, request.source);
    if (request.shards < 1 || request.shard < 0 || request.shard >= request.shards)
        return QStringLiteral("shard %1 of %2 does not exist").arg(request.shard + 1).arg(request.shards);
    return QString();
}

namespace {

// What identifies a file's content cheaply: its size and modification time.
struct Fingerprint {
    qint64 size = -1;   // -1: no such file
    qint64 mtimeNs = 0;
    bool exists() const { return size >= 0; }
    bool operator==(const Fingerprint&) const = default;
    // The time as text: nanoseconds since 1970 are more than a JSON number holds exactly.
    QJsonObject toJson() const { return {{"size", size}, {"mtime", QString::number(mtimeNs)}}; }
    static Fingerprint fromJson(const QJsonValue& value)
    {
        const QJsonObject o = value.toObject();
        return o.isEmpty() ? Fingerprint{} : Fingerprint{qint64(o.value("size").toDouble(-1)), o.value("mtime").toString().toLongLong()};
    }
    static Fingerprint of(const struct stat& info)
    {
        return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
};

// A regular file's fingerprint (through symbolic links); none for anything else.
Fingerprint fingerprintOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return Fingerprint::of(info);
}

// A small file's bytes, with as few calls as can be (a pass reads one per output); empty when unreadable.
QByteArray readSmallFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes(4096, Qt::Uninitialized);
    qsizetype length = 0;
    for (;;) {
        const ssize_t got = ::read(fd, bytes.data() + length, size_t(bytes.size() - length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += got;
        if (length < bytes.size())   // a short read of a regular file is its end
            break;
        bytes.resize(bytes.size() * 2);
    }
    ::close(fd);
    bytes.truncate(length);
    return bytes;
}

// One output's state file.
struct OutputState {
    QString source;       // relative path
    QString kind;         // "convert" or "copy"
    QString settings;     // what the output was made with
    Fingerprint sourceAt; // the source when it was read
    QString audioHash, tagHash;   // of the source (converted outputs only)
    Fingerprint output, previous; // the output written, and the one it replaced (until the move is made)

    QByteArray toJson() const
    {
        QJsonObject o{{"source", source}, {"kind", kind}, {"settings", settings}, {"sourceFile", sourceAt.toJson()},
                      {"output", output.toJson()}};
        if (!audioHash.isEmpty()) {
            o.insert("audioHash", audioHash);
            o.insert("tagHash", tagHash);
        }
        if (previous.exists())
            o.insert("replaces", previous.toJson());
        return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    }
    static std::optional<OutputState> read(const QString& path)
    {
        const QJsonObject o = QJsonDocument::fromJson(readSmallFile(path)).object();
        if (o.value("source").toString().isEmpty())
            return std::nullopt;
        return OutputState{o.value("source").toString(), o.value("kind").toString(), o.value("settings").toString(),
                           Fingerprint::fromJson(o.value("sourceFile")), o.value("audioHash").toString(),
                           o.value("tagHash").toString(), Fingerprint::fromJson(o.value("output")),
                           Fingerprint::fromJson(o.value("replaces"))};
    }
    // Whether the file now at the output is one this mirror wrote.
    bool made(const Fingerprint& now) const { return now.exists() && (now == output || now == previous); }
};

bool renameOver(const QString& from, const QString& to, QString* why)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *why = QStringLiteral("cannot move %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

// The run's own folder for files being written, held by a lock file beside it while the run lives.
class WorkFolder {
public:
    explicit WorkFolder(const QString& root)
        : m_name(QStringLiteral("%1-%2-%3")
                     .arg(QSysInfo::machineHostName())
                     .arg(QCoreApplication::applicationPid())
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))),
          m_lock(root + QLatin1Char('/') + m_name + QStringLiteral(".lock")), m_path(root + QLatin1Char('/') + m_name)
    {
        m_lock.setStaleLockTime(0);
        m_ready = QDir().mkpath(root) && m_lock.tryLock(0) && QDir().mkdir(m_path);
    }
    ~WorkFolder()
    {
        QDir(m_path).removeRecursively();
        m_lock.unlock();
    }
    bool ready() const { return m_ready; }
    // A fresh path in the folder ending in suffix.
    QString freshPath(const QString& suffix) { return QStringLiteral("%1/%2%3").arg(m_path).arg(m_next++).arg(suffix); }
    QString freshStem() { return QString::number(m_next++); }
    const QString& path() const { return m_path; }

    // Removes the folders of runs that ended without removing them: their lock is no longer held by a
    // live process of this host (a run on another host is never taken for gone).
    static void removeAbandoned(const QString& root)
    {
        const QDir dir(root);
        const QStringList locks = dir.entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
        for (const QString& folder : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString lockName = folder + QStringLiteral(".lock");
            if (!locks.contains(lockName)) {   // the lock goes last: a folder without one is left over
                QDir(dir.filePath(folder)).removeRecursively();
                continue;
            }
            QLockFile lock(dir.filePath(lockName));
            lock.setStaleLockTime(0);
            if (lock.tryLock(0)) {
                QDir(dir.filePath(folder)).removeRecursively();
                lock.unlock();
            }
        }
        // A run killed between removing its folder and its lock leaves the lock alone.
        for (const QString& lockName : locks) {
            if (dir.exists(lockName.chopped(5)))
                continue;
            QLockFile lock(dir.filePath(lockName));
            lock.setStaleLockTime(0);
            if (lock.tryLock(0))
                lock.unlock();
        }
    }

private:
    QString m_name;
    QLockFile m_lock;
    QString m_path;
    std::atomic<int> m_next{0};
    bool m_ready = false;
};

// One planned output.
struct Planned {
    QString source;       // relative
    QString output;       // relative
    bool audio = true;    // converted (or copied when of the target's quality); false: copied by pattern
    Fingerprint at;       // the source when the tree was read
};

struct FoundFile {
    QString path;         // relative
    Fingerprint at;
};

// Every regular file (or link to one) below root/relative whose name wanted() accepts; hidden names and
// links to folders are passed over. One stat per file taken, none for the others.
void walkTree(const QString& root, const QString& relative, const std::function<bool(const QString&)>& wanted,
              QVector<FoundFile>& found)
{
    DIR* dir = ::opendir(QFile::encodeName(relative.isEmpty() ? root : root + QLatin1Char('/') + relative).constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        const QString path = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        struct stat info {};
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            folder = S_ISDIR(info.st_mode);
        }
        if (folder)
            walkTree(root, path, wanted, found);
        else if (wanted(name) && ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))
            found.append({path, Fingerprint::of(info)});
    }
    ::closedir(dir);
}

// The lower-case extension of a file name, without its dot; empty for none.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isAudioName(const QString& name)
{
    const QString extension = extensionOf(name);
    return std::any_of(modes::SourceGroups.cbegin(), modes::SourceGroups.cend(),
                       [&](const modes::SourceGroup& group) { return QLatin1String(group.extension).mid(1) == extension; });
}

// Every output the source tree asks for, in the order of the sources' relative paths; sources whose
// output another source has taken already are reported in clashes.
QVector<Planned> planTree(const MirrorRequest& request, QVector<FileFailure>& clashes)
{
    QVector<QRegularExpression> patterns;
    for (const QString& pattern : request.copyPatterns)
        patterns << QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    const auto copied = [&](const QString& name) {
        return std::any_of(patterns.cbegin(), patterns.cend(), [&](const QRegularExpression& p) { return p.match(name).hasMatch(); });
    };
    QVector<FoundFile> sources;
    walkTree(request.source, QString(), [&](const QString& name) { return isAudioName(name) || copied(name); }, sources);
    std::sort(sources.begin(), sources.end(), [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
    const QString targetExtension = modes::targetExtension(request.target);
    QVector<Planned> plan;
    QHash<QString, QString> sourceOf;   // output -> source
    for (const FoundFile& source : sources) {
        const bool audio = isAudioName(source.path.section(QLatin1Char('/'), -1));
        Planned planned{source.path, source.path, audio, source.at};
        if (audio)
            planned.output = source.path.left(source.path.length() - extensionOf(source.path).length() - 1) + targetExtension;
        const auto taken = sourceOf.constFind(planned.output);
        if (taken != sourceOf.constEnd()) {
            clashes.append({source.path, QStringLiteral("its mirror %1 is made from %2 already").arg(planned.output, *taken)});
            continue;
        }
        sourceOf.insert(planned.output, source.path);
        plan.append(planned);
    }
    return plan;
}

// The settings an audio output is made with: the target and its qualities.
QString settingsText(const MirrorRequest& request)
{
    return modes::targetExtension(request.target).mid(1) + QLatin1Char(' ') + request.qualities.toText();
}

// Whether a source may be copied as it is: the target's format and codec, at no more than its bit rate
// (an average a little above the nominal rate still counts).
bool ofTargetQuality(const QString& path, modes::Target target, const TargetQualities& q)
{
    using modes::Target;
    if (!path.endsWith(modes::targetExtension(target), Qt::CaseInsensitive))
        return false;
    audioinfo::StreamInfo info;
    if (!audioinfo::StreamInfoReader().read(path, info))
        return false;
    const auto within = [&](int kbps) { return info.bitRateKbps > 0 && info.bitRateKbps * 10 <= kbps * 11; };
    static constexpr int vbrKbps[] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};   // LAME -V0..-V9
    switch (target) {
    case Target::Flac: return info.formatName == QLatin1String("FLAC");
    case Target::Wav: return info.formatName == QLatin1String("WAV");
    case Target::Mp3:
        return info.formatName == QLatin1String("MP3") && within(q.mp3Vbr ? vbrKbps[*q.mp3Vbr] : q.mp3BitRate.value_or(128));
    case Target::Ogg: return info.formatName == QLatin1String("Ogg Vorbis") && within(q.oggBitRate.value_or(128));
    case Target::Opus: return info.formatName == QLatin1String("Opus") && within(q.opusBitRate);
    case Target::M4a:
        return q.m4aLossless ? info.formatName == QLatin1String("M4A (ALAC)")
                             : info.formatName == QLatin1String("M4A (AAC)") && within(q.aacBitRate);
    case Target::Wma: {
        const audiofile::WmaProfile* profile = audiofile::findWmaProfile(q.wmaProfile.value_or(41));
        return info.formatName == QLatin1String("WMA") && within(profile ? profile->bitRateKbps : 128);
    }
    case Target::Vox: break;
    }
    return false;
}

struct SourceHashes {
    QString audio, tag;
};

// Hashes of a source's decoded audio and of its tag; nullopt (why set) when it cannot be read or a stop
// came.
std::optional<SourceHashes> hashSource(const QString& path, JobObserver& observer, QString* why)
{
    AudioFile reader;
    reader.openRead(path, 8);
    if (reader.lastResult() < 0) {
        *why = reader.errorString();
        return std::nullopt;
    }
    QCryptographicHash audio(QCryptographicHash::Sha1);
    audio.addData(QByteArray::number(reader.sampleRate()) + ' ' + QByteArray::number(reader.channels()));
    const bool wide = reader.sampleBits() > 16;
    const int blockFrames = reader.sampleRate() * reader.channels();
    for (;;) {
        const QByteArray bytes = wide ? [&] {
            const QVector<qint32> block = reader.readSamplesWide(blockFrames);
            return QByteArray(reinterpret_cast<const char*>(block.constData()), block.size() * qsizetype(sizeof(qint32)));
        }()
                                      : [&] {
            const QVector<qint16> block = reader.readSamples(blockFrames);
            return QByteArray(reinterpret_cast<const char*>(block.constData()), block.size() * qsizetype(sizeof(qint16)));
        }();
        if (reader.lastResult() < 0) {
            *why = reader.errorString();
            return std::nullopt;
        }
        if (bytes.isEmpty())
            break;
        audio.addData(bytes);
        if (observer.stopRequested()) {
            *why = QStringLiteral("stopped");
            return std::nullopt;
        }
    }
    reader.close();
    audioinfo::TagSet tags;
    audioinfo::TagFile tagFile;
    if (!tagFile.read(path, tags)) {
        *why = tagFile.errorString();
        return std::nullopt;
    }
    QByteArray tagBytes;
    QDataStream stream(&tagBytes, QIODevice::WriteOnly);
    stream << tags.title << tags.artist << tags.album << tags.albumArtist << tags.genre << tags.year << tags.track
           << tags.trackTotal << tags.disc << tags.discTotal << tags.comment << tags.composer << tags.copyright
           << tags.url << tags.encodedBy << tags.cover.data << tags.cover.mimeType << tags.cover.description
           << tags.cover.tooLarge << tags.replayGain << tags.identifiers;
    return SourceHashes{QString::fromLatin1(audio.result().toHex()),
                        QString::fromLatin1(QCryptographicHash::hash(tagBytes, QCryptographicHash::Sha1).toHex())};
}

// The sources among paths that some process has open for writing (as far as /proc shows this user's).
QSet<QString> openForWriting(const QSet<QString>& paths)
{
    QSet<QString> open;
    if (paths.isEmpty())
        return open;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fdFolder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fdFolder + QLatin1Char('/') + fd).symLinkTarget();
            if (!paths.contains(target))
                continue;
            QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid, fd));
            if (!info.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : info.readAll().split('\n'))
                if (line.startsWith("flags:") && (line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE) != O_RDONLY)
                    open.insert(target);
        }
    }
    return open;
}

// Removes folder and the empty folders above it, up to (not including) root.
void removeEmptyFolders(const QString& root, QString folder)
{
    while (folder.length() > root.length() && folder.startsWith(root) && QDir().rmdir(folder))
        folder = QFileInfo(folder).path();
}

// One file's progress as an item of the pass's context.
class ItemSlot : public JobObserver {
public:
    ItemSlot(JobContext& context, int index, const QString& text) : m_context(context), m_index(index)
    {
        m_context.beginItem(index, text);
    }
    ~ItemSlot() override { m_context.endItem(m_index); }
    void progress(double fraction) override { m_context.itemProgress(m_index, fraction); }
    bool stopRequested() override { return m_context.stopRequested(); }

private:
    JobContext& m_context;
    int m_index;
};

// A pass: the request, the state folder and the run's work folder.
class Pass {
public:
    Pass(const MirrorRequest& request, WorkFolder& work)
        : m_request(request), m_mirror(QDir(request.mirror).absolutePath()),
          m_states(m_mirror + QLatin1Char('/') + QLatin1String(MirrorStateFolder) + QStringLiteral("/state")),
          m_settings(settingsText(request)), m_work(work)
    {
    }

    QString sourcePath(const QString& relative) const { return m_request.source + QLatin1Char('/') + relative; }
    QString outputPath(const QString& relative) const { return m_mirror + QLatin1Char('/') + relative; }
    QString statePath(const QString& output) const { return m_states + QLatin1Char('/') + output + QStringLiteral(".json"); }
    const QString& states() const { return m_states; }
    const QString& mirror() const { return m_mirror; }

    // Whether the planned output is as its source asks, judged by the state alone.
    bool upToDate(const Planned& planned) const
    {
        const std::optional<OutputState> state = OutputState::read(statePath(planned.output));
        return state && state->source == planned.source && state->settings == settingsFor(planned)
               && state->sourceAt == planned.at
               && state->output == fingerprintOf(outputPath(planned.output));
    }

    // Brings one output up to date: "converted", "retagged", "copied", "" (nothing to do), or "failed"
    // with why set.
    QString update(const Planned& planned, JobObserver& observer, QString* why)
    {
        const QString source = sourcePath(planned.source);
        const std::optional<OutputState> recorded = OutputState::read(statePath(planned.output));
        const Fingerprint output = fingerprintOf(outputPath(planned.output));
        if (output.exists() && !(recorded && recorded->made(output))) {
            *why = QStringLiteral("%1 is in the way: the mirror did not make it").arg(outputPath(planned.output));
            return QStringLiteral("failed");
        }
        OutputState state{planned.source, QStringLiteral("copy"), settingsFor(planned), fingerprintOf(source), {}, {}, {}, {}};
        if (!planned.audio || ofTargetQuality(source, m_request.target, m_request.qualities))
            return copy(planned, state, recorded, why) ? QStringLiteral("copied") : QStringLiteral("failed");
        const std::optional<SourceHashes> hashes = hashSource(source, observer, why);
        if (!hashes)
            return QStringLiteral("failed");
        state.kind = QStringLiteral("convert");
        state.audioHash = hashes->audio;
        state.tagHash = hashes->tag;
        const bool outputKept = recorded && recorded->kind == state.kind && recorded->source == state.source
                                && recorded->settings == state.settings && recorded->output == output
                                && recorded->audioHash == state.audioHash;
        if (outputKept && recorded->tagHash == state.tagHash) {   // touched, not changed
            state.output = output;
            return writeState(planned, state, why) ? QString() : QStringLiteral("failed");
        }
        if (outputKept)
            return retag(planned, state, *recorded, why) ? QStringLiteral("retagged") : QStringLiteral("failed");
        return convert(planned, state, recorded, observer, why) ? QStringLiteral("converted") : QStringLiteral("failed");
    }

    // Removes the output of a state whose source no longer makes it: "removed", "kept" (a file that is
    // not the mirror's took its place; the state is dropped), or "failed" with why set.
    QString remove(const QString& output, const OutputState& state, QString* why)
    {
        const QString path = outputPath(output);
        const Fingerprint now = fingerprintOf(path);
        const bool ours = state.made(now);
        if (ours && !QFile::remove(path)) {
            *why = QStringLiteral("cannot remove %1").arg(path);
            return QStringLiteral("failed");
        }
        QFile::remove(statePath(output));
        removeEmptyFolders(m_states, QFileInfo(statePath(output)).path());
        if (ours)
            removeEmptyFolders(m_mirror, QFileInfo(path).path());
        return ours || !now.exists() ? QStringLiteral("removed") : QStringLiteral("kept");
    }

private:
    QString settingsFor(const Planned& planned) const { return planned.audio ? m_settings : QStringLiteral("copy"); }

    bool copy(const Planned& planned, OutputState& state, const std::optional<OutputState>& recorded, QString* why)
    {
        const QString written = m_work.freshPath(QStringLiteral(".copy"));
        QFile source(sourcePath(planned.source));
        if (!source.copy(written)) {
            *why = QStringLiteral("cannot copy: %1").arg(source.errorString());
            QFile::remove(written);
            return false;
        }
        return publish(planned, written, state, recorded, why);
    }

    bool retag(const Planned& planned, OutputState& state, const OutputState& recorded, QString* why)
    {
        // The tag goes into a copy of the output, which then takes its place: a stop leaves the old one whole.
        const QString written = m_work.freshPath(modes::targetExtension(m_request.target));
        QFile output(outputPath(planned.output));
        if (!output.copy(written)) {
            *why = QStringLiteral("cannot copy the output for its new tag: %1").arg(output.errorString());
            QFile::remove(written);
            return false;
        }
        if (!audioinfo::carryTags(sourcePath(planned.source), written, why)) {
            *why = QStringLiteral("cannot write the tags: %1").arg(*why);
            QFile::remove(written);
            return false;
        }
        return publish(planned, written, state, recorded, why);
    }

    bool convert(const Planned& planned, OutputState& state, const std::optional<OutputState>& recorded,
                 JobObserver& observer, QString* why)
    {
        static constexpr modes::FileMode anyToTarget[] = {
            {"", modes::PassSetup::None, modes::Target::Mp3},  {"", modes::PassSetup::None, modes::Target::Ogg},
            {"", modes::PassSetup::None, modes::Target::Vox},  {"", modes::PassSetup::None, modes::Target::Wav},
            {"", modes::PassSetup::None, modes::Target::Wma},  {"", modes::PassSetup::None, modes::Target::Flac},
            {"", modes::PassSetup::None, modes::Target::Opus}, {"", modes::PassSetup::None, modes::Target::M4a},
        };
        const modes::FileMode& mode = anyToTarget[int(m_request.target)];
        OutputNamer namer(m_work.path());
        const FileOutcome outcome = convertFile(mode, passSetup(mode, m_request.qualities), sourcePath(planned.source),
                                                OutputName{QString(), m_work.freshStem()}, namer, observer, false, false);
        if (outcome.status != FileOutcome::Converted) {
            QFile::remove(outcome.output);
            *why = outcome.status == FileOutcome::Cancelled ? QStringLiteral("stopped") : outcome.reason;
            return false;
        }
        return publish(planned, outcome.output, state, recorded, why);
    }

    // Moves a finished file into place: the state first (naming the file written and the one it replaces),
    // then the file, over the old output only when the mirror made that one.
    bool publish(const Planned& planned, const QString& written, OutputState& state,
                 const std::optional<OutputState>& recorded, QString* why)
    {
        const QString target = outputPath(planned.output);
        const Fingerprint old = fingerprintOf(target);
        bool done = false;
        if (old.exists() && !(recorded && recorded->made(old)))
            *why = QStringLiteral("%1 is in the way: the mirror did not make it").arg(target);
        else if (!QDir().mkpath(QFileInfo(target).path()))
            *why = QStringLiteral("cannot create the folder %1").arg(QFileInfo(target).path());
        else {
            state.output = fingerprintOf(written);
            state.previous = old;
            bool taken = false;
            done = writeState(planned, state, why)
                   && (old.exists() ? renameOver(written, target, why) : moveWithoutReplacing(written, target, &taken, why));
            if (taken)
                *why = QStringLiteral("%1 is in the way: the mirror did not make it").arg(target);
        }
        QFile::remove(written);
        return done;
    }

    bool writeState(const Planned& planned, const OutputState& state, QString* why)
    {
        const QString path = statePath(planned.output);
        const QString written = m_work.freshPath(QStringLiteral(".json"));
        QFile file(written);
        if (!file.open(QIODevice::WriteOnly) || file.write(state.toJson()) < 0 || !file.flush()) {
            *why = QStringLiteral("cannot write the mirror's state: %1").arg(file.errorString());
            file.remove();
            return false;
        }
        file.close();
        if (!QDir().mkpath(QFileInfo(path).path())) {
            *why = QStringLiteral("cannot create the folder %1").arg(QFileInfo(path).path());
            file.remove();
            return false;
        }
        if (!renameOver(written, path, why)) {
            file.remove();
            return false;
        }
        return true;
    }

    const MirrorRequest& m_request;
    QString m_mirror;
    QString m_states;
    QString m_settings;
    WorkFolder& m_work;
};

} // namespace

MirrorReport mirrorTree(const MirrorRequest& request, JobContext& context)
{
    MirrorReport report;
    QVector<FileFailure> clashes;
    const QVector<Planned> plan = planTree(request, clashes);
    for (const FileFailure& clash : clashes)
        if (shardOf(clash.source, request.shards) == request.shard)
            report.failures.append(clash);
    const QString stateRoot = QDir(request.mirror).absoluteFilePath(QLatin1String(MirrorStateFolder));
    WorkFolder::removeAbandoned(stateRoot + QStringLiteral("/work"));
    WorkFolder work(stateRoot + QStringLiteral("/work"));
    if (!work.ready()) {
        report.failures.append({request.mirror, QStringLiteral("cannot create a work folder in %1").arg(stateRoot)});
        return report;
    }
    Pass pass(request, work);
    std::mutex reportLock;
    const auto note = [&](const QString& what, const QString& output) {
        if (request.fileDone)
            request.fileDone(what, output);
    };

    // What needs work: every planned output of this shard that its state does not show up to date
    // (checked on the workers: the states are many small files).
    QVector<Planned> mine;
    QSet<QString> planned;
    for (const Planned& p : plan) {
        planned.insert(p.output);
        if (shardOf(p.source, request.shards) == request.shard)
            mine.append(p);
    }
    const int workers = qBound(1, request.jobs > 0 ? request.jobs : QThread::idealThreadCount(), qMax(1, int(mine.size())));
    std::vector<char> current(mine.size());
    std::atomic<int> checked{0};
    runOnThreads(workers, [&] {
        for (int i = checked++; i < mine.size(); i = checked++)
            current[i] = pass.upToDate(mine[i]);
    });
    QVector<Planned> todo;
    for (qsizetype i = 0; i < mine.size(); ++i) {
        if (current[i])
            ++report.unchanged;
        else
            todo.append(mine[i]);
    }
    if (request.settleMs > 0) {
        // A source still being written waits for a later pass.
        QSet<QString> candidates;
        for (const Planned& p : todo)
            candidates.insert(QFileInfo(pass.sourcePath(p.source)).canonicalFilePath());
        const QSet<QString> writing = openForWriting(candidates);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const auto unsettled = [&](const Planned& p) {
            return now - p.at.mtimeNs / 1000000 < request.settleMs
                   || writing.contains(QFileInfo(pass.sourcePath(p.source)).canonicalFilePath());
        };
        const qsizetype before = todo.size();
        todo.removeIf(unsettled);
        report.waiting = int(before - todo.size());
    }

    context.setTotal(int(todo.size()));
    std::atomic<int> next{0};
    runOnThreads(qMin(workers, qMax(1, int(todo.size()))), [&] {
        for (int i = next++; i < todo.size() && !context.stopRequested(); i = next++) {
            const Planned& p = todo[i];
            ItemSlot slot(context, i, p.output);
            QString why;
            const QString what = pass.update(p, slot, &why);
            if (what.isEmpty()) {
                std::lock_guard lock(reportLock);
                ++report.unchanged;
                continue;
            }
            if (what == QLatin1String("failed") && why == QLatin1String("stopped"))
                continue;
            {
                std::lock_guard lock(reportLock);
                if (what == QLatin1String("converted"))
                    ++report.converted;
                else if (what == QLatin1String("retagged"))
                    ++report.retagged;
                else if (what == QLatin1String("copied"))
                    ++report.copied;
                else
                    report.failures.append({p.source, why});
            }
            note(what, p.output);
        }
    });

    // Outputs of this shard's sources that no source makes any more.
    if (request.deleteGone && !context.stopRequested()) {
        QDirIterator it(pass.states(), {QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString output = QDir(pass.states()).relativeFilePath(path).chopped(5);
            const std::optional<OutputState> state = OutputState::read(path);
            if (planned.contains(output) || (state && shardOf(state->source, request.shards) != request.shard))
                continue;
            if (!state && shardOf(output, request.shards) != request.shard)
                continue;
            QString why;
            const QString what = pass.remove(output, state.value_or(OutputState{}), &why);
            if (what == QLatin1String("removed"))
                ++report.removed;
            else if (what == QLatin1String("kept"))
                report.kept << output;
            else
                report.failures.append({output, why});
            note(what, output);
        }
    }
    report.stopped = context.stopRequested();
    return report;
}

} // namespace tonvera::convert
