#pragma once

#include "app/base/Ipv4.h"

// The address fields' loose reading of dotted texts, under the names the
// device search and the add-device and IP-range dialogs call; the rules are
// `Ipv4::normalizedText` and `Ipv4::entryRange`. Stateless: make one on the
// stack.
class IPAddressParser
{
public:
    QString normalize(const QString &text) const { return Ipv4::normalizedText(text); }
    QString toRange(const QString &text) const { return Ipv4::entryRange(text); }
    static QString invalidRange() { return Ipv4::invalidRange(); }
};
