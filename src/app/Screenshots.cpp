#include "app/Screenshots.h"

#include "app/MainWindow.h"
#include "app/RenameDialog.h"
#include "app/FormatMenu.h"
#include "app/AboutWindow.h"
#include "widgets/Modal.h"
#include "app/NoDriveDialog.h"
#include "convert/ui/ConversionProgressWindow.h"
#include "app/modGeneral.h"
#include "settings/ui/FolderChooser.h"
#include "settings/ui/OptionsWindow.h"
#include "cd/ui/DeleteUnfinishedQuestion.h"
#include "cd/ui/RipProgressWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <functional>
#include <memory>

namespace screenshots {

namespace {
// Every window of the program, made as it first appears. Add a window with one line here.
std::vector<std::function<QWidget*(QWidget* mainWindow)>> windows()
{
    using modes::SourceGroups;
    return {
        [](QWidget* main) { return new FormatMenu(SourceGroups[0], main); },
        [](QWidget* main) { return new FormatMenu(SourceGroups[1], main); },
        [](QWidget* main) { return new FormatMenu(SourceGroups[2], main); },
        [](QWidget* main) { return new FormatMenu(SourceGroups[3], main); },
        [](QWidget* main) { return new AboutWindow(main); },
        [](QWidget* main) { return new RenameDialog(main); },
        [](QWidget* main) { return new ConversionProgressWindow(nullptr, [] { return QString(); }, [] { return QString(); }, main); },
        [](QWidget* main) { return new NoDriveDialog(main); },
        [](QWidget* main) { return new OptionsWindow(modGeneral::strAppPath, main); },
        [](QWidget* main) { return new FolderChooser(main); },
        [](QWidget* main) { return new RipProgressWindow(main); },
        [](QWidget* main) { return new DeleteUnfinishedQuestion(main); },
    };
}

bool render(QWidget* window, const QDir& dir)
{
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    QApplication::processEvents();
    const bool ok = window->grab().save(dir.filePath(window->objectName() + QStringLiteral(".png")));
    window->hide();
    return ok;
}
} // namespace

int renderAll(const QString& path)
{
    QDir dir(QFileInfo(path).absoluteFilePath());  // start-up changes the current folder
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    int failures = 0;
    MainWindow main;
    // Start-up shows NoDriveDialog modally on a machine without CD drives; here it is rendered with the others.
    tonvera::widgets::setModalHandlerForTesting([](QDialog*) { return 0; });
    main.Form_Load();
    tonvera::widgets::setModalHandlerForTesting({});
    failures += render(&main, dir) ? 0 : 1;
    for (const auto& make : windows()) {
        std::unique_ptr<QWidget> window(make(&main));
        failures += render(window.get(), dir) ? 0 : 1;
    }
    return failures;
}

} // namespace screenshots
