#pragma once

#include <QString>

// Texts of the discovery rows that more than one unit writes.
namespace DiscoveryTexts {
// "Offline" of "httpErrors", its "%s" filled with the echo request's name: the
// text of a device that did not answer an echo.
QString offline();
} // namespace DiscoveryTexts
