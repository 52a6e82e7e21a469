#include "cd/ui/DeleteUnfinishedQuestion.h"

#include "widgets/Modal.h"
#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"

namespace tonvera::cd {

using tonvera::widgets::twipsRect;

DeleteUnfinishedQuestion::DeleteUnfinishedQuestion(QWidget* owner)
    : BorderlessWindow(QStringLiteral("Form6"), 4800, 1900, owner)
{
    addTitleStrip(QStringLiteral("Tonvera"));
    auto* question = new tonvera::widgets::TextPicture(QStringLiteral("Image1"), tr("Do you want to delete the extracted file?"),
                                             tonvera::widgets::Words::Label, this, Qt::AlignCenter);
    question->setGeometry(twipsRect(150, 600, 4500, 300));
    tonvera::widgets::addDragSurface(question);
    auto* ok = tonvera::widgets::framedImageButton(this, QStringLiteral("Frame1"), twipsRect(1000, 1200, 1200, 390),
                                         QStringLiteral("Label6"), tr("OK"), tr("OK"));
    auto* no = tonvera::widgets::framedImageButton(this, QStringLiteral("Frame4"), twipsRect(2600, 1200, 1200, 390),
                                         QStringLiteral("cdtomp3"), tr("NO"), tr("NO"));
    tonvera::widgets::confineDragToSurfaces(this);
    centreOn(owner);

    const auto answerWith = [this](DeleteAnswer a) {
        m_answer = a;
        accept();
    };
    connect(ok, &QAbstractButton::clicked, this, [answerWith] { answerWith(DeleteAnswer::OK); });
    connect(no, &QAbstractButton::clicked, this, [answerWith] { answerWith(DeleteAnswer::NO); });
    // Close (Image13) rejects the window and leaves the answer Close.
}

DeleteAnswer DeleteUnfinishedQuestion::ask(QWidget* owner)
{
    DeleteUnfinishedQuestion window(owner);
    tonvera::widgets::showModal(&window);
    return window.answer();
}

} // namespace tonvera::cd
