// The CUETools database (CTDB) as its public client speaks to it: a disc's table of contents in the
// database's words (its TOC string and TOC ID), the look-up of the disc's entries and their answer, and
// where and in what pieces an entry's parity file is fetched.
#pragma once
#include "cd/CtdbParity.h"
#include "components/discid/DiscId.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tonvera::cd {

constexpr const char* DefaultCtdbAddress = "http://db.cuetools.net";

// The audio the database's sums cover: from the first audio track's start to the end of the last (which
// ends 11400 frames before a data track that follows it), and where each audio track starts in it.
struct CtdbAudio {
    uint64_t samples = 0;                // sample frames
    std::vector<uint64_t> trackStarts;   // the audio tracks' first frames from the audio's start
};
CtdbAudio ctdbAudio(const discid::DiscToc& toc);

// "start:start:...:leadout", each track's first frame (00:02:00 is frame 0) and then the lead-out, a
// data track's start prefixed with '-'.
QString ctdbTocString(const discid::DiscToc& toc);
// The database's TOC ID: SHA-1 of the audio tracks' starts after the first and the audio's end, relative
// to the first audio track, as eight upper-case hex digits each padded with '0' to 100 tracks, in base64
// with "+/=" written "._-". Empty for a disc without audio.
QString ctdbTocId(const discid::DiscToc& toc);
// A TOC string back to a table of contents (tracks numbered from 1); false, with why, when it is none.
bool parseCtdbToc(const QString& text, discid::DiscToc* toc, QString* why);

// <address>/lookup2.php?version=3&ctdb=1&fuzzy=1&metadata=none&toc=<TOC string>
QUrl ctdbLookupUrl(const QString& address, const discid::DiscToc& toc);

struct CtdbEntry {
    QString id;
    uint32_t crc = 0;                  // the disc's CTDB CRC
    int confidence = 0;
    int npar = 0;                      // parity symbols per column in the parity file
    int stride = 0;                    // sample frames per stride
    QString parityFile;                // hasparity: where the parity file is (relative or absolute); may be empty
    std::vector<uint16_t> syndrome;    // the first column's syndromes, min(npar, CtdbMaxNpar) of them
    std::vector<uint32_t> trackCrcs;   // per audio track; empty when the answer has none that fit
    discid::DiscToc toc;
};

// The entries of a look-up's XML answer (<ctdb><entry .../>...</ctdb>). Entries without a toc are
// skipped, as the database's client does. False, with why, when the answer is not such XML, declares a
// document type, is larger than 4 MiB or holds more than 1000 entries, or when an entry lacks an
// attribute it needs or holds one that does not parse.
bool parseCtdbAnswer(const QByteArray& xml, std::vector<CtdbEntry>* entries, QString* why);

struct CtdbSource {
    QString address = QString::fromLatin1(DefaultCtdbAddress);
    int timeoutMs = 20000;
    std::function<bool()> cancelled;
};

struct CtdbLookup {
    enum Outcome { Found, NotInDatabase, Unavailable } outcome = Unavailable;
    std::vector<CtdbEntry> entries;   // this disc's, the most confident first
    int otherEntries = 0;             // entries of another table of contents (a fuzzy match): left out
    QString where;   // the address asked
    QString why;     // Unavailable: what went wrong
};

// Looks the disc up; a 404 or an answer without entries of this disc's TOC ID is NotInDatabase,
// anything else that yields no entry (no network, another status, an answer that does not parse) is
// Unavailable.
CtdbLookup lookUpCtdb(const discid::DiscToc& toc, const CtdbSource& source);

// A track's verdict from the database's entries of the disc.
struct CtdbMatch {
    enum Status { NotAsked, NotChecked, NotInDatabase, Accurate, Differs } status = NotAsked;
    int confidence = 0;        // Accurate: the confidence of the entries that hold the track as it is, summed
    bool repairable = false;   // Differs: the parity of an entry mends it
};

// The track at position (from 0) among the disc's audio tracks, by its CRC (its part of what the disc's
// CRC counts). An entry without track CRCs vouches for every track when discCrc, once known, is its own.
CtdbMatch matchCtdb(const CtdbLookup& lookup, size_t position, uint32_t trackCrc, std::optional<uint32_t> discCrc);

// "accurate (confidence N)", "differs (repairable)", "differs", "not in database", "not checked",
// "not asked".
QString ctdbText(const CtdbMatch& match);
// The look-up in a line: "N entr(ies) found at ADDRESS", "the disc is not in the database (ADDRESS)",
// "not checked, WHY".
QString ctdbLookupText(const CtdbLookup& lookup);

// Where an entry's parity file is: hasparity under the database's address when it starts with '/', else
// as given when it is an http or https address; an empty URL otherwise.
QUrl ctdbParityUrl(const QString& address, const QString& parityFile);

// The parity file holds the syndromes' rows one after another, CtdbStride words each, so that its first
// npar * CtdbParityRowBytes bytes are the file of the code of npar symbols; the client asks for 4, then 8,
// then 16 rows with HTTP Range requests, the rows it already has left out.
constexpr qint64 CtdbParityRowBytes = qint64(CtdbStride) * 2;
struct CtdbByteRange {
    qint64 first = 0, last = 0;   // inclusive
    QByteArray header() const;    // "bytes=first-last"
};
CtdbByteRange ctdbParityRange(int haveNpar, int wantNpar);

// The syndromes of the first npar rows of an entry's parity file, npar <= min(entry.npar, CtdbMaxNpar).
// False, with why, when the file is too short or its first column disagrees with the entry's syndrome (it
// is not this entry's file).
bool ctdbEntrySyndromes(const CtdbEntry& entry, const QByteArray& parityFile, int npar, CtdbSyndromes* out,
                        QString* why);

// Fetches the first npar rows of the entry's parity file with a Range request (206), or the file whole
// when the server sends it all (200, within the size of CtdbMaxNpar rows or the entry's npar), and reads
// the syndromes of npar symbols from it as ctdbEntrySyndromes does. False, with why, when the
// entry has no parity file, the file cannot be had or is not the entry's.
bool fetchCtdbSyndromes(const CtdbEntry& entry, const CtdbSource& source, int npar, CtdbSyndromes* out, QString* why);

} // namespace tonvera::cd
