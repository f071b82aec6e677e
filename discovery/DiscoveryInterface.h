#pragma once

#include <QObject>
#include <QString>

class DiscoveryHandler;

// What the discovery processor holds of the SSDP search.
class DiscoveryInterface : public QObject
{
    Q_OBJECT

public:
    DiscoveryInterface();
    ~DiscoveryInterface() override;

    void startDiscovery();
    void stopDiscovery();
    void restartDiscovery();

    DiscoveryHandler *handler() const { return m_handler; }

signals:
    // One SSDP answer as text, and the address that sent it.
    void notifyDeviceDiscovered(QString upnpData, QString sender);

private:
    DiscoveryHandler *m_handler;
};
