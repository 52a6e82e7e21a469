// frmID3v2, the tag editor window: the nine fields of one audio file's tag, Browse for another file, Set
// to write them, Cancel and Close to leave without writing. Over TagEditor (tools/tags/TagEditor.h).
//
// Open it modally over the main window with the path of the file list's selected row (empty when the
// list is empty, which leaves "Enter Audio File" in the path box):
//     tonvera::tags::TagEditorWindow editor(selectedPath, mainWindow);
//     tonvera::widgets::showModal(&editor);
// "File Info Modified" appears only after a write that succeeded; a write that fails shows why in the
// window and leaves the file unchanged.
#pragma once
#include "tools/tags/TagEditor.h"
#include "widgets/BorderlessWindow.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace tonvera::tags {

class TagEditorWindow : public widgets::BorderlessWindow {
    Q_OBJECT
public:
    // Loads path's tag when path is not empty (LoadSelectedFile).
    explicit TagEditorWindow(const QString& path, QWidget* parent = nullptr);

    QString path() const;                // the text of the path box aFile
    TagFields fields() const;            // what the nine fields show
    bool modifiedShown() const;          // "File Info Modified" is visible
    QString errorText() const;           // the last failure shown, empty when none

    void loadTags();                     // reads the file named in the path box into the fields
    bool saveTags();                     // Set: writes the fields into the file named in the path box
    void browseAudioFile();              // Browse...: another file through an open dialog

signals:
    void tagWritten(const QString& path);

private:
    void showFields(const TagFields& fields);
    void showError(const QString& text);

    TagEditor m_editor;
    QLineEdit* m_path;
    QPlainTextEdit* m_title;
    QLineEdit* m_artist;
    QLineEdit* m_album;
    QComboBox* m_genre;
    QLineEdit* m_copyright;
    QLineEdit* m_comment;
    QLineEdit* m_composer;
    QLineEdit* m_url;
    QLineEdit* m_encodedBy;
    widgets::TextPicture* m_modified;
    widgets::TextPicture* m_error;
};

} // namespace tonvera::tags
