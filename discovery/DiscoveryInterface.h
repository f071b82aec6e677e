#pragma once

#include "discovery/DiscoveryHandler.h"

#include <QObject>
#include <QString>

// What the discovery processor holds of the SSDP search.
class DiscoveryInterface : public QObject
{
    Q_OBJECT

public:
    DiscoveryInterface();
    ~DiscoveryInterface() override;

    void startDiscovery() { m_handler->start(); }
    void stopDiscovery() { m_handler->stop(); }
    void restartDiscovery() { m_handler->restart(); }

    DiscoveryHandler *handler() const { return m_handler; }

signals:
    // One SSDP answer as text, and the address that sent it.
    void notifyDeviceDiscovered(QString upnpData, QString sender);

private:
    DiscoveryHandler *m_handler;
};
