// Shared by the tag tests: mutagen as the independent reader, the audio stream's checksum, a cover image,
// and an MP3 carrying the full tag (written by mutagen).
#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace tagtest {

// The tag as mutagen reads it (tests/tags/mutagen_dump.py): title, artist, album, genre, year, track...
QJsonObject mutagenTags(const QString& path);

// MD5 of the audio packets alone (ffmpeg -map 0:a -c copy -f md5), which tags do not touch.
QByteArray audioChecksum(const QString& path);

// A small JPEG picture (a gradient), and its SHA-1 as hex.
QByteArray coverJpeg();
QByteArray sha1Hex(const QByteArray& bytes);

// An MP3 tone at dir/name tagged by mutagen with sourceTitle etc. and coverJpeg() as the front cover.
QString makeTaggedMp3(const QString& dir, const QString& name);
inline const char* const sourceTitle = "Tïtle – ünïcode ☃";
inline const char* const sourceArtist = "Ärtist";
inline const char* const sourceAlbum = "Albüm";
inline const char* const sourceComment = "Cömment";

} // namespace tagtest
