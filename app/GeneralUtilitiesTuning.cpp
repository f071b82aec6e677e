// The single instance, the tuning values of the string table and the firmware
// version rules.

#include "app/GeneralUtilities.h"

#include "app/XmlInterface.h"

#include <QRegularExpression>

#include <mutex>

namespace {
std::mutex instanceMutex;
GeneralUtilities *theInstance = nullptr;
} // namespace

// The instance is created on the first call under instanceMutex, so two threads asking at once get
// the same object. After deleteInstance, the next call creates a new one.
GeneralUtilities *GeneralUtilities::instance()
{
    // A worker thread may be the first to ask.
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!theInstance)
        theInstance = new GeneralUtilities;
    return theInstance;
}

void GeneralUtilities::deleteInstance()
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    delete theInstance;
    theInstance = nullptr;
}

// The text is trimmed and read as decimal: "abc" or empty gives 10, "0" or "-3" gives 1, "16"
// gives 16.
int GeneralUtilities::getMaxDeviceRefreshThreads()
{
    constexpr int fallback = 10;
    const QString text = XmlInterface::instance()
                             ->getValue(QStringLiteral("ControllerModule"),
                                        QStringLiteral("MaxDeviceRefreshThreads"))
                             .trimmed();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return fallback;
    // A pool of no workers would never run a refresh.
    return value < 1 ? 1 : value;
}

// A version without "." passes. Major 1 needs minor 7 or more ("1.6.9" fails, "1.7" passes). Any
// other major must read as a number above 1, so "2.0" passes while "0.9" or a non-number fails.
bool GeneralUtilities::isFirmwareVersionSupported(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return true;
    const int major = parts[0].toInt(nullptr, 10);
    if (major == 1)
        return parts[1].toInt(nullptr, 10) >= 7;
    return parts[0].toLongLong(nullptr, 10) > 1;
}

QString GeneralUtilities::normalizeFirmwareVersion(const QString &text)
{
    // With a ".", the text before the first "-" is split on ".", "*" and "_" and rejoined with
    // "."; with only "_", the whole text is.
    if (text.contains(QLatin1Char('.'))) {
        static const QRegularExpression separators(QStringLiteral("[.*_]"));
        const QString head = text.section(QLatin1Char('-'), 0, 0);
        return head.split(separators, Qt::KeepEmptyParts).join(QLatin1Char('.'));
    }
    if (text.contains(QLatin1Char('_')))
        return text.split(QLatin1Char('_'), Qt::KeepEmptyParts).join(QLatin1Char('.'));
    return QString();
}
