// The drive layer: lists the CD drives, keeps one drive open (hCD) with its table of contents (CDToc),
// and turns the library's addresses and error codes into numbers and texts.
#pragma once
#include "components/cdrom/AkRip32.h"

#include <QString>

namespace modAKRip32 {

extern akrip32::HCDROM hCD;   // handle of the drive opened last; 0 before the first open
extern akrip32::TOC CDToc;    // its table of contents; kept when an open fails

// Record k (0..7) of the drive list; all zeros for an index outside the list.
akrip32::CDREC GetCDRecord(int k);
// Opens drive k and reads its TOC in logical block addresses; the handle stays open either way.
bool OpenCD(int k);
int16_t CloseCD();
// The big-endian addr field of a TOC entry as a frame number.
uint32_t TocAddress(const uint8_t (&a)[4]);
// The message for the library's last error code; empty for a code outside the table.
QString AspiErrorText();
// Every nonzero byte of b, in order, as text (zero bytes are skipped wherever they stand).
QString BytesToText(const char* b, size_t size);

} // namespace modAKRip32
