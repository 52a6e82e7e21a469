#include "app/Screenshots.h"

#include "app/Form1.h"
#include "app/Form4.h"
#include "app/FormatMenu.h"
#include "app/about.h"
#include "widgets/Modal.h"
#include "app/frmDriver.h"
#include "convert/ui/frmMP3WAVProgress.h"
#include "app/modGeneral.h"
#include "settings/ui/browse.h"
#include "settings/ui/options.h"
#include "cd/ui/Form6.h"
#include "cd/ui/frmprogress.h"
#include "components/visual/Visualizer.h"
#include "tools/player/ui/frmMP3Player.h"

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
    std::vector<std::function<QWidget*(QWidget* mainWindow)>> list{
        [](QWidget* main) { return new FormatMenu(SourceGroups[0], main); },
        [](QWidget* main) { return new FormatMenu(SourceGroups[1], main); },
        [](QWidget* main) { return new FormatMenu(SourceGroups[2], main); },
        [](QWidget* main) { return new FormatMenu(SourceGroups[3], main); },
        [](QWidget* main) { return new about(main); },
        [](QWidget* main) { return new Form4(main); },
        [](QWidget* main) { return new frmMP3WAVProgress(nullptr, [] { return QString(); }, [] { return QString(); }, main); },
        [](QWidget* main) { return new frmDriver(main); },
        [](QWidget* main) { return new options(modGeneral::strAppPath, main); },
        [](QWidget* main) { return new browse(main); },
        [](QWidget* main) { return new frmprogress(main); },
        [](QWidget* main) { return new Form6(main); },
        [](QWidget* main) { return new tonvera::player::frmMP3Player(QString(), main); },
    };
    for (int mode = 0; mode < tonvera::visual::ModeCount; ++mode)
        list.push_back([mode](QWidget* main) {
            QWidget* window = tonvera::player::frmMP3Player::forScreenshot(mode, main);
            window->setObjectName("frmMP3Player-" + tonvera::visual::modeNames().at(mode));
            return window;
        });
    return list;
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
    Form1 main;
    // Start-up shows frmDriver modally on a machine without CD drives; here it is rendered with the others.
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
