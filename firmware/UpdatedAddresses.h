#pragma once

#include <QString>

// The addresses of the devices whose firmware is being updated now, as the
// file server sees their connections (a device behind a router has the
// router's address). The firmware processor adds a device's address when the
// update's worker starts and removes it when the worker has ended, whatever
// the outcome; the file server gives each such address a share of its slots
// (HttpServer::PerUpdateConnections for each update counted there) that no
// one else can take from it.
//
// Counted: two updates of one address (two devices behind one router, or a
// device updated again) hold it until both have ended, and give it two
// shares. Safe from any thread.
class UpdatedAddresses
{
public:
    // The textual IPv4 address of a device (anything else is ignored).
    static void begin(const QString &address);
    static void end(const QString &address);

    // `address`: IPv4, host order.
    static bool contains(quint32 address);
    // The updates counted at `address` now (0: not being updated).
    static int updates(quint32 address);
    // Forgets every address (the server has stopped).
    static void clear();
    // Addresses held now.
    static int count();
};
