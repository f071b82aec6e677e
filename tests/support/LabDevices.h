#pragma once

// The lab's devices (scripts/lab) stored in a fresh project, online, with the
// program's default login, as a project that has seen them before; they no
// longer answer the search.

#include "support/DeviceWorkFixture.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include "app/base/Timing.h"
#include "app/base/XmlInterface.h"

#include <memory>
#include <vector>

namespace LabDevices {

// An address of the lab's subnet: A.B.C.<last>.
inline QString address(int last)
{
    return qEnvironmentVariable("LAB_SUBNET").section('.', 0, 2) + QStringLiteral(".%1").arg(last);
}

// Attaches every lab device and stores it; the device ids in `ids`.
inline bool storeAll(std::vector<std::unique_ptr<SimulatedDevice>> &devices, QList<int> &ids,
                     QString *why)
{
    const QStringList macs = qEnvironmentVariable("LAB_DEVICE_MACS").split(' ', Qt::SkipEmptyParts);
    const QString user = XmlInterface::instance()->getValue(
        QStringLiteral("ControllerModule"), QStringLiteral("DeviceDefaultUserName"));
    const QString password = XmlInterface::instance()->getValue(
        QStringLiteral("ControllerModule"), QStringLiteral("DeviceDefaultPassword"));
    for (int i = 1; i <= macs.size(); ++i) {
        devices.push_back(std::make_unique<SimulatedDevice>());
        if (!devices.back()->attachLab(i, why))
            return false;
        // Known already: the search's adds stay out of what is measured.
        if (!devices.back()->set({{"ssdp_variant", "silent"}})) {
            *why = QStringLiteral("device %1 not reached").arg(i);
            return false;
        }
        Command stored = DeviceWorkFixture::storeDevice(devices.back()->address(), macs.at(i - 1),
                                                        DeviceStatus::Online);
        if (stored.deviceId() == 0) {
            *why = QStringLiteral("device %1 not stored").arg(i);
            return false;
        }
        Command login = stored;
        login.setArguments(user + QLatin1Char('|') + password);
        DatabaseController database;
        if (database.updateDeviceCredentials(login) != 0 ||
            database.updateDeviceWith(
                login, [](DeviceRecord &record) { record.setStatus(DeviceStatus::Online); }) != 0) {
            *why = QStringLiteral("device %1: login not stored").arg(i);
            return false;
        }
        ids << stored.deviceId();
    }
    return true;
}

// A test among the lab's devices: device time at the lab's scale, a fresh
// project, every device stored (setUp()); tearDown() undoes the first two.
struct Lab
{
    DatabaseFixture db;
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    QList<int> ids;

    bool setUp(QString *why)
    {
        const double scale = qEnvironmentVariable("LAB_TIME_SCALE").toDouble();
        Timing::setInstance(std::make_shared<ScaledTiming>(scale > 0 ? scale / 1000 : 1));
        if (!DeviceWorkFixture::prepareProject(db, QStringLiteral("lab"))) {
            *why = QStringLiteral("the project could not be made");
            return false;
        }
        return storeAll(devices, ids, why);
    }
    void tearDown()
    {
        Timing::setInstance(nullptr);
        db.tearDown();
    }
    // A column of a stored device.
    QVariant column(const char *name, int deviceId) const
    {
        return db.value(
            QStringLiteral("SELECT %1 FROM Device WHERE DeviceID = ?").arg(QLatin1String(name)),
            {deviceId});
    }
};

// The start of a lab test's initTestCase: skipped outside scripts/lab, failed
// unless every lab device is stored and there are at least `minimum` of them.
#define LAB_TEST_SET_UP(lab, minimum)                                                              \
    do {                                                                                           \
        if (!SimulatedDevice::inLab())                                                             \
            SKIP_WITHOUT_NETWORK("runs inside scripts/lab");                                       \
        QString labWhy;                                                                            \
        QVERIFY2((lab).setUp(&labWhy), qPrintable(labWhy));                                        \
        QVERIFY2((lab).ids.size() >= (minimum),                                                    \
                 qPrintable(QStringLiteral("%1 lab devices").arg((lab).ids.size())));              \
    } while (false)

inline QString joined(const QList<int> &ids)
{
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char('|'));
}

} // namespace LabDevices
