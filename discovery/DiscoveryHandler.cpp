#include "discovery/DiscoveryHandler.h"

#include "discovery/UPnP.h"
#include "request/command/ThreadStop.h"

DiscoveryHandler::DiscoveryHandler() : QObject(nullptr)
{
    makeUPnP();
}

DiscoveryHandler::~DiscoveryHandler()
{
    stop();
    delete m_upnp;
}

void DiscoveryHandler::makeUPnP()
{
    m_upnp = new UPnP;
    connect(m_upnp, &UPnP::sendToDiscoveryHandler, this,
            &DiscoveryHandler::sendToDiscoveryInterface);
}

void DiscoveryHandler::start()
{
    m_upnp->start();
}

void DiscoveryHandler::stop()
{
    m_upnp->stop();
    if (!m_upnp->stillRunning())
        return;
    m_upnp->releaseInstance();
    if (!waitOrRelease(m_upnp, QDeadlineTimer(0), QStringLiteral("UPnP receive thread")))
        makeUPnP();
}

void DiscoveryHandler::restart()
{
    stop();
    start();
}
