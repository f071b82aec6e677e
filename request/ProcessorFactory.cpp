#include "request/ProcessorFactory.h"

#include "database/DatabaseRequestProcessor.h"
#include "device/DeviceConfigProcessor.h"
#include "device/DeviceRefreshProcessor.h"
#include "discovery/DiscoveryProcessor.h"
#include "firmware/FirmwareRequestProcessor.h"
#include "request/AppRequestProcessor.h"

// The program's own processors; tests give RequestProcessor other makers.
ProcessorFactory ProcessorFactory::defaults()
{
    ProcessorFactory f;
    f.app = [] { return new AppRequestProcessor; };
    f.refresh = [] { return new DeviceRefreshProcessor; };
    f.configuration = [] { return new DeviceConfigProcessor; };
    f.discovery = [] { return new DiscoveryProcessor; };
    f.database = [] { return new DatabaseRequestProcessor; };
    f.firmware = [] { return new FirmwareRequestProcessor; };
    return f;
}
