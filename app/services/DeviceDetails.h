#pragma once

#include <QString>
#include <QStringList>

class Command;

// What a device's description says about it.
namespace DeviceDetails {

// The six element names read from a device's description (name, MAC address,
// model name, serial number, manufacturer, model description), joined with "|".
QString tags();
// Stores the six "|"-joined values of the command's result (as
// XmlValueReader::values writes them: a "|" inside a value long-escaped) into
// its DeviceInfo and sets the device type from them. An empty result, or one
// whose fields are all empty, changes nothing.
void store(Command &command);
// The same from the six values as read (XmlValueReader::valueList).
void store(Command &command, const QStringList &values);

} // namespace DeviceDetails
