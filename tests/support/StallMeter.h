#pragma once

#include <QElapsedTimer>
#include <QTimer>

// How long the thread that makes it (the GUI thread) stood still: the largest
// gap between ticks of a timer on it, since start() or the last restart().
class StallMeter
{
public:
    explicit StallMeter(int intervalMs = 10)
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longestMs = qMax(m_longestMs, m_sinceTick.restart()); });
    }
    void start()
    {
        restart();
        m_timer.start();
    }
    void restart()
    {
        m_longestMs = 0;
        m_sinceTick.start();
    }
    qint64 longestMs() const { return m_longestMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestMs = 0;
};
