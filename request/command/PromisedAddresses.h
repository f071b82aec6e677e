#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

// The addresses that moves still queued or running are to give their
// devices: a Set IP Range move (27) always, a Save (39) when it gives a new
// address. The project database holds a device's new address only once its
// worker has ended, and a device that reboots into it answers nothing in
// between; this record is what stands for the address meanwhile.
//
// Promise: while a move that was accepted for address X has not had its
// result taken, no other move is accepted for X (the configuration
// processor's in-use checks of 27 and 39, the settings panel's check before
// it sends) and Set IP Range's sweep never offers X. An entry is made when
// the move is accepted (stored busy and queued), removed when its result is
// taken whatever the outcome, and the whole record goes with the login
// (the configuration processor that owns it) and at CloseApplication.
//
// Every entry is made and removed in the GUI thread. The lock is held only
// around the container's own operations, never during a probe, a database
// call or a signal, so a look-up (the sweep's, on the GUI thread) never
// waits for more than one such operation.
class PromisedAddresses
{
public:
    // The device whose move holds an address, as stored when the move was
    // accepted.
    struct Holder
    {
        int deviceId = 0;
        QString name;
        QString presentAddress;
    };

    // Enters `address` for `holder`'s move; false, and nothing entered, when
    // another move holds it already.
    bool promise(quint32 address, const Holder &holder);
    // The result of `deviceId`'s move to `address` was taken: the address is
    // free of that promise. A promise of another device stays.
    void release(quint32 address, int deviceId);
    void clear();

    std::optional<Holder> holder(quint32 address) const;
    // Every promised address with the device whose move holds it, as now: a
    // copy a worker can read off the GUI thread after this record is gone.
    QHash<quint32, int> deviceIds() const;
    bool isPromised(quint32 address) const { return holder(address).has_value(); }
    // The refusal of another move to `address` ("... is being given to ...;
    // nothing was sent to the device."), or the empty text when no move
    // holds it.
    QString refusal(quint32 address) const;
    // The same for an address text; the empty text for one that is none.
    QString refusal(const QString &address) const;

private:
    mutable QMutex mutex;
    QHash<quint32, Holder> holders;
};
