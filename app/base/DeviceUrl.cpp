#include "app/base/DeviceUrl.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <algorithm>

namespace DeviceUrl {

bool hasDeviceScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isDescriptionLocation(const QByteArray &utf8)
{
    if (utf8.isEmpty() || utf8.size() > MaxBytes)
        return false;
    const QString text = QString::fromUtf8(utf8);
    // Invalid UTF-8 comes back replaced, so it does not survive the round.
    if (text.toUtf8() != utf8)
        return false;
    const QList<uint> codePoints = text.toUcs4();
    if (!std::all_of(codePoints.cbegin(), codePoints.cend(),
                     [](uint c) { return QChar::isPrint(char32_t(c)); }))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && hasDeviceScheme(url) && !url.host().isEmpty();
}

} // namespace DeviceUrl
