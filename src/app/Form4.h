// Rename: asks for a new name of the selected track. Accepted (OK) or rejected (Cancel, Close, Escape);
// the caller reads Text1.
#pragma once
#include "app/chrome/BorderlessWindow.h"

#include <QLineEdit>

class Form4 : public chrome::BorderlessWindow {
    Q_OBJECT
public:
    explicit Form4(QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;
    chrome::ImageButton* Label6 = nullptr;  // OK
    chrome::ImageButton* cdtomp3 = nullptr; // Cancel
};
