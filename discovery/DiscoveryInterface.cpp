#include "discovery/DiscoveryInterface.h"

#include "discovery/DiscoveryHandler.h"

DiscoveryInterface::DiscoveryInterface() : QObject(nullptr), m_handler(new DiscoveryHandler)
{
    connect(m_handler, &DiscoveryHandler::sendToDiscoveryInterface, this,
            &DiscoveryInterface::notifyDeviceDiscovered);
}

DiscoveryInterface::~DiscoveryInterface()
{
    delete m_handler;
}
