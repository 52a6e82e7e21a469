#include "components/audioinfo/AudioInformation.h"

#include "components/audiofile/AudioFile.h"

#include <QFile>
#include <QFileInfo>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

namespace tonvera {

namespace {

TagLib::String toTag(const QString& s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); }
QString fromTag(const TagLib::String& s) { return QString::fromUtf8(s.toCString(true)); }

// ASF has no property key for a web address; it is kept in this attribute.
const char* const asfUrlAttribute = "WM/UserWebURL";

// A file's fields as one property map. MP3 and WAV: TagLib's merge of all their tags, ID3v2 first, so
// files tagged only with ID3v1 or RIFF INFO show their fields too; the others: their native tag.
TagLib::PropertyMap readProperties(TagLib::File* file)
{
    TagLib::PropertyMap map = file->properties();
    if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file)) {
        const auto& attributes = asf->tag()->attributeListMap();
        if (attributes.contains(asfUrlAttribute) && !attributes[asfUrlAttribute].isEmpty())
            map["URL"] = attributes[asfUrlAttribute].front().toString();
    }
    return map;
}

// Writes map as the file's tag: an ID3v2.3 tag for MP3 and WAV (other tags stay as they are).
bool writeProperties(TagLib::File* file, TagLib::PropertyMap map)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        mpeg->ID3v2Tag(true)->setProperties(map);
        return mpeg->save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
    }
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        wav->ID3v2Tag()->setProperties(map);
        return wav->save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
    }
    if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file)) {
        if (map.contains("URL"))
            asf->tag()->setAttribute(asfUrlAttribute, TagLib::ASF::Attribute(map["URL"].toString()));
        else
            asf->tag()->removeItem(asfUrlAttribute);
        map.erase("URL");
    }
    file->setProperties(map);
    return file->save();
}

} // namespace

QString AudioInformation::genreName(int index)
{
    if (index < 0 || index >= GenreCount)
        return {};
    return fromTag(TagLib::ID3v1::genre(index));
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
    if (!QFileInfo(path).isFile()) {
        m_lastError = QStringLiteral("no such file");
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef ref(name.constData(), true, TagLib::AudioProperties::Fast);
    if (!ref.isNull()) {
        const TagLib::PropertyMap map = readProperties(ref.file());
        auto field = [&](const char* key) { return map.contains(key) ? fromTag(map[key].toString(" / ")) : QString(); };
        m_title = field("TITLE");
        m_artist = field("ARTIST");
        m_album = field("ALBUM");
        m_copyright = field("COPYRIGHT");
        m_comment = field("COMMENT");
        m_composer = field("COMPOSER");
        m_url = field("URL");
        m_encodedBy = field("ENCODEDBY");
        if (map.contains("GENRE") && !map["GENRE"].isEmpty()) {
            const TagLib::String genre = map["GENRE"].front();
            bool numeric = false;
            const int number = fromTag(genre).toInt(&numeric);
            const int index = numeric ? number : TagLib::ID3v1::genreIndex(genre);
            m_genre = index >= 0 && index < GenreCount ? index : -1;
        }
    }
    // The reader's length is exact where the format allows it (TagLib counts MP3 encoder delay and
    // padding in); TagLib's figure is the fallback for files the reader cannot open.
    AudioFile reader;
    reader.openRead(path);
    if (reader.lastResult() >= 0) {
        m_durationMs = reader.length() * 1000 / qMax(1, reader.sampleRate());
    } else if (ref.isNull() || !ref.audioProperties()) {
        m_lastError = reader.errorString();
        return false;
    } else {
        m_durationMs = ref.audioProperties()->lengthInMilliseconds();
    }
    return true;
}

bool AudioInformation::writeTag(const QString& path)
{
    m_lastError.clear();
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef ref(name.constData(), false);
    if (ref.isNull() || ref.file()->readOnly()) {
        m_lastError = QStringLiteral("the file's tag cannot be written");
        return false;
    }
    TagLib::PropertyMap map = readProperties(ref.file());
    auto put = [&](const char* key, const QString& value) {
        if (value.isEmpty())
            map.erase(key);
        else
            map.replace(key, TagLib::StringList(toTag(value)));
    };
    put("TITLE", m_title);
    put("ARTIST", m_artist);
    put("ALBUM", m_album);
    put("GENRE", genreName(m_genre));
    put("COPYRIGHT", m_copyright);
    put("COMMENT", m_comment);
    put("COMPOSER", m_composer);
    put("URL", m_url);
    put("ENCODEDBY", m_encodedBy);
    if (!writeProperties(ref.file(), map)) {
        m_lastError = QStringLiteral("the tag could not be saved");
        return false;
    }
    return true;
}

} // namespace tonvera
