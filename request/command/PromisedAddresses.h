#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The addresses that moves are to give their devices: a Set IP Range move
// (27) always, a Save (39) when it gives a new address. The project database
// holds a device's new address only once its worker's result is taken, and a
// device that reboots into it answers nothing in between; this record is what
// stands for the address meanwhile.
//
// Promise: while a move that was accepted for address X has not had its
// result taken, no move of another device is accepted for X (the
// configuration processor's in-use checks of 27 and 39, the settings panel's
// check before it sends) and Set IP Range's sweep never offers X. An entry is
// made when the move is accepted (stored busy and queued) and removed when
// its result is taken, with two exceptions that keep it:
// - a move whose device accepted the address step (SetNetworkInterfaces
//   answered) and which failed after it: the device may take X at its next
//   restart;
// - a move whose worker had started when its login ended (a logout, a project
//   switch): whether it sent anything is unknown, and no result is taken.
// A kept entry is let go of when the holder's row holds X (a refresh, a
// search or a restart found the device there, or a later move gave it), when
// the holder's row is removed, or when a later move of that device had its
// address step accepted. Not when the device answers at its old address: it
// may hold X for its next boot.
//
// The record belongs to the program's run (program()), not to a login: the
// processors, the controller and the window are made anew at each login and
// reach the same one. Restarting the program forgets it.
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
        // No result of the move will be taken: see the class comment.
        bool kept = false;
    };

    // Where a device's row is now, in any project: `found` false when the row
    // is gone; `read` false when the database could not say (the entry stays).
    struct Row
    {
        bool read = false;
        bool found = false;
        QString address;
    };
    using RowReader = std::function<Row(int deviceId)>;

    // The one record of the program's run.
    static std::shared_ptr<PromisedAddresses> program();

    // Enters `address` for `holder`'s move; false, and nothing entered, when
    // another move holds it already. An entry kept for the same device is
    // taken over by the new move.
    bool promise(quint32 address, const Holder &holder);
    // The result of `deviceId`'s move to `address` was taken: the address is
    // free of that promise. A promise of another device stays.
    void release(quint32 address, int deviceId);
    // No result of `deviceId`'s move to `address` will be taken (see the
    // class comment): the entry stays until the device is found there.
    void keep(quint32 address, int deviceId);
    // A later move of `deviceId` had its address step accepted: the device
    // holds `address` now, no other address it was promised earlier.
    void releaseKeptOf(int deviceId, quint32 address);
    void clear();

    // How kept entries are checked against the holder's row (the
    // configuration processor installs the database's reader). Without one
    // they stay until released by a move.
    void setRowReader(RowReader reader);

    // The look-ups first let go of kept entries whose holder's row holds the
    // address or is gone (one database read per kept entry; none when there
    // is none).
    std::optional<Holder> holder(quint32 address) const;
    // Every promised address with the device whose move holds it, as now: a
    // copy a worker can read off the GUI thread.
    QHash<quint32, int> deviceIds() const;
    bool isPromised(quint32 address) const { return holder(address).has_value(); }
    // The refusal of a move of device `movingDeviceId` to `address` ("... is
    // being given to ...; nothing was sent to the device."), or the empty
    // text when no move holds it or the one holding it is kept for that same
    // device (0: for none).
    QString refusal(quint32 address, int movingDeviceId = 0) const;
    // The same for an address text; the empty text for one that is none.
    QString refusal(const QString &address, int movingDeviceId = 0) const;

private:
    void settleKept() const;

    mutable QMutex mutex;
    mutable QHash<quint32, Holder> holders;
    RowReader rowReader;
};
