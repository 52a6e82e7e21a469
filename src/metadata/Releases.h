// What MusicBrainz knows of a disc: the releases whose media hold its disc ID, read from the JSON of its web
// service (ws/2, fmt=json). Only the fields a ripper shows and tags with are kept; a field the answer lacks is
// empty. Parsing never throws and accepts nothing but the documented shapes: an answer that is not JSON, or
// not an object, is an error; an unexpected value in a release is skipped.
#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

namespace tonvera::metadata {

struct ReleaseTrack {
    int number = 0;          // position on its medium, from 1
    QString title;
    QString artist;          // the track's credit as printed ("A feat. B")
    QString artistId;        // the first credited artist's MBID
    QString trackId;         // MusicBrainz track (release track) ID
    QString recordingId;
    int lengthMs = 0;
};

struct Release {
    QString id;              // release MBID
    QString releaseGroupId;
    QString title;
    QString artist;          // the release's credit as printed: the album artist
    QString artistId;
    QString date;            // "1991", "1991-03" or "1991-03-04"
    QString country;         // "GB", "XE"...
    QString label;
    QString catalogNumber;
    QString barcode;
    QString status;          // "Official", "Promotion"...
    int mediumPosition = 1;  // the medium that holds the disc
    int mediumCount = 1;
    QString mediumTitle;
    QString mediumFormat;    // "CD", "Enhanced CD"...
    bool hasFrontCover = false;
    QList<ReleaseTrack> tracks;   // of that medium

    // "disc 2 of 3", or empty for a single medium.
    QString medium() const;
    // One line for a chooser: "Title – Artist (1991, GB, Label LBL 1, disc 2 of 3, 12 tracks)".
    QString summary() const;
    QJsonObject toJson() const;
};

struct ReleaseAnswer {
    QList<Release> releases;
    QString error;           // empty when the answer was understood (even with no release)
};

// The address of a disc ID look-up: base + "/ws/2/discid/<id>?inc=...&fmt=json". base is the server's root
// ("https://musicbrainz.org"); a path it holds is kept.
QUrl discIdLookupUrl(const QUrl& base, const QString& discId);
// The address of one release by its MBID, with what a rip needs of it.
QUrl releaseLookupUrl(const QUrl& base, const QString& releaseId);

// A disc ID look-up's answer: every release with a medium holding discId (the medium chosen is that one).
// A "not found" answer ({"error": ...} with HTTP 404) is no error: it is an empty list.
ReleaseAnswer parseDiscIdAnswer(const QByteArray& json, const QString& discId);
// One release's answer; the medium is the one holding discId, else the one whose track count is
// trackCount, else the first.
ReleaseAnswer parseReleaseAnswer(const QByteArray& json, const QString& discId, int trackCount);

// Every text of release as a tag holds it (audioinfo::tagText: control characters, NUL included, dropped),
// as each answer's parser leaves it: a server's text never reaches a tag, a name or a terminal raw.
Release withCleanTexts(Release release);

// True when text is an MBID (8-4-4-4-12 hex digits).
bool isMbid(const QString& text);

} // namespace tonvera::metadata
