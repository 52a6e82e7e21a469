// The tag editor without its window: the nine fields of one file's tag, loaded from a path and saved into
// a path. The window frmID3v2, tonvera-cli tag and the tests drive it.
//
// Saving writes the nine fields into the file named by the path (which need not be the one loaded) and
// keeps the file's other fields (year, track number, pictures...) as they are. A genre of -1 removes a
// genre of the 148-entry table; a genre the table does not hold (which the list cannot show) is kept.
// A save that fails leaves the file unchanged and says why (errorString).
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace tonvera::tags {

struct TagFields {
    QString title, artist, album;
    int genre = -1;          // index into genreNames(); -1: none
    QString copyright, comment, composer, url, encodedBy;
    bool operator==(const TagFields&) const = default;
};

class TagEditor {
public:
    static constexpr int GenreCount = 148;
    static QStringList genreNames();          // the ID3v1 genre table as extended to 148 entries
    // The browse dialog's filter: WAV, MPEG, MPEG Plus and Ogg Vorbis files, in that order (Qt's form).
    static QString browseFilter();

    // Reads path's tag. False (errorString) when it cannot be read: the fields are then empty.
    bool load(const QString& path);
    // Writes fields() into path's tag. False (errorString) when nothing was written.
    bool save(const QString& path);
    // Reads path's fields, lets change edit them and writes them, the file locked from the read to the
    // write (no other writer's edit in between is lost); fields() are then the ones written.
    bool update(const QString& path, const std::function<void(TagFields&)>& change);

    const TagFields& fields() const { return m_fields; }
    void setFields(const TagFields& fields) { m_fields = fields; }
    QString errorString() const { return m_error; }

private:
    TagFields m_fields;
    QString m_error;
};

} // namespace tonvera::tags
