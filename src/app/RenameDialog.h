// Rename: asks for a new name of the selected track. Accepted (OK) or rejected (Cancel, Close, Escape);
// the caller reads Text1.
#pragma once
#include "widgets/BorderlessWindow.h"

#include <QLineEdit>

class RenameDialog : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit RenameDialog(QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;
    tonvera::widgets::ImageButton* Label6 = nullptr;  // OK
    tonvera::widgets::ImageButton* cdtomp3 = nullptr; // Cancel
};
