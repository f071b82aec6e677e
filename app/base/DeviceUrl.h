#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

// The URLs a device hands over (its SSDP LOCATION, its GetLocation answer)
// are outside input: the program fetches them only with the schemes it
// speaks, never a local file or another protocol.
namespace DeviceUrl {

// Longer than any URL a browser or server takes; the stored description
// location never exceeds it.
constexpr int MaxBytes = 2048;

// http or https, whatever the letter case.
bool hasDeviceScheme(const QUrl &url);

// A description location as a device answered it: at most MaxBytes of valid
// UTF-8, printable characters only, and a valid http or https URL with a
// host.
bool isDescriptionLocation(const QByteArray &utf8);

// The location names the device itself: a valid http or https URL whose host,
// as written, is `address`, a canonical dotted IPv4 address. A description is
// fetched, and the project's login sent, only from the device that was found.
bool namesDevice(const QString &location, const QString &address);

// The host a location names, as written, for a message that may be shown as
// rich text or written to a log row: every character but letters, digits,
// "-._~" and the ":[]" of an IPv6 host percent-encoded (so no markup, quote or
// line break of the device's reaches the text), and cut after
// MaxMessageHostChars with "...".
QString hostForMessage(const QString &location);
constexpr int MaxMessageHostChars = 64;

} // namespace DeviceUrl
