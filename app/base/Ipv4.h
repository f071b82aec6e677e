#pragma once

#include <QString>
#include <QStringList>

// The one reading and writing of dotted IPv4 texts: the range expansion, the
// broadcast ping, the free-address sweep and the neighbour-table reader all
// use it, so that they agree on what an address is.
namespace Ipv4 {

// One octet: one to three decimal digits for 0 to 255, blanks around it
// allowed (the masked fields leave them); no sign, no other base.
bool parseOctet(const QString &text, quint32 *value);

// Exactly four such octets, separated by "."; host byte order.
bool parseAddress(const QString &text, quint32 *address);

// An address written exactly in its canonical form (no blanks, no leading
// zeros): what may become a URL host or a file name.
bool isCanonicalAddress(const QString &text, quint32 *address = nullptr);

// The canonical text "a.b.c.d" of an address in host byte order.
QString text(quint32 address);

// The 15-character display form of a masked field's text ("1.2.3.4" gives
// "1  .2  .3  .4  "); the null text unless the text has four parts.
QString maskedText(const QString &text);

// The addresses of a range ("first|last") or of an entry with "*" in its third
// and/or fourth octet, in ascending order; `list` is replaced. Bad input (not
// four octets of 0 to 255, a range above MaxRangeAddresses) leaves `list`
// empty and describes the fault in `error` when given. A start after the end
// gives an empty list.
void expandRange(const QString &text, QStringList &list, QString *error = nullptr);
constexpr int MaxRangeAddresses = 65536;

} // namespace Ipv4
