#include "request/command/DeviceRequestThread.h"

DeviceRequestThread::DeviceRequestThread() : QThread(nullptr) {}

DeviceRequestThread::~DeviceRequestThread()
{
    // The run has ended (a worker is deleted only then); taking the lock once
    // more orders everything the run did before the destruction.
    std::lock_guard<std::recursive_mutex> lock(commandMutex);
}

void DeviceRequestThread::setCommand(Command value)
{
    std::lock_guard<std::recursive_mutex> lock(commandMutex);
    cancelHandle = value;
    command.replace(value);
}

Command DeviceRequestThread::getCommand() const
{
    std::lock_guard<std::recursive_mutex> lock(commandMutex);
    return command;
}

void DeviceRequestThread::cancel()
{
    cancelled.store(true, std::memory_order_release);
    cancelHandle.setCancelled(true);
}

bool DeviceRequestThread::isCancelled() const
{
    return cancelled.load(std::memory_order_acquire);
}

void DeviceRequestThread::run()
{
    std::lock_guard<std::recursive_mutex> lock(commandMutex);
    // A worker told to stop before it got here does nothing; so does one whose
    // request was cancelled through another copy while it waited in the queue.
    if (isCancelled() || command.isCancelled())
        return;
    execute();
}

void DeviceRequestThread::execute() {}
