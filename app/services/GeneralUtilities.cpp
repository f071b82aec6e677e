#include "app/services/GeneralUtilities.h"

#include "app/base/FirmwareVersion.h"
#include "app/base/LocalNetwork.h"
#include "app/base/TableText.h"
#include "app/services/DeviceDetails.h"
#include "request/command/Command.h"

#include <mutex>

namespace {
std::mutex instanceMutex;
GeneralUtilities *theInstance = nullptr;
} // namespace

GeneralUtilities *GeneralUtilities::instance()
{
    // A worker thread may be the first to ask.
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!theInstance)
        theInstance = new GeneralUtilities;
    return theInstance;
}

void GeneralUtilities::deleteInstance()
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    delete theInstance;
    theInstance = nullptr;
}

int GeneralUtilities::getMaxDeviceRefreshThreads()
{
    constexpr int fallback = 10;
    const QString text =
        tableText(TextSection::ControllerModule, "MaxDeviceRefreshThreads").trimmed();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return fallback;
    // A pool of no workers would never run a refresh.
    return value < 1 ? 1 : value;
}

// --- forwards ---
