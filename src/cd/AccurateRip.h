// The AccurateRip database: its binary entries (one or more pressings of a disc, a confidence and two
// checksums per track), the look-up of a disc's entry, over HTTP or from a saved file, and what a
// track's checksums make of it.
#pragma once
#include "components/discid/DiscId.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace tonvera::cd {

// The public database; its entries are at <address>/<AccurateRipIds::path()>.
constexpr const char* DefaultAccurateRipAddress = "http://www.accuraterip.com/accuraterip";

struct AccurateRipPressing {
    uint32_t id1 = 0, id2 = 0, cddb = 0;
    struct Track {
        int confidence = 0;
        uint32_t crc = 0;
        uint32_t frame450Crc = 0;
    };
    std::vector<Track> tracks;   // the disc's audio tracks in order
};

// The pressings of an entry: per pressing a track count byte, the three disc IDs (little-endian 32-bit),
// then per track a confidence byte and two checksums. False, with why, when the bytes end inside a
// pressing or hold none.
bool parseAccurateRip(const QByteArray& bytes, std::vector<AccurateRipPressing>* pressings, QString* why);

// Where the entry comes from: a saved response file, else the database at address.
struct AccurateRipSource {
    QString address = QString::fromLatin1(DefaultAccurateRipAddress);
    QString responseFile;
    int timeoutMs = 20000;
    std::function<bool()> cancelled;
    // Called just before a request goes out (to keep a pace shared with other look-ups); when it returns
    // false, none is made and the look-up is Unavailable.
    std::function<bool()> beforeRequest;
};

struct AccurateRipLookup {
    enum Outcome { Found, NotInDatabase, Unavailable } outcome = Unavailable;
    std::vector<AccurateRipPressing> pressings;   // those of the disc asked for
    int otherPressings = 0;   // pressings in the answer whose disc IDs or track count are another disc's: left out
    QString where;    // the address or the file asked
    QString why;      // Unavailable: what went wrong ("no network: ...")
};

// The entries' largest size: a saved file or an answer that is longer is no AccurateRip entry.
constexpr qint64 MaxAccurateRipEntryBytes = 4 << 20;

// Looks the disc up; a 404 (or an empty entry) is NotInDatabase, anything else that yields no entry of
// this disc (an answer cut short, one whose pressings are all another disc's) is Unavailable.
AccurateRipLookup lookUpAccurateRip(const discid::AccurateRipIds& ids, const AccurateRipSource& source);

struct AccurateRipMatch {
    // ZeroConfidence: the disc's entries hold the track only with confidence 0, which proves nothing.
    enum Status { NotChecked, NotInDatabase, ZeroConfidence, Accurate, NotAccurate } status = NotChecked;
    int confidence = 0;    // Accurate: the matching entry's confidence
    int version = 0;       // Accurate: 2 when the v2 checksum matched, else 1
    int bestOther = 0;     // NotAccurate: the highest confidence of the entries that did not match
};

// The track at position (from 0) among the disc's audio tracks, by its v1 and v2 checksums.
AccurateRipMatch matchAccurateRip(const AccurateRipLookup& lookup, size_t position, uint32_t v1, uint32_t v2);

// "accurate (confidence N, v2)", "not in database", "in database with confidence 0 only", "NOT accurate",
// "not checked".
QString accurateRipText(const AccurateRipMatch& match);

} // namespace tonvera::cd
