#pragma once

#include <QString>

// Checks and normalises the dotted IPv4 texts of the address fields. Stateless:
// make one on the stack.
class IPAddressParser
{
public:
    // Each of four "."-separated parts written back as a decimal number
    // ("010.001.000.015" and the masked "10 .1  .0  .15 " give "10.1.0.15");
    // a part that is not a number, empty or "*" becomes "0". The null text
    // unless there are exactly four parts.
    QString normalize(const QString &text) const;

    // "start|end" for an address, an address with "*" or empty third/fourth
    // octets, or a range "start|end"; the single "|" for an invalid entry.
    QString toRange(const QString &text) const;

    static QString invalidRange() { return QStringLiteral("|"); }
};
