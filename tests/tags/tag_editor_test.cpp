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
