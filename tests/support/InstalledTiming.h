#pragma once

#include "app/base/Timing.h"

#include <memory>
#include <utility>

// A timing object installed for as long as this lives; the one installed
// before is put back at the end, also when a check fails and the test
// function returns early. Timing shares what it installs, so a server or
// worker thread still in a wait when this ends finishes that wait with this
// object, and its next wait has the one put back.
class InstalledTiming
{
public:
    // Every length multiplied by `scale`.
    explicit InstalledTiming(double scale) : InstalledTiming(std::make_shared<ScaledTiming>(scale))
    {
    }
    // nullptr: the real lengths.
    explicit InstalledTiming(std::shared_ptr<const Timing> timing) : m_previous(Timing::instance())
    {
        Timing::setInstance(std::move(timing));
    }
    ~InstalledTiming() { Timing::setInstance(std::move(m_previous)); }

    InstalledTiming(const InstalledTiming &) = delete;
    InstalledTiming &operator=(const InstalledTiming &) = delete;

private:
    std::shared_ptr<const Timing> m_previous;
};
