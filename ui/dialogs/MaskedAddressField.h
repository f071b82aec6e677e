#pragma once

#include <QStringList>

class QEvent;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;

// Key and mouse handling shared by every address field with the input mask
// "xxx.xxx.xxx.xxx; ": the cursor moves by octet, as the fields always did.
// True means handled: the event is to be swallowed.
namespace MaskedAddressField {
bool handleKeyPress(QLineEdit *field, QKeyEvent *event);
bool handleMouseClick(QLineEdit *field, QMouseEvent *event);
// Either of the two for a key or mouse press; false for other events.
bool handleInput(QLineEdit *field, QEvent *event);

// A left click into a MAC address field ("HH:HH:HH:HH:HH:HH; ") past the
// characters typed so far puts the cursor right after them (at the first pair
// in an empty field), where typing goes on; true then, and the press is to be
// swallowed. Other clicks are the field's own (false).
bool handleMacMouseClick(QLineEdit *field, QMouseEvent *event);

// The paired fields of a range keep their leading octets equal: copies the
// first `count` octets of `edited` into `other`, keeping its cursor; a field
// that already holds them is left alone.
void copyLeadingOctets(const QString &edited, QLineEdit *other, int count);
// Every octet of both ends of a range is filled in.
bool rangeComplete(const QStringList &start, const QStringList &end);
} // namespace MaskedAddressField
