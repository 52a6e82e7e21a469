// Rename: asks for a new name of the selected track. Accepted (OK) or rejected (Cancel, Close, Escape).
#pragma once
#include "widgets/BorderlessWindow.h"

#include <QLineEdit>

#include <optional>
namespace tonvera::app {

class RenameDialog : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit RenameDialog(QWidget* parent = nullptr);

    // Shows the dialog modally over owner; the typed name when OK was chosen, nothing on Cancel or Close.
    static std::optional<QString> askForName(QWidget* owner);
    QString name() const;

private:
    QLineEdit* m_name = nullptr;                     // Text1
    widgets::ImageButton* m_ok = nullptr;            // Label6
    widgets::ImageButton* m_cancel = nullptr;        // cdtomp3
};

} // namespace tonvera::app
