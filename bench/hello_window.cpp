// The yardstick of bench/window_start.sh: the smallest Qt Widgets window, built with the same Qt and flags.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.setWindowTitle(QStringLiteral("hello"));
    window.show();
    return QApplication::exec();
}
