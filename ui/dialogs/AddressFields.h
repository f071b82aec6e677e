#pragma once

#include <QStringList>

class QEvent;
class QLineEdit;

// What the dialogs' paired address fields (input mask "xxx.xxx.xxx.xxx; ")
// share: keeping the leading octets of a range's two ends equal, the test
// that both ends are complete, and the shared key and mouse handling.
namespace AddressFields {
// Copies the first `count` octets of `edited` into `other`, keeping its
// cursor; a field that already holds them is left alone.
void copyLeadingOctets(const QString &edited, QLineEdit *other, int count);
// Every octet of both ends is filled in.
bool rangeComplete(const QStringList &start, const QStringList &end);
// A key or mouse press for an address field; true when it was handled and is
// to be swallowed.
bool handleInput(QLineEdit *field, QEvent *event);
} // namespace AddressFields
