#include "cd/modAKRip32.h"

#include <cstring>

using namespace akrip32;

namespace modAKRip32 {

HCDROM hCD = 0;
TOC CDToc{};

CDREC GetCDRecord(int k)
{
    CDLIST list{};
    GetCDList(&list);
    CDREC rec{};
    if (k >= 0 && k < MAXCDLIST)
        rec = list.cd[k];
    return rec;
}

bool OpenCD(int k)
{
    const CDREC rec = GetCDRecord(k);
    GETCDHAND request{};
    request.size = sizeof(GETCDHAND);
    request.ver = 1;
    request.ha = rec.ha;
    request.tgt = rec.tgt;
    request.lun = rec.lun;
    hCD = GetCDHandle(&request);
    if (hCD == 0)
        return false;
    ModifyCDParms(hCD, CDP_MSF, 0);
    return ReadTOC(hCD, &CDToc) == 1;
}

int16_t CloseCD() { return CloseCDHandle(hCD) ? 1 : 0; }

uint32_t TocAddress(const uint8_t (&a)[4])
{
    return uint32_t(a[0]) << 24 | uint32_t(a[1]) << 16 | uint32_t(a[2]) << 8 | a[3];
}

QString AspiErrorText()
{
    static const char* const texts[] = {
        "No error...",
        "Unable to load WNASPI32.DLL (95/98/NT/2000) or use SCSI passthrough (NT/2000)",
        "Could not load ASPI function GetASPI32SupportInfo. Only occurs when an ASPI manager (WNASPI32.DLL) is "
        "found, but cannot be correctly loaded by the system. Most often indicates that ASPI is improperly installed.",
        "Could not load ASPI function SendASPI32Command. Only occurs when an ASPI manager (WNASPI32.DLL) is found, "
        "but cannot be correctly loaded by the system. Most often indicates that ASPI is improperly installed.",
        "An error was returned by the ASPI manager. Use GetAspiLibAspiError to retrieve the actual ASPI error.",
        "Unused in the current implementation",
        "The buffer passed to ReadCDAudioLBA or ReadCDAudioLBAEx is too small for the requested number of frames.",
        "The handle to the CD-ROM unit is invalid.",
        "All available slots for CD-ROM handles have been allocated.",
        "Results from passing a bad buf parameter to GetCDId (ie. a NULL pointer)",
        "The ha:tgt:lun values passed to GetCDHandle do not refer to a CD-ROM device.",
        "Unable to obtain an exclusive lock on a CD handle.",
        "Occurs when attempting to call GetCDHandle for a ha:tgt:lun value that has already been allocated.",
        "Invalid value for the LPGETCDHAND parameter to GetCDHandle",
        "Invalid version or size specified in LPGETCDHAND parameter to GetCDHandle",
        "An automatic jitter adjust failed during a call to ReadCDAudioLBAEx",
    };
    const int32_t code = GetAspiLibError();
    if (code > 0 || code < -15)
        return QString();
    return QString::fromLatin1(texts[-code]);
}

QString BytesToText(const char* b, size_t size)
{
    QByteArray bytes;
    for (size_t i = 0; i < size; ++i)
        if (b[i] != 0)
            bytes += b[i];
    return QString::fromLocal8Bit(bytes);
}

} // namespace modAKRip32
