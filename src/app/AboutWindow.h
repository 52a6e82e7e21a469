// The about window: product, version and maker, with the support mail address and the web site as links.
#pragma once
#include "widgets/BorderlessWindow.h"


namespace tonvera::app {

class AboutWindow : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);


private:
    widgets::ImageButton* m_webSite = nullptr;   // Label1: opens the web address in the browser
    widgets::ImageButton* m_mail = nullptr;      // label4: opens a new message to the mail address
    widgets::ImageButton* m_ok = nullptr;        // imgOK
};

} // namespace tonvera::app
