#pragma once

#include <atomic>
#include <functional>

// Every fixed wait, time-out and polling period of the device and discovery
// code is written as its nominal length in milliseconds and goes through this
// one object. The program runs with the real lengths; tests install a scale
// (for example 1/100) so that the real algorithms run in a fraction of the time
// with the same number of waits and probes.
class Timing
{
public:
    virtual ~Timing() = default;

    // The length to actually wait for a nominal length. Never less than 1 ms
    // for a positive nominal length.
    virtual int milliseconds(int nominalMs) const;

    // Sleeps for the scaled length of a nominal wait, in steps of at most
    // 50 ms; returns false early when `cancelled` reports true.
    bool sleep(int nominalMs, const std::function<bool()> &cancelled = {}) const;

    // The process-wide timing object; the default one uses the real lengths.
    static const Timing &instance();
    // Installs a timing object (not owned; must outlive its use). nullptr
    // restores the default.
    static void setInstance(const Timing *timing);

    // Shorthand for instance().milliseconds(nominalMs).
    static int ms(int nominalMs) { return instance().milliseconds(nominalMs); }

private:
    static std::atomic<const Timing *> s_instance;
};

// A timing object that multiplies every length by a fixed factor.
class ScaledTiming : public Timing
{
public:
    explicit ScaledTiming(double factor) : m_factor(factor) {}
    int milliseconds(int nominalMs) const override;

private:
    double m_factor;
};
