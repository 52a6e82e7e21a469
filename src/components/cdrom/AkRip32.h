// The CD extraction library's interface: drive list, drive handles, table of contents and raw audio
// frames, with the records in their exact byte layouts. Served by libcdio; the drives are the machine's
// CD drives followed by the disc images (CUE/BIN, cdrdao TOC, NRG) named in TONVERA_DISC_IMAGES.
#pragma once
#include <cstddef>
#include <cstdint>

namespace akrip32 {

#pragma pack(push, 1)

// One drive. ha:tgt:lun name it for GetCDHandle; id is its identification text, zero-padded.
struct CDREC {
    uint8_t ha;
    uint8_t tgt;
    uint8_t lun;
    uint8_t pad;
    char id[65];            // "vendor model revision", or the image's file name
    char vendor[9];
    char prodId[17];
    char rev[5];
    char vendSpec[21];
};
static_assert(sizeof(CDREC) == 121);
static_assert(offsetof(CDREC, id) == 4);

constexpr int MAXCDLIST = 8;

struct CDLIST {
    uint8_t max;            // capacity, MAXCDLIST
    uint8_t num;            // records filled
    CDREC cd[MAXCDLIST];
};
static_assert(sizeof(CDLIST) == 2 + 121 * MAXCDLIST);

// The request of GetCDHandle.
struct GETCDHAND {
    uint8_t size;           // 12
    uint8_t ver;            // 1
    uint8_t ha;
    uint8_t tgt;
    uint8_t lun;
    uint8_t readType;       // 0: the library picks the read method
    uint32_t jitterCorr;
    uint8_t numJitter;
    uint8_t numOverlap;
};
static_assert(sizeof(GETCDHAND) == 12);

struct TOCTRACK {
    uint8_t rsvd;
    uint8_t ADR;            // ADR (high nibble) and control (low nibble; 4 = data track)
    uint8_t trackNumber;    // 0xAA for the lead-out
    uint8_t rsvd2;
    uint8_t addr[4];        // first frame, most significant byte first (LBA, or 0:M:S:F with MSF on)
};
static_assert(sizeof(TOCTRACK) == 8);

constexpr int MAXTOCENTRIES = 100;  // 99 tracks and the lead-out

struct TOC {
    uint16_t tocLen;        // bytes that follow this field: 2 + 8 x entries
    uint8_t firstTrack;
    uint8_t lastTrack;
    TOCTRACK tracks[MAXTOCENTRIES];
};
static_assert(sizeof(TOC) == 4 + 8 * MAXTOCENTRIES);
static_assert(offsetof(TOC, tracks) + 4 == 8);  // entry n's addr at byte 8 x n

// The request of ReadCDAudioLBA; its data area follows the record directly (byte 24 on) in the
// caller's block, which must hold maxLen bytes there.
struct TRACKBUF {
    uint32_t startFrame;
    uint32_t numFrames;
    uint32_t maxLen;        // capacity of the data area, bytes
    uint32_t len;           // bytes returned
    uint32_t status;
    uint32_t startOffset;   // offset of the valid data in the data area
};
static_assert(sizeof(TRACKBUF) == 24);

#pragma pack(pop)

constexpr uint32_t CD_FRAME_BYTES = 2352;   // 588 stereo sample frames of 16 bits
constexpr uint32_t CDP_MSF = 36;            // ModifyCDParms: MSF addresses in ReadTOC (default on)

using HCDROM = uint32_t;                    // 0 is no handle

// Error codes of GetAspiLibError.
enum : int32_t {
    SS_OK = 0,
    ALERR_NOWNASPI = -1,
    ALERR_ASPI = -4,
    ALERR_BUFTOOSMALL = -6,
    ALERR_INVHANDLE = -7,
    ALERR_NOMOREHAND = -8,
    ALERR_BUFPTR = -9,
    ALERR_NOTACD = -10,
    ALERR_LOCK = -11,
    ALERR_DUPHAND = -12,
    ALERR_INVPTR = -13,
    ALERR_INVPARM = -14,
};

// Number of host adapters: here every drive and image is an adapter of its own, so this is the
// number of records GetCDList fills.
int32_t GetNumAdapters();
uint32_t GetCDList(CDLIST* list);
HCDROM GetCDHandle(GETCDHAND* request);
uint32_t ModifyCDParms(HCDROM cd, uint32_t which, uint32_t value);
uint32_t ReadTOC(HCDROM cd, TOC* toc);                  // 1 on success
uint32_t ReadCDAudioLBA(HCDROM cd, TRACKBUF* request);  // 1 on success; data from byte 24 of *request
bool CloseCDHandle(HCDROM cd);
int32_t GetAspiLibError();                              // code of the last call that failed, else 0

} // namespace akrip32
