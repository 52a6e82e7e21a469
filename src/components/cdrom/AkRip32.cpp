// The CD extraction library over libcdio. Record k of the drive list is named ha = k + 1 (tgt and
// lun 0), so an all-zero record names no drive. Handles are slots 1..MAXCDLIST of an open-drive table.
#include "components/cdrom/AkRip32.h"
#include "components/cdrom/DiscCatalog.h"

#include <QFile>
#include <QFileInfo>

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace akrip32 {

namespace {

int32_t g_lastError = SS_OK;

struct OpenDrive {
    CdIo_t* cdio = nullptr;
    uint8_t ha = 0;
    bool msf = true;
};
std::array<OpenDrive, MAXCDLIST> g_handles;

uint32_t fail(int32_t code)
{
    g_lastError = code;
    return 0;
}

// libcdio reports through its log; our callers learn of failures from GetAspiLibError.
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

CdIo_t* openSource(const DriveSource& source)
{
    initLibrary();
    const QByteArray name = QFile::encodeName(source.device);
    return cdio_open(name.constData(), source.isImage ? imageDriver(source.device) : DRIVER_DEVICE);
}

// Copies text into a zero-padded field, cut at a character boundary so that it stays valid UTF-8.
void putText(char* field, size_t size, const QString& text)
{
    std::memset(field, 0, size);
    QByteArray bytes = text.toUtf8();
    qsizetype n = std::min<qsizetype>(bytes.size(), qsizetype(size) - 1);
    while (n > 0 && n < bytes.size() && (uchar(bytes[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(field, bytes.constData(), size_t(n));
}

OpenDrive* drive(HCDROM cd)
{
    if (cd == 0 || cd > g_handles.size() || !g_handles[cd - 1].cdio)
        return nullptr;
    return &g_handles[cd - 1];
}

void putAddress(uint8_t* addr, lsn_t lsn, bool msf)
{
    uint32_t value = uint32_t(lsn);
    if (msf) {
        const uint32_t lba = value + CDIO_PREGAP_SECTORS;
        value = ((lba / (60 * 75)) << 16) | ((lba / 75 % 60) << 8) | (lba % 75);
    }
    addr[0] = uint8_t(value >> 24);
    addr[1] = uint8_t(value >> 16);
    addr[2] = uint8_t(value >> 8);
    addr[3] = uint8_t(value);
}

} // namespace

QStringList discImagePaths()
{
#ifdef _WIN32
    const QChar separator = ';';
#else
    const QChar separator = ':';
#endif
    return qEnvironmentVariable("TONVERA_DISC_IMAGES").split(separator, Qt::SkipEmptyParts);
}

std::vector<DriveSource> listDrives()
{
    initLibrary();
    std::vector<DriveSource> drives;
    if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** d = devices; *d; ++d) {
            DriveSource source{QFile::decodeName(*d), QFile::decodeName(*d), false};
            if (CdIo_t* cdio = openSource(source)) {
                cdio_hwinfo_t hw{};
                if (cdio_get_hwinfo(cdio, &hw))
                    source.id = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(hw.psz_vendor).trimmed(),
                        QString::fromLatin1(hw.psz_model).trimmed(), QString::fromLatin1(hw.psz_revision).trimmed());
                cdio_destroy(cdio);
            }
            drives.push_back(source);
        }
        cdio_free_device_list(devices);
    }
    for (const QString& path : discImagePaths())
        drives.push_back({path, QFileInfo(path).fileName(), true});
    return drives;
}

std::optional<DiscLayout> readDiscLayout(int index, QString* error)
{
    const std::vector<DriveSource> drives = listDrives();
    auto failWith = [error](const QString& why) -> std::optional<DiscLayout> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (index < 0 || size_t(index) >= drives.size())
        return failWith(QStringLiteral("no drive number %1").arg(index));
    CdIo_t* cdio = openSource(drives[size_t(index)]);
    if (!cdio)
        return failWith(QStringLiteral("cannot open %1").arg(drives[size_t(index)].device));
    DiscLayout layout;
    bool readable = true;
    const auto start = [&](track_t track) {
        const lsn_t lsn = cdio_get_track_lsn(cdio, track);
        readable = readable && lsn != CDIO_INVALID_LSN;
        return uint32_t(lsn);
    };
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK) {
        layout.firstTrackNumber = first;
        for (track_t t = first; t < first + count; ++t)
            layout.trackStarts.push_back(start(t));
        layout.leadOut = start(CDIO_CDROM_LEADOUT_TRACK);
    }
    cdio_destroy(cdio);
    if (!readable)
        return failWith(QStringLiteral("cannot read the table of contents of %1").arg(drives[size_t(index)].device));
    return layout;
}

int32_t GetNumAdapters()
{
    g_lastError = SS_OK;
    return int32_t(std::min<size_t>(listDrives().size(), MAXCDLIST));
}

uint32_t GetCDList(CDLIST* list)
{
    g_lastError = SS_OK;
    if (!list)
        return fail(ALERR_BUFPTR);
    const std::vector<DriveSource> drives = listDrives();
    std::memset(list, 0, sizeof *list);
    list->max = MAXCDLIST;
    list->num = uint8_t(std::min<size_t>(drives.size(), MAXCDLIST));
    for (int k = 0; k < list->num; ++k) {
        CDREC& rec = list->cd[k];
        rec.ha = uint8_t(k + 1);
        putText(rec.id, sizeof rec.id, drives[size_t(k)].id);
        if (!drives[size_t(k)].isImage) {
            const QStringList parts = drives[size_t(k)].id.split(' ');
            putText(rec.vendor, sizeof rec.vendor, parts.value(0));
            putText(rec.prodId, sizeof rec.prodId, parts.mid(1, parts.size() - 2).join(' '));
            putText(rec.rev, sizeof rec.rev, parts.size() > 2 ? parts.last() : QString());
        }
    }
    return 1;
}

HCDROM GetCDHandle(GETCDHAND* request)
{
    g_lastError = SS_OK;
    if (!request)
        return fail(ALERR_INVPTR);
    if (request->size != sizeof(GETCDHAND) || request->ver != 1)
        return fail(ALERR_INVPARM);
    const std::vector<DriveSource> drives = listDrives();
    const int k = request->ha - 1;
    if (request->tgt != 0 || request->lun != 0 || k < 0 || k >= std::min<int>(int(drives.size()), MAXCDLIST))
        return fail(ALERR_NOTACD);
    for (const OpenDrive& open : g_handles)
        if (open.cdio && open.ha == request->ha)
            return fail(ALERR_DUPHAND);
    auto slot = std::find_if(g_handles.begin(), g_handles.end(), [](const OpenDrive& d) { return !d.cdio; });
    if (slot == g_handles.end())
        return fail(ALERR_NOMOREHAND);
    CdIo_t* cdio = openSource(drives[size_t(k)]);
    if (!cdio)
        return fail(ALERR_NOTACD);
    *slot = OpenDrive{cdio, request->ha, true};
    return HCDROM(slot - g_handles.begin() + 1);
}

uint32_t ModifyCDParms(HCDROM cd, uint32_t which, uint32_t value)
{
    g_lastError = SS_OK;
    OpenDrive* d = drive(cd);
    if (!d)
        return fail(ALERR_INVHANDLE);
    if (which != CDP_MSF)
        return fail(ALERR_INVPARM);
    d->msf = value != 0;
    return 1;
}

uint32_t ReadTOC(HCDROM cd, TOC* toc)
{
    g_lastError = SS_OK;
    OpenDrive* d = drive(cd);
    if (!d)
        return fail(ALERR_INVHANDLE);
    if (!toc)
        return fail(ALERR_INVPTR);
    const track_t first = cdio_get_first_track_num(d->cdio);
    const track_t count = cdio_get_num_tracks(d->cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || count >= MAXTOCENTRIES)
        return fail(ALERR_ASPI);
    TOC read{};
    read.tocLen = uint16_t(2 + 8 * (count + 1));
    read.firstTrack = first;
    read.lastTrack = uint8_t(first + count - 1);
    for (int i = 0; i <= count; ++i) {
        const bool leadOut = i == count;
        const track_t number = leadOut ? track_t(CDIO_CDROM_LEADOUT_TRACK) : track_t(first + i);
        const lsn_t lsn = cdio_get_track_lsn(d->cdio, number);
        if (lsn == CDIO_INVALID_LSN)
            return fail(ALERR_ASPI);
        TOCTRACK& entry = read.tracks[i];
        const bool data = !leadOut && cdio_get_track_format(d->cdio, number) != TRACK_FORMAT_AUDIO;
        entry.ADR = uint8_t(0x10 | (data ? 0x04 : 0x00));
        entry.trackNumber = number;
        putAddress(entry.addr, lsn, d->msf);
    }
    *toc = read;
    return 1;
}

uint32_t ReadCDAudioLBA(HCDROM cd, TRACKBUF* request)
{
    g_lastError = SS_OK;
    OpenDrive* d = drive(cd);
    if (!d)
        return fail(ALERR_INVHANDLE);
    if (!request)
        return fail(ALERR_INVPTR);
    if (uint64_t(request->numFrames) * CD_FRAME_BYTES > request->maxLen)
        return fail(ALERR_BUFTOOSMALL);
    request->len = 0;
    request->startOffset = 0;
    if (request->numFrames == 0)
        return 1;
    const lsn_t leadOut = cdio_get_track_lsn(d->cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (leadOut == CDIO_INVALID_LSN || uint64_t(request->startFrame) + request->numFrames > uint64_t(leadOut))
        return fail(ALERR_ASPI);
    uint8_t* data = reinterpret_cast<uint8_t*>(request) + sizeof(TRACKBUF);
    if (cdio_read_audio_sectors(d->cdio, data, lsn_t(request->startFrame), request->numFrames) != DRIVER_OP_SUCCESS) {
        request->status = 1;
        return fail(ALERR_ASPI);
    }
    request->len = request->numFrames * CD_FRAME_BYTES;
    request->status = 0;
    return 1;
}

bool CloseCDHandle(HCDROM cd)
{
    g_lastError = SS_OK;
    OpenDrive* d = drive(cd);
    if (!d) {
        fail(ALERR_INVHANDLE);
        return false;
    }
    cdio_destroy(d->cdio);
    *d = OpenDrive{};
    return true;
}

int32_t GetAspiLibError() { return g_lastError; }

} // namespace akrip32
