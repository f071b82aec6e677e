#include "app/base/Timing.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// The installed object; empty for the default. Read and written only with
// the atomic shared_ptr functions, so that a reader gets its share of the
// object before a writer can drop the one it replaces. Never destroyed:
// threads cut loose from their owners may still wait while the process ends.
std::shared_ptr<const Timing> &installed()
{
    static auto *const timing = new std::shared_ptr<const Timing>;
    return *timing;
}

} // namespace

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

std::shared_ptr<const Timing> Timing::instance()
{
    static const auto *const realTiming = new std::shared_ptr<const Timing>(new Timing);
    std::shared_ptr<const Timing> current = std::atomic_load(&installed());
    return current ? current : *realTiming;
}

void Timing::setInstance(std::shared_ptr<const Timing> timing)
{
    std::atomic_store(&installed(), std::move(timing));
}

int ScaledTiming::milliseconds(int nominalMs) const
{
    if (nominalMs <= 0)
        return 0;
    return std::max(1, static_cast<int>(std::lround(nominalMs * m_factor)));
}
