#pragma once

#include <QString>

// The firmware version rules of the devices.
namespace FirmwareVersion {

// False for versions below 1.7, whose configuration options are limited.
bool isSupported(const QString &version);
// "1.7.12-beta" gives "1.7.12", "1.2*3" and "2_1_3" give "1.2.3" and "2.1.3";
// a text without "." or "_" gives the empty text.
QString normalize(const QString &text);

} // namespace FirmwareVersion
