// How late a 10 ms precise timer of the calling thread's event loop fires: the measure of a window that
// stays responsive while work goes on. Lateness is the time past the interval, in milliseconds.
#pragma once
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

class LatenessProbe {
public:
    LatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(IntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_late.push_back(std::max(0.0, double(now - m_last) / 1e6 - IntervalMs));
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // Stops and prints "ticks N max M.MM p99 P.PP mean A.AA" followed by note; false with no tick.
    bool report(const char* note = "")
    {
        m_timer.stop();
        if (m_late.empty())
            return false;
        std::sort(m_late.begin(), m_late.end());
        const double p99 = m_late[std::min(m_late.size() - 1, size_t(double(m_late.size()) * 0.99))];
        double sum = 0;
        for (double l : m_late)
            sum += l;
        std::printf("ticks %zu max %.2f p99 %.2f mean %.2f%s\n", m_late.size(), m_late.back(), p99,
                    sum / double(m_late.size()), note);
        return true;
    }

private:
    static constexpr int IntervalMs = 10;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_late;
};
