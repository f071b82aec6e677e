#include "request/ProcessorFactory.h"

#include "database/DatabaseRequestProcessor.h"
#include "firmware/FirmwareRequestProcessor.h"
#include "request/AppRequestProcessor.h"
#include "request/UnavailableProcessors.h"

// A processor that is not part of the program yet is stood in for by one that
// refuses its work (UnavailableProcessors.h); each line below names the class
// that does the work once it exists.
ProcessorFactory ProcessorFactory::defaults()
{
    ProcessorFactory f;
    f.app = [] { return new AppRequestProcessor; };
    f.refresh = [] { return new UnavailableRefreshProcessor; };
    f.configuration = [] { return new UnavailableRefreshSource(QStringLiteral("configuration")); };
    f.discovery = [] { return new UnavailableRefreshSource(QStringLiteral("discovery")); };
    f.database = [] { return new DatabaseRequestProcessor; };
    f.firmware = [] { return new FirmwareRequestProcessor; };
    return f;
}
