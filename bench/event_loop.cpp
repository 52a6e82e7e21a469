// bench_event_loop convert MODE OUTDIR FILE...: opens the main window, converts the files in MODE through
// the conversion window as "tonvera --convert" does, and meanwhile measures how late a 10 ms timer of the
// window's thread fires. Prints "ticks N max X ms p99 Y ms" (lateness beyond the 10 ms) and the run's
// seconds. Run under QT_QPA_PLATFORM=offscreen (or a real display) by bench/event_loop.sh.
#include "app/MainWindow.h"
#include "convert/ui/ConversionProgressWindow.h"
#include "settings/AppState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tonvera;

namespace {

// Lateness of a 10 ms precise timer, in milliseconds, from when it is started.
class LatenessProbe {
public:
    LatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            m_late.push_back(std::max(0.0, now - m_last - 10.0));
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void report(double seconds)
    {
        m_timer.stop();
        std::sort(m_late.begin(), m_late.end());
        const double max = m_late.empty() ? 0 : m_late.back();
        const double p99 = m_late.empty() ? 0 : m_late[std::min(m_late.size() - 1, m_late.size() * 99 / 100)];
        std::printf("ticks %zu max %.1f ms p99 %.1f ms seconds %.2f\n", m_late.size(), max, p99, seconds);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    std::vector<double> m_late;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 5 || args[1] != QLatin1String("convert")) {
        std::fprintf(stderr, "usage: bench_event_loop convert MODE OUTDIR FILE...\n");
        return 2;
    }
    settings::AppState state(QCoreApplication::applicationDirPath());
    app::MainWindow window(state);
    window.startUp(false);
    window.show();
    if (!window.showFileMode(args[2]))
        return 2;
    state.setOutputFolder(args[3]);
    QList<QUrl> files;
    for (const QString& file : args.mid(4))
        files << QUrl::fromLocalFile(file);
    window.addDroppedFiles(files);
    window.checkAll();

    LatenessProbe probe;
    QElapsedTimer clock;
    clock.start();
    probe.start();
    window.startConvert();
    QPointer<convert::ConversionProgressWindow> run = window.conversionWindow();
    if (!run)
        return 1;
    QObject::connect(run, &QObject::destroyed, &application, [] { QCoreApplication::quit(); });
    application.exec();
    probe.report(double(clock.nsecsElapsed()) / 1e9);
    return 0;
}
