#include "app/base/DeviceUrl.h"

#include "app/base/Ipv4.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <algorithm>

namespace {

// The host as written in the URL: QUrl turns short forms such as
// "192.168.20" into a dotted address, which the device did not write. An
// IPv6 host keeps its brackets.
QString writtenHost(const QString &url)
{
    const int start = url.indexOf(QLatin1String("://"));
    if (start < 0)
        return QString();
    QString authority = url.mid(start + 3);
    const int end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    if (authority.startsWith(QLatin1Char('['))) {
        const int close = authority.indexOf(QLatin1Char(']'));
        return close < 0 ? authority : authority.left(close + 1);
    }
    return authority.left(authority.indexOf(QLatin1Char(':')));
}

} // namespace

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

bool namesDevice(const QString &location, const QString &address)
{
    if (location.isEmpty() || !Ipv4::isCanonicalAddress(address))
        return false;
    const QUrl url(location, QUrl::StrictMode);
    return url.isValid() && hasDeviceScheme(url) && writtenHost(location) == address;
}

QString hostForMessage(const QString &location)
{
    const QByteArray encoded =
        QUrl::toPercentEncoding(writtenHost(location), QByteArrayLiteral(":[]"));
    if (encoded.size() <= MaxMessageHostChars)
        return QString::fromLatin1(encoded);
    int cut = MaxMessageHostChars;
    // Never inside a "%XX".
    const int percent = encoded.lastIndexOf('%', cut - 1);
    if (percent > cut - 3)
        cut = percent;
    return QString::fromLatin1(encoded.left(cut)) + QLatin1String("...");
}

} // namespace DeviceUrl
