#include "cd/ui/Form6.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using tonvera::cd::DeleteAnswer;

Form6::Form6(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("Form6");
    setStyleSheet("QDialog#Form6 { background: black; border: 1px solid #E0E0E0; } QLabel { color: white; }"
                  " QPushButton { color: white; border: 1px solid #E0E0E0; padding: 3px 12px; }");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel("Tonvera", this);
    title->setObjectName("Image12");
    top->addWidget(title);
    top->addStretch();
    auto* close = new QPushButton("x", this);
    close->setObjectName("Image13");
    close->setToolTip("Close");
    top->addWidget(close);
    layout->addLayout(top);

    auto* question = new QLabel("Do you want to delete the extracted file?", this);
    question->setObjectName("Image1");
    layout->addWidget(question);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("Label6");
    ok->setToolTip("OK");
    auto* no = new QPushButton("NO", this);
    no->setObjectName("cdtomp3");
    no->setToolTip("NO");
    buttons->addWidget(ok);
    buttons->addWidget(no);
    layout->addLayout(buttons);
    for (QPushButton* b : {close, ok, no}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
    }

    const auto answerWith = [this](DeleteAnswer a) {
        m_answer = a;
        accept();
    };
    connect(ok, &QPushButton::clicked, this, [answerWith] { answerWith(DeleteAnswer::OK); });
    connect(no, &QPushButton::clicked, this, [answerWith] { answerWith(DeleteAnswer::NO); });
    connect(close, &QPushButton::clicked, this, [answerWith] { answerWith(DeleteAnswer::Close); });
}

DeleteAnswer Form6::ask(QWidget* owner)
{
    Form6 dialog(owner);
    dialog.exec();
    return dialog.answer();
}
