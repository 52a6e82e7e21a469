// "Do you want to delete the extracted file?": OK (Label6), NO (cdtomp3) or Close (Image13).
#pragma once
#include "widgets/BorderlessWindow.h"

namespace tonvera::cd {

enum class DeleteAnswer { OK, NO, Close };

class DeleteUnfinishedQuestion : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit DeleteUnfinishedQuestion(QWidget* owner = nullptr);
    DeleteAnswer answer() const { return m_answer; }

    // Shows the window modally over owner (tonvera::widgets::showModal) and returns the answer.
    static DeleteAnswer ask(QWidget* owner);

private:
    DeleteAnswer m_answer = DeleteAnswer::Close;
};

} // namespace tonvera::cd
