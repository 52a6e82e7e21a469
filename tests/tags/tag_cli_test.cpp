// tonvera-cli tag: prints the nine fields (text and JSON), writes the fields given, exit codes.
#include "TagTestSupport.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testtools;

TEST(CliTag, ReadsWritesAndReportsFailures)
{
    QTemporaryDir dir;
    const QString mp3 = tagtest::makeTaggedMp3(dir.path(), "a.mp3");
    const QString ogg = makeClip(dir.path(), {"b.ogg"});

    const ToolResult write = run(tonveraCliPath(), {"tag", "--title", "Nëw", "--genre", "17", "--url=https://x.org",
                                                    "--encoded-by", "Me", mp3, ogg});
    EXPECT_EQ(write.exitCode, 0) << write.err.toStdString();
    const QJsonObject m = tagtest::mutagenTags(mp3);
    EXPECT_EQ(m["title"].toString(), "Nëw");
    EXPECT_EQ(m["artist"].toString(), tagtest::sourceArtist) << "fields not given keep their values";
    EXPECT_EQ(m["url"].toString(), "https://x.org");
    EXPECT_EQ(tagtest::mutagenTags(ogg)["genre"].toString(), "Rock");

    const ToolResult json = run(tonveraCliPath(), {"tag", "--json", mp3, ogg});
    EXPECT_EQ(json.exitCode, 0);
    const QJsonArray all = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].toObject()["title"].toString(), "Nëw");
    EXPECT_EQ(all[0].toObject()["genre"].toString(), "Rock");
    EXPECT_EQ(all[0].toObject()["genreIndex"].toInt(), 17);
    EXPECT_EQ(all[1].toObject()["encodedBy"].toString(), "Me");

    const ToolResult text = run(tonveraCliPath(), {"tag", mp3});
    EXPECT_TRUE(text.out.contains("Title:       Nëw")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("Genre:       Rock"));

    const QString vox = makeClip(dir.path(), {"c.vox"});
    const ToolResult some = run(tonveraCliPath(), {"tag", "--artist", "X", mp3, vox, dir.filePath("none.mp3")});
    EXPECT_EQ(some.exitCode, 1);
    EXPECT_TRUE(some.err.contains("VOX files hold no tags")) << some.err.toStdString();
    EXPECT_TRUE(some.err.contains("no such file"));
    EXPECT_EQ(tagtest::mutagenTags(mp3)["artist"].toString(), "X");

    EXPECT_EQ(run(tonveraCliPath(), {"tag"}).exitCode, 2);
    EXPECT_EQ(run(tonveraCliPath(), {"tag", "--genre", "Nonesuch", mp3}).exitCode, 2);
    EXPECT_EQ(run(tonveraCliPath(), {"tag", "--bogus", mp3}).exitCode, 2);
    EXPECT_EQ(run(tonveraCliPath(), {"tag", "--title"}).exitCode, 2);
}
