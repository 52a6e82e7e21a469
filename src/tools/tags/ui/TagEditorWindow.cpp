#include "tools/tags/ui/TagEditorWindow.h"

#include "widgets/Modal.h"
#include "widgets/Twips.h"
#include "widgets/WindowDrag.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tonvera::tags {

using widgets::ImageButton;
using widgets::TextPicture;
using widgets::twipsRect;
using widgets::Words;

namespace {
const char* const placeholderPath = "Enter Audio File";
constexpr int CaptionLeft = 240, CaptionWidth = 1320, FieldLeft = 1620, FieldWidth = 4500, RowHeight = 315,
              FirstRow = 555, RowStep = 345;
constexpr int CoverSide = 1200;  // the cover's thumbnail, in twips
// Covers larger than this are refused when added (a tag is read whole by every player).
constexpr qint64 MaxCoverBytes = 8 << 20;

QString differentText() { return QCoreApplication::translate("tonvera::tags::TagEditorWindow", "(different)"); }

int numberIn(const QLineEdit* edit) { return edit->text().trimmed().toInt(); }
QString numberText(int n) { return n > 0 ? QString::number(n) : QString(); }
} // namespace

TagEditorWindow::TagEditorWindow(const QString& path, QWidget* parent)
    : TagEditorWindow(path.isEmpty() ? QStringList() : QStringList{path}, parent)
{
}

TagEditorWindow::TagEditorWindow(const QStringList& paths, QWidget* parent)
    : BorderlessWindow(QStringLiteral("frmID3v2"), 6480, 6720, parent)
{
    setWindowTitle(tr("ID3v2 Tag Editor"));
    setStyleSheet(widgets::controlsStyleSheet());
    addTitleStrip(tr("ID3v2 Tag Editor"));

    int row = 0;
    auto top = [&] { return FirstRow + row * RowStep; };
    auto caption = [&](const char* name, const QString& text, int left = CaptionLeft, int width = CaptionWidth) {
        auto* picture = new TextPicture(QString::fromLatin1(name), text, Words::Label, this);
        picture->setGeometry(twipsRect(left, top(), width, RowHeight));
        widgets::addDragSurface(picture);
    };
    auto edit = [&](const char* name, const QString& accessible, int left, int width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(accessible);
        e->setGeometry(twipsRect(left, top(), width, RowHeight));
        return e;
    };
    auto line = [&](const char* name, const char* captionName, const QString& text) {
        caption(captionName, text);
        QLineEdit* e = edit(name, text.chopped(1), FieldLeft, FieldWidth);
        ++row;
        return e;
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
    m_title->setGeometry(twipsRect(FieldLeft, top(), FieldWidth, RowHeight + RowStep));
    row += 2;
    m_artist = line("infoArtist", "Image4", tr("Artists:"));
    m_album = line("infoAlbum", "Image5", tr("Album:"));
    caption("Image6", tr("Genre:"));
    m_genre = new QComboBox(this);
    m_genre->setObjectName("infoGenre");
    m_genre->setAccessibleName(tr("Genre"));
    m_genre->addItems(TagEditor::genreNames());
    m_genre->setCurrentIndex(-1);
    m_genre->setGeometry(twipsRect(FieldLeft, top(), FieldWidth, RowHeight));
    ++row;

    // Year, track n/N and disc n/N share one row.
    caption("lblYear", tr("Year:"));
    m_year = edit("infoYear", tr("Year"), FieldLeft, 660);
    m_year->setMaxLength(10);
    caption("lblTrack", tr("Track:"), 2400, 600);
    m_track = edit("infoTrack", tr("Track number"), 3000, 450);
    caption("lblTrackOf", QStringLiteral("/"), 3465, 120);
    m_trackTotal = edit("infoTrackTotal", tr("Tracks in all"), 3600, 450);
    caption("lblDisc", tr("Disc:"), 4200, 540);
    m_disc = edit("infoDisc", tr("Disc number"), 4740, 450);
    caption("lblDiscOf", QStringLiteral("/"), 5205, 120);
    m_discTotal = edit("infoDiscTotal", tr("Discs in all"), 5340, 450);
    for (QLineEdit* number : {m_track, m_trackTotal, m_disc, m_discTotal})
        number->setValidator(new QIntValidator(0, 9999, number));
    ++row;

    m_copyright = line("infoCopyright", "Image7", tr("Copyright:"));
    m_comment = line("infoComment", "Image8", tr("Comment:"));
    m_composer = line("infoComposer", "Image9", tr("Composer:"));
    m_url = line("infoURL", "Image10", tr("URL:"));
    m_encodedBy = line("infoEncodedBy", "Image11", tr("Encoded By:"));

    // The name pattern, and the two ways it goes.
    caption("lblPattern", tr("Pattern:"));
    m_pattern = edit("txtPattern", tr("Name pattern"), FieldLeft, 2100);
    m_pattern->setText(QStringLiteral("%{artist} - %{title}"));
    m_pattern->setToolTip(tr("File name pattern: %{title} %{artist} %{album} %{year} %{track} %{disc} %{genre} "
                             "%{composer} %{comment}"));
    auto* fromName = widgets::framedImageButton(this, "Frame5", twipsRect(3780, top(), 1140, RowHeight),
                                                "lblTagsFromName", tr("Tags from the file names by the pattern"),
                                                tr("Tag ← Name"));
    auto* toName = widgets::framedImageButton(this, "Frame6", twipsRect(4980, top(), 1140, RowHeight),
                                              "lblNameFromTags", tr("File names from the tags by the pattern"),
                                              tr("Name ← Tag"));
    ++row;

    const int bottom = top() + 15;
    addRule("Image14", twipsRect(CaptionLeft, bottom, FieldLeft + FieldWidth - CaptionLeft, 15));
    // The front cover: its thumbnail, Add and Remove.
    m_coverView = new QLabel(this);
    m_coverView->setObjectName("imgCover");
    m_coverView->setAccessibleName(tr("Front cover"));
    m_coverView->setAlignment(Qt::AlignCenter);
    m_coverView->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #6a6a6a; color: #a0a0a0; font-size: 7pt; }"));
    m_coverView->setGeometry(twipsRect(CaptionLeft, bottom + 90, CoverSide, CoverSide));
    auto* addCoverButton = widgets::framedImageButton(this, "Frame7", twipsRect(1560, bottom + 90, 1500, RowHeight + 60),
                                                      "lblAddCover", tr("Add a front cover from a picture file"),
                                                      tr("Add Cover..."));
    auto* removeCoverButton = widgets::framedImageButton(this, "Frame8", twipsRect(1560, bottom + 555, 1500, RowHeight + 60),
                                                         "lblRemoveCover", tr("Remove the front cover"),
                                                         tr("Remove Cover"));

    m_modified = new TextPicture("lblModified", tr("File Info Modified"), Words::Heading, this);
    m_modified->setGeometry(twipsRect(3180, bottom + 90, 2940, RowHeight));
    m_modified->hide();
    widgets::addDragSurface(m_modified);
    m_error = new TextPicture("lblTagError", QString(), Words::Label, this);
    m_error->setColour(QColor(0xFF, 0x70, 0x70));
    m_error->setGeometry(twipsRect(3180, bottom + 90, 2940, 2 * RowHeight + 120));
    m_error->hide();
    auto* set = widgets::framedImageButton(this, "Frame2", twipsRect(3720, 6240, 1140, 390), "Label4", tr("Set"),
                                           tr("Set"));
    auto* cancel = widgets::framedImageButton(this, "Frame3", twipsRect(4980, 6240, 1140, 390), "Image1",
                                              tr("Cancel"), tr("Cancel"));
    setDefaultImage(set);
    widgets::confineDragToSurfaces(this);

    connect(browse, &QAbstractButton::clicked, this, &TagEditorWindow::browseAudioFile);
    connect(set, &QAbstractButton::clicked, this, &TagEditorWindow::saveTags);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(addCoverButton, &QAbstractButton::clicked, this, &TagEditorWindow::addCover);
    connect(removeCoverButton, &QAbstractButton::clicked, this, &TagEditorWindow::removeCover);
    connect(fromName, &QAbstractButton::clicked, this, &TagEditorWindow::tagsFromFileNames);
    connect(toName, &QAbstractButton::clicked, this, &TagEditorWindow::fileNamesFromTags);
    // What the user changes is what Set writes into several files.
    const std::pair<QLineEdit*, Field> edits[] = {
        {m_artist, Field::Artist},   {m_album, Field::Album},       {m_year, Field::Year},
        {m_track, Field::Track},     {m_trackTotal, Field::TrackTotal}, {m_disc, Field::Disc},
        {m_discTotal, Field::DiscTotal}, {m_copyright, Field::Copyright}, {m_comment, Field::Comment},
        {m_composer, Field::Composer}, {m_url, Field::Url},         {m_encodedBy, Field::EncodedBy}};
    for (const auto& [e, field] : edits)
        connect(e, &QLineEdit::textEdited, this, [this, field = field] { markEdited(field); });
    connect(m_title, &QPlainTextEdit::textChanged, this, [this] { markEdited(Field::Title); });
    connect(m_genre, &QComboBox::activated, this, [this] { markEdited(Field::Genre); });
    // A path typed by hand is one file again.
    connect(m_path, &QLineEdit::textEdited, this, [this] {
        if (severalFiles()) {
            m_files.clear();
            m_differing = 0;
            showFields(fields(), 0);
        }
    });
    centreOn(parent);

    showCover();
    if (!paths.isEmpty()) {
        setFiles(paths);
        loadTags();
    }
}

QString TagEditorWindow::path() const { return m_path->text(); }

QStringList TagEditorWindow::files() const { return severalFiles() ? m_files : QStringList{m_path->text()}; }

TagFields TagEditorWindow::fields() const
{
    TagFields f;
    f.title = m_title->toPlainText();
    f.artist = m_artist->text();
    f.album = m_album->text();
    f.genre = m_genre->currentIndex();
    f.copyright = m_copyright->text();
    f.comment = m_comment->text();
    f.composer = m_composer->text();
    f.url = m_url->text();
    f.encodedBy = m_encodedBy->text();
    f.year = m_year->text().trimmed();
    f.track = numberIn(m_track);
    f.trackTotal = numberIn(m_trackTotal);
    f.disc = numberIn(m_disc);
    f.discTotal = numberIn(m_discTotal);
    f.cover = m_cover;
    return f;
}

FieldSet TagEditorWindow::differing() const { return m_differing & ~m_edited; }

bool TagEditorWindow::modifiedShown() const { return m_modified->isVisibleTo(this); }

QString TagEditorWindow::errorText() const { return m_error->isVisibleTo(this) ? m_error->text() : QString(); }

void TagEditorWindow::setFiles(const QStringList& paths)
{
    m_files = paths.size() > 1 ? paths : QStringList();
    if (severalFiles()) {
        QStringList names;
        for (const QString& p : paths)
            names << QFileInfo(p).fileName();
        m_path->setText(tr("%n files: %1", nullptr, int(paths.size())).arg(names.join(QStringLiteral(", "))));
        m_path->setToolTip(paths.join(QLatin1Char('\n')));
    } else {
        m_path->setText(paths.value(0));
        m_path->setToolTip(QString());
    }
    m_path->setCursorPosition(0);
}

void TagEditorWindow::showFields(const TagFields& f, FieldSet differing)
{
    m_showing = true;
    m_differing = differing;
    m_edited = 0;
    m_title->setPlainText(f.title);
    m_title->setPlaceholderText(has(differing, Field::Title) ? differentText() : QString());
    const std::tuple<QLineEdit*, Field, QString> texts[] = {
        {m_artist, Field::Artist, f.artist},          {m_album, Field::Album, f.album},
        {m_year, Field::Year, f.year},                {m_track, Field::Track, numberText(f.track)},
        {m_trackTotal, Field::TrackTotal, numberText(f.trackTotal)}, {m_disc, Field::Disc, numberText(f.disc)},
        {m_discTotal, Field::DiscTotal, numberText(f.discTotal)},    {m_copyright, Field::Copyright, f.copyright},
        {m_comment, Field::Comment, f.comment},       {m_composer, Field::Composer, f.composer},
        {m_url, Field::Url, f.url},                   {m_encodedBy, Field::EncodedBy, f.encodedBy}};
    for (const auto& [e, field, text] : texts) {
        e->setText(text);
        e->setPlaceholderText(has(differing, field) ? differentText() : QString());
    }
    m_genre->setPlaceholderText(has(differing, Field::Genre) ? differentText() : QString());
    m_genre->setCurrentIndex(f.genre >= 0 && f.genre < m_genre->count() ? f.genre : -1);
    m_cover = f.cover;
    showCover();
    m_showing = false;
}

void TagEditorWindow::showCover()
{
    if (has(m_differing & ~m_edited, Field::Cover)) {
        m_coverView->setPixmap(QPixmap());
        m_coverView->setText(differentText());
    } else if (m_cover.tooLarge) {
        m_coverView->setPixmap(QPixmap());
        m_coverView->setText(tr("(too large\nto show)"));
    } else if (QImage image = QImage::fromData(m_cover.data); !image.isNull()) {
        m_coverView->setText(QString());
        m_coverView->setPixmap(QPixmap::fromImage(
            image.scaled(m_coverView->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        m_coverView->setPixmap(QPixmap());
        m_coverView->setText(m_cover.isNull() ? tr("(no cover)") : tr("(unknown\npicture)"));
    }
    m_coverView->setToolTip(m_cover.isNull() ? QString()
                                             : tr("%1, %2 bytes").arg(m_cover.mimeType).arg(m_cover.data.size()));
}

void TagEditorWindow::showError(const QString& text)
{
    m_error->setText(text);
    m_error->setToolTip(text);
    m_error->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        m_modified->hide();
}

void TagEditorWindow::markEdited(Field field)
{
    if (m_showing)
        return;
    m_edited |= FieldSet(field);
}

void TagEditorWindow::loadTags()
{
    const bool read = severalFiles() ? m_editor.load(m_files) : m_editor.load(m_path->text());
    showFields(m_editor.fields(), m_editor.differing());
    showError(read ? QString() : tr("Cannot read the tag: %1").arg(m_editor.errorString()));
}

bool TagEditorWindow::saveTags()
{
    m_modified->hide();
    // Several files take only what was edited; one file takes every field as shown.
    const QStringList problems = fieldProblems(fields(), severalFiles() ? m_edited : AllFields);
    if (!problems.isEmpty()) {
        showError(tr("Not written: %1").arg(problems.join(QLatin1Char(' '))));
        return false;
    }
    m_editor.setFields(fields());
    const bool written = severalFiles() ? m_editor.save(m_files, m_edited) : m_editor.save(m_path->text());
    if (!written) {
        showError(tr("Not written: %1").arg(m_editor.errorString()));
        return false;
    }
    showError(QString());
    m_modified->show();
    for (const QString& p : files())
        emit tagWritten(p);
    return true;
}

void TagEditorWindow::browseAudioFile()
{
    m_modified->hide();
    QFileDialog dialog(this, tr("Open Audio File"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(TagEditor::browseFilter());
    const QStringList chosen = widgets::chooseFiles(&dialog);
    if (chosen.isEmpty())
        return;
    setFiles(chosen);
    loadTags();
}

void TagEditorWindow::addCover()
{
    QFileDialog dialog(this, tr("Open Picture File"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(tr("Pictures (*.jpg *.jpeg *.png *.gif);;All Files (*)"));
    const QStringList chosen = widgets::chooseFiles(&dialog);
    if (chosen.isEmpty())
        return;
    QFile file(chosen.first());
    if (file.size() > MaxCoverBytes) {
        showError(tr("The picture is too large for a cover (8 MiB at most): %1").arg(chosen.first()));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        showError(tr("Cannot read the picture: %1").arg(file.errorString()));
        return;
    }
    const QByteArray picture = file.readAll();
    file.seek(0);
    const QByteArray format = QImageReader::imageFormat(&file);
    if (QImage::fromData(picture).isNull() || !(format == "jpeg" || format == "png" || format == "gif")) {
        showError(tr("Not a JPEG, PNG or GIF picture: %1").arg(chosen.first()));
        return;
    }
    m_cover = audioinfo::Picture();
    m_cover.data = picture;
    m_cover.mimeType = QStringLiteral("image/") + QString::fromLatin1(format);
    m_edited |= FieldSet(Field::Cover);
    showError(QString());
    showCover();
}

void TagEditorWindow::removeCover()
{
    m_cover = audioinfo::Picture();
    m_edited |= FieldSet(Field::Cover);
    showCover();
}

bool TagEditorWindow::tagsFromFileNames()
{
    m_modified->hide();
    const bool written = m_editor.tagFromNames(files(), NamePattern(m_pattern->text()));
    loadTags();
    if (!written) {
        showError(tr("Not written: %1").arg(m_editor.errorString()));
        return false;
    }
    m_modified->show();
    for (const QString& p : files())
        emit tagWritten(p);
    return true;
}

bool TagEditorWindow::fileNamesFromTags()
{
    m_modified->hide();
    const QStringList before = files();
    QStringList after;
    const bool renamed = m_editor.renameFromTags(before, NamePattern(m_pattern->text()), after);
    for (int i = 0; i < before.size(); ++i)
        if (after[i] != before[i])
            emit fileRenamed(before[i], after[i]);
    setFiles(after);  // the fields keep what the user typed: a rename writes no tag
    if (!renamed) {
        showError(tr("Not renamed: %1").arg(m_editor.errorString()));
        return false;
    }
    showError(QString());
    m_modified->show();
    return true;
}

} // namespace tonvera::tags
