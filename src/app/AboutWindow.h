// The about window: product, version and maker, with the support mail address and the web site as links.
#pragma once
#include "widgets/BorderlessWindow.h"

class AboutWindow : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

    tonvera::widgets::ImageButton* Label1 = nullptr; // the web address: opens it in the browser
    tonvera::widgets::ImageButton* label4 = nullptr; // the mail address: opens a new message to it
    tonvera::widgets::ImageButton* imgOK = nullptr;
};
