// The whole-program test's steps on firmware: a package added, two batches of
// updates with faulty devices among them, a silenced device woken again.
#include "E2eDriver.h"

// A package made with 7z, added on the Firmware files page through the
// file dialog, is unpacked into the store and listed with its version.
bool TestE2e::addFirmwarePackage()
{
    auto *add = widget<QPushButton>("addNewFirmwareFileButton");
    auto *table = widget<QTableWidget>("firmwareUpdateTable");
    if (!add || !table)
        return run->fail(QStringLiteral("the Firmware files page lacks its table or button"));
    if (!PackageMaker::make(packages.path(), QLatin1String(PackageName),
                            QLatin1String(PackageVersion)))
        return run->fail(QStringLiteral("7z could not make the package"));
    showPageOf(add);
    const QString path = packages.filePath(QLatin1String(PackageName) + QStringLiteral(".ppm"));
    if (!run->answerDialog<QFileDialog>(
            QStringLiteral("firmware-file-dialog"),
            [&](QFileDialog *dialog) {
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            },
            [&] { QTest::mouseClick(add, Qt::LeftButton); }))
        return false;
    const auto versions = [table] {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts << (table->item(row, 2) ? table->item(row, 2)->text() : QString());
        return texts;
    };
    if (!run->waitFor([&] { return versions() == QStringList{QLatin1String(PackageVersion)}; },
                      60000, QStringLiteral("the package listed with its version"),
                      [&] { return QStringLiteral("versions [%1]").arg(versions().join(", ")); }))
        return false;
    if (!QFile::exists(AppPaths::firmwareFolder() + QLatin1Char('/') + QLatin1String(PackageName) +
                       QStringLiteral("/Manifest.xml")))
        return run->fail(QStringLiteral("the store has no unpacked manifest"));
    run->shot(QStringLiteral("configure-firmware-added"));
    return true;
}

// Devices 7, 8 and 9 never get the new firmware: their rows are watched
// from the start of the run to its end.
void TestE2e::watchFaultDevices()
{
    faultWatch.setInterval(20);
    connect(&faultWatch, &QTimer::timeout, this, [this] {
        const QMap<QString, Row> rows = gridByMac();
        const QStringList macs = labMacs();
        for (int index : {7, 8, 9}) {
            const Row row = rows.value(macs.value(index - 1));
            if (row.firmware == QLatin1String(PackageVersion)) {
                faultWatch.stop();
                run->fail(QStringLiteral("device %1's row shows the new firmware: %2")
                              .arg(index)
                              .arg(describeGrid()));
                return;
            }
        }
    });
    faultWatch.start();
}

// Every fetch device `index` made during its update.
QList<QJsonObject> TestE2e::fetches(int index)
{
    QList<QJsonObject> found;
    for (const QJsonObject &entry : deviceLog(index))
        if (entry.value(QStringLiteral("kind")).toString() == QLatin1String("fetch"))
            found << entry;
    return found;
}

// When device `index` was asked to update, and when it rebooted into it.
double TestE2e::logTime(int index, const std::function<bool(const QJsonObject &)> &match)
{
    for (const QJsonObject &entry : deviceLog(index))
        if (match(entry))
            return double(QDateTime::fromString(entry.value(QStringLiteral("time")).toString(),
                                                Qt::ISODateWithMs)
                              .toMSecsSinceEpoch());
    return -1;
}

// One batch of firmware updates through the update dialog. `good` end
// online with the new version, having fetched manifest and package from
// the program's server; `expectedFailures` maps a device to its end status.
bool TestE2e::updateFirmware(const QList<int> &good, const QMap<int, int> &expectedFailures,
                             bool sequential)
{
    QList<int> all = good + expectedFailures.keys();
    std::sort(all.begin(), all.end());
    if (!checkRows(all))
        return false;
    const QString mode = sequential ? QStringLiteral("sequential") : QStringLiteral("parallel");
    if (!run->answerDialog<UpdateFirmwareDialog>(
            QStringLiteral("update-firmware-") + mode,
            [&](UpdateFirmwareDialog *dialog) {
                clickIn(dialog, sequential ? "updateSequentiallyRadio" : "updateTogetherRadio");
                run->shot(QStringLiteral("update-firmware-%1-chosen").arg(mode));
                clickIn(dialog, "updateFirmwareButton");
            },
            [&] { click("updateFirmwareButton"); }))
        return false;
    // The bars: the highest value each row showed while its update ran.
    auto *grid = widget<QTableWidget>("deviceGridTable");
    QMap<int, int> highest;
    bool photographed = false;
    QTimer barWatch;
    connect(&barWatch, &QTimer::timeout, this, [&] {
        const QStringList macs = labMacs();
        for (int row = 0; row < grid->rowCount(); ++row) {
            QTableWidgetItem *status = grid->item(row, 1);
            QTableWidgetItem *mac = grid->item(row, 5);
            if (!status || !mac ||
                status->data(GridRole::Status).toInt() != DeviceStatus::FirmwareUpdateRunning)
                continue;
            const int index = int(macs.indexOf(mac->text().toUpper())) + 1;
            const int value = status->data(GridRole::Progress).toInt();
            highest[index] = std::max(highest.value(index), value);
            if (value > 0 && !photographed) {
                photographed = true;
                run->shot(QStringLiteral("update-firmware-%1-bars").arg(mode));
            }
        }
    });
    barWatch.start(20);
    const QStringList macs = labMacs();
    // A fault device whose update has ended is watched at once: ending
    // as anything but its failure is a failure taken for success.
    QSet<int> seenBusy;
    QString endedWrong;
    const auto settled = [&] {
        const QMap<QString, Row> rows = gridByMac();
        for (auto it = expectedFailures.begin(); it != expectedFailures.end(); ++it) {
            const int status = rows.value(macs.value(it.key() - 1)).status;
            if (DeviceStatus::isBusy(status))
                seenBusy.insert(it.key());
            else if (seenBusy.contains(it.key()) && status != it.value())
                endedWrong = QStringLiteral("device %1 ended its update with status %2, not %3")
                                 .arg(it.key())
                                 .arg(status)
                                 .arg(it.value());
        }
        if (!endedWrong.isEmpty())
            return true;
        for (int index : good) {
            const Row row = rows.value(macs.value(index - 1));
            if (row.status != DeviceStatus::Online || row.firmware != QLatin1String(PackageVersion))
                return false;
        }
        for (auto it = expectedFailures.begin(); it != expectedFailures.end(); ++it)
            if (rows.value(macs.value(it.key() - 1)).status != it.value())
                return false;
        return true;
    };
    if (!run->waitFor(settled, 180000,
                      QStringLiteral("the updates to end (good ones online with %1)")
                          .arg(QLatin1String(PackageVersion)),
                      [&] { return describeGrid(); }))
        return false;
    barWatch.stop();
    if (!endedWrong.isEmpty())
        return run->fail(endedWrong + QStringLiteral("; ") + describeGrid());
    run->shot(QStringLiteral("update-firmware-%1-done").arg(mode));
    const QString server =
        QStringLiteral("http://%1:13007/").arg(qEnvironmentVariable("LAB_PROGRAM_ADDR"));
    for (int index : good) {
        QStringList what;
        for (const QJsonObject &fetch : fetches(index)) {
            if (!fetch.value(QStringLiteral("url")).toString().startsWith(server) ||
                !fetch.value(QStringLiteral("ok")).toBool())
                return run->fail(QStringLiteral("device %1 fetched %2 (ok %3), not from %4")
                                     .arg(index)
                                     .arg(fetch.value(QStringLiteral("url")).toString())
                                     .arg(fetch.value(QStringLiteral("ok")).toBool())
                                     .arg(server));
            what << fetch.value(QStringLiteral("what")).toString();
        }
        what.sort();
        if (what != QStringList{QStringLiteral("manifest"), QStringLiteral("package")})
            return run->fail(QStringLiteral("device %1 fetched [%2], not the manifest and "
                                            "the package once each")
                                 .arg(index)
                                 .arg(what.join(QStringLiteral(", "))));
        if (highest.value(index) < 1)
            return run->fail(
                QStringLiteral("device %1's bar never moved while its update ran").arg(index));
    }
    if (sequential) {
        // One at a time: no device is asked before the one before it has
        // had at least the silence of its reboot (30 device seconds).
        // Only an accepted update reboots: a device that never answered
        // its request (silent) holds up none after it.
        const double gap = 30 * qEnvironmentVariable("LAB_TIME_SCALE", "1000").toDouble();
        QList<QPair<double, int>> asked;
        for (int index : all)
            asked << qMakePair(
                logTime(index,
                        [](const QJsonObject &entry) {
                            return entry.value(QStringLiteral("operation")).toString() ==
                                       QLatin1String("Update") &&
                                   entry.value(QStringLiteral("status")).toInt() == 200;
                        }),
                index);
        asked.erase(std::remove_if(asked.begin(), asked.end(),
                                   [](const QPair<double, int> &at) { return at.first < 0; }),
                    asked.end());
        std::sort(asked.begin(), asked.end());
        for (int i = 1; i < asked.size(); ++i)
            if (asked[i].first - asked[i - 1].first < gap)
                return run->fail(QStringLiteral("device %1 was asked to update %2 ms after "
                                                "device %3")
                                     .arg(asked[i].second)
                                     .arg(asked[i].first - asked[i - 1].first)
                                     .arg(asked[i - 1].second));
    }
    return checkRows({});
}

// Device 9 woken again comes back online with the firmware it had.
bool TestE2e::wakeSilentDevice()
{
    if (!control(9, {QStringLiteral("wake")}))
        return false;
    if (!run->waitFor(
            [&] {
                const Row row = gridByMac().value(labMacs().value(8));
                return row.status == DeviceStatus::Online && row.firmware == QLatin1String("1.7.0");
            },
            120000, QStringLiteral("device 9 online again with 1.7.0 once woken"),
            [&] { return describeGrid(); }))
        return false;
    run->shot(QStringLiteral("silent-device-woken"));
    return true;
}
