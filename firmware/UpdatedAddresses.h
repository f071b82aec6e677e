#pragma once

#include <QString>

// The addresses of the devices whose firmware is being updated now, as the
// file server sees their connections (a device behind a router has the
// router's address). The firmware processor adds a device's address when its
// update starts and removes it when the update's worker has ended, whatever
// the outcome; the file server never closes a transfer to such an address to
// make room, and lets connections from it take a slot from anyone else first.
//
// Counted: two updates of one address (two devices behind one router, or a
// device updated again) hold it until both have ended. Safe from any thread.
class UpdatedAddresses
{
public:
    // The textual IPv4 address of a device (anything else is ignored).
    static void begin(const QString &address);
    static void end(const QString &address);

    // `address`: IPv4, host order.
    static bool contains(quint32 address);
    // Forgets every address (the server has stopped).
    static void clear();
    // Addresses held now.
    static int count();
};
