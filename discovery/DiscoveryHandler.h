#pragma once

#include <QObject>
#include <QString>

class UPnP;

// Holds the search object and relays its answers. When a stop leaves the
// receive thread running, that object is cut loose (it deletes itself once its
// thread ends) and a fresh one takes its place.
class DiscoveryHandler : public QObject
{
    Q_OBJECT

public:
    DiscoveryHandler();
    ~DiscoveryHandler() override;

    void start();
    void stop();
    void restart();

    UPnP *upnp() const { return m_upnp; }

signals:
    void sendToDiscoveryInterface(QString upnpData, QString sender);

private:
    void makeUPnP();

    UPnP *m_upnp = nullptr;
};
