#include "device/NetworkManager.h"

#include "app/base/Timing.h"

#include <algorithm>
#include <chrono>

namespace {
std::mutex instanceMutex;
NetworkManager *theInstance = nullptr;

// How often a waiting thread looks whether its caller still wants the lock.
constexpr int abandonPollMs = 10;
} // namespace

NetworkManager::~NetworkManager() = default;

NetworkManager *NetworkManager::instance()
{
    createInstance();
    std::lock_guard<std::mutex> guard(instanceMutex);
    return theInstance;
}

bool NetworkManager::createInstance()
{
    std::lock_guard<std::mutex> guard(instanceMutex);
    if (!theInstance)
        theInstance = new NetworkManager;
    return true;
}

void NetworkManager::deleteInstance()
{
    std::lock_guard<std::mutex> guard(instanceMutex);
    delete theInstance;
    theInstance = nullptr;
}

bool NetworkManager::lock(const QString &url)
{
    return lock(url, {});
}

bool NetworkManager::lock(const QString &, const std::function<bool()> &abandoned)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    if (m_depth > 0 && m_owner == self) {
        ++m_depth;
        return true;
    }
    const std::uint64_t ticket = m_nextTicket++;
    m_waiting.push_back(ticket);
    for (;;) {
        if (m_depth == 0 && m_waiting.front() == ticket) {
            m_waiting.pop_front();
            m_owner = self;
            m_depth = 1;
            // The next in line may be waiting for a turn that is now its own
            // only after this one ends; nothing to wake yet.
            return true;
        }
        if (abandoned && abandoned()) {
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), ticket));
            // The one behind may have become first in line.
            m_changed.notify_all();
            return false;
        }
        if (abandoned)
            m_changed.wait_for(guard, std::chrono::milliseconds(Timing::ms(abandonPollMs)));
        else
            m_changed.wait(guard);
    }
}

bool NetworkManager::unlock(const QString &)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_depth > 0 && m_owner == std::this_thread::get_id() && --m_depth == 0) {
        m_owner = std::thread::id();
        m_changed.notify_all();
    }
    return true;
}

NetworkLockGuard::NetworkLockGuard(const QString &url, const std::function<bool()> &abandoned)
    : m_url(url)
{
    m_held = NetworkManager::instance()->lock(url, abandoned);
}

NetworkLockGuard::~NetworkLockGuard()
{
    if (m_held)
        NetworkManager::instance()->unlock(m_url);
}
