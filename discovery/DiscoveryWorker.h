#pragma once

#include "device/DeviceWorker.h"

// The worker of the discovery processor: reads the description of a device
// that answered a search and admits it to the project.
class DiscoveryWorker : public DeviceWorker
{
    Q_OBJECT

protected:
    void execute() override;

    void addDiscoveredDevice();
};
