// `Form5`: a picture reading "No Audio CD Present" with OK (`cdtomp3`) and Close (`Image13`); it sounds
// the system beep when it opens. Either image closes it.
#pragma once
#include "widgets/BorderlessWindow.h"

namespace tonvera::cd {

class NoAudioCdDialog : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit NoAudioCdDialog(QWidget* owner = nullptr);

    // Shows the window modally over owner (tonvera::widgets::showModal).
    static void tell(QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;   // the beep
};

} // namespace tonvera::cd
