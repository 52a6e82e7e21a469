#include "components/audioinfo/TagFile.h"

#include "components/audiofile/AudioFile.h"
#include "components/audioinfo/DescriptorStream.h"
#include "components/audioinfo/FileAccess.h"
#include "components/audioinfo/StreamInfo.h"

#include <QFile>
#include <QFileInfo>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/opusfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/urllinkframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace tonvera::audioinfo {

bool TagSet::isEmpty() const { return *this == TagSet(); }

const QStringList& replayGainKeys()
{
    static const QStringList keys{"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN",
                                  "REPLAYGAIN_ALBUM_PEAK", "R128_TRACK_GAIN",       "R128_ALBUM_GAIN"};
    return keys;
}

const QStringList& identifierKeys()
{
    static const QStringList keys{"MUSICBRAINZ_ALBUMID",   "MUSICBRAINZ_ALBUMARTISTID",   "MUSICBRAINZ_ARTISTID",
                                  "MUSICBRAINZ_TRACKID",   "MUSICBRAINZ_RELEASETRACKID", "MUSICBRAINZ_RELEASEGROUPID"};
    return keys;
}

namespace {

TagLib::String toTag(const QString& s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); }
QString fromTag(const TagLib::String& s) { return QString::fromStdString(s.to8Bit(true)); }
TagLib::ByteVector toBytes(const QByteArray& b) { return TagLib::ByteVector(b.constData(), uint(b.size())); }
QByteArray fromBytes(const TagLib::ByteVector& b) { return QByteArray(b.data(), int(b.size())); }

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A picture larger than this is not read out of the tag (it stays in the file as it is).
constexpr qint64 MaxPictureBytes = 16 << 20;

// A picture as TagSet holds it; one over MaxPictureBytes only as a mark that it is there.
Picture pictureOf(const TagLib::ByteVector& data, const TagLib::String& mimeType, const TagLib::String& description)
{
    Picture p;
    p.mimeType = fromTag(mimeType);
    p.description = fromTag(description);
    if (qint64(data.size()) > MaxPictureBytes)
        p.tooLarge = true;
    else
        p.data = fromBytes(data);
    return p;
}

const char* const asfUrl = "WM/UserWebURL";
const char* const asfPicture = "WM/Picture";
const char* const apeCover = "Cover Art (Front)";

QString mimeOf(const Picture& p)
{
    if (!p.mimeType.isEmpty())
        return p.mimeType;
    if (p.data.startsWith("\x89PNG"))
        return QStringLiteral("image/png");
    if (p.data.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    return QStringLiteral("image/jpeg");
}

std::unique_ptr<TagLib::File> openTagFile(Container c, TagLib::IOStream* stream)
{
    switch (c) {
    case Container::Mp3:
        return std::make_unique<TagLib::MPEG::File>(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    case Container::Wav: return std::make_unique<TagLib::RIFF::WAV::File>(stream, false);
    case Container::Ogg: {
        // Ogg Vorbis or Opus (both keep a Xiph comment): the one whose header the stream starts with.
        std::unique_ptr<TagLib::File> vorbis = std::make_unique<TagLib::Ogg::Vorbis::File>(stream, false);
        if (vorbis->isValid())
            return vorbis;
        vorbis.reset();
        stream->clear();
        return std::make_unique<TagLib::Ogg::Opus::File>(stream, false);
    }
    case Container::Flac:
        return std::make_unique<TagLib::FLAC::File>(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    case Container::M4a: return std::make_unique<TagLib::MP4::File>(stream, false);
    case Container::Wma: return std::make_unique<TagLib::ASF::File>(stream, false);
    case Container::Mpc: return std::make_unique<TagLib::MPC::File>(stream, false);
    case Container::Vox:
    case Container::Unknown: break;
    }
    return nullptr;
}

// "3/12" -> 3 and 12; "7" -> 7 and total unchanged.
void splitTrack(const QString& text, int& track, int& total)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    track = parts.value(0).trimmed().toInt();
    if (parts.size() > 1)
        total = parts.value(1).trimmed().toInt();
}

// ---- pictures, per tag kind ----

// A tag's pictures as (picture, marked front cover) in their order; the cover is the first so marked,
// else the first picture.
using PictureList = std::vector<std::pair<Picture, bool>>;
Picture chooseCover(const PictureList& pictures)
{
    for (const auto& [picture, front] : pictures)
        if (front)
            return picture;
    return pictures.empty() ? Picture() : pictures.front().first;
}

// A new picture of any of TagLib's kinds (they share these setters) that shows cover as the front cover.
template <typename TagLibPicture, typename Type>
void describeCover(TagLibPicture& picture, Type frontCover, const Picture& cover)
{
    picture.setType(frontCover);
    picture.setMimeType(toTag(mimeOf(cover)));
    picture.setDescription(toTag(cover.description));
}

Picture id3Cover(TagLib::ID3v2::Tag* tag)
{
    PictureList all;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC"))
        if (auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            all.emplace_back(pictureOf(apic->picture(), apic->mimeType(), apic->description()),
                             apic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    return chooseCover(all);
}

void setId3Cover(TagLib::ID3v2::Tag* tag, const Picture& cover)
{
    if (cover.tooLarge)
        return;  // a picture too large to be read stays as it is
    if (id3Cover(tag) == cover)
        return;
    const TagLib::ID3v2::FrameList frames = tag->frameList("APIC");
    for (TagLib::ID3v2::Frame* frame : frames) {
        auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (apic && (apic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover || frames.size() == 1))
            tag->removeFrame(frame);
    }
    if (cover.isNull())
        return;
    auto* apic = new TagLib::ID3v2::AttachedPictureFrame;
    describeCover(*apic, TagLib::ID3v2::AttachedPictureFrame::FrontCover, cover);
    apic->setPicture(toBytes(cover.data));
    tag->addFrame(apic);
}

// Pictures in a Xiph comment (METADATA_BLOCK_PICTURE) or in a FLAC file's PICTURE blocks: the same API.
template <class PictureHolder>
Picture xiphCover(PictureHolder* tag)
{
    PictureList all;
    for (TagLib::FLAC::Picture* pic : tag->pictureList())
        all.emplace_back(pictureOf(pic->data(), pic->mimeType(), pic->description()),
                         pic->type() == TagLib::FLAC::Picture::FrontCover);
    return chooseCover(all);
}

template <class PictureHolder>
void setXiphCover(PictureHolder* tag, const Picture& cover)
{
    if (cover.tooLarge)
        return;  // a picture too large to be read stays as it is
    if (xiphCover(tag) == cover)
        return;
    // pictureList() hands out a copy that shares the comment's owning list: no copy may live while
    // pictures are removed, or it would delete them a second time.
    std::vector<TagLib::FLAC::Picture*> doomed;
    {
        const TagLib::List<TagLib::FLAC::Picture*> pictures = tag->pictureList();
        for (TagLib::FLAC::Picture* pic : pictures)
            if (pic->type() == TagLib::FLAC::Picture::FrontCover || pictures.size() == 1)
                doomed.push_back(pic);
    }
    for (TagLib::FLAC::Picture* pic : doomed)
        tag->removePicture(pic);
    if (cover.isNull())
        return;
    auto* pic = new TagLib::FLAC::Picture;
    describeCover(*pic, TagLib::FLAC::Picture::FrontCover, cover);
    pic->setData(toBytes(cover.data));
    tag->addPicture(pic);
}

Picture asfCover(TagLib::ASF::Tag* tag)
{
    PictureList all;
    if (tag->attributeListMap().contains(asfPicture))
        for (const TagLib::ASF::Attribute& a : tag->attributeListMap()[asfPicture])
            if (const TagLib::ASF::Picture pic = a.toPicture(); pic.isValid())
                all.emplace_back(pictureOf(pic.picture(), pic.mimeType(), pic.description()),
                                 pic.type() == TagLib::ASF::Picture::FrontCover);
    return chooseCover(all);
}

void setAsfCover(TagLib::ASF::Tag* tag, const Picture& cover)
{
    if (cover.tooLarge)
        return;  // a picture too large to be read stays as it is
    if (asfCover(tag) == cover)
        return;
    TagLib::ASF::AttributeList kept;
    if (tag->attributeListMap().contains(asfPicture)) {
        const TagLib::ASF::AttributeList all = tag->attributeListMap()[asfPicture];
        for (const TagLib::ASF::Attribute& a : all)
            if (a.toPicture().type() != TagLib::ASF::Picture::FrontCover && all.size() > 1)
                kept.append(a);
    }
    if (!cover.isNull()) {
        TagLib::ASF::Picture pic;
        describeCover(pic, TagLib::ASF::Picture::FrontCover, cover);
        pic.setPicture(toBytes(cover.data));
        kept.append(TagLib::ASF::Attribute(pic));
    }
    if (kept.isEmpty())
        tag->removeItem(asfPicture);
    else
        tag->setAttribute(asfPicture, kept);
}

// APEv2 binary item: a file name, a NUL, then the image.
const char* const mp4Cover = "covr";

Picture mp4CoverOf(TagLib::MP4::Tag* tag)
{
    if (!tag->contains(mp4Cover))
        return {};
    const TagLib::MP4::CoverArtList covers = tag->item(mp4Cover).toCoverArtList();
    if (covers.isEmpty())
        return {};
    const TagLib::MP4::CoverArt& art = covers.front();
    const char* mime = art.format() == TagLib::MP4::CoverArt::PNG ? "image/png"
                       : art.format() == TagLib::MP4::CoverArt::GIF ? "image/gif"
                       : art.format() == TagLib::MP4::CoverArt::BMP ? "image/bmp" : "image/jpeg";
    return pictureOf(art.data(), mime, TagLib::String());
}

// MP4 cover art has no description; the first of the list is the cover.
void setMp4Cover(TagLib::MP4::Tag* tag, const Picture& cover)
{
    if (cover.tooLarge || mp4CoverOf(tag).data == cover.data)
        return;
    TagLib::MP4::CoverArtList covers = tag->contains(mp4Cover) ? tag->item(mp4Cover).toCoverArtList()
                                                               : TagLib::MP4::CoverArtList();
    if (!covers.isEmpty())
        covers.erase(covers.begin());
    if (!cover.isNull()) {
        const QString mime = mimeOf(cover);
        const auto format = mime == "image/png" ? TagLib::MP4::CoverArt::PNG
                            : mime == "image/gif" ? TagLib::MP4::CoverArt::GIF
                            : mime == "image/bmp" ? TagLib::MP4::CoverArt::BMP : TagLib::MP4::CoverArt::JPEG;
        covers.prepend(TagLib::MP4::CoverArt(format, toBytes(cover.data)));
    }
    if (covers.isEmpty())
        tag->removeItem(mp4Cover);
    else
        tag->setItem(mp4Cover, TagLib::MP4::Item(covers));
}

Picture apeCoverOf(TagLib::APE::Tag* tag)
{
    if (!tag->itemListMap().contains(apeCover))
        return {};
    const TagLib::ByteVector value = tag->itemListMap()[apeCover].binaryData();
    const int nul = value.find('\0');
    if (nul < 0)
        return {};
    return pictureOf(value.mid(uint(nul) + 1), TagLib::String(), TagLib::String(value.mid(0, uint(nul))));
}

void setApeCover(TagLib::APE::Tag* tag, const Picture& cover)
{
    if (cover.tooLarge)
        return;  // a picture too large to be read stays as it is
    Picture current = apeCoverOf(tag);
    current.mimeType = cover.mimeType;
    if (current == cover)
        return;
    tag->removeItem(apeCover);
    if (cover.isNull())
        return;
    TagLib::ByteVector value = toBytes(cover.description.toUtf8());
    value.append('\0');
    value.append(toBytes(cover.data));
    tag->setItem(apeCover, TagLib::APE::Item(apeCover, value, true));
}

// ---- text fields through TagLib's property maps ----

struct Key {
    const char* name;
    QString TagSet::*field;
};
const Key textKeys[] = {{"TITLE", &TagSet::title},         {"ARTIST", &TagSet::artist},
                        {"ALBUM", &TagSet::album},         {"GENRE", &TagSet::genre},
                        {"DATE", &TagSet::year},           {"COMMENT", &TagSet::comment},
                        {"COMPOSER", &TagSet::composer},   {"COPYRIGHT", &TagSet::copyright},
                        {"URL", &TagSet::url},             {"ENCODEDBY", &TagSet::encodedBy},
                        {"ALBUMARTIST", &TagSet::albumArtist}};

void fromProperties(const TagLib::PropertyMap& map, TagSet& tags)
{
    for (const QString& key : replayGainKeys())
        if (map.contains(toTag(key)) && !map[toTag(key)].isEmpty())
            tags.replayGain.insert(key, fromTag(map[toTag(key)].front()));
    for (const QString& key : identifierKeys())
        if (map.contains(toTag(key)) && !map[toTag(key)].isEmpty())
            tags.identifiers.insert(key, fromTag(map[toTag(key)].front()));
    for (const Key& k : textKeys)
        if (map.contains(k.name) && !map[k.name].isEmpty())
            tags.*k.field = fromTag(map[k.name].toString(" / "));
    if (map.contains("TRACKNUMBER") && !map["TRACKNUMBER"].isEmpty())
        splitTrack(fromTag(map["TRACKNUMBER"].front()), tags.track, tags.trackTotal);
    for (const char* total : {"TRACKTOTAL", "TOTALTRACKS"})
        if (map.contains(total) && !map[total].isEmpty())
            tags.trackTotal = fromTag(map[total].front()).toInt();
    if (map.contains("DISCNUMBER") && !map["DISCNUMBER"].isEmpty())
        splitTrack(fromTag(map["DISCNUMBER"].front()), tags.disc, tags.discTotal);
    for (const char* total : {"DISCTOTAL", "TOTALDISCS"})
        if (map.contains(total) && !map[total].isEmpty())
            tags.discTotal = fromTag(map[total].front()).toInt();
}

// Puts tags into map. trackWithTotal writes "3/12" into TRACKNUMBER and DISCNUMBER (ID3v2, APE);
// totalKey puts the totals into TRACKTOTAL and DISCTOTAL instead (Vorbis comments); with neither a track
// total has no place (ASF), while a disc total stays "1/2" in the disc number (WM/PartOfSet).
void toProperties(const TagSet& tags, TagLib::PropertyMap& map, bool trackWithTotal, bool totalKey)
{
    auto put = [&](const char* key, const QString& value) {
        if (value.isEmpty())
            map.erase(key);
        else
            map.replace(key, TagLib::StringList(toTag(value)));
    };
    for (const Key& k : textKeys)
        put(k.name, tags.*k.field);
    for (const QString& key : replayGainKeys())
        put(key.toLatin1().constData(), tags.replayGain.value(key));
    for (const QString& key : identifierKeys())
        put(key.toLatin1().constData(), tags.identifiers.value(key));
    auto numberOf = [](int number, int total, bool withTotal) {
        QString text = number > 0 ? QString::number(number) : QString();
        if (withTotal && number > 0 && total > 0)
            text += QStringLiteral("/%1").arg(total);
        return text;
    };
    put("TRACKNUMBER", numberOf(tags.track, tags.trackTotal, trackWithTotal));
    put("DISCNUMBER", numberOf(tags.disc, tags.discTotal, !totalKey));
    if (totalKey) {
        map.erase("TOTALTRACKS");
        map.erase("TOTALDISCS");
        put("TRACKTOTAL", tags.trackTotal > 0 ? QString::number(tags.trackTotal) : QString());
        put("DISCTOTAL", tags.discTotal > 0 ? QString::number(tags.discTotal) : QString());
    }
}

// RIFF INFO fields of a WAV file.
const std::pair<const char*, QString TagSet::*> infoKeys[] = {
    {"INAM", &TagSet::title}, {"IART", &TagSet::artist},  {"IPRD", &TagSet::album},   {"IGNR", &TagSet::genre},
    {"ICRD", &TagSet::year},  {"ICMT", &TagSet::comment}, {"ICOP", &TagSet::copyright}, {"ITCH", &TagSet::encodedBy}};

void readInfo(TagLib::RIFF::Info::Tag* info, TagSet& tags)
{
    for (const auto& [id, field] : infoKeys)
        if ((tags.*field).isEmpty())
            tags.*field = fromTag(info->fieldText(id));
    if (tags.track == 0)
        splitTrack(fromTag(info->fieldText("IPRT").isEmpty() ? info->fieldText("ITRK") : info->fieldText("IPRT")),
                   tags.track, tags.trackTotal);
}

void writeInfo(TagLib::RIFF::Info::Tag* info, const TagSet& tags)
{
    for (const auto& [id, field] : infoKeys)
        info->setFieldText(id, toTag(tags.*field));  // an empty text removes the field
    info->setFieldText("IPRT", tags.track > 0 ? toTag(QString::number(tags.track)) : TagLib::String());
    info->removeField("ITRK");
}

// The web address as a WXXX frame with an empty description, which other taggers (and TagLib's "URL"
// property on reading) take as the file's URL; TagLib itself makes new ones with the description "URL".
void emptyUrlDescriptions(TagLib::ID3v2::Tag* tag)
{
    for (TagLib::ID3v2::Frame* frame : tag->frameList("WXXX")) {
        auto* wxxx = dynamic_cast<TagLib::ID3v2::UserUrlLinkFrame*>(frame);
        if (wxxx && wxxx->description().upper() == "URL")
            wxxx->setDescription(TagLib::String());
    }
}

// The ID3v2 tag of an MP3 or WAV file: the text fields through the property map, URL and cover by hand.
void putId3(TagLib::ID3v2::Tag* tag, TagLib::PropertyMap map, const TagSet& tags)
{
    toProperties(tags, map, true, false);
    tag->setProperties(map);
    emptyUrlDescriptions(tag);
    setId3Cover(tag, tags.cover);
}

// Sets an MP3's ID3v2 tag, and its ID3v1 tag where the file has one (kept in step); gives the kinds of tag
// to save.
int putMp3Tags(TagLib::MPEG::File* mpeg, const TagSet& tags)
{
    TagLib::ID3v2::Tag* id3 = mpeg->ID3v2Tag(true);
    TagLib::PropertyMap map = mpeg->hasID3v2Tag() ? id3->properties() : mpeg->properties();
    putId3(id3, map, tags);
    toProperties(tags, map, true, false);
    int kinds = TagLib::MPEG::File::ID3v2;
    if (mpeg->hasID3v1Tag()) {
        mpeg->ID3v1Tag()->setProperties(map);
        kinds |= TagLib::MPEG::File::ID3v1;
    }
    return kinds;
}

// ---- the whole tag of one opened file ----

void readTags(TagLib::File* file, Container c, TagSet& tags)
{
    tags = TagSet();
    switch (c) {
    case Container::Mp3: {
        auto* mpeg = static_cast<TagLib::MPEG::File*>(file);
        fromProperties(file->properties(), tags);  // ID3v2, else APE, else ID3v1
        if (mpeg->hasID3v2Tag())
            tags.cover = id3Cover(mpeg->ID3v2Tag());
        break;
    }
    case Container::Wav: {
        auto* wav = static_cast<TagLib::RIFF::WAV::File*>(file);
        if (wav->hasID3v2Tag()) {
            fromProperties(wav->ID3v2Tag()->properties(), tags);
            tags.cover = id3Cover(wav->ID3v2Tag());
        }
        if (wav->hasInfoTag())
            readInfo(wav->InfoTag(), tags);
        break;
    }
    case Container::Ogg: {
        auto* xiph = static_cast<TagLib::Ogg::XiphComment*>(file->tag());
        fromProperties(xiph->properties(), tags);
        tags.cover = xiphCover(xiph);
        break;
    }
    case Container::Flac: {
        auto* flac = static_cast<TagLib::FLAC::File*>(file);
        fromProperties(file->properties(), tags);  // the Xiph comment, else ID3v2, else ID3v1
        tags.cover = xiphCover(flac);
        break;
    }
    case Container::M4a: {
        auto* mp4 = static_cast<TagLib::MP4::File*>(file);
        fromProperties(file->properties(), tags);
        tags.cover = mp4CoverOf(mp4->tag());
        break;
    }
    case Container::Wma: {
        auto* asf = static_cast<TagLib::ASF::File*>(file);
        fromProperties(asf->tag()->properties(), tags);
        const auto& attributes = asf->tag()->attributeListMap();
        if (attributes.contains(asfUrl) && !attributes[asfUrl].isEmpty())
            tags.url = fromTag(attributes[asfUrl].front().toString());
        tags.cover = asfCover(asf->tag());
        break;
    }
    case Container::Mpc: {
        auto* mpc = static_cast<TagLib::MPC::File*>(file);
        fromProperties(file->properties(), tags);
        if (mpc->hasAPETag())
            tags.cover = apeCoverOf(mpc->APETag());
        break;
    }
    case Container::Vox:
    case Container::Unknown: break;
    }
}

bool saveTags(TagLib::File* file, Container c, const TagSet& tags)
{
    switch (c) {
    case Container::Mp3: {
        auto* mpeg = static_cast<TagLib::MPEG::File*>(file);
        const int kinds = putMp3Tags(mpeg, tags);
        return mpeg->save(kinds, TagLib::File::StripNone, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate);
    }
    case Container::Wav: {
        auto* wav = static_cast<TagLib::RIFF::WAV::File*>(file);
        putId3(wav->ID3v2Tag(), wav->ID3v2Tag()->properties(), tags);
        writeInfo(wav->InfoTag(), tags);
        return wav->save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v3);
    }
    case Container::Ogg: {
        auto* xiph = static_cast<TagLib::Ogg::XiphComment*>(file->tag());
        TagLib::PropertyMap map = xiph->properties();
        toProperties(tags, map, false, true);
        xiph->setProperties(map);
        setXiphCover(xiph, tags.cover);
        return file->save();
    }
    case Container::Flac: {
        auto* flac = static_cast<TagLib::FLAC::File*>(file);
        TagLib::Ogg::XiphComment* xiph = flac->xiphComment(true);
        TagLib::PropertyMap map = xiph->properties();
        toProperties(tags, map, false, true);
        xiph->setProperties(map);
        setXiphCover(flac, tags.cover);
        return flac->save();
    }
    case Container::M4a: {
        auto* mp4 = static_cast<TagLib::MP4::File*>(file);
        TagLib::PropertyMap map = mp4->tag()->properties();
        toProperties(tags, map, true, false);
        mp4->tag()->setProperties(map);
        setMp4Cover(mp4->tag(), tags.cover);
        return mp4->save();
    }
    case Container::Wma: {
        auto* asf = static_cast<TagLib::ASF::File*>(file);
        TagLib::PropertyMap map = asf->tag()->properties();
        toProperties(tags, map, false, false);
        map.erase("URL");
        asf->tag()->setProperties(map);
        if (tags.url.isEmpty())
            asf->tag()->removeItem(asfUrl);
        else
            asf->tag()->setAttribute(asfUrl, TagLib::ASF::Attribute(toTag(tags.url)));
        setAsfCover(asf->tag(), tags.cover);
        return asf->save();
    }
    case Container::Mpc: {
        auto* mpc = static_cast<TagLib::MPC::File*>(file);
        TagLib::APE::Tag* ape = mpc->APETag(true);
        TagLib::PropertyMap map = ape->properties();
        toProperties(tags, map, true, false);
        ape->setProperties(map);
        setApeCover(ape, tags.cover);
        if (mpc->hasID3v1Tag())
            mpc->ID3v1Tag()->setProperties(map);
        return mpc->save();
    }
    case Container::Vox:
    case Container::Unknown: break;
    }
    return false;
}

// Where a rendered ID3v2.3 tag's frames end and its padding (zero bytes) begins. A v2.3 frame is a
// 10-byte header (ID, plain 32-bit size, flags) and its data.
uint id3v23FramesEnd(const TagLib::ByteVector& tag)
{
    uint at = TagLib::ID3v2::Header::size();
    while (at + 10 <= tag.size() && tag[at] != 0)
        at += 10 + tag.toUInt(at + 4, true);
    return at;
}

// Writes the bytes of fresh that differ from old (both the same length) at offset in file.
bool writeChangedBytes(QFile& file, qint64 offset, const TagLib::ByteVector& old, const TagLib::ByteVector& fresh)
{
    uint first = 0, end = fresh.size();
    while (first < end && old[first] == fresh[first])
        ++first;
    while (end > first && old[end - 1] == fresh[end - 1])
        --end;
    return first == end
        || (file.seek(offset + first) && file.write(fresh.data() + first, end - first) == qint64(end - first));
}

enum class Overwrite { NotPossible, Done, Failed };

// The usual edit of an MP3: the new ID3v2 tag fits in the room of the old one, whose padding takes up the
// difference. Then only the tags are rewritten where they lie (the ID3v2 tag at the start, padded to its old
// size, and an ID3v1 tag at the end), just the bytes that differ, and the audio between them is neither
// read nor written. The tag keeps the size its header gives, so even a write cut short by a crash leaves
// the audio where players look for it. NotPossible when the file has no tag at its start, the new one
// does not fit, or a tag ends up empty (TagLib then removes it): the file is then untouched.
Overwrite overwriteMp3Tags(int fd, const QString& path, const TagSet& tags, QString& error)
{
    DescriptorStream stream(fd, path, false);
    const TagLib::ByteVector start = stream.readBlock(TagLib::ID3v2::Header::size());
    if (!start.startsWith(TagLib::ID3v2::Header::fileIdentifier()))
        return Overwrite::NotPossible;
    const uint room = TagLib::ID3v2::Header(start).completeTagSize();
    TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!mpeg.isValid() || !mpeg.hasID3v2Tag() || mpeg.ID3v2Tag()->header()->completeTagSize() != room)
        return Overwrite::NotPossible;
    const bool withV1 = putMp3Tags(&mpeg, tags) & TagLib::MPEG::File::ID3v1;
    if (mpeg.ID3v2Tag()->isEmpty() || (withV1 && mpeg.ID3v1Tag()->isEmpty()))
        return Overwrite::NotPossible;

    TagLib::ByteVector head = mpeg.ID3v2Tag()->render(TagLib::ID3v2::v3);
    const uint framesEnd = id3v23FramesEnd(head);
    if (framesEnd > room)
        return Overwrite::NotPossible;
    head.resize(framesEnd);
    head.resize(room, '\0');
    const TagLib::ByteVector size = TagLib::ID3v2::SynchData::fromUInt(room - TagLib::ID3v2::Header::size());
    for (uint i = 0; i < 4; ++i)
        head[6 + i] = size[i];
    stream.seek(0);
    const TagLib::ByteVector oldHead = stream.readBlock(room);
    TagLib::ByteVector tail, oldTail;
    if (withV1) {
        tail = mpeg.ID3v1Tag()->render();
        stream.seek(-long(tail.size()), TagLib::IOStream::End);
        oldTail = stream.readBlock(tail.size());
    }
    if (oldHead.size() != room || oldTail.size() != tail.size())
        return Overwrite::NotPossible;

    // ReadWrite does not truncate; unbuffered, each range is one write to the system.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
        return Overwrite::Failed;
    }
    const qint64 tailAt = file.size() - tail.size();
    if (!writeChangedBytes(file, 0, oldHead, head) || (withV1 && !writeChangedBytes(file, tailAt, oldTail, tail))) {
        error = QStringLiteral("the tag could not be written: %1").arg(file.errorString());
        // A write that failed part way is undone: the old bytes go back where new ones may have gone.
        const bool undone = writeChangedBytes(file, 0, head, oldHead)
            && (!withV1 || writeChangedBytes(file, tailAt, tail, oldTail));
        if (!undone)
            error += QStringLiteral(" (the old tag could not be put back: it may be damaged; the audio is not)");
        return Overwrite::Failed;
    }
    // A network filesystem may report a failed write only when the file is closed.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("the tag could not be written: %1").arg(file.errorString());
        return Overwrite::Failed;
    }
    return Overwrite::Done;
}

QString formatFailure(Container c)
{
    if (c == Container::Vox)
        return QStringLiteral("VOX files hold no tags");
    return QStringLiteral("not an audio file this program tags (MP3, WAV, Ogg Vorbis, Opus, FLAC, M4A, WMA or MPC)");
}

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Opens path (not blocking on a FIFO: only a regular file is taken). With lock, the file is locked for a
// read-modify-write (flock, exclusive; every writer of this program takes it), and the lock is held on the
// file the name leads to when it is granted: a file replaced meanwhile by another writer is opened anew.
bool openFile(const QString& path, int flags, bool lock, Descriptor& file, struct stat& st, QString& error)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.reset(::open(name.constData(), flags | O_CLOEXEC | O_NONBLOCK));
        if (file.fd() < 0) {
            error = errno == ENOENT || errno == EACCES ? openFailureText(errno)
                                                       : QStringLiteral("cannot open the file: %1").arg(systemError());
            return false;
        }
        if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
            error = QStringLiteral("not a file");
            return false;
        }
        if (!lock)
            return true;
        int locked;
        while ((locked = ::flock(file.fd(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            error = QStringLiteral("cannot lock the file: %1").arg(systemError());
            return false;
        }
        struct stat now {};
        if (::stat(name.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            return ::fstat(file.fd(), &st) == 0;
    }
    error = QStringLiteral("the file keeps being replaced by another program");
    return false;
}

bool readTagsFrom(int fd, const QString& path, Container c, TagSet& tags, QString& error)
{
    DescriptorStream stream(fd, path, false);
    const std::unique_ptr<TagLib::File> file = openTagFile(c, &stream);
    if (!file || !file->isValid()) {
        error = QStringLiteral("the file's tags cannot be read");
        return false;
    }
    readTags(file.get(), c, tags);
    return true;
}

// The fields a read-back must find again; a picture by its size (pictures carry type and mime details
// that tag formats store each their own way).
// The first of those fields that differs between a and b ("title"...), or empty when none does.
QString firstDifference(const TagSet& a, const TagSet& b)
{
    const std::pair<const char*, bool> fields[] = {
        {"title", a.title == b.title},       {"artist", a.artist == b.artist},   {"album", a.album == b.album},
        {"comment", a.comment == b.comment}, {"composer", a.composer == b.composer}, {"URL", a.url == b.url},
        {"cover", a.cover.data.size() == b.cover.data.size() && a.cover.tooLarge == b.cover.tooLarge},
    };
    for (const auto& [name, same] : fields)
        if (!same)
            return QString::fromLatin1(name);
    return {};
}

// The text fields of tags by name, for the check of what a tag can hold.
QList<std::pair<QString, QString>> textFields(const TagSet& tags)
{
    QList<std::pair<QString, QString>> fields{
        {"title", tags.title},         {"artist", tags.artist},       {"album", tags.album},
        {"album artist", tags.albumArtist}, {"genre", tags.genre},    {"year", tags.year},
        {"comment", tags.comment},     {"composer", tags.composer},   {"copyright", tags.copyright},
        {"URL", tags.url},             {"encoder", tags.encodedBy},   {"cover's description", tags.cover.description},
        {"cover's type", tags.cover.mimeType}};
    for (const QMap<QString, QString>* map : {&tags.replayGain, &tags.identifiers})
        for (auto it = map->begin(); it != map->end(); ++it)
            fields.append({it.key(), it.value()});
    return fields;
}

// Why tags cannot be held as they are, or empty: a NUL ends a text in every tag format (or separates
// values in ID3v2), so a text that holds one would not read back. Only texts that differ from the file's
// current ones are looked at.
QString unholdableText(const TagSet& tags, const TagSet& current)
{
    const QList<std::pair<QString, QString>> held = textFields(current);
    for (const auto& [name, text] : textFields(tags))
        if (text.contains(QChar(0)) && !held.contains(std::pair<QString, QString>(name, text)))
            return QStringLiteral("its %1 holds a NUL character, which a tag cannot hold").arg(name);
    return {};
}

// An ASF file's File Properties object gives the file's size, which a larger header (a cover) makes
// stale; readers then misjudge the playing time (FFmpeg: 13.0 s for 12.0 s). Sets it to the file's size.
void updateAsfFileSize(TagLib::IOStream& stream)
{
    static const TagLib::ByteVector filePropertiesGuid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
    stream.seek(0);
    const TagLib::ByteVector header = stream.readBlock(30);
    if (header.size() < 30)
        return;
    const qint64 headerEnd = qint64(header.toLongLong(16, false));
    const uint count = header.toUInt(24, false);
    qint64 at = 30;
    for (uint i = 0; i < count && at + 24 <= headerEnd; ++i) {
        stream.seek(long(at));
        const TagLib::ByteVector object = stream.readBlock(24);
        const qint64 size = object.size() == 24 ? qint64(object.toLongLong(16, false)) : 0;
        if (size < 24)
            return;
        if (object.mid(0, 16) == filePropertiesGuid && size >= 24 + 24) {
            stream.seek(long(at + 24 + 16));
            stream.writeBlock(TagLib::ByteVector::fromLongLong(stream.length(), false));
            return;
        }
        at += size;
    }
}

// Saves tags into the file open (read and write) on fd and checks what was written: every write reached
// the disk (with sync, forced there), the file reads back with these tags, and its stream has the length it
// had before (an MP3 without a length header has an estimated length, which the tag's size moves a little).
// damaged: set on a failure after which the stream is not found as it was (not when the tag alone failed).
bool saveAndCheck(int fd, const QString& path, Container c, const TagSet& tags, const StreamInfo& before,
                  QString& error, bool& damaged, bool sync = true)
{
    damaged = false;
    TagSet expected;
    {
        DescriptorStream stream(fd, path, true);
        const std::unique_ptr<TagLib::File> file = openTagFile(c, &stream);
        if (!file || !file->isValid()) {
            error = QStringLiteral("the file's tags cannot be read");
            return false;
        }
        const bool saved = saveTags(file.get(), c, tags);
        if (saved && c == Container::Wma)
            updateAsfFileSize(stream);
        if (stream.failed())
            error = QStringLiteral("the tag could not be written (%1)").arg(stream.errorString());
        else if (!saved)
            error = QStringLiteral("the tag could not be saved");
        else
            readTags(file.get(), c, expected);
    }
    if (error.isEmpty() && sync && ::fsync(fd) != 0)
        error = QStringLiteral("the tag could not be written (%1)").arg(systemError());
    StreamInfo after;
    StreamInfoReader probe;
    const qint64 slack = c == Container::Mp3 ? before.frames / 50 + 4 * 1152 : 0;
    damaged = !probe.read(fd, path, after) || after.frames < before.frames - slack || after.frames > before.frames + slack;
    if (damaged && error.isEmpty())
        error = QStringLiteral("the file was damaged while its tag was written (is the disk full?)");
    if (!error.isEmpty())
        return false;
    TagSet written;
    if (!readTagsFrom(fd, path, c, written, error)) {
        error = QStringLiteral("the new tag cannot be read back: %1").arg(error);
        return false;
    }
    if (const QString field = firstDifference(written, expected); !field.isEmpty()) {
        error = QStringLiteral("the tag's %1 does not read back as it was written").arg(field);
        return false;
    }
    return true;
}

// Whether two files of one format decode to the same first and last frames (the whole of a short one).
bool sameAudio(const QString& oldPath, const QString& newPath, QString& error)
{
    constexpr int Frames = 4096;
    AudioFile before, after;
    before.openRead(oldPath);
    if (before.lastResult() < 0)
        return true;  // what our decoder cannot read it cannot compare; the stream check stands
    after.openRead(newPath);
    bool same = after.lastResult() >= 0 && after.length() == before.length() && after.channels() == before.channels()
        && after.readSamples(Frames) == before.readSamples(Frames);
    if (same && before.length() > Frames) {
        const qint64 tail = before.length() - Frames;
        same = before.seekFrame(tail) == after.seekFrame(tail) && after.readSamples(Frames) == before.readSamples(Frames);
    }
    if (!same)
        error = QStringLiteral("the file's audio would not read as before with the new tag (its headers may be "
                               "damaged); it is left unchanged");
    return same;
}

// Copies size bytes of in (from its start) into out at its start.
bool copyContents(int in, int out, qint64 size, QString& error)
{
    loff_t from = 0, to = 0;
    while (from < size) {
        const ssize_t n = ::copy_file_range(in, &from, out, &to, size_t(qMin<qint64>(size - from, 1 << 30)), 0);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
            std::vector<char> buffer(1 << 20);
            while (from < size) {
                const ssize_t got = ::pread(in, buffer.data(), size_t(qMin<qint64>(size - from, qint64(buffer.size()))), from);
                if (got <= 0) {
                    if (got < 0 && errno == EINTR)
                        continue;
                    error = QStringLiteral("cannot read the file: %1").arg(got == 0 ? QStringLiteral("it shrank") : systemError());
                    return false;
                }
                for (ssize_t done = 0; done < got;) {
                    const ssize_t wrote = ::pwrite(out, buffer.data() + done, size_t(got - done), to + done);
                    if (wrote <= 0) {
                        if (wrote < 0 && errno == EINTR)
                            continue;
                        if (wrote == 0)
                            errno = ENOSPC;
                        error = QStringLiteral("cannot write the new file: %1").arg(systemError());
                        return false;
                    }
                    done += wrote;
                }
                from += got;
                to += got;
            }
            return true;
        }
        if (n == 0)
            errno = EIO;  // the file shrank while it was copied
        error = QStringLiteral("cannot copy the file: %1").arg(systemError());
        return false;
    }
    return true;
}

// Gives the new file the old one's owner, permissions, access control lists and other extended attributes.
bool copyAttributes(int from, const struct stat& st, int to, QString& error)
{
    // Only a privileged process may give the file to another owner; an ordinary user owns both anyway.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(to, st.st_uid, st.st_gid) != 0
        && st.st_uid != ::geteuid()) {
        error = QStringLiteral("cannot give the new file the old one's owner: %1").arg(systemError());
        return false;
    }
    if (::fchmod(to, st.st_mode & 07777) != 0) {
        error = QStringLiteral("cannot give the new file the old one's permissions: %1").arg(systemError());
        return false;
    }
    // The access control list is the attribute system.posix_acl_access.
    const ssize_t listSize = ::flistxattr(from, nullptr, 0);
    if (listSize <= 0)
        return true;
    std::vector<char> names(size_t(listSize) + 1, '\0');
    const ssize_t got = ::flistxattr(from, names.data(), names.size() - 1);
    for (const char* name = names.data(); got > 0 && name < names.data() + got; name += std::strlen(name) + 1) {
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            continue;
        std::vector<char> value(size_t(size) + 1);
        const ssize_t length = ::fgetxattr(from, name, value.data(), value.size());
        if (length < 0)
            continue;
        if (::fsetxattr(to, name, value.data(), size_t(length), 0) != 0) {
            // Attributes of the system's security modules are theirs to set.
            const bool systemOwned = std::strncmp(name, "security.", 9) == 0 || std::strncmp(name, "trusted.", 8) == 0;
            if (systemOwned && (errno == EPERM || errno == ENOTSUP))
                continue;
            error = QStringLiteral("cannot give the new file the old one's attribute %1: %2")
                        .arg(QString::fromLocal8Bit(name), systemError());
            return false;
        }
    }
    return true;
}

// A new file being made beside another, removed again unless kept.
class FreshFile {
public:
    // A hidden name in target's folder that keeps target's extension (readers choose by it).
    bool create(const QString& target, QString& error)
    {
        const QFileInfo fi(target);
        const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
        QByteArray pattern = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") + fi.completeBaseName().left(100)
                                               + QStringLiteral(".tag-XXXXXX") + suffix);
        const int fd = ::mkostemps(pattern.data(), int(QFile::encodeName(suffix).size()), O_CLOEXEC);
        if (fd < 0) {
            error = QStringLiteral("cannot create a new file beside it: %1").arg(systemError());
            return false;
        }
        m_file.reset(fd);
        m_path = QFile::decodeName(pattern);
        return true;
    }
    ~FreshFile()
    {
        if (!m_path.isEmpty())
            ::unlink(QFile::encodeName(m_path).constData());
    }
    int fd() const { return m_file.fd(); }
    QString path() const { return m_path; }
    void keep() { m_path.clear(); }

private:
    Descriptor m_file;
    QString m_path;
};

// Rewrites a file that has other names (hard links) in place with fresh's verified contents, so that every
// name sees them. Refused before a byte is written when the disk has no room for the growth.
bool writeThrough(const QString& path, const struct stat& old, FreshFile& fresh, QString& error)
{
    struct stat st {};
    if (::fstat(fresh.fd(), &st) != 0) {
        error = systemError();
        return false;
    }
    Descriptor target(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (target.fd() < 0) {
        error = QStringLiteral("cannot open the file for writing: %1").arg(systemError());
        return false;
    }
    struct statvfs disk {};
    const qint64 growth = qint64(st.st_size) - qint64(old.st_size);
    if (growth > 0 && (::fstatvfs(target.fd(), &disk) != 0 || qint64(disk.f_bavail) * qint64(disk.f_frsize) < growth + (1 << 20))) {
        error = QStringLiteral("the file has other names (hard links), and the disk has no room to rewrite it in "
                               "place; it is unchanged");
        return false;
    }
    if (!copyContents(fresh.fd(), target.fd(), st.st_size, error) || ::ftruncate(target.fd(), st.st_size) != 0
        || ::fsync(target.fd()) != 0) {
        if (error.isEmpty())
            error = systemError();
        error = QStringLiteral("the file (which has other names) could not be rewritten in place: %1; it may be "
                               "damaged, and its new contents are kept in %2").arg(error, fresh.path());
        fresh.keep();
        return false;
    }
    return true;
}

} // namespace

bool TagFile::canHoldTags(const QString& path)
{
    const Container c = containerOf(path);
    return c != Container::Unknown && c != Container::Vox;
}

bool TagFile::read(const QString& path, TagSet& tags, StreamInfo* stream)
{
    tags = TagSet();
    m_error.clear();
    StreamInfo info;
    if (stream) {
        *stream = StreamInfo();
        stream->container = containerOf(path);
    }
    struct stat st {};
    Descriptor file;
    if (!openFile(path, O_RDONLY, false, file, st, m_error))
        return false;
    StreamInfoReader probe;
    const bool readable = probe.read(file.fd(), path, info);
    if (stream)
        *stream = info;
    if (!readable) {
        m_error = probe.errorString();
        return false;
    }
    if (!canHoldTags(path))
        return true;  // VOX: no tag, nothing to read
    return readTagsFrom(file.fd(), path, info.container, tags, m_error);
}

bool TagFile::write(const QString& path, const TagSet& tags, WriteMode mode)
{
    return update(path, [&](TagSet& current) { current = tags; }, mode);
}

bool TagFile::update(const QString& path, const std::function<void(TagSet&)>& change, WriteMode mode)
{
    m_error.clear();
    m_audioIntact = true;
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists()) {
        m_error = missingFileText(path);
        return false;
    }
    if (!fi.isFile()) {
        m_error = QStringLiteral("not a file");
        return false;
    }
    const Container c = containerOf(path);
    if (!canHoldTags(path)) {
        m_error = formatFailure(c);
        return false;
    }
    // The file is locked from the reading of its tag to the end of the write, so that two writers at
    // once each build on the other's result.
    Descriptor file;
    struct stat st {};
    if (!openFile(path, mode == WriteMode::Replace ? O_RDONLY : O_RDWR, true, file, st, m_error))
        return false;
    StreamInfoReader probe;
    StreamInfo before;
    if (!probe.read(file.fd(), path, before)) {
        m_error = QStringLiteral("not a readable audio file: %1").arg(probe.errorString());
        return false;
    }
    if (before.lengthFromFileEnd) {
        // A tag chunk would go after the data chunk's header, into the audio.
        m_error = QStringLiteral("the WAV file's data chunk gives no length (an unfinished recording?): a tag "
                                 "cannot be added without damaging its audio");
        return false;
    }
    // A file marked read-only stays so, also for a user (root) whom the system would let write it.
    if (!fi.permission(QFile::WriteOwner) || !fi.isWritable()) {
        m_error = QStringLiteral("the file is read-only");
        return false;
    }
    TagSet current;
    if (!readTagsFrom(file.fd(), path, c, current, m_error))
        return false;
    TagSet tags = current;
    change(tags);
    if (tags == current)
        return true;  // the file already holds this tag
    if (m_error = unholdableText(tags, current); !m_error.isEmpty())
        return false;

    if (mode != WriteMode::Replace) {
        bool damaged = false;
        const bool saved = saveAndCheck(file.fd(), path, c, tags, before, m_error, damaged, /*sync=*/false);
        m_audioIntact = !damaged;
        return saved;
    }

    if (c == Container::Mp3) {
        switch (overwriteMp3Tags(file.fd(), path, tags, m_error)) {
        case Overwrite::Done: return true;
        case Overwrite::Failed: return false;
        case Overwrite::NotPossible: break;
        }
    }

    // Replace: a copy beside the file gets the new tag and is checked (tag, stream, decoded audio) before it
    // takes the old file's place. A symbolic link is followed: the file it leads to is replaced.
    const QString target = fi.isSymLink() ? fi.canonicalFilePath() : fi.absoluteFilePath();
    FreshFile fresh;
    bool damaged = false;   // the copy only: the file itself is untouched
    if (!fresh.create(target, m_error) || !copyContents(file.fd(), fresh.fd(), st.st_size, m_error)
        || !saveAndCheck(fresh.fd(), fresh.path(), c, tags, before, m_error, damaged)
        || !sameAudio(target, fresh.path(), m_error))
        return false;
    if (st.st_nlink > 1)
        return writeThrough(target, st, fresh, m_error);
    if (!copyAttributes(file.fd(), st, fresh.fd(), m_error))
        return false;
    if (::rename(QFile::encodeName(fresh.path()).constData(), QFile::encodeName(target).constData()) != 0) {
        m_error = QStringLiteral("cannot put the new file in place: %1").arg(systemError());
        return false;
    }
    fresh.keep();
    return true;
}

QString tagText(const QString& text, TextLines lines)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool lineOrTab = c == u'\n' || c == u'\r' || c == u'\t';
        if (lineOrTab && lines == TextLines::Several)
            clean += ch;
        else if (lineOrTab)
            clean += QLatin1Char(' ');
        else if (c >= 0x20 && (c < 0x7F || c > 0x9F))
            clean += ch;
    }
    return clean;
}

namespace {

// Where a failed write leaves its file: its reason and whether the audio is whole.
bool reportFailure(const TagFile& tagFile, QString* errorString, bool* audioIntact)
{
    if (errorString)
        *errorString = tagFile.errorString();
    if (audioIntact)
        *audioIntact = tagFile.audioIntact();
    return false;
}

} // namespace

bool carryTags(const QString& source, const QString& target, QString* errorString, bool* audioIntact)
{
    TagFile tagFile;
    TagSet tags;
    if (!TagFile::canHoldTags(target) || !tagFile.read(source, tags) || tags.isEmpty())
        return true;
    for (QString* text : {&tags.title, &tags.artist, &tags.album, &tags.albumArtist, &tags.genre, &tags.year,
                          &tags.composer, &tags.copyright, &tags.url, &tags.encodedBy, &tags.cover.description,
                          &tags.cover.mimeType})
        *text = tagText(*text);
    tags.comment = tagText(tags.comment, TextLines::Several);
    for (QMap<QString, QString>* map : {&tags.replayGain, &tags.identifiers})
        for (QString& value : *map)
            value = tagText(value);
    if (tagFile.write(target, tags, WriteMode::Fresh))
        return true;
    return reportFailure(tagFile, errorString, audioIntact);
}

bool writeRipTags(const QString& path, const RipTrackTags& rip, QString* errorString, const RipReleaseTags* release,
                  bool* audioIntact)
{
    TagSet tags;
    tags.track = rip.track;
    tags.trackTotal = rip.trackTotal;
    tags.title = rip.title;
    tags.artist = rip.performer;
    tags.album = rip.album;
    tags.replayGain = rip.replayGain;
    if (release) {
        tags.albumArtist = release->albumArtist;
        tags.year = release->year;
        if (release->trackTotal > 0)
            tags.trackTotal = release->trackTotal;
        tags.disc = release->disc;
        tags.discTotal = release->discTotal;
        tags.identifiers = release->identifiers;
        tags.cover = release->cover;
    }
    TagFile tagFile;
    if (tagFile.write(path, tags, WriteMode::Fresh))
        return true;
    return reportFailure(tagFile, errorString, audioIntact);
}

} // namespace tonvera::audioinfo
