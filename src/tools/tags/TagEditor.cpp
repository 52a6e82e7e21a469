#include "tools/tags/TagEditor.h"

#include "components/audioinfo/AudioInformation.h"
#include "components/audioinfo/TagFile.h"

namespace tonvera::tags {

using audioinfo::TagFile;
using audioinfo::TagSet;

QStringList TagEditor::genreNames()
{
    QStringList names;
    for (int i = 0; i < GenreCount; ++i)
        names << AudioInformation::genreName(i);
    return names;
}

QString TagEditor::browseFilter()
{
    return QStringLiteral("Wav Files (*.wav);;MPEG Files(*.mp3 *.mp2 *.mpeg);;MPEG Plus Files(*.mpc *.mp+);;"
                          "Ogg Vorbis Files(*.ogg)");
}

bool TagEditor::load(const QString& path)
{
    m_fields = TagFields();
    m_error.clear();
    TagFile file;
    TagSet tags;
    if (!file.read(path, tags)) {
        m_error = file.errorString();
        return false;
    }
    m_fields = {tags.title, tags.artist, tags.album, AudioInformation::genreIndex(tags.genre), tags.copyright,
                tags.comment, tags.composer, tags.url, tags.encodedBy};
    return true;
}

bool TagEditor::save(const QString& path)
{
    m_error.clear();
    if (path.trimmed().isEmpty()) {
        m_error = QStringLiteral("No file is named.");
        return false;
    }
    TagFile file;
    TagSet tags;
    if (!file.read(path, tags)) {
        m_error = file.errorString();
        return false;
    }
    tags.title = m_fields.title;
    tags.artist = m_fields.artist;
    tags.album = m_fields.album;
    if (m_fields.genre >= 0 || AudioInformation::genreIndex(tags.genre) >= 0)
        tags.genre = AudioInformation::genreName(m_fields.genre);
    tags.copyright = m_fields.copyright;
    tags.comment = m_fields.comment;
    tags.composer = m_fields.composer;
    tags.url = m_fields.url;
    tags.encodedBy = m_fields.encodedBy;
    if (!file.write(path, tags)) {
        m_error = file.errorString();
        return false;
    }
    return true;
}

} // namespace tonvera::tags
