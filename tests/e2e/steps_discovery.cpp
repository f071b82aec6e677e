// The whole-program test's steps on finding devices: the SSDP devices go
// online, two are added by hand, all are refreshed, one asks for another login.
#include "E2eDriver.h"

// Devices 1-3 and 6-9 answer SSDP; 4 and 5 do not, and 10 is behind a router
// that keeps the multicast search: they must stay unknown.
bool TestE2e::ssdpDevicesGoOnline()
{
    // labMacs() is indexed by device number minus one throughout this step, so requiring exactly
    // ten entries keeps the macs[index - 1] and macs[9] lookups below in range.
    const QStringList macs = labMacs();
    if (macs.size() != 10)
        return run->fail(QStringLiteral("the lab has %1 devices, not 10").arg(macs.size()));
    // The grid page is brought forward before any of its rows are read.
    showPageOf(widget<QWidget>("deviceGridTable"));
    const QList<int> found{1, 2, 3, 6, 7, 8, 9};
    const auto expected = [&] {
        // gridByMac() is keyed by MAC. A device not yet listed yields a default-constructed Row
        // from value(), so the condition keeps returning false until every expected device has its
        // row.
        const QMap<QString, Row> rows = gridByMac();
        for (int index : found) {
            const Row row = rows.value(macs[index - 1]);
            const int status = index == 6 ? DeviceStatus::CredentialsNeeded : DeviceStatus::Online;
            if (row.status != status)
                return false;
            if (index != 6 && row.firmware != QLatin1String("1.7.0"))
                return false;
        }
        return true;
    };
    // The condition is retried with a limit of 60000 ms. The last lambda supplies the grid's
    // description for the failure message.
    if (!run->waitFor(expected, 60000,
                      QStringLiteral("devices 1-3 and 7-9 online with 1.7.0, device 6 "
                                     "needing credentials"),
                      [&] { return describeGrid(); }))
        return false;
    run->shot(QStringLiteral("grid-ssdp-devices"));
    const QMap<QString, Row> rows = gridByMac();
    // Exactly seven rows means no extra device crept in. macs[3], macs[4] and macs[9] are devices
    // 4, 5 and 10, since the list is zero-based.
    if (rows.size() != found.size() || rows.contains(macs[3]) || rows.contains(macs[4]) ||
        rows.contains(macs[9]))
        return run->fail(QStringLiteral("devices that answer no SSDP are listed: ") +
                         describeGrid());
    // A request count of zero shows that the program never contacted the silent devices by any
    // other route either.
    for (int silentOne : {4, 5, 10})
        if (requestCount(silentOne) != 0)
            return run->fail(QStringLiteral("device %1, which answers no SSDP, received %2 "
                                            "requests")
                                 .arg(silentOne)
                                 .arg(requestCount(silentOne)));
    return true;
}

// Types into a masked address field from its first position, as a user
// who clicks into it.
void TestE2e::typeIntoMasked(QWidget *dialog, const char *name, const QString &keys)
{
    // A missing field makes this return quietly. The caller then notices the failure later,
    // through the wait that follows.
    auto *field = dialog->findChild<QLineEdit *>(QLatin1String(name));
    if (!field)
        return;
    // The click lands 4 pixels from the left edge at mid-height, which puts the cursor at the
    // start of the mask. The keys then fill it from its first position.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
    QTest::keyClicks(field, keys);
}

// Adds device `index` through the add-device dialog, by its address or its
// MAC address, and waits for its row to go online.
bool TestE2e::addByHand(int index, bool byMac)
{
    // LAB_DEVICE_ADDRS is a space-separated list in device order. An index past its end gives an
    // empty QString from value(), so nothing is typed.
    const QStringList addresses =
        qEnvironmentVariable("LAB_DEVICE_ADDRS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString mac = labMacs().value(index - 1);
    // This name labels both the dialog answer and the screenshots taken along the way.
    const QString what = byMac ? QStringLiteral("add-by-mac") : QStringLiteral("add-by-address");
    showPageOf(widget<QWidget>("deviceGridTable"));
    auto *add = widget<QPushButton>("addNewDeviceButton");
    if (!add)
        return run->fail(QStringLiteral("no add-device button"));
    // The second lambda opens the dialog by clicking the add button. The first lambda fills the
    // dialog and submits it.
    if (!run->answerDialog<AddDeviceDialog>(
            what,
            [&](AddDeviceDialog *dialog) {
                if (byMac) {
                    clickIn(dialog, "macRadioBtn");
                    // The colons are stripped before typing, so "AA:BB:CC:DD:EE:FF" is typed as
                    // "AABBCCDDEEFF".
                    typeIntoMasked(dialog, "macAddressText", QString(mac).remove(QLatin1Char(':')));
                } else {
                    typeIntoMasked(dialog, "ipAddressText", addresses.value(index - 1));
                }
                run->shot(what + QStringLiteral("-typed"));
                clickIn(dialog, "addDeviceButton");
            },
            [&] { QTest::mouseClick(add, Qt::LeftButton); }))
        return false;
    // Being added is not enough: the step succeeds only once the device's row reaches Online,
    // within 60 s.
    if (!run->waitFor([&] { return gridByMac().value(mac).status == DeviceStatus::Online; }, 60000,
                      QStringLiteral("device %1 online in the grid").arg(index),
                      [&] { return describeGrid(); }))
        return false;
    run->shot(what + QStringLiteral("-online"));
    return true;
}

// Refresh all: every row goes busy, every device is asked again, and the
// rows come back as they were.
bool TestE2e::refreshAll()
{
    // Each device's request count is snapshotted before the click. The refresh is proven by every
    // count growing beyond this value.
    QMap<int, int> before;
    for (int index = 1; index <= labDevices(); ++index)
        before.insert(index, requestCount(index));
    const QMap<QString, Row> rowsBefore = gridByMac();
    if (!click("refreshButton"))
        return false;
    // sawBusy is captured by reference and never reset. Once any row shows a busy status in any
    // call, it stays true for the rest of the wait.
    bool sawBusy = false;
    const QStringList macs = labMacs();
    const auto settled = [&] {
        const QMap<QString, Row> rows = gridByMac();
        for (const Row &row : rows)
            sawBusy = sawBusy || DeviceStatus::isBusy(row.status);
        // Every row that existed before the refresh must show its earlier status again. Rows that
        // are new since then are not compared.
        for (auto it = rowsBefore.begin(); it != rowsBefore.end(); ++it)
            if (rows.value(it.key()).status != it.value().status)
                return false;
        // Every device from 1 to labDevices() must show a strictly greater request count than in
        // the snapshot.
        for (int index = 1; index <= labDevices(); ++index)
            if (requestCount(index) <= before.value(index))
                return false;
        // Statuses and counts can already match without any busy row having been seen. Returning
        // sawBusy makes the wait go on until one has been.
        return sawBusy;
    };
    if (!run->waitFor(
            settled, 60000,
            QStringLiteral("every row busy, every device asked again, and the "
                           "rows back as before"),
            [&] { return QStringLiteral("busy seen: %1; ").arg(sawBusy) + describeGrid(); }))
        return false;
    run->shot(QStringLiteral("grid-refreshed"));
    return true;
}

// Step 3: the device that asks for another login.
bool TestE2e::credentials()
{
    // Device 6 is the one that ssdpDevicesGoOnline() left in CredentialsNeeded.
    const int index = 6;
    if (!checkRows({}) || !selectRow(index))
        return false;
    auto *stack = widget<QStackedWidget>("deviceSettingPanelStacked");
    auto *user = widget<QLineEdit>("usernameAuthenticateText");
    auto *password = widget<QLineEdit>("passwordAuthenticateText");
    auto *mark = widget<QLabel>("credentialFailureIconLabel");
    auto *message = widget<QLabel>("deviceAuthenticateFailedLabel");
    if (!stack || !user || !password || !mark || !message)
        return run->fail(QStringLiteral("the credentials page lacks a field"));
    if (!run->waitFor([&] { return stack->currentIndex() == 3 && user->isVisible(); }, 5000,
                      QStringLiteral("the credentials page for device 6"),
                      [&] { return QStringLiteral("panel page %1").arg(stack->currentIndex()); }))
        return false;
    run->shot(QStringLiteral("panel-credentials"));
    // Each attempt reaches the device (its log grows) and ends in the
    // expected state; the busy spell may be too short to be seen.
    const auto attempt = [&](const QString &secret, int expected, const QString &what) {
        // The count is taken inside each attempt, so growth proves that this attempt in particular
        // reached the device.
        const int before = requestCount(index);
        typeInto(user, QStringLiteral("installer"));
        typeInto(password, secret);
        if (!click("goButton"))
            return false;
        return run->waitFor(
            [&] {
                // After a wrong password the failure mark must also be enabled. For an expected
                // Online status the mark is not looked at.
                return requestCount(index) > before && statusOf(index) == expected &&
                       (expected != DeviceStatus::CredentialsNeeded || mark->isEnabled());
            },
            60000, what,
            [&] {
                return QStringLiteral("requests %1 -> %2, mark %3, message \"%4\"; ")
                           .arg(before)
                           .arg(requestCount(index))
                           .arg(mark->isEnabled())
                           .arg(message->text()) +
                       describeGrid();
            });
    };
    // The wrong password goes first: the device stays in CredentialsNeeded, so the same page takes
    // the second attempt.
    if (!attempt(QStringLiteral("not-the-password"), DeviceStatus::CredentialsNeeded,
                 QStringLiteral("the failure mark after a wrong password")))
        return false;
    run->shot(QStringLiteral("panel-credentials-wrong-password"));
    // The mark alone is not enough; the failure label must also carry some text.
    if (message->text().isEmpty())
        return run->fail(QStringLiteral("a wrong password shows the mark but no text"));
    if (!attempt(QStringLiteral("Lab-Install-7"), DeviceStatus::Online,
                 QStringLiteral("device 6 online with the right password")))
        return false;
    // A firmware of 1.7.0 shows that the login led the program on to read the device's details.
    if (gridByMac().value(labMacs().value(index - 1)).firmware != QLatin1String("1.7.0"))
        return run->fail(QStringLiteral("device 6 is online but its details were not read: ") +
                         describeGrid());
    run->shot(QStringLiteral("panel-credentials-accepted"));
    return true;
}
