#include "app/base/Timing.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>

std::atomic<const Timing *> Timing::s_instance{nullptr};

int Timing::milliseconds(int nominalMs) const
{
    return nominalMs;
}

bool Timing::sleep(int nominalMs, const std::function<bool()> &cancelled) const
{
    const int total = milliseconds(nominalMs);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (cancelled && cancelled())
            return false;
        const qint64 left = total - clock.elapsed();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 50)));
    }
}

const Timing &Timing::instance()
{
    static const Timing realTiming;
    const Timing *current = s_instance.load(std::memory_order_acquire);
    return current ? *current : realTiming;
}

void Timing::setInstance(const Timing *timing)
{
    s_instance.store(timing, std::memory_order_release);
}

int ScaledTiming::milliseconds(int nominalMs) const
{
    if (nominalMs <= 0)
        return 0;
    return std::max(1, static_cast<int>(std::lround(nominalMs * m_factor)));
}
