#pragma once

#include <QString>

class DeviceInfo;

// Whether the device that answered at a row's address is that row's device.
//
// Promise, to every path that stores what it read at an address into an
// existing row (the refresh, the search's and manual add's take-over of a
// known row): the read goes into the row only when this says it is the same
// device. An address says where a device is, not which one: after a move, a
// DHCP lease or a swap, another camera answers there, and its name, MAC
// address and serial number must never become this row's.
//
// Two devices are told apart only by values both sides hold: the MAC
// address, compared without separators and letter case (the form stored MAC
// texts are compared in), else the serial number, trimmed. A MAC address
// that is empty, not twelve hex digits, all zero, the broadcast address or a
// multicast one (no single interface has it) counts as none. Where neither
// pair can be compared the devices count as the same, as they did before:
// a device that reports neither cannot be told from another by what it says.
namespace DeviceIdentity {

// The MAC address in the compared form (twelve lower-case hex digits); empty
// when `text` counts as none.
QString comparedMac(const QString &text);

// What the values both sides hold say of two devices: the MAC address pair
// decides where both hold one, else the serial number pair; Unknown when
// neither pair can be compared.
enum class Verdict
{
    Same,
    Other,
    Unknown
};
Verdict judge(const QString &storedMac, const QString &storedSerial, const QString &readMac,
              const QString &readSerial);
Verdict judge(const DeviceInfo &stored, const DeviceInfo &read);

// True only when a MAC address pair, else a serial number pair, is present
// on both sides and differs.
bool isOtherDevice(const QString &storedMac, const QString &storedSerial, const QString &readMac,
                   const QString &readSerial);
bool isOtherDevice(const DeviceInfo &stored, const DeviceInfo &read);

} // namespace DeviceIdentity
