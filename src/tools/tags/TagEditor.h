// The tag editor without its window: the fields of one or several files' tags, loaded from paths and saved
// into them. The window frmID3v2, tonvera-cli tag and the tests drive it. Every format TagFile tags is
// edited the same way (MP3, WAV, Ogg Vorbis, WMA, MPC and whatever TagFile learns).
//
// Saving writes the fields into the file named by the path (which need not be the one loaded) and keeps
// the file's other fields (pictures other than the front cover, frames this editor does not know) as they
// are. A genre of -1 removes a genre of the 148-entry table; a genre the table does not hold (which the
// list cannot show) is kept. A save that fails leaves the file unchanged and says why (errorString).
//
// Several files: load(paths) reads each; fields() then holds the values all files share and differing()
// names the fields whose values differ (shown empty). save(paths, edited) writes only the fields named in
// edited into every file, each file keeping its own values of the others.
#pragma once
#include "components/audioinfo/TagFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

namespace tonvera::tags {

struct TagFields {
    QString title, artist, album;
    int genre = -1;          // index into genreNames(); -1: none
    QString copyright, comment, composer, url, encodedBy;
    QString year;
    int track = 0, trackTotal = 0, disc = 0, discTotal = 0;  // 0: none
    audioinfo::Picture cover;                                 // the front cover; null: none
    bool operator==(const TagFields&) const = default;
};

// One field of TagFields, as a bit of a FieldSet.
enum class Field : unsigned {
    Title = 1u << 0, Artist = 1u << 1, Album = 1u << 2, Genre = 1u << 3, Copyright = 1u << 4,
    Comment = 1u << 5, Composer = 1u << 6, Url = 1u << 7, EncodedBy = 1u << 8, Year = 1u << 9,
    Track = 1u << 10, TrackTotal = 1u << 11, Disc = 1u << 12, DiscTotal = 1u << 13, Cover = 1u << 14,
};
using FieldSet = unsigned;
constexpr FieldSet AllFields = (1u << 15) - 1;
constexpr FieldSet operator|(Field a, Field b) { return FieldSet(a) | FieldSet(b); }
constexpr FieldSet operator|(FieldSet a, Field b) { return a | FieldSet(b); }
constexpr bool has(FieldSet set, Field f) { return (set & FieldSet(f)) != 0; }

// Why the fields named in which cannot be written as they are, one sentence each; empty when they can: a
// year that is no date (2024, 2024-05 or 2024-05-17, a time after a T allowed), a track or disc number
// above its total. The window's Set and tonvera-cli tag refuse such values and write nothing.
QStringList fieldProblems(const TagFields& fields, FieldSet which = AllFields);

// Copies the fields named in which from values into target.
void copyFields(const TagFields& values, FieldSet which, TagFields& target);
// The fields whose values differ between any two of all.
FieldSet differingFields(const QList<TagFields>& all);

// File names and tags by a pattern such as "%{track} - %{artist} - %{title}". The keys are title, artist,
// album, year, track, disc, genre, composer and comment; all else stands for itself.
class NamePattern {
public:
    explicit NamePattern(const QString& pattern) : m_pattern(pattern) {}
    // False (errorString) when the pattern names no key or an unknown one.
    bool isValid(QString* errorString = nullptr) const;
    // The fields a file's base name (without folder and extension) gives by the pattern, with the set of
    // fields it gave; nullopt when the name does not fit the pattern.
    std::optional<std::pair<TagFields, FieldSet>> fieldsOf(const QString& baseName) const;
    // The base name fields give: track and disc with two digits, a '/' or a leading '.' made '_'. Empty
    // (errorString) when a field the pattern uses is empty.
    QString nameOf(const TagFields& fields, QString* errorString = nullptr) const;

private:
    QString m_pattern;
};

class TagEditor {
public:
    static constexpr int GenreCount = 148;
    static QStringList genreNames();          // the ID3v1 genre table as extended to 148 entries
    // The browse dialog's filter: WAV, MPEG, MPEG Plus and Ogg Vorbis files, in that order (Qt's form),
    // then every format the program tags.
    static QString browseFilter();

    // Reads path's tag. False (errorString) when it cannot be read: the fields are then empty.
    bool load(const QString& path);
    // Reads every file's tag: fields() are the values they share, differing() the others. False
    // (errorString names the files and why) when a file cannot be read; the others are still read.
    bool load(const QStringList& paths);
    // Writes fields() into path's tag. False (errorString) when nothing was written.
    bool save(const QString& path);
    // Writes the fields named in edited, from fields(), into each of paths. False (errorString names the
    // files and why) when a file was not written; the others are.
    bool save(const QStringList& paths, FieldSet edited);
    // Reads path's fields, lets change edit them and writes them, the file locked from the read to the
    // write (no other writer's edit in between is lost); fields() are then the ones written.
    bool update(const QString& path, const std::function<void(TagFields&)>& change);

    // Sets the fields pattern reads from each file's name into that file. False (errorString) when a
    // name does not fit the pattern or a file was not written.
    bool tagFromNames(const QStringList& paths, const NamePattern& pattern);
    // Renames each file to the name its tag gives by pattern (same folder and extension). A file is never
    // renamed over another one. Gives the new paths (a file not renamed keeps its old path); false
    // (errorString) when a file was not renamed.
    bool renameFromTags(const QStringList& paths, const NamePattern& pattern, QStringList& newPaths);

    const TagFields& fields() const { return m_fields; }
    void setFields(const TagFields& fields) { m_fields = fields; }
    FieldSet differing() const { return m_differing; }
    QString errorString() const { return m_error; }

private:
    TagFields m_fields;
    FieldSet m_differing = 0;
    QString m_error;
};

} // namespace tonvera::tags
