/*
 * Fills an AudioInformation with a file's duration and its text tags, and writes those tags back.
 * The duration comes from the stream header reader. If that fails for a container it does not
 * know, the file is opened with the decoder instead; a known container whose header cannot be read
 * is an error. Genre is kept as an ID3v1 index and converted to and from names through TagLib.
 */
#include "components/audioinfo/AudioInformation.h"

#include "components/audiofile/AudioFile.h"
#include "components/audioinfo/StreamInfo.h"
#include "components/audioinfo/TagFile.h"

#include <taglib/id3v1genres.h>

namespace tonvera {

QString AudioInformation::genreName(int index)
{
    if (index < 0 || index >= GenreCount)
        return {};
    return QString::fromStdString(TagLib::ID3v1::genre(index).to8Bit(true));
}

int AudioInformation::genreIndex(const QString& name)
{
    if (name.isEmpty())
        return -1;
    bool numeric = false;
    const int number = name.toInt(&numeric);
    // A number is taken as the index itself, so "17" gives 17; any other text is looked up as a
    // genre name. Anything outside 0..GenreCount-1 becomes -1.
    const int index = numeric ? number : TagLib::ID3v1::genreIndex(TagLib::String(name.toStdString(), TagLib::String::UTF8));
    return index >= 0 && index < GenreCount ? index : -1;
}

void AudioInformation::clear()
{
    m_durationMs = 0;
    m_title.clear(), m_artist.clear(), m_album.clear(), m_copyright.clear(), m_comment.clear();
    m_composer.clear(), m_url.clear(), m_encodedBy.clear();
    m_genre = -1;
    m_lastError.clear();
}

bool AudioInformation::load(const QString& path)
{
    clear();
    audioinfo::StreamInfoReader reader;
    audioinfo::StreamInfo stream;
    if (reader.read(path, stream)) {
        m_durationMs = stream.durationMs;
    } else if (audioinfo::containerOf(path) == audioinfo::Container::Unknown) {
        // A format the header readers do not know: the decoder's figure.
        AudioFile decoder;
        decoder.openRead(path);
        if (decoder.lastResult() < 0) {
            m_lastError = decoder.errorString();
            return false;
        }
        // Frames divided by the rate give the duration: 441000 frames at 44100 Hz give 10000 ms.
        // qMax guards against a zero rate. This path returns before any tags are read.
        m_durationMs = decoder.length() * 1000 / qMax(1, decoder.sampleRate());
        return true;
    } else {
        m_lastError = reader.errorString();
        return false;
    }
    audioinfo::TagSet tags;
    audioinfo::TagFile tagFile;
    // A failed tag read leaves the fields as clear() set them, and load still succeeds.
    if (tagFile.read(path, tags)) {
        m_title = tags.title;
        m_artist = tags.artist;
        m_album = tags.album;
        m_genre = genreIndex(tags.genre);
        m_copyright = tags.copyright;
        m_comment = tags.comment;
        m_composer = tags.composer;
        m_url = tags.url;
        m_encodedBy = tags.encodedBy;
    }
    return true;
}

bool AudioInformation::writeTag(const QString& path)
{
    m_lastError.clear();
    audioinfo::TagFile tagFile;
    const auto change = [this](audioinfo::TagSet& tags) {
        tags.title = m_title;
        tags.artist = m_artist;
        tags.album = m_album;
        // A genre of -1 gives an empty name.
        tags.genre = genreName(m_genre);
        tags.copyright = m_copyright;
        tags.comment = m_comment;
        tags.composer = m_composer;
        tags.url = m_url;
        tags.encodedBy = m_encodedBy;
    };
    if (!tagFile.update(path, change)) {
        m_lastError = tagFile.errorString();
        return false;
    }
    return true;
}

} // namespace tonvera
