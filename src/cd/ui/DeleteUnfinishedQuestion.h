// "Do you want to delete the extracted file?": OK (Label6), NO (cdtomp3) or Close (Image13).
#pragma once
#include "widgets/BorderlessWindow.h"
#include "cd/RipObserver.h"

class DeleteUnfinishedQuestion : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit DeleteUnfinishedQuestion(QWidget* owner = nullptr);
    tonvera::cd::DeleteAnswer answer() const { return m_answer; }

    // Shows the window modally over owner (tonvera::widgets::showModal) and returns the answer.
    static tonvera::cd::DeleteAnswer ask(QWidget* owner);

private:
    tonvera::cd::DeleteAnswer m_answer = tonvera::cd::DeleteAnswer::Close;
};
