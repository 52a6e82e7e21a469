// The four format menu windows (frmMP3to, frmWAVto, frmWMAto, frmOGGto): a small black window with the
// four modes of one source group. Moving over an entry moves the marker ImgPointer beside it; clicking an
// entry reports its mode code. The menu cannot be dragged. MainWindow loads, places and unloads it.
#pragma once
#include "convert/Modes.h"
#include "widgets/BorderlessWindow.h"

#include <QLabel>


namespace tonvera::app {

class FormatMenu : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit FormatMenu(const modes::SourceGroup& group, QWidget* parent = nullptr);
    const modes::SourceGroup& group() const { return m_group; }

    // Shows the marker beside the entry at top (twips); it stays visible from then on.
    void pointAt(int top);


signals:
    void modeChosen(const QString& code);

protected:
    // Escape unloads the menu like every other closing case.
    void reject() override
    {
        BorderlessWindow::reject();
        deleteLater();
    }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_pointer = nullptr;   // ImgPointer: the marker beside the entry under the mouse
    const modes::SourceGroup& m_group;
};

} // namespace tonvera::app
