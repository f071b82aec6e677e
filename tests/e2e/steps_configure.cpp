// The whole-program test's steps on configuring devices: restart and factory
// reset, a static address (and one refused), a script saved and applied.
#include "E2eDriver.h"

// Restart (or factory reset) of one device from the panel: the device
// logs the call, its row goes busy and comes back online.
bool TestE2e::deviceCommand(int index, const char *button, const QString &operation)
{
    if (!selectRow(index))
        return false;
    const QString mac = labMacs().value(index - 1);
    bool sawBusy = false;
    QTimer busyWatch;
    connect(&busyWatch, &QTimer::timeout, this,
            [&] { sawBusy = sawBusy || DeviceStatus::isBusy(gridByMac().value(mac).status); });
    busyWatch.start(20);
    if (!run->answerDialog<CommandDeviceDialog>(
            QStringLiteral("confirm-") + operation,
            [](CommandDeviceDialog *dialog) { clickIn(dialog, "deviceActionButton"); },
            [&] { click(button); }))
        return false;
    const auto received = [&] {
        for (const QJsonObject &entry : deviceLog(index))
            if (entry.value(QStringLiteral("operation")).toString() == operation &&
                entry.value(QStringLiteral("status")).toInt() == 200)
                return true;
        return false;
    };
    if (!run->waitFor(received, 30000,
                      QStringLiteral("%1 in device %2's log").arg(operation).arg(index)))
        return false;
    run->shot(operation + QStringLiteral("-busy"));
    if (!run->waitFor(
            [&] { return sawBusy && gridByMac().value(mac).status == DeviceStatus::Online; },
            120000, QStringLiteral("device %1 busy, then online again").arg(index),
            [&] { return QStringLiteral("busy seen: %1; ").arg(sawBusy) + describeGrid(); }))
        return false;
    run->shot(operation + QStringLiteral("-online"));
    return true;
}

// Device 1 gets a static address in the panel; after its restart it is
// found again and its row shows the new address.
bool TestE2e::staticAddress()
{
    if (!selectRow(1))
        return false;
    auto *address = widget<QLineEdit>("ipAddressSettingText");
    auto *staticMode = widget<QRadioButton>("staticSettingRadioBtn");
    if (!address || !staticMode)
        return run->fail(QStringLiteral("the settings panel lacks a field"));
    const QString mac = labMacs().value(0);
    const QString own = qEnvironmentVariable("LAB_DEVICE_ADDRS")
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                            .value(0);
    const QString moved = own.section(QLatin1Char('.'), 0, 2) + QStringLiteral(".201");
    QTest::mouseClick(staticMode, Qt::LeftButton, {}, QPoint(6, staticMode->height() / 2));
    typeAddress(address, moved);
    if (address->text().remove(QLatin1Char(' ')) != moved)
        return run->fail(
            QStringLiteral("the field shows \"%1\", not %2").arg(address->text(), moved));
    run->shot(QStringLiteral("static-address-typed"));
    if (!click("saveSettingButton"))
        return false;
    const QString refused = widget<QLabel>("dialogMessageLabel")->text();
    if (!refused.isEmpty())
        return run->fail(QStringLiteral("the panel refuses: \"%1\"").arg(refused));
    const auto asked = [&] {
        for (const QJsonObject &entry : deviceLog(1))
            if (entry.value(QStringLiteral("operation")).toString() ==
                    QLatin1String("SetNetworkInterfaces") &&
                entry.value(QStringLiteral("status")).toInt() == 200)
                return true;
        return false;
    };
    if (!run->waitFor(asked, 30000, QStringLiteral("SetNetworkInterfaces in device 1's log")))
        return false;
    if (!foundAgainAt(1, mac, moved))
        return false;
    run->shot(QStringLiteral("static-address-found-again"));
    return true;
}

// How many network changes device `index` has been asked for.
int TestE2e::networkRequests(int index)
{
    int count = 0;
    for (const QJsonObject &entry : deviceLog(index))
        if (entry.value(QStringLiteral("operation"))
                .toString()
                .startsWith(QLatin1String("SetNetwork")))
            ++count;
    return count;
}

// The network changes each device has been asked for so far.
QMap<int, int> TestE2e::allNetworkRequests()
{
    QMap<int, int> counts;
    for (int index = 1; index <= labDevices(); ++index)
        counts.insert(index, networkRequests(index));
    return counts;
}

// No device was asked for a network change since `before` was counted (a
// second for a request that would still be on its way).
bool TestE2e::noNetworkRequestSince(const QMap<int, int> &before)
{
    QTest::qWait(1000);
    for (int index = 1; index <= labDevices(); ++index)
        if (networkRequests(index) != before.value(index))
            return run->fail(
                QStringLiteral("device %1 was asked to change its network").arg(index));
    return true;
}

// Device `index` (MAC `mac`), told to take the address `moved`, comes back
// online, takes the address at its next start (restarted here unless the
// program already did) and is found there again.
bool TestE2e::foundAgainAt(int index, const QString &mac, const QString &moved)
{
    const auto rebooted = [&] {
        for (const QJsonObject &entry : deviceLog(index))
            if (entry.value(QStringLiteral("operation")).toString() ==
                QLatin1String("SystemReboot"))
                return true;
        return false;
    };
    if (!run->waitFor([&] { return gridByMac().value(mac).status == DeviceStatus::Online; }, 120000,
                      QStringLiteral("device %1 online after the change").arg(index),
                      [&] { return describeGrid(); }))
        return false;
    if (!rebooted() && !deviceCommand(index, "restartDeviceButton", QStringLiteral("SystemReboot")))
        return false;
    return run->waitFor(
        [&] {
            const Row row = gridByMac().value(mac);
            return row.status == DeviceStatus::Online && row.address == moved;
        },
        120000, QStringLiteral("device %1 online at %2").arg(index).arg(moved),
        [&] { return describeGrid(); });
}

// A static address ending in .255 is refused in the panel with a message,
// and no device is asked to take it.
bool TestE2e::staticAddressEndingIn255()
{
    if (!selectRow(1))
        return false;
    auto *address = widget<QLineEdit>("ipAddressSettingText");
    auto *label = widget<QLabel>("dialogMessageLabel");
    auto *staticMode = widget<QRadioButton>("staticSettingRadioBtn");
    if (!address || !label || !staticMode)
        return run->fail(QStringLiteral("the settings panel lacks a field"));
    const QString own = qEnvironmentVariable("LAB_DEVICE_ADDRS")
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                            .value(0);
    const QString broadcast = own.section(QLatin1Char('.'), 0, 2) + QStringLiteral(".255");
    const QMap<int, int> before = allNetworkRequests();
    QTest::mouseClick(staticMode, Qt::LeftButton, {}, QPoint(6, staticMode->height() / 2));
    if (!address->isEnabled())
        return run->fail(QStringLiteral("the address field stays disabled in static mode"));
    typeAddress(address, broadcast);
    if (address->text().remove(QLatin1Char(' ')) != broadcast)
        return run->fail(
            QStringLiteral("the field shows \"%1\", not %2").arg(address->text(), broadcast));
    if (!click("saveSettingButton"))
        return false;
    const QString expected = XmlInterface::instance()->getValue(
        QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("invalidLastOctetMessage"));
    run->shot(QStringLiteral("static-address-255-refused"));
    if (expected.isEmpty() || label->text() != expected)
        return run->fail(
            QStringLiteral("the panel says \"%1\", not \"%2\"").arg(label->text(), expected));
    if (!noNetworkRequestSince(before))
        return false;
    auto *cancel = widget<QPushButton>("cancelSettingButton");
    if (cancel && cancel->isEnabled())
        QTest::mouseClick(cancel, Qt::LeftButton);
    return true;
}

// Device 3 reports gateway 0.0.0.0, so it answers only inside its /24: an
// address in 10.77.2.0/24, which the program has none in, is refused in the
// panel with the address named and reaches no device; one inside its /24 goes
// out, and the device is found there again.
bool TestE2e::noGatewayKeptInReach()
{
    if (!selectRow(3))
        return false;
    auto *address = widget<QLineEdit>("ipAddressSettingText");
    auto *gateway = widget<QLineEdit>("gatewaySettingText");
    auto *label = widget<QLabel>("dialogMessageLabel");
    if (!address || !gateway || !label)
        return run->fail(QStringLiteral("the settings panel lacks a field"));
    if (gateway->text().remove(QLatin1Char(' ')) != QLatin1String("0.0.0.0"))
        return run->fail(QStringLiteral("device 3's gateway shows \"%1\"").arg(gateway->text()));
    auto *staticMode = widget<QRadioButton>("staticSettingRadioBtn");
    if (!staticMode)
        return run->fail(QStringLiteral("the settings panel lacks the Static radio"));
    const QMap<int, int> before = allNetworkRequests();
    if (!staticMode->isChecked())
        QTest::mouseClick(staticMode, Qt::LeftButton, {}, QPoint(6, staticMode->height() / 2));
    typeAddress(address, QStringLiteral("10.77.2.55"));
    if (!click("saveSettingButton"))
        return false;
    run->shot(QStringLiteral("no-gateway-out-of-reach-refused"));
    // Which reason depends on the lab's routes (none to 10.77.2.0/24, or a
    // default route through its router): either names the address.
    if (!label->text().contains(QLatin1String("10.77.2.55")) ||
        !label->text().contains(QLatin1String("nothing was sent to the device")))
        return run->fail(QStringLiteral("the panel says \"%1\", not a refusal of 10.77.2.55")
                             .arg(label->text()));
    if (!noNetworkRequestSince(before))
        return false;
    const QString mac = labMacs().value(2);
    const QString moved = QStringLiteral("10.77.0.55");
    typeAddress(address, moved);
    if (!click("saveSettingButton"))
        return false;
    if (!label->text().isEmpty())
        return run->fail(QStringLiteral("the panel refuses: \"%1\"").arg(label->text()));
    if (!run->waitFor([&] { return networkRequests(3) > before.value(3); }, 30000,
                      QStringLiteral("SetNetworkInterfaces in device 3's log")))
        return false;
    if (!foundAgainAt(3, mac, moved))
        return false;
    run->shot(QStringLiteral("no-gateway-moved-in-reach"));
    return true;
}

// Device 10 sits behind the lab's router, which translates the program's
// address into its own far address, and reports gateway 0.0.0.0: it answers
// only inside its /24, where the router stands for the program. An address
// outside that /24 is refused in the panel and reaches no device; one inside
// it goes out, and the device is found there again through the router.
bool TestE2e::behindRouterMoves()
{
    if (!selectRow(10))
        return false;
    auto *address = widget<QLineEdit>("ipAddressSettingText");
    auto *gateway = widget<QLineEdit>("gatewaySettingText");
    auto *label = widget<QLabel>("dialogMessageLabel");
    auto *staticMode = widget<QRadioButton>("staticSettingRadioBtn");
    if (!address || !gateway || !label || !staticMode)
        return run->fail(QStringLiteral("the settings panel lacks a field"));
    if (gateway->text().remove(QLatin1Char(' ')) != QLatin1String("0.0.0.0"))
        return run->fail(QStringLiteral("device 10's gateway shows \"%1\"").arg(gateway->text()));
    const QString far = qEnvironmentVariable("LAB_FAR_SUBNET").section(QLatin1Char('.'), 0, 2);
    const QMap<int, int> before = allNetworkRequests();
    if (!staticMode->isChecked())
        QTest::mouseClick(staticMode, Qt::LeftButton, {}, QPoint(6, staticMode->height() / 2));
    const QString outside = far.section(QLatin1Char('.'), 0, 1) + QStringLiteral(".1.55");
    typeAddress(address, outside);
    if (!click("saveSettingButton"))
        return false;
    run->shot(QStringLiteral("behind-router-out-of-subnet-refused"));
    if (label->text().isEmpty())
        return run->fail(QStringLiteral("the panel says nothing of %1").arg(outside));
    if (!noNetworkRequestSince(before))
        return false;
    const QString mac = labMacs().value(9);
    const QString moved = far + QStringLiteral(".60");
    typeAddress(address, moved);
    if (!click("saveSettingButton"))
        return false;
    if (!label->text().isEmpty())
        return run->fail(QStringLiteral("the panel refuses: \"%1\"").arg(label->text()));
    if (!run->waitFor([&] { return networkRequests(10) > before.value(10); }, 30000,
                      QStringLiteral("SetNetworkInterfaces in device 10's log")))
        return false;
    if (!foundAgainAt(10, mac, moved))
        return false;
    run->shot(QStringLiteral("behind-router-moved-within-subnet"));
    return true;
}

// A script from the template, saved on the Scripts page.
bool TestE2e::saveScriptFromTemplate()
{
    auto *add = widget<QPushButton>("addScriptButton");
    auto *editor = widget<QTextEdit>("scriptContentTextEdit");
    auto *name = widget<QLineEdit>("scriptNameLineEdit");
    auto *list = widget<QListWidget>("manageScriptList");
    if (!add || !editor || !name || !list)
        return run->fail(QStringLiteral("the Scripts page lacks a field"));
    showPageOf(add);
    const bool answered = run->answerDialog<addScriptDialog>(
        QStringLiteral("script-templates"),
        [](addScriptDialog *dialog) {
            for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
                if (box->text() == QLatin1String("setFriendlyName"))
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            clickIn(dialog, "addScriptButton");
        },
        [&] { QTest::mouseClick(add, Qt::LeftButton); });
    if (!answered)
        return false;
    if (!editor->toPlainText().contains(QLatin1String("setFriendlyName(")))
        return run->fail(
            QStringLiteral("the editor holds \"%1\", not the template").arg(editor->toPlainText()));
    typeInto(name, QLatin1String(ScriptName));
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QLatin1String(ScriptText));
    run->shot(QStringLiteral("configure-scripts-edited"));
    if (!click("saveScriptButton"))
        return false;
    QFile saved(AppPaths::scriptsFolder() + QLatin1Char('/') + QLatin1String(ScriptName) +
                QStringLiteral(".lua"));
    const QString message = widget<QLabel>("scriptMessageLabel")->text();
    if (!saved.open(QIODevice::ReadOnly) || !saved.readAll().contains(ScriptText))
        return run->fail(
            QStringLiteral("no saved script file with the text (message \"%1\")").arg(message));
    if (list->findItems(QLatin1String(ScriptName), Qt::MatchExactly).size() != 1)
        return run->fail(QStringLiteral("the script is not listed once"));
    run->shot(QStringLiteral("configure-scripts-saved"));
    return true;
}

// Whether device `index` logged a script upload holding the saved text.
bool TestE2e::receivedScript(int index)
{
    for (const QJsonObject &entry : deviceLog(index))
        if (entry.value(QStringLiteral("operation")).toString() == QLatin1String("inject") &&
            entry.value(QStringLiteral("script")).toString().contains(QLatin1String(ScriptText)))
            return true;
    return false;
}

// Step 5: the saved script applied to devices 2 and 3 from the panel.
bool TestE2e::applyScriptToTwo()
{
    if (!checkRows({2, 3}))
        return false;
    // Two devices checked: the panel shows what they share, the name
    // is not one device's to edit.
    auto *name = widget<QLineEdit>("deviceNameSettingText");
    if (!name || !run->waitFor([&] { return !name->isEnabled(); }, 5000,
                               QStringLiteral("the panel for two devices"),
                               [&] {
                                   return QStringLiteral("the name field shows \"%1\", enabled")
                                       .arg(name ? name->text() : QString());
                               }))
        return run->fail(QStringLiteral("the panel has no device name field"));
    run->shot(QStringLiteral("panel-two-devices"));
    const QStringList macs = labMacs();
    if (!run->answerDialog<applyScriptDialog>(
            QStringLiteral("apply-script"),
            [](applyScriptDialog *dialog) {
                auto *list = dialog->findChild<QComboBox *>(QStringLiteral("scriptListComboBox"));
                if (list)
                    list->setCurrentIndex(list->findText(QLatin1String(ScriptName)));
                clickIn(dialog, "applyScriptButton");
            },
            [&] { click("applyScriptButton"); }))
        return false;
    if (!run->waitFor(
            [&] {
                return receivedScript(2) && receivedScript(3) &&
                       statusOf(2) == DeviceStatus::Online && statusOf(3) == DeviceStatus::Online;
            },
            60000, QStringLiteral("the script in the logs of devices 2 and 3, both online"),
            [&] {
                return QStringLiteral("script logged by 2: %1, by 3: %2; ")
                           .arg(receivedScript(2))
                           .arg(receivedScript(3)) +
                       describeGrid();
            }))
        return false;
    for (int other : {1, 4, 5, 6, 7, 8, 9})
        if (receivedScript(other))
            return run->fail(QStringLiteral("device %1 received the script too").arg(other));
    run->shot(QStringLiteral("apply-script-done"));
    return checkRows({});
}
