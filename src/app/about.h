// The about window: product, version and maker, with the support mail address and the web site as links.
#pragma once
#include "app/chrome/BorderlessWindow.h"

class about : public chrome::BorderlessWindow {
    Q_OBJECT
public:
    explicit about(QWidget* parent = nullptr);

    chrome::ImageButton* Label1 = nullptr; // the web address: opens it in the browser
    chrome::ImageButton* label4 = nullptr; // the mail address: opens a new message to it
    chrome::ImageButton* imgOK = nullptr;
};
