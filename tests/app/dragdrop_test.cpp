/*
 * Checks the selection text that carries dragged files. One path stands alone. Several paths
 * become their common folder followed by each path below it, all separated by NUL characters, and
 * SelectionCount and SelectionItem read them back. FileNameOfPath is checked with both separators.
 */
#include "app/dragdrop.h"

#include <gtest/gtest.h>

using namespace dragdrop;

namespace {
const QChar Nul(u'\0');
}

TEST(Dragdrop, OneFileIsTheSelectionTextItself)
{
    const QString one = "/music/a b.mp3";
    EXPECT_EQ(SelectionText({one}), one);
    EXPECT_EQ(SelectionCount(one), 1);
    // Items are numbered from 1.
    EXPECT_EQ(SelectionItem(one, 1), one);
    EXPECT_EQ(SelectionText({}), "");
}

TEST(Dragdrop, SeveralFilesAreTheFolderAndTheirNames)
{
    const QString text = SelectionText({"/music/a.mp3", "/music/b.mp3", "/music/c.mp3"});
    EXPECT_EQ(text, "/music" + QString(Nul) + "a.mp3" + Nul + "b.mp3" + Nul + "c.mp3");
    EXPECT_EQ(SelectionCount(text), 3);
    EXPECT_EQ(SelectionItem(text, 1), "/music/a.mp3");
    EXPECT_EQ(SelectionItem(text, 3), "/music/c.mp3");

    // A folder that already ends in its separator gets no second one, for either separator.
    struct Case { QString folder; QString first; };
    // A folder that ends in '/' or '\' is joined to the name directly. Otherwise a separator of
    // the folder's own kind is added, as with C:\music.
    for (const Case& c : {Case{"/", "/a.mp3"}, Case{"C:\\", "C:\\a.mp3"}, Case{"C:\\music", "C:\\music\\a.mp3"},
                          Case{"/srv/", "/srv/a.mp3"}}) {
        const QString t = c.folder + Nul + "a.mp3" + Nul + "b.mp3" + Nul + "c.mp3";
        EXPECT_EQ(SelectionItem(t, 1), c.first) << c.folder.toStdString();
        EXPECT_EQ(SelectionCount(t), 3);
    }
    EXPECT_EQ(SelectionText({"/a.mp3", "/b.mp3"}), "/" + QString(Nul) + "a.mp3" + Nul + "b.mp3");

    // Files of several folders keep the part below their common folder.
    const QString mixed = SelectionText({"/music/a.mp3", "/music/rock/b.mp3", "/music/pop/c.mp3"});
    EXPECT_EQ(mixed, "/music" + QString(Nul) + "a.mp3" + Nul + "rock/b.mp3" + Nul + "pop/c.mp3");
    EXPECT_EQ(SelectionItem(mixed, 2), "/music/rock/b.mp3");
    // /x and /y share only '/', so item 2 is rebuilt as '/' plus 'y/b.mp3'.
    EXPECT_EQ(SelectionItem(SelectionText({"/x/a.mp3", "/y/b.mp3"}), 2), "/y/b.mp3");
}

TEST(Dragdrop, FileNameIsThePartAfterTheLastSeparator)
{
    EXPECT_EQ(FileNameOfPath("/music/rock/song.mp3"), "song.mp3");
    EXPECT_EQ(FileNameOfPath("C:\\music\\song.wma"), "song.wma");
    // Either separator counts, and the last one wins.
    EXPECT_EQ(FileNameOfPath("/odd\\dir/x.wav"), "x.wav");
    EXPECT_EQ(FileNameOfPath("plain.ogg"), "plain.ogg");
}
