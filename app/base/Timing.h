#pragma once

#include <functional>
#include <memory>

// Every fixed wait, time-out and polling period of the device and discovery
// code is written as its nominal length in milliseconds and goes through this
// one object. The program runs with the real lengths; tests install a scale
// (for example 1/100) so that the real algorithms run in a fraction of the time
// with the same number of waits and probes.
//
// The installed object is shared: every call through it holds it for as long
// as the call lasts, so a thread that is in a wait or a time-out while another
// thread installs a new object (or puts back the default) finishes with the
// object it started with, and that object ends only with its last user.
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
    // Keep the pointer only for the call it serves: a later call sees what is
    // installed then.
    static std::shared_ptr<const Timing> instance();
    // Installs a timing object for every thread; nullptr restores the default.
    static void setInstance(std::shared_ptr<const Timing> timing);

    // Shorthand for instance()->milliseconds(nominalMs).
    static int ms(int nominalMs) { return instance()->milliseconds(nominalMs); }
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
