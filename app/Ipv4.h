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

// The canonical text "a.b.c.d" of an address in host byte order.
QString text(quint32 address);

} // namespace Ipv4
