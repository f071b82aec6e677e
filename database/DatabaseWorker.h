#pragma once

#include "request/command/DeviceRequestThread.h"

// The worker of the database processor: marks the project's devices for a
// refresh, off the GUI thread.
class DatabaseWorker : public DeviceRequestThread
{
    Q_OBJECT

protected:
    void execute() override;

    void markDevicesForRefresh();
};
