// tonvera: the desktop program. "tonvera --screenshot DIR" renders every window to DIR and exits.
#include "app/Form1.h"
#include "app/Screenshots.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tonvera"));
    QApplication::setApplicationVersion(QStringLiteral(TONVERA_VERSION));

    const QStringList args = QApplication::arguments();
    const qsizetype shot = args.indexOf(QStringLiteral("--screenshot"));
    if (shot >= 0) {
        if (shot + 1 >= args.size()) {
            std::fprintf(stderr, "usage: tonvera --screenshot DIR\n");
            return 2;
        }
        const int failures = screenshots::renderAll(args.at(shot + 1));
        if (failures)
            std::fprintf(stderr, "tonvera: %d window(s) could not be written to %s\n", failures,
                         qPrintable(args.at(shot + 1)));
        return failures ? 1 : 0;
    }

    Form1 window;
    window.Form_Load();
    window.show();
    return app.exec();
}
