#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The process-wide lock that lets one device HTTP exchange run at a time. It is
// recursive for the thread that holds it, and fair: threads get it in the
// order they asked for it, so ten refresh workers queue instead of starving one
// of them.
class NetworkManager
{
public:
    virtual ~NetworkManager();

    // The single instance, created on first use (safe from any thread).
    static NetworkManager *instance();
    static bool createInstance();
    // Called once by the program entry at exit; no device request may run
    // after it.
    static void deleteInstance();

    // Blocks until the calling thread holds the lock. The URL names the
    // request in debug output only.
    bool lock(const QString &url);
    // As lock(), but gives up (false, lock not taken) as soon as `abandoned`
    // reports true; it is polled every few milliseconds while waiting.
    bool lock(const QString &url, const std::function<bool()> &abandoned);
    bool unlock(const QString &url);

private:
    NetworkManager() = default;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread::id m_owner;
    int m_depth = 0;
    std::deque<std::uint64_t> m_waiting;
    std::uint64_t m_nextTicket = 0;
};

// Holds NetworkManager's lock for one scope; released on every way out.
class NetworkLockGuard
{
public:
    NetworkLockGuard(const QString &url, const std::function<bool()> &abandoned);
    ~NetworkLockGuard();
    NetworkLockGuard(const NetworkLockGuard &) = delete;
    NetworkLockGuard &operator=(const NetworkLockGuard &) = delete;

    bool held() const { return m_held; }

private:
    QString m_url;
    bool m_held = false;
};
