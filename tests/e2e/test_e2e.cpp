// The whole program among the lab's simulated devices, as a user works it: the
// program runs in this process through the same entry as `main`, from a copy
// of the ready-to-run directory, and a driver on its event loop finds widgets
// by object name, works them with mouse and key events and answers dialogs as
// they open. One scenario: a failed step says what it saw, and the steps after
// it are skipped.
//
// This file is the driver: the fixture, the lab and the grid as the steps
// read them, and the scenario's order; the steps are in steps_*.cpp.
#include "E2eDriver.h"

// Shows the page holding the button before checking it, because a button on a page that is not
// shown is not visible. The message then tells the two failures apart: a button that is visible
// but fails the check must be disabled, and any other one is reported as hidden.
bool TestE2e::click(const char *name)
{
    auto *button = widget<QAbstractButton>(name);
    if (!button)
        return run->fail(QStringLiteral("no button %1").arg(QLatin1String(name)));
    showPageOf(button);
    if (!button->isVisible() || !button->isEnabled())
        return run->fail(QStringLiteral("button %1 is %2")
                             .arg(QLatin1String(name), button->isVisible()
                                                           ? QStringLiteral("disabled")
                                                           : QStringLiteral("hidden")));
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Ctrl+A and then Delete empty the field first, so it ends up holding exactly `text` and not its
// old contents with `text` added.
void TestE2e::typeInto(QWidget *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Unlike click, this quietly does nothing when `parent` has no such button, so a dialog that lacks
// the button is not counted as a failure.
void TestE2e::clickIn(QWidget *parent, const char *name)
{
    if (auto *button = parent->findChild<QAbstractButton *>(QLatin1String(name)))
        QTest::mouseClick(button, Qt::LeftButton);
}

// Device i's MAC is element i - 1. The list is upper-cased so that it matches the grid's MAC
// column, which gridByMac and selectRow upper-case too. An unset variable gives an empty list.
QStringList TestE2e::labMacs() const
{
    return qEnvironmentVariable("LAB_DEVICE_MACS")
        .toUpper()
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// How many devices the lab has (those behind its router included).
int TestE2e::labDevices()
{
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, and then
    // checkRows walks no devices.
    return qEnvironmentVariableIntValue("LAB_DEVICES");
}

// What device `index` (1-based) received, oldest first.
QList<QJsonObject> TestE2e::deviceLog(int index)
{
    // A missing log gives an empty list. Blank lines are skipped, and a line that is not a JSON
    // object becomes an empty object, so the count of entries still follows the file.
    QList<QJsonObject> entries;
    QFile file(qEnvironmentVariable("LAB_DIR") +
               QStringLiteral("/dev%1/requests.jsonl").arg(index));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            entries << QJsonDocument::fromJson(line).object();
    return entries;
}

// Each comparison adds 1 or 0, so only entries whose "kind" is "request" are counted. Entries of
// any other kind, and entries with no kind, add nothing.
int TestE2e::requestCount(int index)
{
    int count = 0;
    for (const QJsonObject &entry : deviceLog(index))
        count += entry.value(QStringLiteral("kind")).toString() == QLatin1String("request");
    return count;
}

// Reads columns 1 (status, through GridRole::Status), 3 (address), 4 (name), 5 (MAC) and 7
// (firmware). Rows are keyed by the upper-cased MAC, so a later row with the same MAC replaces an
// earlier one, and a row with no MAC cell is keyed by an empty string. A missing grid gives an
// empty map.
QMap<QString, TestE2e::Row> TestE2e::gridByMac()
{
    QMap<QString, Row> rows;
    auto *grid = widget<QTableWidget>("deviceGridTable");
    if (!grid)
        return rows;
    const auto text = [grid](int row, int column) {
        QTableWidgetItem *item = grid->item(row, column);
        return item ? item->text() : QString();
    };
    for (int row = 0; row < grid->rowCount(); ++row) {
        Row found;
        found.address = text(row, 3);
        found.name = text(row, 4);
        found.mac = text(row, 5).toUpper();
        found.firmware = text(row, 7);
        if (QTableWidgetItem *status = grid->item(row, 1))
            found.status = status->data(GridRole::Status).toInt();
        rows.insert(found.mac, found);
    }
    return rows;
}

// Used in failure messages. Because QMap iterates in key order, the rows come out sorted by MAC,
// each one as `MAC address "name" fw firmware status N`.
QString TestE2e::describeGrid()
{
    QStringList lines;
    for (const Row &row : gridByMac())
        lines << QStringLiteral("%1 %2 \"%3\" fw %4 status %5")
                     .arg(row.mac, row.address, row.name, row.firmware)
                     .arg(row.status);
    return lines.isEmpty() ? QStringLiteral("an empty grid")
                           : QStringLiteral("grid rows: ") + lines.join(QStringLiteral("; "));
}

// Makes device `index` the grid's current row with a click on its name.
bool TestE2e::selectRow(int index)
{
    // A device index outside the lab list gives an empty MAC, which matches only a row whose MAC
    // cell is empty. The row is scrolled into view before the click, so the centre of the name
    // cell lies inside the viewport. The click lands on the name column, not on the check box in
    // column 0, so the row becomes current without being toggled.
    auto *grid = widget<QTableWidget>("deviceGridTable");
    const QString mac = labMacs().value(index - 1);
    showPageOf(grid);
    for (int row = 0; row < grid->rowCount(); ++row) {
        QTableWidgetItem *item = grid->item(row, 5);
        if (item && item->text().toUpper() == mac) {
            grid->scrollToItem(item);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualItemRect(grid->item(row, 4)).center());
            return run->waitFor([&] { return grid->currentRow() == row; }, 2000,
                                QStringLiteral("device %1's row to be current").arg(index),
                                [&] { return QString::number(grid->currentRow()); });
        }
    }
    return run->fail(QStringLiteral("device %1 has no row: %2").arg(index).arg(describeGrid()));
}

// Sends one command to device `index`'s control channel.
bool TestE2e::control(int index, const QStringList &arguments)
{
    // A failure is reported with the arguments joined by spaces and the output of the control
    // channel, so the step's message shows what the device answered.
    const LabControl::Answer answer = LabControl::send(index, arguments);
    if (!answer.ok())
        return run->fail(QStringLiteral("fakedevctl %1 for device %2 failed: %3")
                             .arg(arguments.join(QLatin1Char(' ')))
                             .arg(index)
                             .arg(answer.output));
    return true;
}

// Checks exactly the rows of `indexes`, with a click and the space key as
// a user would.
bool TestE2e::checkRows(const QList<int> &indexes)
{
    // Checks each lab device in turn, not just `indexes`, so rows outside `indexes` are unchecked.
    // A row whose box already matches is left alone. A device with no row is skipped without a
    // failure. For example, with {2, 3} wanted, device 2 already checked and device 5 checked,
    // only rows 3 and 5 get a space key.
    auto *grid = widget<QTableWidget>("deviceGridTable");
    const QStringList macs = labMacs();
    for (int index = 1; index <= labDevices(); ++index) {
        const QString mac = macs.value(index - 1);
        for (int row = 0; row < grid->rowCount(); ++row) {
            QTableWidgetItem *box = grid->item(row, 0);
            QTableWidgetItem *macCell = grid->item(row, 5);
            if (!box || !macCell || macCell->text().toUpper() != mac)
                continue;
            const bool wanted = indexes.contains(index);
            if ((box->checkState() == Qt::Checked) == wanted)
                break;
            if (!selectRow(index))
                return false;
            QTest::keyClick(grid, Qt::Key_Space);
            if ((box->checkState() == Qt::Checked) != wanted)
                return run->fail(QStringLiteral("device %1's check box does not follow the "
                                                "space key")
                                     .arg(index));
            break;
        }
    }
    return true;
}

// A device with no row gives the status of a default Row, because QMap::value returns a
// default-built value for a missing key.
int TestE2e::statusOf(int index)
{
    return gridByMac().value(labMacs().value(index - 1)).status;
}

// Every tab and tool-box page as the user sees it.
bool TestE2e::photographPages()
{
    // Each tab is opened by clicking its tab bar, and each tool-box page is made current, before a
    // shot is taken. A shot is named after the tab's text and the page's text with the '&'
    // mnemonic removed, joined by "-". For example, "&Settings" and "&General" give
    // "Settings-General".
    auto *tabs = widget<QTabWidget>("vexaMainTab");
    if (!tabs)
        return run->fail(QStringLiteral("no main tab widget"));
    for (int tab = 0; tab < tabs->count(); ++tab) {
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->tabRect(tab).center());
        QToolBox *box = tabs->widget(tab)->findChild<QToolBox *>();
        if (tab == 0)
            box = nullptr; // the device panel is photographed with its devices
        const int pages = box ? box->count() : 1;
        for (int page = 0; page < pages; ++page) {
            if (box)
                box->setCurrentIndex(page);
            // Gives the newly shown page a moment to paint before the shot is taken.
            QTest::qWait(50);
            run->shot(QStringLiteral("%1%2%3").arg(
                tabs->tabText(tab).remove(QLatin1Char('&')), box ? QStringLiteral("-") : QString(),
                box ? box->itemText(page).remove(QLatin1Char('&')) : QString()));
        }
    }
    // Goes back to the first tab, so the steps that follow start where the scenario left the
    // window.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    return true;
}

void TestE2e::scenario()
{
    // The fault watch starts before the first step and is stopped after the last one. Each step
    // runs only while no earlier step has failed.
    watchFaultDevices();
    run->step(QStringLiteral("1 project settings: polling 1 minute, never log out"),
              [&] { return projectSettings(); });
    run->step(QStringLiteral("2 the SSDP devices appear and go online"),
              [&] { return ssdpDevicesGoOnline(); });
    run->step(QStringLiteral("2 add device 4 by its address"), [&] { return addByHand(4, false); });
    run->step(QStringLiteral("2 add device 5 by its MAC address"),
              [&] { return addByHand(5, true); });
    run->step(QStringLiteral("2 add device 10, behind the router, by its address"),
              [&] { return addByHand(10, false); });
    run->step(QStringLiteral("2 refresh all"), [&] { return refreshAll(); });
    run->step(QStringLiteral("3 device 6: a wrong password, then the right one"),
              [&] { return credentials(); });
    run->step(QStringLiteral("4 a static address for device 1, found again after its restart"),
              [&] { return staticAddress(); });
    run->step(QStringLiteral("bad input: a static address ending in .255"),
              [&] { return staticAddressEndingIn255(); });
    run->step(QStringLiteral("bad input: device 3 (gateway 0.0.0.0) moved out of reach"),
              [&] { return noGatewayKeptInReach(); });
    run->step(QStringLiteral("bad input: device 10 behind the router moved out of its subnet, "
                             "then within it"),
              [&] { return behindRouterMoves(); });
    run->step(QStringLiteral("5 save a script from a template on the Scripts page"),
              [&] { return saveScriptFromTemplate(); });
    run->step(QStringLiteral("5 apply the script to devices 2 and 3"),
              [&] { return applyScriptToTwo(); });
    run->step(QStringLiteral("bad input: a group renamed to an existing name"),
              [&] { return groupRenamedToExistingName(); });
    run->step(QStringLiteral("6 add a package made with 7z on the Firmware files page"),
              [&] { return addFirmwarePackage(); });
    run->step(QStringLiteral("6 update 2, 4, 7 (old firmware) and 8 (401) in parallel"), [&] {
        // The fault is set before the update, so device 8 is expected to end in CredentialsNeeded.
        // Because of `&&`, a failed control command fails the step without starting the update.
        return control(8, {QStringLiteral("fault"), QStringLiteral("op=Update"),
                           QStringLiteral("action=http401")}) &&
               updateFirmware(
                   {2, 4}, {{7, DeviceStatus::Error}, {8, DeviceStatus::CredentialsNeeded}}, false);
    });
    // Device 9 goes silent when its update request comes, not before the
    // dialog opens: silenced earlier, a reachability sweep could take it
    // offline first and leave the update button disabled.
    run->step(QStringLiteral("6 update 3, 5 and 9 (silenced) in sequence"), [&] {
        return control(9, {QStringLiteral("fault"), QStringLiteral("op=Update"),
                           QStringLiteral("action=silent"), QStringLiteral("count=1")}) &&
               updateFirmware({3, 5}, {{9, DeviceStatus::Offline}}, true);
    });
    run->step(QStringLiteral("6 device 9 woken"), [&] { return wakeSilentDevice(); });
    run->step(QStringLiteral("7 restart device 2"), [&] {
        return deviceCommand(2, "restartDeviceButton", QStringLiteral("SystemReboot"));
    });
    run->step(QStringLiteral("7 restore factory defaults on device 3"), [&] {
        return deviceCommand(3, "restoreDefaultButton", QStringLiteral("SetSystemFactoryDefault"));
    });
    run->step(QStringLiteral("pages"), [&] { return photographPages(); });
    run->step(QStringLiteral("bad input: a report filter with \"|\""),
              [&] { return reportFilterWithSeparator(); });
    run->step(QStringLiteral("8 both reports, exported and read back"), [&] { return reports(); });
    faultWatch.stop();
}

void TestE2e::initTestCase()
{
    // Without LAB_DIR there are no simulated devices to work, so the whole test is skipped and not
    // failed.
    if (qEnvironmentVariableIsEmpty("LAB_DIR"))
        QSKIP("runs among the lab's devices: ctest -R '^e2e$' (scripts/lab)");
    QVERIFY(programDir.isValid());
    const QString dist = QStringLiteral(OVEXA_BINARY_DIR "/dist");
    QDirIterator files(dist, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString relative = QDir(dist).relativeFilePath(source);
        // The database, the settings file and lock files are not copied, so each run starts from a
        // freshly built database and default settings.
        if (relative.startsWith(QLatin1String("orvanevexa.db")) ||
            relative == QLatin1String("Ovexa.ini") || relative.endsWith(QLatin1String(".lock")))
            continue;
        const QString target = programDir.filePath(relative);
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QVERIFY2(QFile::copy(source, target), qPrintable(source));
    }
    for (const char *folder : {"Firmware", "Archive", "Scripts", "Template", "videofile"})
        QVERIFY(QDir().mkpath(programDir.filePath(QLatin1String(folder))));

    QProcess builder;
    builder.start(QStringLiteral(OVEXA_BINARY_DIR "/dist/ovexa-dbbuild"),
                  {QStringLiteral("--sql"), QStringLiteral(OVEXA_SOURCE_DIR "/data"),
                   QStringLiteral("--output"), programDir.filePath("orvanevexa.db"),
                   QStringLiteral("--admin-password-stdin")});
    QVERIFY(builder.waitForStarted(10000));
    // The administrator password goes through the builder's standard input, so it does not appear
    // in its argument list.
    builder.write(QByteArray(AdminPassword) + '\n');
    builder.closeWriteChannel();
    QVERIFY(builder.waitForFinished(30000));
    QVERIFY2(builder.exitCode() == 0, builder.readAllStandardError().constData());
    // The directory is set only after the database is built in it, so the program's paths point at
    // a complete copy.
    AppPaths::setDirectory(programDir.path());

    // Device seconds and the program's waits run at the lab's pace.
    const double scale = qEnvironmentVariable("LAB_TIME_SCALE", "1000").toDouble() / 1000.0;
    // LAB_TIME_SCALE is given in thousandths. The default of 1000 gives a scale of 1.0, and 250
    // gives 0.25.
    Timing::setInstance(std::make_shared<ScaledTiming>(scale));
    qInfo().noquote() << "e2e: program directory" << programDir.path() << "time scale" << scale
                      << "devices" << qgetenv("LAB_DEVICE_ADDRS");

    screens = QStringLiteral(OVEXA_BINARY_DIR "/e2e/screens");
    // Clears the shots of earlier runs, so the directory holds only this run's pictures.
    QDir(screens).removeRecursively();
    QVERIFY(QDir().mkpath(screens));
}

void TestE2e::cleanupTestCase()
{
    // Drops the scaled timing, so it does not outlive the test case.
    Timing::setInstance(nullptr);
}

void TestE2e::wholeProgram()
{
    QElapsedTimer whole;
    whole.start();
    run = std::make_unique<Driver>(screens);
    bool loggedIn = false;
    bool started = false;
    // Only the first LoginDialog is answered, and it is answered by running the login step. Any
    // later login or other unexpected modal gets false and is left to the driver.
    run->answerUnexpected = [&](QWidget *modal) {
        auto *login = qobject_cast<LoginDialog *>(modal);
        if (!login || loggedIn)
            return false;
        loggedIn = true;
        run->step(QStringLiteral("1 log in as the administrator and create a project"),
                  [&] { return logIn(login); });
        return true;
    };
    // The scenario runs once the window shows, on the program's event loop.
    QTimer windowWatch;
    windowWatch.setInterval(50);
    // Polls every 50 ms until the main window is shown. The `started` flag keeps a late tick from
    // starting the scenario twice. The scenario runs 300 ms later, and closing the window
    // afterwards lets ProgramEntry::run return.
    connect(&windowWatch, &QTimer::timeout, this, [&] {
        if (started || !(window = Driver::shownMainWindow()))
            return;
        started = true;
        windowWatch.stop();
        QTimer::singleShot(300, this, [&] {
            scenario();
            if (window)
                window->close();
        });
    });
    windowWatch.start();
    // Nothing may hold the run beyond its budget.
    QTimer budget;
    budget.setSingleShot(true);
    connect(&budget, &QTimer::timeout, this, [&] {
        run->fail(QStringLiteral("the run went over its budget of 10 minutes"));
        // Failing first and then abandoning keeps the budget's message as the reason for the
        // failure.
        run->abandon();
    });
    budget.start(10 * 60 * 1000);
    QTimer loginWatch;
    loginWatch.setSingleShot(true);
    connect(&loginWatch, &QTimer::timeout, this, [&] {
        // Once the scenario has started this does nothing, so it only catches a program that never
        // shows its window.
        if (!started) {
            run->fail(QStringLiteral("no main window 60 s after the start (login seen: %1)")
                          .arg(loggedIn));
            run->abandon();
        }
    });
    loginWatch.start(60000);

    const int code = ProgramEntry::run();
    budget.stop();
    windowWatch.stop();

    qInfo().noquote() << "e2e: step times\n  " + run->timings.join(QStringLiteral("\n  "));
    qInfo().noquote() << QStringLiteral("e2e: whole run %1 s").arg(whole.elapsed() / 1000.0);
    if (!run->skippedSteps().isEmpty())
        qInfo().noquote() << "e2e: skipped after the failure:"
                          << run->skippedSteps().join(QStringLiteral("; "));
    // The driver's failure is checked before the exit code, so a failed step is reported with its
    // own message rather than as a wrong code.
    QVERIFY2(!run->failed(), qPrintable(run->failure));
    QCOMPARE(code, 0);
}

// QTEST_MAIN supplies main. Qt Test runs initTestCase first, then wholeProgram, then
// cleanupTestCase.
QTEST_MAIN(TestE2e)
