// frmID3v2 and its core: the fields, the genre list, Set, Browse, Cancel and Close, "File Info Modified"
// only after a real write, failures shown in the window with the file unchanged.
#include "TagTestSupport.h"
#include "components/audioinfo/TagFile.h"
#include "support/Clips.h"
#include "support/Gui.h"
#include "support/Tools.h"
#include "tools/tags/TagEditor.h"
#include "tools/tags/ui/TagEditorWindow.h"
#include "widgets/ImageButton.h"
#include "widgets/Modal.h"
#include "widgets/TextPicture.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace testtools;
using tonvera::tags::TagEditor;
using tonvera::tags::TagEditorWindow;
using tonvera::tags::TagFields;

namespace {

template <typename T>
T* child(QWidget& window, const char* name)
{
    T* w = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void click(QWidget& window, const char* name) { QTest::mouseClick(child<QWidget>(window, name), Qt::LeftButton); }

void type(QWidget& window, const char* name, const QString& text)
{
    auto* edit = child<QLineEdit>(window, name);
    edit->clear();
    QTest::keyClicks(edit, text);
}

struct FileChooser {
    QStringList answer;
    QString title, filter;
    FileChooser()
    {
        tonvera::widgets::setFileChooserForTesting([this](QFileDialog* d) {
            title = d->windowTitle();
            filter = d->nameFilters().join(";;");
            return answer;
        });
    }
    ~FileChooser() { tonvera::widgets::setFileChooserForTesting({}); }
};

} // namespace

TEST(TagEditorWindow, EmptyListShowsThePlaceholderAndTheGenreListWithoutSelection)
{
    TagEditorWindow window(QString(), nullptr);
    EXPECT_EQ(window.objectName(), "frmID3v2");
    EXPECT_EQ(child<QLineEdit>(window, "aFile")->text(), "Enter Audio File");
    auto* genre = child<QComboBox>(window, "infoGenre");
    EXPECT_EQ(genre->count(), 148);
    EXPECT_EQ(genre->itemText(0), "Blues");
    EXPECT_EQ(genre->itemText(17), "Rock");
    EXPECT_EQ(genre->itemText(147), "Synthpop");
    EXPECT_EQ(genre->currentIndex(), -1);
    EXPECT_EQ(window.fields(), TagFields());
    for (const char* name : {"infoTitle", "infoArtist", "infoAlbum", "infoCopyright", "infoComment", "infoComposer",
                             "infoURL", "infoEncodedBy", "Label2", "Label4", "Image1", "Image13", "lblModified"})
        EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(child<QWidget>(window, "Label2")->toolTip(), "Browse...");
    EXPECT_EQ(child<QWidget>(window, "Label4")->toolTip(), "Set");
    EXPECT_EQ(child<QWidget>(window, "Image1")->toolTip(), "Cancel");
    EXPECT_FALSE(window.modifiedShown());

    // Set on the placeholder or an empty path: nothing is written, the window says why.
    window.show();
    click(window, "Label4");
    EXPECT_FALSE(window.modifiedShown());
    EXPECT_TRUE(window.errorText().contains("no such file")) << window.errorText().toStdString();
    type(window, "aFile", "");
    click(window, "Label4");
    EXPECT_FALSE(window.modifiedShown());
    EXPECT_FALSE(window.errorText().isEmpty());
}

TEST(TagEditorWindow, LoadsEditsAndSetsTheNineFields)
{
    QTemporaryDir dir;
    const QString path = tagtest::makeTaggedMp3(dir.path(), "sëlected.mp3");
    const QByteArray audio = tagtest::audioChecksum(path);
    TagEditorWindow window(path, nullptr);
    window.show();
    EXPECT_EQ(window.path(), path);
    EXPECT_EQ(child<QPlainTextEdit>(window, "infoTitle")->toPlainText(), tagtest::sourceTitle);
    EXPECT_EQ(child<QLineEdit>(window, "infoArtist")->text(), tagtest::sourceArtist);
    EXPECT_EQ(child<QComboBox>(window, "infoGenre")->currentIndex(), 17) << "Rock is the 18th entry";
    EXPECT_EQ(child<QLineEdit>(window, "infoURL")->text(), "https://example.org/x");

    // Saving untouched writes genre 17 back; a second save changes no byte.
    click(window, "Label4");
    EXPECT_TRUE(window.modifiedShown());
    EXPECT_TRUE(window.errorText().isEmpty());
    EXPECT_EQ(tagtest::mutagenTags(path)["genre"].toString(), "Rock");
    const QByteArray before = readFile(path);
    click(window, "Label4");
    EXPECT_TRUE(window.modifiedShown());
    EXPECT_EQ(readFile(path), before);

    type(window, "infoArtist", "Ñew Ärtist");
    type(window, "infoComposer", "");
    child<QComboBox>(window, "infoGenre")->setCurrentIndex(0);
    click(window, "Label4");
    EXPECT_TRUE(window.modifiedShown());
    const QJsonObject m = tagtest::mutagenTags(path);
    EXPECT_EQ(m["artist"].toString(), "Ñew Ärtist");
    EXPECT_EQ(m["composer"].toString(), "");
    EXPECT_EQ(m["genre"].toString(), "Blues");
    EXPECT_EQ(m["title"].toString(), tagtest::sourceTitle);
    EXPECT_EQ(m["year"].toString(), "2024") << "fields the window does not show are kept";
    EXPECT_EQ(m["cover_sha1"].toString().toLatin1(), tagtest::sha1Hex(tagtest::coverJpeg()));
    EXPECT_EQ(tagtest::audioChecksum(path), audio);

    // Cancel after editing writes nothing and closes.
    const QByteArray saved = readFile(path);
    type(window, "infoAlbum", "Never saved");
    click(window, "Image1");
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(readFile(path), saved);
}

TEST(TagEditorWindow, AFailedSetSaysWhyAndChangesNothing)
{
    QTemporaryDir dir;
    const QString path = makeClip(dir.path(), {"locked.mp3"});
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    const QByteArray before = readFile(path);
    TagEditorWindow window(path, nullptr);
    window.show();
    type(window, "infoArtist", "Nobody");
    click(window, "Label4");
    EXPECT_FALSE(window.modifiedShown());
    EXPECT_TRUE(window.errorText().contains("read-only")) << window.errorText().toStdString();
    EXPECT_TRUE(child<tonvera::widgets::TextPicture>(window, "lblTagError")->isVisible());
    EXPECT_EQ(readFile(path), before);

    // A path typed by hand is written as it stands: a text file is refused.
    const QString text = dir.filePath("notes.mp3");
    writeFile(text, "just words\n");
    type(window, "aFile", text);
    click(window, "Label4");
    EXPECT_FALSE(window.modifiedShown());
    EXPECT_EQ(readFile(text), "just words\n");
}

TEST(TagEditorWindow, BrowseLoadsAnotherFileAndCancellingKeepsTheFields)
{
    QTemporaryDir dir;
    const QString first = makeClip(dir.path(), {"first.ogg"});
    const QString second = tagtest::makeTaggedMp3(dir.path(), "second.mp3");
    TagEditorWindow window(first, nullptr);
    window.show();
    child<QPlainTextEdit>(window, "infoTitle")->clear();
    QTest::keyClicks(child<QPlainTextEdit>(window, "infoTitle"), "Typed");
    click(window, "Label4");
    ASSERT_TRUE(window.modifiedShown());

    FileChooser chooser;
    click(window, "Label2");
    EXPECT_EQ(chooser.title, "Open Audio File");
    EXPECT_EQ(chooser.filter, TagEditor::browseFilter());
    EXPECT_FALSE(window.modifiedShown());
    EXPECT_EQ(window.path(), first);
    EXPECT_EQ(window.fields().title, "Typed");

    chooser.answer = {second};
    click(window, "Label2");
    EXPECT_EQ(window.path(), second);
    EXPECT_EQ(window.fields().title, tagtest::sourceTitle);
    EXPECT_EQ(window.fields().genre, 17);
}

TEST(TagEditorWindow, DraggedByCaptionsButNotByFields)
{
    TagEditorWindow window(QString(), nullptr);
    window.show();
    EXPECT_FALSE(dragsOf(child<QWidget>(window, "Image2")).isEmpty());
    EXPECT_FALSE(dragsOf(&window).isEmpty());
    EXPECT_TRUE(dragsOf(child<QWidget>(window, "infoArtist")).isEmpty());
}

TEST(TagEditor, GenreOutsideTheTableIsKeptAndATableGenreRemovedByMinusOne)
{
    QTemporaryDir dir;
    const QString path = makeClip(dir.path(), {"g.mp3"});
    ASSERT_TRUE(runOk("mid3v2", {"-g", "Chiptune", path}));
    TagEditor editor;
    ASSERT_TRUE(editor.load(path));
    EXPECT_EQ(editor.fields().genre, -1);
    TagFields f = editor.fields();
    f.title = "Kept genre";
    editor.setFields(f);
    ASSERT_TRUE(editor.save(path));
    EXPECT_EQ(tagtest::mutagenTags(path)["genre"].toString(), "Chiptune");

    f.genre = 17;
    editor.setFields(f);
    ASSERT_TRUE(editor.save(path));
    EXPECT_EQ(tagtest::mutagenTags(path)["genre"].toString(), "Rock");
    f.genre = -1;
    editor.setFields(f);
    ASSERT_TRUE(editor.save(path));
    EXPECT_EQ(tagtest::mutagenTags(path)["genre"].toString(), "");
}

namespace {

// A picture file of the given kind in dir (a small gradient), and its bytes.
QByteArray writePicture(const QString& path, const char* format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    writeFile(path, buffer.data());
    return buffer.data();
}

bool coverShown(TagEditorWindow& window)
{
    auto* view = child<QLabel>(window, "imgCover");
    return !view->pixmap().isNull();
}

} // namespace

// Year, track n/N, disc n/N and the front cover, in every format the program tags, through the window
// as a user fills them, checked by mutagen.
TEST(TagEditorWindow, YearTrackDiscAndCoverInEveryFormat)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("front.png");
    const QByteArray png = writePicture(picture, "PNG");
    for (const QString name : {"y.mp3", "y.ogg", "y.wav", "y.wma"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = makeClip(dir.path(), {name});
        const QByteArray audio = tagtest::audioChecksum(path);
        TagEditorWindow window(path, nullptr);
        window.show();
        EXPECT_FALSE(coverShown(window));
        type(window, "infoYear", "1999");
        type(window, "infoTrack", "4");
        type(window, "infoTrackTotal", "9");
        type(window, "infoDisc", "2");
        type(window, "infoDiscTotal", "3");
        {
            FileChooser chooser;
            chooser.answer = {picture};
            click(window, "lblAddCover");
            EXPECT_EQ(chooser.title, "Open Picture File");
        }
        EXPECT_TRUE(coverShown(window));
        click(window, "Label4");
        ASSERT_TRUE(window.modifiedShown()) << window.errorText().toStdString();

        const QJsonObject m = tagtest::mutagenTags(path);
        EXPECT_EQ(m["year"].toString(), "1999");
        EXPECT_EQ(m["cover_sha1"].toString().toLatin1(), tagtest::sha1Hex(png));
        EXPECT_EQ(m["cover_mime"].toString(), "image/png");
        if (name == "y.ogg") {
            EXPECT_EQ(m["track"].toString(), "4");
            EXPECT_EQ(m["tracktotal"].toString(), "9");
            EXPECT_EQ(m["disc"].toString(), "2");
            EXPECT_EQ(m["disctotal"].toString(), "3");
        } else if (name == "y.wma") {
            EXPECT_EQ(m["track"].toString(), "4");  // ASF keeps no track total
            EXPECT_EQ(m["disc"].toString(), "2/3");
        } else {
            EXPECT_EQ(m["track"].toString(), "4/9");
            EXPECT_EQ(m["disc"].toString(), "2/3");
        }
        EXPECT_EQ(tagtest::audioChecksum(path), audio);

        // Opened again, the window shows what was written; Remove Cover and Set take the cover away.
        TagEditorWindow again(path, nullptr);
        again.show();
        EXPECT_EQ(child<QLineEdit>(again, "infoYear")->text(), "1999");
        EXPECT_EQ(child<QLineEdit>(again, "infoTrack")->text(), "4");
        EXPECT_EQ(child<QLineEdit>(again, "infoDisc")->text(), "2");
        EXPECT_EQ(child<QLineEdit>(again, "infoDiscTotal")->text(), "3");
        EXPECT_TRUE(coverShown(again));
        click(again, "lblRemoveCover");
        EXPECT_FALSE(coverShown(again));
        click(again, "Label4");
        ASSERT_TRUE(again.modifiedShown()) << again.errorText().toStdString();
        EXPECT_FALSE(tagtest::mutagenTags(path).contains("cover_sha1"));
        EXPECT_EQ(tagtest::mutagenTags(path)["year"].toString(), "1999");
    }
}

TEST(TagEditorWindow, AFileThatIsNoPictureIsRefusedAsCover)
{
    QTemporaryDir dir;
    const QString path = tagtest::makeTaggedMp3(dir.path(), "c.mp3");
    const QString notPicture = dir.filePath("notes.jpg");
    writeFile(notPicture, "not a picture at all");
    TagEditorWindow window(path, nullptr);
    window.show();
    FileChooser chooser;
    chooser.answer = {notPicture};
    click(window, "lblAddCover");
    EXPECT_TRUE(window.errorText().contains("Not a JPEG, PNG or GIF")) << window.errorText().toStdString();
    EXPECT_EQ(window.fields().cover.data, tagtest::coverJpeg()) << "the cover shown stays";
}

// Several files: fields that differ show "(different)" and stay each file's own unless edited; edited
// fields go into every file.
TEST(TagEditorWindow, SeveralFilesKeepWhatDiffersAndTakeWhatWasEdited)
{
    QTemporaryDir dir;
    const QString a = tagtest::makeTaggedMp3(dir.path(), "a.mp3");
    const QString b = makeClip(dir.path(), {"b.ogg"});
    TagEditor prepare;
    ASSERT_TRUE(prepare.update(b, [](TagFields& f) {
        f.title = "Other title";
        f.artist = tagtest::sourceArtist;
        f.album = tagtest::sourceAlbum;
        f.year = "2024";
    }));

    TagEditorWindow window(QStringList{a, b}, nullptr);
    window.show();
    EXPECT_EQ(window.files(), (QStringList{a, b}));
    EXPECT_TRUE(window.path().contains("a.mp3") && window.path().contains("b.ogg")) << window.path().toStdString();
    EXPECT_EQ(child<QLineEdit>(window, "infoArtist")->text(), tagtest::sourceArtist);
    EXPECT_EQ(child<QLineEdit>(window, "infoYear")->text(), "2024");
    auto* title = child<QPlainTextEdit>(window, "infoTitle");
    EXPECT_EQ(title->toPlainText(), "");
    EXPECT_EQ(title->placeholderText(), "(different)");
    EXPECT_EQ(child<QLineEdit>(window, "infoComposer")->placeholderText(), "(different)");
    EXPECT_EQ(child<QLabel>(window, "imgCover")->text(), "(different)");
    EXPECT_TRUE(tonvera::tags::has(window.differing(), tonvera::tags::Field::Title));
    EXPECT_FALSE(tonvera::tags::has(window.differing(), tonvera::tags::Field::Artist));

    type(window, "infoAlbum", "Shared album");
    type(window, "infoDisc", "1");
    click(window, "Label4");
    ASSERT_TRUE(window.modifiedShown()) << window.errorText().toStdString();
    const QJsonObject ma = tagtest::mutagenTags(a), mb = tagtest::mutagenTags(b);
    EXPECT_EQ(ma["album"].toString(), "Shared album");
    EXPECT_EQ(mb["album"].toString(), "Shared album");
    EXPECT_EQ(ma["disc"].toString(), "1");
    EXPECT_EQ(mb["disc"].toString(), "1");
    EXPECT_EQ(ma["title"].toString(), tagtest::sourceTitle) << "a field that differs is left alone";
    EXPECT_EQ(mb["title"].toString(), "Other title");
    EXPECT_EQ(ma["composer"].toString(), "Composer");
    EXPECT_EQ(ma["cover_sha1"].toString().toLatin1(), tagtest::sha1Hex(tagtest::coverJpeg()));
    EXPECT_FALSE(mb.contains("cover_sha1"));

    // A differing field typed into goes into both.
    QTest::keyClicks(title, "One title");
    click(window, "Label4");
    EXPECT_EQ(tagtest::mutagenTags(a)["title"].toString(), "One title");
    EXPECT_EQ(tagtest::mutagenTags(b)["title"].toString(), "One title");

    // Browse can choose several files too.
    FileChooser chooser;
    chooser.answer = {b};
    click(window, "Label2");
    EXPECT_EQ(window.files(), QStringList{b});
    EXPECT_EQ(window.path(), b);
}

// The name pattern: tags read from the file names, files renamed after their tags, never over a file
// that is already there.
TEST(TagEditorWindow, PatternFillsTagsFromNamesAndRenamesWithoutOverwriting)
{
    QTemporaryDir dir;
    const QString a = makeClip(dir.path(), {"07 - Ärtist - Söng.mp3"});
    const QString b = makeClip(dir.path(), {"08 - Ärtist - Other.ogg"});
    const QString odd = makeClip(dir.path(), {"no pattern here.wav"});
    TagEditorWindow window(QStringList{a, b}, nullptr);
    window.show();
    type(window, "txtPattern", "%{track} - %{artist} - %{title}");
    click(window, "lblTagsFromName");
    ASSERT_TRUE(window.modifiedShown()) << window.errorText().toStdString();
    EXPECT_EQ(tagtest::mutagenTags(a)["track"].toString(), "7");
    EXPECT_EQ(tagtest::mutagenTags(a)["title"].toString(), "Söng");
    EXPECT_EQ(tagtest::mutagenTags(b)["artist"].toString(), "Ärtist");
    EXPECT_EQ(tagtest::mutagenTags(b)["title"].toString(), "Other");
    EXPECT_EQ(child<QLineEdit>(window, "infoArtist")->text(), "Ärtist") << "the fields show the new tags";

    // Renaming: b's new name is taken by another file, which stays as it was; a is renamed.
    const QString taken = dir.filePath("Ärtist - Other.ogg");
    writeFile(taken, "someone else's file");
    QStringList renamedFrom, renamedTo;
    QObject::connect(&window, &TagEditorWindow::fileRenamed, [&](const QString& from, const QString& to) {
        renamedFrom << from;
        renamedTo << to;
    });
    type(window, "txtPattern", "%{artist} - %{title}");
    click(window, "lblNameFromTags");
    EXPECT_FALSE(window.modifiedShown());
    EXPECT_TRUE(window.errorText().contains("already there")) << window.errorText().toStdString();
    const QString aRenamed = dir.filePath("Ärtist - Söng.mp3");
    EXPECT_TRUE(QFile::exists(aRenamed));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_EQ(readFile(taken), "someone else's file");
    EXPECT_EQ(renamedFrom, QStringList{a});
    EXPECT_EQ(renamedTo, QStringList{aRenamed});
    EXPECT_EQ(window.files(), (QStringList{aRenamed, b}));

    // A name that does not fit the pattern is named in the message and its file is not written.
    const QByteArray oddBefore = readFile(odd);
    TagEditor editor;
    EXPECT_FALSE(editor.tagFromNames({odd}, tonvera::tags::NamePattern("%{track} - %{title}")));
    EXPECT_TRUE(editor.errorString().contains("no pattern here.wav")) << editor.errorString().toStdString();
    EXPECT_EQ(readFile(odd), oddBefore);
}

TEST(NamePattern, ReadsAndMakesNames)
{
    using tonvera::tags::Field;
    using tonvera::tags::NamePattern;
    const auto read = NamePattern("%{disc}-%{track} %{album} (%{year})").fieldsOf("2-05 Live at Home (1977)");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->first.disc, 2);
    EXPECT_EQ(read->first.track, 5);
    EXPECT_EQ(read->first.album, "Live at Home");
    EXPECT_EQ(read->first.year, "1977");
    EXPECT_EQ(read->second, Field::Disc | Field::Track | Field::Album | Field::Year);
    EXPECT_FALSE(NamePattern("%{track} - %{title}").fieldsOf("Just a name").has_value());

    TagFields f;
    f.track = 3;
    f.artist = "AC/DC";
    f.title = ".hidden";
    EXPECT_EQ(NamePattern("%{track} %{artist}").nameOf(f), "03 AC_DC");
    EXPECT_EQ(NamePattern("%{title}").nameOf(f), "_hidden");
    QString why;
    EXPECT_EQ(NamePattern("%{album}").nameOf(f, &why), "");
    EXPECT_EQ(why, "the tag has no album");
    EXPECT_FALSE(NamePattern("plain").isValid(&why));
    EXPECT_FALSE(NamePattern("%{bogus}").isValid(&why));
    EXPECT_TRUE(why.contains("bogus"));
}

// Set checks the values as tonvera-cli tag does: a year that is no year, or a track or disc number above
// its total, is refused with a message that names it, and nothing is written; the CLI refuses them alike.
TEST(TagEditorWindow, ANoYearOrANumberAboveItsTotalIsRefusedAndNothingWritten)
{
    QTemporaryDir dir;
    const QString path = makeClip(dir.path(), {"song.mp3"});
    const struct {
        const char* field;
        const char* value;
        const char* said;
        const char* cli[2];
    } cases[] = {
        {"infoYear", "abcd", "The year \"abcd\" is no year", {"--year", "abcd"}},
        {"infoYear", "19871", "The year \"19871\" is no year", {"--year", "19871"}},
        {"infoTrack", "99", "Track 99 of 3", {"--track", "99/3"}},
        {"infoDisc", "4", "Disc 4 of 3", {"--disc", "4/3"}},
    };
    for (const auto& c : cases) {
        const QByteArray before = readFile(path);
        TagEditorWindow window(path, nullptr);
        window.show();
        type(window, "infoArtist", "Somebody");
        type(window, "infoTrackTotal", "3");
        type(window, "infoDiscTotal", "3");
        type(window, c.field, c.value);
        click(window, "Label4");
        EXPECT_FALSE(window.modifiedShown()) << c.value;
        EXPECT_TRUE(window.errorText().contains(c.said)) << window.errorText().toStdString();
        EXPECT_EQ(readFile(path), before) << "nothing written for " << c.value;

        const ToolResult cli = run(tonveraCliPath(), {"tag", "--artist", "Somebody", c.cli[0], c.cli[1], path});
        EXPECT_EQ(cli.exitCode, 2) << c.value;
        EXPECT_TRUE(cli.err.contains(c.said)) << cli.err.toStdString();
        EXPECT_EQ(readFile(path), before) << "nothing written by the CLI for " << c.value;
    }

    // Good values pass: a year, a date, a number up to its total.
    TagEditorWindow window(path, nullptr);
    window.show();
    type(window, "infoYear", "1987-05-17");
    type(window, "infoTrack", "3");
    type(window, "infoTrackTotal", "3");
    click(window, "Label4");
    EXPECT_TRUE(window.modifiedShown()) << window.errorText().toStdString();
}
