#include "components/cdrom/Drive.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <cstdio>
#include <cstring>
#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tonvera::cdrom {

namespace {

// libcdio reports through its log; our callers learn of failures from errorString().
void quietLog(cdio_log_level_t level, const char* message)
{
    if (level >= CDIO_LOG_ASSERT)
        std::fprintf(stderr, "libcdio: %s\n", message);
}

void initLibrary()
{
    static const bool done = [] {
        cdio_log_set_handler(quietLog);
        cdio_init();
        return true;
    }();
    (void)done;
}

driver_id_t imageDriver(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "cue" || suffix == "bin")
        return DRIVER_BINCUE;
    if (suffix == "toc")
        return DRIVER_CDRDAO;
    if (suffix == "nrg")
        return DRIVER_NRG;
    return DRIVER_UNKNOWN;
}

CdIo_t* openSource(const DriveInfo& drive)
{
    initLibrary();
    const QByteArray name = QFile::encodeName(drive.device);
    return cdio_open(name.constData(), drive.isImage ? imageDriver(drive.device) : DRIVER_DEVICE);
}

// The data files a CUE or TOC sheet names (FILE "name" ..., DATAFILE in TOC sheets), relative to the
// sheet's folder; for a BIN named directly, the CUE sheet libcdio looks for beside it.
QStringList imageDataFiles(const QString& image)
{
    const QFileInfo info(image);
    const QString suffix = info.suffix().toLower();
    if (suffix == "bin")
        return {info.dir().filePath(info.completeBaseName() + QStringLiteral(".cue"))};
    if (suffix != "cue" && suffix != "toc")
        return {};
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray& raw : file.read(1 << 20).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype space = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString keyword = line.left(space).toUpper();
        if (space < 0 || (keyword != "FILE" && keyword != "DATAFILE"))
            continue;
        const QString rest = line.mid(space).trimmed();
        const QString name = rest.startsWith(QLatin1Char('"')) ? rest.mid(1).section(QLatin1Char('"'), 0, 0)
                                                                : rest.section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
        if (!name.isEmpty())
            files << (QFileInfo(name).isAbsolute() ? name : info.dir().filePath(name));
    }
    return files;
}

QString textField(CdIo_t* cdio, cdtext_field_t field, track_t track)
{
    const cdtext_t* text = cdio ? cdio_get_cdtext(cdio) : nullptr;
    const char* value = text ? cdtext_get_const(text, field, track) : nullptr;
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

} // namespace

namespace {

QMutex chosenLock;
QStringList chosenImages;                 // listed after the machine's drives
std::vector<ReadFault> chosenReadFaults;  // made by every image opened

} // namespace

void chooseDiscImages(const QStringList& paths)
{
    const QMutexLocker lock(&chosenLock);
    chosenImages = paths;
}

QStringList chosenDiscImages()
{
    const QMutexLocker lock(&chosenLock);
    return chosenImages;
}

void chooseImageReadFaults(const std::vector<ReadFault>& faults)
{
    const QMutexLocker lock(&chosenLock);
    chosenReadFaults = faults;
}

QStringList splitPathList(const QString& list)
{
#ifdef _WIN32
    const QChar separator = ';';
#else
    const QChar separator = ':';
#endif
    return list.split(separator, Qt::SkipEmptyParts);
}

std::vector<DriveInfo> listDrives()
{
    initLibrary();
    std::vector<DriveInfo> drives;
    if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** d = devices; *d; ++d) {
            DriveInfo drive{QFile::decodeName(*d), QFile::decodeName(*d), false};
            if (CdIo_t* cdio = openSource(drive)) {
                cdio_hwinfo_t hw{};
                if (cdio_get_hwinfo(cdio, &hw))
                    drive.name = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(hw.psz_vendor).trimmed(),
                        QString::fromLatin1(hw.psz_model).trimmed(), QString::fromLatin1(hw.psz_revision).trimmed());
                cdio_destroy(cdio);
            }
            drives.push_back(drive);
        }
        cdio_free_device_list(devices);
    }
    for (const QString& path : chosenDiscImages())
        drives.push_back({path, QFileInfo(path).fileName(), true});
    return drives;
}

std::vector<ReadFault> parseReadFaults(const QString& text)
{
    std::vector<ReadFault> faults;
    for (QString entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        const bool everyRead = entry.endsWith(QLatin1Char('!'));
        bool ok = false;
        const uint frame = (everyRead ? entry.chopped(1) : entry).toUInt(&ok);
        if (ok)
            faults.push_back({uint32_t(frame), everyRead});
    }
    return faults;
}

// cdparanoia grows and trims its buffers with realloc for every frame it hands out. Past glibc's mmap
// threshold such a buffer is a mapping of its own, resized with mremap, whose pages fault in anew on
// every read: most of paranoia's time over a disc image. A higher threshold (and a trim threshold above
// it) keeps them in the heap, where their pages are reused. Set once, before the first session.
namespace {
void keepParanoiaBuffersInTheHeap()
{
#ifdef __GLIBC__
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        mallopt(M_TRIM_THRESHOLD, 8 << 20);
        return true;
    }();
    (void)done;
#endif
}
} // namespace

// cdparanoia's reader over a source of its own, its low-level read routed through the drive's faults.
// The routine paranoia calls has no user data: the session in use on this thread is found through
// current, which readAudioVerified sets for the duration of a read.
struct ParanoiaSession {
    cdrom_drive_t* cdda = nullptr;
    cdrom_paranoia_t* paranoia = nullptr;
    long (*lowRead)(cdrom_drive_t*, void*, lsn_t, long) = nullptr;
    uint32_t next = UINT32_MAX;   // the frame paranoia reads next without a seek
    Drive* drive = nullptr;
    std::vector<uint32_t>* unstable = nullptr;
    int lowReads = 0;             // drive reads made for the frame asked for
    int readBudget = 0;

    static thread_local ParanoiaSession* current;

    ~ParanoiaSession()
    {
        if (paranoia)
            cdio_paranoia_free(paranoia);
        if (cdda)
            cdio_cddap_close(cdda);   // destroys its source too
    }
    static long read(cdrom_drive_t* d, void* out, lsn_t begin, long sectors)
    {
        // Over data that changes on every read paranoia's search never settles: past the budget the
        // drive reports errors, after which paranoia gives the frame up.
        if (++current->lowReads > current->readBudget)
            return -1;
        const long got = current->lowRead(d, out, begin, sectors);
        if (got > 0 && begin >= 0)
            current->drive->applyReadFaults(uint32_t(begin), uint32_t(got), static_cast<uint8_t*>(out));
        return got;
    }
    // position: in 16-bit words from the disc's start.
    static void report(long position, paranoia_cb_mode_t mode)
    {
        if (mode != PARANOIA_CB_SKIP || position < 0)
            return;
        const auto frame = uint32_t(position / (FrameBytes / 2));
        std::vector<uint32_t>& frames = *current->unstable;
        if (std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.insert(std::upper_bound(frames.begin(), frames.end(), frame), frame);
    }
};
thread_local ParanoiaSession* ParanoiaSession::current = nullptr;

struct Drive::Handle {
    CdIo_t* cdio = nullptr;
    std::unique_ptr<ParanoiaSession> paranoia;
    ~Handle()
    {
        paranoia.reset();
        if (cdio)
            cdio_destroy(cdio);
    }
};

Drive::Drive() = default;
Drive::~Drive() = default;

bool Drive::fail(const QString& why)
{
    close();
    m_error = why;
    return false;
}

void Drive::close()
{
    m_handle.reset();
    m_tracks.clear();
    m_faults.clear();
    m_faultReads.clear();
}

bool Drive::isOpen() const { return m_handle != nullptr; }

bool Drive::open(int index)
{
    const std::vector<DriveInfo> drives = listDrives();
    if (index < 0 || size_t(index) >= drives.size())
        return fail(QStringLiteral("There is no CD drive number %1.").arg(index));
    return open(drives[size_t(index)]);
}

bool Drive::open(const DriveInfo& drive)
{
    close();
    m_info = drive;
    m_error.clear();
    // A FIFO or a device named as an image would block libcdio's reader: only regular files are images.
    if (drive.isImage && !QFileInfo(drive.device).isFile())
        return fail(QStringLiteral("%1 is not a disc image file.").arg(drive.device));
    // The same for the data files a sheet names (a missing one libcdio reports itself).
    for (const QString& data : drive.isImage ? imageDataFiles(drive.device) : QStringList()) {
        const QFileInfo dataInfo(data);
        if ((dataInfo.exists() || dataInfo.isSymLink()) && !dataInfo.isFile())
            return fail(QStringLiteral("%1 names %2, which is not a disc image file.").arg(drive.device, data));
    }
    auto handle = std::make_unique<Handle>();
    handle->cdio = openSource(drive);
    if (!handle->cdio)
        return fail(QStringLiteral("%1 is not a CD drive or disc image that can be opened.").arg(drive.device));
    const track_t first = cdio_get_first_track_num(handle->cdio);
    const track_t count = cdio_get_num_tracks(handle->cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return fail(QStringLiteral("The disc in %1 has no table of contents that can be read.").arg(drive.device));
    std::vector<Track> tracks;
    for (int i = 0; i <= count; ++i) {
        const bool leadOut = i == count;
        const track_t number = leadOut ? track_t(CDIO_CDROM_LEADOUT_TRACK) : track_t(first + i);
        const lsn_t lsn = cdio_get_track_lsn(handle->cdio, number);
        if (lsn == CDIO_INVALID_LSN || lsn < 0 || (!tracks.empty() && uint32_t(lsn) < tracks.back().start))
            return fail(QStringLiteral("The table of contents of %1 has an address that cannot be read.").arg(drive.device));
        if (!tracks.empty())
            tracks.back().end = uint32_t(lsn);
        if (!leadOut) {
            tracks.push_back({int(number), uint32_t(lsn), uint32_t(lsn),
                              cdio_get_track_format(handle->cdio, number) == TRACK_FORMAT_AUDIO});
            const lsn_t index0 = cdio_get_track_pregap_lsn(handle->cdio, number);
            const uint32_t floor = tracks.size() > 1 ? tracks[tracks.size() - 2].start : 0;
            if (index0 != CDIO_INVALID_LSN && index0 >= lsn_t(floor) && index0 < lsn)
                tracks.back().pregap = uint32_t(lsn - index0);
        }
    }
    m_handle = std::move(handle);
    m_tracks = std::move(tracks);
    if (drive.isImage) {
        const QMutexLocker lock(&chosenLock);
        setReadFaults(chosenReadFaults);
    }
    return true;
}

const Track* Drive::track(int number) const
{
    for (const Track& t : m_tracks)
        if (t.number == number)
            return &t;
    return nullptr;
}

DiscText Drive::discText() const
{
    CdIo_t* cdio = m_handle ? m_handle->cdio : nullptr;
    return {textField(cdio, CDTEXT_FIELD_TITLE, 0), textField(cdio, CDTEXT_FIELD_PERFORMER, 0)};
}

DiscText Drive::trackText(int number) const
{
    CdIo_t* cdio = m_handle ? m_handle->cdio : nullptr;
    if (number < 1 || number > 99)
        return {};
    return {textField(cdio, CDTEXT_FIELD_TITLE, track_t(number)), textField(cdio, CDTEXT_FIELD_PERFORMER, track_t(number))};
}

bool Drive::readAudio(uint32_t start, uint32_t frames, uint8_t* out)
{
    if (!m_handle) {
        m_error = QStringLiteral("No CD drive is open.");
        return false;
    }
    if (frames == 0)
        return true;
    const uint32_t leadOut = m_tracks.empty() ? 0 : m_tracks.back().end;
    if (uint64_t(start) + frames > leadOut) {
        m_error = QStringLiteral("Frames %1 to %2 are not on the disc.").arg(start).arg(uint64_t(start) + frames);
        return false;
    }
    if (cdio_read_audio_sectors(m_handle->cdio, out, lsn_t(start), frames) != DRIVER_OP_SUCCESS) {
        m_error = QStringLiteral("The drive reported an error reading frames %1 to %2.").arg(start).arg(start + frames);
        return false;
    }
    applyReadFaults(start, frames, out);
    m_error.clear();
    return true;
}

bool Drive::readAudioVerified(uint32_t start, uint32_t frames, uint8_t* out, std::vector<uint32_t>& unstable,
                              int maxRetries)
{
    if (!m_handle) {
        m_error = QStringLiteral("No CD drive is open.");
        return false;
    }
    const uint32_t leadOut = m_tracks.empty() ? 0 : m_tracks.back().end;
    if (uint64_t(start) + frames > leadOut) {
        m_error = QStringLiteral("Frames %1 to %2 are not on the disc.").arg(start).arg(uint64_t(start) + frames);
        return false;
    }
    std::unique_ptr<ParanoiaSession>& session = m_handle->paranoia;
    if (!session) {
        keepParanoiaBuffersInTheHeap();
        auto opened = std::make_unique<ParanoiaSession>();
        CdIo_t* source = openSource(m_info);
        opened->cdda = source ? cdio_cddap_identify_cdio(source, CDDA_MESSAGE_FORGETIT, nullptr) : nullptr;
        if (!opened->cdda && source)
            cdio_destroy(source);
        if (!opened->cdda || cdio_cddap_open(opened->cdda) != 0 || !(opened->paranoia = cdio_paranoia_init(opened->cdda))) {
            m_error = QStringLiteral("%1 cannot be read with verification.").arg(m_info.device);
            return false;
        }
        opened->lowRead = opened->cdda->read_audio;
        opened->cdda->read_audio = &ParanoiaSession::read;
        cdio_paranoia_modeset(opened->paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
        opened->drive = this;
        session = std::move(opened);
    }
    if (session->next != start) {
        cdio_paranoia_seek(session->paranoia, int32_t(start), SEEK_SET);
        session->next = start;
    }
    session->unstable = &unstable;
    ParanoiaSession::current = session.get();
    bool ok = true;
    for (uint32_t i = 0; i < frames && ok; ++i) {
        session->lowReads = 0;
        session->readBudget = 50 * std::max(1, maxRetries);
        const int16_t* samples = cdio_paranoia_read_limited(session->paranoia, &ParanoiaSession::report, maxRetries);
        if (samples)
            std::memcpy(out + size_t(i) * FrameBytes, samples, FrameBytes);
        ok = samples != nullptr;
    }
    ParanoiaSession::current = nullptr;
    if (!ok) {
        session.reset();   // its position is unknown now
        m_error = QStringLiteral("The drive reported an error reading frames %1 to %2.").arg(start).arg(start + frames);
        return false;
    }
    session->next = start + frames;
    m_error.clear();
    return true;
}

void Drive::setReadFaults(const std::vector<ReadFault>& faults)
{
    m_faults = faults;
    m_faultReads.assign(faults.size(), 0);
}

void Drive::applyReadFaults(uint32_t start, uint32_t frames, uint8_t* out)
{
    for (size_t i = 0; i < m_faults.size(); ++i) {
        const ReadFault& fault = m_faults[i];
        if (fault.frame < start || fault.frame - start >= frames)
            continue;
        const uint32_t reads = ++m_faultReads[i];
        if (!fault.everyRead && reads > 1)
            continue;
        // Wrong bytes that differ from one read to the next: a pattern seeded by the read's number.
        uint8_t* frame = out + size_t(fault.frame - start) * FrameBytes;
        uint32_t state = 0x9E3779B9u * (reads + 1) ^ fault.frame;
        for (uint32_t b = 0; b < FrameBytes; ++b) {
            state = state * 1664525u + 1013904223u;
            frame[b] ^= uint8_t(state >> 24) | 1;
        }
    }
}

} // namespace tonvera::cdrom
