#include "tools/tags/ui/TagEditorWindow.h"

#include "widgets/Modal.h"
#include "widgets/Twips.h"
#include "widgets/WindowDrag.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tonvera::tags {

using widgets::ImageButton;
using widgets::TextPicture;
using widgets::twipsRect;
using widgets::Words;

namespace {
const char* const placeholderPath = "Enter Audio File";
constexpr int CaptionLeft = 240, CaptionWidth = 1320, FieldLeft = 1620, FieldWidth = 4500, RowHeight = 330,
              FirstRow = 720, RowStep = 450;
} // namespace

TagEditorWindow::TagEditorWindow(const QString& path, QWidget* parent)
    : BorderlessWindow(QStringLiteral("frmID3v2"), 6480, 6720, parent)
{
    setWindowTitle(tr("ID3v2 Tag Editor"));
    setStyleSheet(widgets::controlsStyleSheet());
    addTitleStrip(tr("ID3v2 Tag Editor"));

    int row = 0;
    auto caption = [&](const char* name, const QString& text) {
        auto* picture = new TextPicture(QString::fromLatin1(name), text, Words::Label, this);
        picture->setGeometry(twipsRect(CaptionLeft, FirstRow + row * RowStep, CaptionWidth, RowHeight));
        widgets::addDragSurface(picture);
    };
    auto line = [&](const char* name, const char* captionName, const QString& text) {
        caption(captionName, text);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAccessibleName(text.chopped(1));
        edit->setGeometry(twipsRect(FieldLeft, FirstRow + row * RowStep, FieldWidth, RowHeight));
        ++row;
        return edit;
    };

    m_path = line("aFile", "Image2", tr("Audio File:"));
    m_path->setText(QString::fromLatin1(placeholderPath));
    m_path->resize(m_path->width() - widgets::twips(480), m_path->height());
    auto* browse = widgets::framedImageButton(this, "Frame1", twipsRect(FieldLeft + FieldWidth - 420, FirstRow, 420, RowHeight),
                                              "Label2", tr("Browse..."), QStringLiteral("...."));

    caption("Image3", tr("Title:"));
    m_title = new QPlainTextEdit(this);
    m_title->setObjectName("infoTitle");
    m_title->setAccessibleName(tr("Title"));
    m_title->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_title->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_title->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The shared style knows one-line boxes only; the title box reads like them.
    m_title->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background: #101010; color: #f0f0f0; border: 1px solid #6a6a6a; border-radius: 2px;"
        " selection-background-color: #0b5f6b; font-size: 8pt; }"
        "QPlainTextEdit:focus { border-color: #00c8d2; }"));
    m_title->setTabChangesFocus(true);
    m_title->setGeometry(twipsRect(FieldLeft, FirstRow + row * RowStep, FieldWidth, RowHeight + RowStep));
    row += 2;
    m_artist = line("infoArtist", "Image4", tr("Artists:"));
    m_album = line("infoAlbum", "Image5", tr("Album:"));
    caption("Image6", tr("Genre:"));
    m_genre = new QComboBox(this);
    m_genre->setObjectName("infoGenre");
    m_genre->setAccessibleName(tr("Genre"));
    m_genre->addItems(TagEditor::genreNames());
    m_genre->setCurrentIndex(-1);
    m_genre->setGeometry(twipsRect(FieldLeft, FirstRow + row * RowStep, FieldWidth, RowHeight));
    ++row;
    m_copyright = line("infoCopyright", "Image7", tr("Copyright:"));
    m_comment = line("infoComment", "Image8", tr("Comment:"));
    m_composer = line("infoComposer", "Image9", tr("Composer:"));
    m_url = line("infoURL", "Image10", tr("URL:"));
    m_encodedBy = line("infoEncodedBy", "Image11", tr("Encoded By:"));

    const int bottom = FirstRow + row * RowStep + 60;
    addRule("Image14", twipsRect(CaptionLeft, bottom, FieldLeft + FieldWidth - CaptionLeft, 15));
    m_modified = new TextPicture("lblModified", tr("File Info Modified"), Words::Heading, this);
    m_modified->setGeometry(twipsRect(CaptionLeft, bottom + 150, 2600, RowHeight));
    m_modified->hide();
    widgets::addDragSurface(m_modified);
    m_error = new TextPicture("lblTagError", QString(), Words::Label, this);
    m_error->setColour(QColor(0xFF, 0x70, 0x70));
    m_error->setGeometry(twipsRect(CaptionLeft, bottom + 150, 3300, 2 * RowHeight));
    m_error->hide();
    auto* set = widgets::framedImageButton(this, "Frame2", twipsRect(3720, bottom + 150, 1140, 390), "Label4", tr("Set"),
                                           tr("Set"));
    auto* cancel = widgets::framedImageButton(this, "Frame3", twipsRect(4980, bottom + 150, 1140, 390), "Image1",
                                              tr("Cancel"), tr("Cancel"));
    setDefaultImage(set);
    widgets::confineDragToSurfaces(this);

    connect(browse, &QAbstractButton::clicked, this, &TagEditorWindow::browseAudioFile);
    connect(set, &QAbstractButton::clicked, this, &TagEditorWindow::saveTags);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    centreOn(parent);

    if (!path.isEmpty()) {
        m_path->setText(path);
        loadTags();
    }
}

QString TagEditorWindow::path() const { return m_path->text(); }

TagFields TagEditorWindow::fields() const
{
    return {m_title->toPlainText(), m_artist->text(),    m_album->text(), m_genre->currentIndex(),
            m_copyright->text(),    m_comment->text(),   m_composer->text(), m_url->text(), m_encodedBy->text()};
}

bool TagEditorWindow::modifiedShown() const { return m_modified->isVisibleTo(this); }

QString TagEditorWindow::errorText() const { return m_error->isVisibleTo(this) ? m_error->text() : QString(); }

void TagEditorWindow::showFields(const TagFields& f)
{
    m_title->setPlainText(f.title);
    m_artist->setText(f.artist);
    m_album->setText(f.album);
    m_genre->setCurrentIndex(f.genre >= 0 && f.genre < m_genre->count() ? f.genre : -1);
    m_copyright->setText(f.copyright);
    m_comment->setText(f.comment);
    m_composer->setText(f.composer);
    m_url->setText(f.url);
    m_encodedBy->setText(f.encodedBy);
}

void TagEditorWindow::showError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        m_modified->hide();
}

void TagEditorWindow::loadTags()
{
    const bool read = m_editor.load(m_path->text());
    showFields(m_editor.fields());
    showError(read ? QString() : tr("Cannot read the tag: %1").arg(m_editor.errorString()));
}

bool TagEditorWindow::saveTags()
{
    m_editor.setFields(fields());
    m_modified->hide();
    if (!m_editor.save(m_path->text())) {
        showError(tr("Not written: %1").arg(m_editor.errorString()));
        return false;
    }
    showError(QString());
    m_modified->show();
    emit tagWritten(m_path->text());
    return true;
}

void TagEditorWindow::browseAudioFile()
{
    m_modified->hide();
    QFileDialog dialog(this, tr("Open Audio File"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(TagEditor::browseFilter());
    const QStringList chosen = widgets::chooseFiles(&dialog);
    if (chosen.isEmpty())
        return;
    m_path->setText(chosen.first());
    loadTags();
}

} // namespace tonvera::tags
