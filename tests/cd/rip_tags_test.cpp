// A ripped track whose tag cannot be written: its audio, read well, is kept under its name, and the
// message gives the tag's true reason, in every format's way to the tag (WAV, FLAC on the reading
// thread, MP3 on its encoder's).
#include "RipTestSupport.h"

#include "metadata/Releases.h"

using namespace tonvera;
using namespace testtools;

namespace {

class RipTags : public DiscFixture {};

} // namespace

TEST_F(RipTags, ATrackWhoseTagCannotBeWrittenIsKept)
{
    openDisc({75, 75}, FrameContent::Tones);
    metadata::Release release;   // as no parser gives it: the tag refuses its album
    release.title = QString("Al") + QChar(0) + "bum";
    release.artist = "Artist";
    for (const char* title : {"One", "Two"}) {
        metadata::ReleaseTrack track;
        track.number = int(release.tracks.size()) + 1;
        track.title = title;
        release.tracks.append(track);
    }
    const struct {
        const char* folder;
        bool mp3;
        modes::Target format;
        const char* extension;
    } cases[] = {
        {"wav", false, modes::Target::Wav, ".wav"},
        {"flac", false, modes::Target::Flac, ".flac"},
        {"mp3", true, modes::Target::Mp3, ".mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        cd::CdRipRequest r = request(2, {1, 2}, c.mp3, path(c.folder));
        r.format = c.format;
        r.release = release;
        r.nameTemplate = QStringLiteral("%track% %title%");
        RunContext context;
        const cd::CdRunReport report = cd::startCdConvert(r, context);
        EXPECT_EQ(report.complete, 2);
        EXPECT_EQ(report.failed, 0);
        EXPECT_EQ(filesBelow(path(c.folder)), QStringList({QString("01 One") + c.extension, QString("02 Two") + c.extension}));
        ASSERT_EQ(report.messages.size(), 2);
        for (const cd::RipMessage& message : report.messages)
            EXPECT_TRUE(message.text.endsWith(": its album holds a NUL character, which a tag cannot hold; the track is kept."))
                << message.text.toStdString();
        for (const cd::TrackReport& track : report.tracks)
            EXPECT_EQ(track.result, cd::RipResult::Complete);
        const QVector<qint16> decoded = decodeWithFfmpeg(path(c.folder) + "/02 Two" + c.extension);
        if (c.mp3)
            EXPECT_GE(decoded.size(), 75 * 588 * 2) << "the whole track, with the encoder's delay";
        else
            EXPECT_EQ(decoded.size(), 75 * 588 * 2) << "the whole track, as read";
    }
}
