// TagFile: every field this program carries between audio files, read from one file and written into
// another in that file's own tag format:
//
//   MP3        ID3v2.3 (TIT2 TPE1 TALB TCON TYER TRCK TPOS COMM TCOM TCOP WXXX TENC, APIC front cover)
//   WAV        ID3v2.3 in an "id3 " chunk, and the same fields in the RIFF INFO list (INAM IART IPRD
//              IGNR ICRD IPRT ICMT ICOP ITCH; INFO has no place for composer, URL or cover)
//   Ogg        Vorbis comments (TITLE ARTIST ALBUM GENRE DATE TRACKNUMBER TRACKTOTAL DISCNUMBER DISCTOTAL
//              COMMENT COMPOSER COPYRIGHT URL ENCODEDBY, the cover as METADATA_BLOCK_PICTURE)
//   WMA        ASF attributes (Title Author WM/AlbumTitle WM/Genre WM/Year WM/TrackNumber WM/PartOfSet Description
//              WM/Composer Copyright WM/UserWebURL WM/EncodedBy, WM/Picture)
//   MPC        an APEv2 tag (Title Artist Album Genre Year Track Disc Comment Composer Copyright URL EncodedBy)
//   VOX        none: reading gives an empty set, writing fails.
//
// ID3v2.3 rather than 2.4: Windows Explorer, Windows Media Player, many car and portable players and older
// iTunes read only 2.3, while everything that reads 2.4 also reads 2.3.
//
// Writing never damages the file. Every write locks the file (flock) for its read-modify-write. In Replace
// mode the file is copied beside the old one under a hidden name (streamed, never held in memory), the copy
// gets the new tag, and is checked before it takes the old one's place: every write reached the disk, the
// tag reads back, the stream has its old length, and the audio decodes to the same first and last frames.
// It then gets the old file's owner, permissions, ACLs and extended attributes and is renamed over it, so an
// interrupted or failed write leaves the old file whole. A file with other hard links is instead rewritten
// in place from the checked copy, so that every name sees the new tag (refused when the disk has no room
// for it). When the tag is already the one asked for nothing is written. One exception keeps the usual MP3
// edit as quick as other tag editors make it: a new ID3v2 tag that fits in the old one's room (its padding)
// is written over it where it lies, the tag's size unchanged; a write that fails part way is undone, and a
// crash of the machine in that moment can spoil the tag's text but never the audio. Fresh mode edits the
// file where it lies, with the same checks after the write; it is for a file this program has just made and
// not yet handed over (a conversion output, a ripped track); when the write fails, audioIntact() tells its
// maker whether the audio is still as it was. A text holding NUL is refused before anything is written.
// Pictures of 16 MiB or more are not read out of a tag; such a cover is marked (Picture::tooLarge) and kept.
#pragma once
#include "components/audioinfo/StreamInfo.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace tonvera::audioinfo {

struct Picture {
    QByteArray data;        // the image file's bytes (JPEG, PNG...)
    QString mimeType;       // "image/jpeg"; empty: guessed from the data when written
    QString description;
    bool tooLarge = false;  // the file holds a picture too large to be read (16 MiB or more): data stays empty
    bool isNull() const { return data.isEmpty() && !tooLarge; }
    bool operator==(const Picture&) const = default;
};

// Empty texts and zero numbers are fields the tag does not have.
struct TagSet {
    QString title, artist, album;
    QString albumArtist;    // TPE2, ALBUMARTIST, WM/AlbumArtist
    QString genre;          // a name ("Rock"), also one outside the ID3v1 table
    QString year;           // as the tag holds it, usually four digits
    int track = 0;          // track number, from 1
    int trackTotal = 0;     // tracks of the album or disc
    int disc = 0;           // disc number, from 1
    int discTotal = 0;      // discs of the album
    QString comment, composer, copyright, url, encodedBy;
    Picture cover;          // the front cover (or the first picture when none is marked front cover)
    // Loudness fields by their key (replayGainKeys(): "REPLAYGAIN_TRACK_GAIN" -> "-6.52 dB"), in Vorbis
    // comments and APE items as they are, in ID3v2 as TXXX frames of that description; ASF and RIFF INFO
    // have no place for them.
    QMap<QString, QString> replayGain;
    // MusicBrainz identifiers by their key (identifierKeys(): "MUSICBRAINZ_ALBUMID" -> an MBID), as
    // TagLib's property maps write them in each format.
    QMap<QString, QString> identifiers;
    bool isEmpty() const;
    bool operator==(const TagSet&) const = default;
};

// The keys of TagSet::replayGain: REPLAYGAIN_TRACK_GAIN, _TRACK_PEAK, _ALBUM_GAIN, _ALBUM_PEAK,
// R128_TRACK_GAIN, R128_ALBUM_GAIN.
const QStringList& replayGainKeys();

// The keys of TagSet::identifiers: MUSICBRAINZ_ALBUMID, _ALBUMARTISTID, _ARTISTID, _TRACKID (the
// recording), _RELEASETRACKID, _RELEASEGROUPID.
const QStringList& identifierKeys();

// Replace: a checked copy takes the file's place, forced to disk first. Fresh: the tag is saved into the
// file itself and checked, not forced to disk: for a file this program has just written and shown no one
// yet (a conversion's or a rip's temporary file), whose audio was not forced to disk either.
enum class WriteMode { Replace, Fresh };

class TagFile {
public:
    // True when path is of a format that holds a tag this class writes (not VOX, not unknown).
    static bool canHoldTags(const QString& path);

    // Reads path's tag into tags (and, when stream is given, its stream description: the file is opened
    // once for both). A file without a tag gives an empty set and true; false (errorString) when the file is
    // missing, unreadable or not audio of the format its extension names.
    bool read(const QString& path, TagSet& tags, StreamInfo* stream = nullptr);

    // Makes path's tag hold tags: every field of TagSet is set, or removed when empty; frames and fields
    // of other kinds stay. False (errorString) when the file is missing, read-only, not audio, of a format
    // without tags, or cannot be written (a full disk); the file is then unchanged.
    bool write(const QString& path, const TagSet& tags, WriteMode mode = WriteMode::Replace);
    // The same as a read-modify-write: change gets the file's tag and makes it the one to write. The file
    // is locked (flock) from the read to the end of the write, so that writers at once (threads or
    // processes) each build on the other's result.
    bool update(const QString& path, const std::function<void(TagSet&)>& change, WriteMode mode = WriteMode::Replace);

    QString errorString() const { return m_error; }
    // After a failed write: false when the file may be damaged (a Fresh write that failed part way and left
    // the stream other than it was); true when only the tag failed (the file unchanged, or its stream found
    // as it was).
    bool audioIntact() const { return m_audioIntact; }

private:
    QString m_error;
    bool m_audioIntact = true;
};

// Text from outside (a server's answer, CD-Text, another file's tag) as a tag holds it: NUL and the
// other control characters (C0, DEL, C1) are dropped, except that a tab or line break becomes a blank in
// a one-line field and stays in a field of several lines (a comment).
enum class TextLines { One, Several };
QString tagText(const QString& text, TextLines lines = TextLines::One);

// Copies source's tag into target (a finished conversion output: WriteMode::Fresh), its texts cleaned
// (tagText); a source without tags, or a target format without them (VOX), is not an error. False
// (errorString) when target cannot be written; audioIntact then tells whether target's audio is whole.
bool carryTags(const QString& source, const QString& target, QString* errorString = nullptr,
               bool* audioIntact = nullptr);

// The tag of a track ripped from a CD into path (a fresh file, written in place: WriteMode::Fresh): its number and the
// disc's track count, and the CD-Text title, performer and album where the disc has them (empty otherwise).
struct RipTrackTags {
    int track = 0;
    int trackTotal = 0;
    QString title, performer, album;
    QMap<QString, QString> replayGain;   // TagSet::replayGain, when the rip measures loudness
};
// What a disc look-up adds to a ripped track's tag.
struct RipReleaseTags {
    QString albumArtist, year;
    int trackTotal = 0;   // the release medium's tracks, in place of the disc's
    int disc = 0, discTotal = 0;
    QMap<QString, QString> identifiers;
    Picture cover;
};
// The texts are written as they are given (cleaned where they came in). False (errorString) when the tag
// cannot be written; audioIntact then tells whether the track's audio is whole (TagFile::audioIntact).
bool writeRipTags(const QString& path, const RipTrackTags& rip, QString* errorString = nullptr,
                  const RipReleaseTags* release = nullptr, bool* audioIntact = nullptr);

} // namespace tonvera::audioinfo
