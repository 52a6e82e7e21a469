/*
 * Renders the program's windows to PNG files for the --screenshot option. everyWindow lists one
 * factory per window; each factory builds its window over the main window, filling in sample
 * content where an empty window would show little. renderAll builds and starts the main window and
 * renders it, then makes, renders and deletes each listed window in order. Each file is named
 * after the window's object name, so two windows with the same object name write the same file and
 * the later one overwrites the earlier.
 */
#include "app/Screenshots.h"

#include "app/MainWindow.h"
#include "app/RenameDialog.h"
#include "app/FormatMenu.h"
#include "app/AboutWindow.h"
#include "widgets/Modal.h"
#include "app/NoDriveDialog.h"
#include "app/HelpWindow.h"
#include "convert/ui/ConversionProgressWindow.h"
#include "settings/AppState.h"
#include "settings/ui/FolderChooser.h"
#include "settings/ui/FormatsDialog.h"
#include "settings/ui/LookupDialog.h"
#include "settings/ui/OptionsWindow.h"
#include "cd/ui/DeleteUnfinishedQuestion.h"
#include "cd/ui/RipProgressWindow.h"
#include "tools/transform/ui/TransformWindow.h"
#include "cd/ui/CdPlayerWindow.h"
#include "cd/ui/NoAudioCdDialog.h"
#include "components/visual/Visualizer.h"
#include "metadata/ui/ReleaseChooser.h"
#include "tools/player/ui/MediaPlayerWindow.h"
#include "tools/tags/ui/TagEditorWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>
#include <functional>
#include <memory>

namespace tonvera::app::screenshots {

// Add a window with one line here.
std::vector<std::function<QWidget*(QWidget* mainWindow)>> everyWindow(settings::AppState& state)
{
    using modes::SourceGroups;
    // The four FormatMenu entries index SourceGroups 0 to 3 directly.
    std::vector<std::function<QWidget*(QWidget* mainWindow)>> list{
        [](QWidget* main) { return new FormatMenu(SourceGroups[0], main); },
        [](QWidget* main) { return new FormatMenu(SourceGroups[1], main); },
        [](QWidget* main) { return new FormatMenu(SourceGroups[2], main); },
        [](QWidget* main) { return new FormatMenu(SourceGroups[3], main); },
        [](QWidget* main) { return new AboutWindow(main); },
        [](QWidget* main) { return new RenameDialog(main); },
        [](QWidget* main) { return new convert::ConversionProgressWindow({}, main); },
        [](QWidget* main) { return new NoDriveDialog(main); },
        [](QWidget* main) { return new HelpWindow(main); },
        [&state](QWidget* main) { return new settings::OptionsWindow(state, main); },
        [](QWidget* main) { return new settings::FolderChooser(main); },
        [&state](QWidget* main) { return new settings::FormatsDialog(state.targetQualities(), main); },
        [&state](QWidget* main) { return new settings::LookupDialog(state.lookupOptions(), state.serviceOverrides().names(), main); },
        [](QWidget* main) {
            // The "More formats" menu as the main window builds it, with its FLAC submenu opened beside it.
            auto* copy = new QWidget(main, Qt::Window);
            // The menu and its FLAC submenu are moved into a top-level window sized to hold both
            // side by side: the width is the sum of their widths and the height is the taller of
            // the two. E.g. a 200x300 menu and a 180x120 submenu give a 380x300 window, with the
            // submenu at x=200.
            QMenu* menu = MainWindow::makeMoreFormatsMenu(copy);
            copy->setObjectName(QStringLiteral("mnuMoreFormats"));
            auto* sub = menu->findChild<QMenu*>(QStringLiteral("mnuFLACto"));
            const QSize size = menu->sizeHint(), subSize = sub->sizeHint();
            copy->resize(size.width() + subSize.width(), qMax(size.height(), subSize.height()));
            menu->setParent(copy, Qt::Widget);
            sub->setParent(copy, Qt::Widget);
            menu->setGeometry(QRect(QPoint(0, 0), size));
            sub->setGeometry(QRect(QPoint(size.width(), 0), subSize));
            menu->show();
            sub->show();
            return copy;
        },
        [](QWidget* main) {
            // Fixed sample values: 0.42 of 1.0 done on track 2 of 5, so the window shows a run in
            // progress rather than its empty start.
            auto* window = new cd::RipProgressWindow(main);
            window->changeProgress(QStringLiteral("Extracting track Track 2.wav"), 0.42f, 1.0f);
            window->showTrackNumber(2, 5);
            window->showReadState(QStringLiteral("Secure: track 2, re-read 1"));
            return window;
        },
        [](QWidget* main) { return new cd::DeleteUnfinishedQuestion(main); },
        [](QWidget*) { return new tonvera::transform::TransformWindow(); },
        [](QWidget* main) { return new tonvera::player::MediaPlayerWindow(QString(), main); },
        [](QWidget* main) { return new tonvera::tags::TagEditorWindow(QString(), main); },
        [](QWidget* main) { return cd::CdPlayerWindow::forScreenshot(main); },
        [](QWidget* main) { return new cd::NoAudioCdDialog(main); },
        [](QWidget* main) { return metadata::ReleaseChooser::forScreenshot(main); },
    };
    // Adds one extra player window per visualizer mode, each given an object name ending in that
    // mode's name so that their PNGs do not overwrite one another.
    for (int mode = 0; mode < tonvera::visual::ModeCount; ++mode)
        list.push_back([mode](QWidget* main) {
            QWidget* window = tonvera::player::MediaPlayerWindow::forScreenshot(mode, main);
            window->setObjectName("frmMP3Player-" + tonvera::visual::modeNames().at(mode));
            return window;
        });
    return list;
}

namespace {

// WA_DontShowOnScreen lets the window be shown, laid out and grabbed without appearing on the
// desktop, and processEvents runs pending layout and paint events before the grab. The function
// returns false only when the PNG cannot be saved.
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

int renderAll(const QString& path, settings::AppState& state)
{
    QDir dir(QFileInfo(path).absoluteFilePath());  // start-up changes the current folder
    // mkpath(".") creates the folder and any missing parents; if that fails, nothing is rendered
    // and 1 is returned.
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    int failures = 0;
    MainWindow main(state);
    // Start-up shows NoDriveDialog modally on a machine without CD drives; here it is rendered with the others.
    tonvera::widgets::setModalHandlerForTesting([](QDialog*) { return 0; });
    main.startUp();
    // Clearing the handler restores exec() for everything after start-up.
    tonvera::widgets::setModalHandlerForTesting({});
    failures += render(&main, dir) ? 0 : 1;
    for (const auto& make : everyWindow(state)) {
        // Each window is deleted right after its render and before the next one is made.
        std::unique_ptr<QWidget> window(make(&main));
        failures += render(window.get(), dir) ? 0 : 1;
    }
    return failures;
}

} // namespace tonvera::app::screenshots
