// AudioInformation: the playing time and the tag of an audio file (MP3, WAV, Ogg Vorbis, WMA, VOX).
//
// The playing time comes from the file's headers (StreamInfo.h), no audio is decoded; the tag through
// TagFile (TagFile.h: which tag each format gets, and how a write keeps the file whole). VOX has no
// tag: its fields read empty and writeTag fails.
// Genre is an index into the 148-entry ID3v1 genre table (GenreName); -1 when the tag has no genre
// or one outside that table. Fields not touched by WriteTag stay as they are in the file.
#pragma once
#include <QString>

namespace tonvera {

class AudioInformation {
public:
    static constexpr int GenreCount = 148;
    static QString genreName(int index);  // empty outside 0..147
    static int genreIndex(const QString& name);  // the table's index of a name (or "17"); -1 when not in it

    // Reads the playing time and the tag; false (fields empty, Duration 0) when the file cannot be read.
    bool load(const QString& path);
    qint64 durationMs() const { return m_durationMs; }  // milliseconds
    QString errorString() const { return m_lastError; }

    // Writes the nine fields into path's tag (its other fields, year, track and cover, stay); false (with
    // errorString) when it cannot, and the file is then unchanged.
    bool writeTag(const QString& path);

    QString title() const { return m_title; }
    QString artist() const { return m_artist; }
    QString album() const { return m_album; }
    int genre() const { return m_genre; }
    QString copyright() const { return m_copyright; }
    QString comment() const { return m_comment; }
    QString composer() const { return m_composer; }
    QString url() const { return m_url; }
    QString encodedBy() const { return m_encodedBy; }
    void setTitle(const QString& v) { m_title = v; }
    void setArtist(const QString& v) { m_artist = v; }
    void setAlbum(const QString& v) { m_album = v; }
    void setGenre(int v) { m_genre = v; }
    void setCopyright(const QString& v) { m_copyright = v; }
    void setComment(const QString& v) { m_comment = v; }
    void setComposer(const QString& v) { m_composer = v; }
    void setUrl(const QString& v) { m_url = v; }
    void setEncodedBy(const QString& v) { m_encodedBy = v; }

private:
    void clear();

    qint64 m_durationMs = 0;
    QString m_title, m_artist, m_album, m_copyright, m_comment, m_composer, m_url, m_encodedBy;
    int m_genre = -1;
    QString m_lastError;
};

} // namespace tonvera
