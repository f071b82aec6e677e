#pragma once

#include <QString>

class Command;
class DeviceInfo;
class DeviceRecord;

// The rules that decide whether a device found on the network joins the
// project: which devices the program manages, and what happens when a device
// with the same MAC address is stored already. The manual add and the add of
// an SSDP answer (id 74) share them; their differences are the parameters.
namespace DeviceAdmission {

// The device a request asks: its address and the login sent to it. Without a
// user name and password, the project's default device login.
void setTarget(Command &command, const QString &address);
void setTarget(Command &command, const QString &address, const QString &userName,
               const QString &password);

// A device found just now: in the "all devices", "new devices" and "no group"
// smart groups, found and updated now.
void markNewlyFound(DeviceRecord &record);

// A camera or an encoder (also by a "Domaris" or "QRZ" model description) made
// by the maker.
bool isManaged(const DeviceInfo &info);

struct KnownDeviceRules
{
    int source = 0;             // what the stored record's source becomes
    bool refuseUnmoved = false; // same or no stored address: "DeviceExist" row
    bool leaveBusy = false;     // a stored device in status 6 is left alone
    bool reviveOffline = false; // at its stored address, an offline device is read again
    QString moveFailedText;     // a move that cannot be saved; empty: no text
};
KnownDeviceRules manualAddRules();
KnownDeviceRules ssdpAnswerRules();

// After InsertDevice answered that the device is stored (by its MAC address,
// else by the row at its address with its serial number; its id in the
// command's result): takes the new address and the name just read into the
// stored device, or refuses. A refusal with a text names the row of this
// project at the address ("DeviceExist"), else the stored MAC address
// ("DeviceMacExist"). 0 when the stored device was
// changed (the command then holds it as written, with status 1); otherwise an
// error code, the command's device id 0. Only source, address, name and status
// change, read and written under the database lock, so another writer's
// change to anything else is kept. No row is moved onto an address that
// another row of the same device holds, and no row takes a device that
// DeviceIdentity tells from the row's own.
int takeOverKnownDevice(Command &command, const KnownDeviceRules &rules);

// Writes the command's error part (module 1, time now) and one error-log row;
// returns `code`.
int refuse(Command &command, int code, const QString &text);

} // namespace DeviceAdmission
