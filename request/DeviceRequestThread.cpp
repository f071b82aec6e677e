#include "request/DeviceRequestThread.h"

#include "request/CommandId.h"

DeviceRequestThread::DeviceRequestThread() : QThread(nullptr) {}

DeviceRequestThread::~DeviceRequestThread() = default;

void DeviceRequestThread::setCommand(Command value)
{
    command = std::move(value);
}

Command DeviceRequestThread::getCommand() const
{
    return command;
}

void DeviceRequestThread::cancel()
{
    cancelled.store(true, std::memory_order_release);
    command.setCancelled(true);
}

bool DeviceRequestThread::isCancelled() const
{
    return cancelled.load(std::memory_order_acquire);
}

void DeviceRequestThread::run()
{
    // A worker told to stop before it got here does nothing; so does one whose
    // request was cancelled through another copy while it waited in the queue.
    if (isCancelled() || command.isCancelled())
        return;
    execute();
}

void DeviceRequestThread::execute()
{
    switch (command.commandId()) {
    // case CommandId::Refresh: case CommandId::RefreshDevice: refreshDevice(); break; ...
    default:
        break;
    }
}
