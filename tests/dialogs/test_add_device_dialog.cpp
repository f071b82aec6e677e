#include "DialogFixture.h"
#include "ScriptedProcessors.h"
#include "support/DatabaseFixture.h"
#include "support/ModalAnswers.h"

#include "request/command/CommandId.h"
#include "ui/dialogs/AddDeviceDialog.h"
#include "ui/dialogs/IPRangeDialog.h"

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

// The add-device and IP-range dialogs against the real Controller, whose
// discovery and application processors answer from a script; the real
// database processor on a fixture file gives the MAC list and the error log.
class TestAddDeviceDialog : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    Script discovery, app;
    std::unique_ptr<Controller> controller;
    QTemporaryDir neighbours;

    static QLineEdit *field(QObject *dialog, const char *name)
    {
        return child<QLineEdit>(dialog, name);
    }
    static QString text(QObject *dialog, const char *name)
    {
        return child<QLabel>(dialog, name)->text();
    }

    static void rejectIt(QDialog *d) { d->reject(); }

    // An address in the IP address mode, or a range.
    static void enterAddresses(QDialog *dialog, const QString &mode, const QString &first,
                               const QString &second)
    {
        if (mode == "ip")
            typeIntoField(dialog, "ipAddressText", first);
        else
            typeRange(dialog, "startIPAddressText", "endIPAddressText", first, second);
    }

    void writeNeighbours(const QString &lines)
    {
        QFile table(neighbours.filePath("arp"));
        QVERIFY(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
        table.write(
            "IP address       HW type     Flags       HW address            Mask     Device\n");
        table.write(lines.toLatin1());
    }

    int errorRows(const QString &mac, const QString &description)
    {
        return db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE MACAddress = ? AND "
                        "Description = ? AND ModuleTypeId = 1",
                        {mac, description});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(AppResources::install());
        QVERIFY(db.setUp());
        GeneralUtilities::setNeighbourTablePath(neighbours.filePath("arp"));
    }
    void init()
    {
        // Texts name their keys; the markers the tests read are explicit.
        DialogStrings::useKeyNames(
            {{"manageDeviceTabPaneWidget/addingDeviceMessageLabel", "%1|%2|%3|%4"},
             {"manageDeviceTabPaneWidget/fewAddressFound", "[few %1]|[second line]"},
             {"manageDeviceTabPaneWidget/oneAddressFound", "[one %1]"},
             {"ControllerModule/DeviceMacExist", "[exists %1]"}},
            db.directory());
        discovery = Script();
        app = Script();
        controller = scriptedController(&discovery, &app);
    }
    void cleanup() { controller.reset(); }

    // --- AddDeviceDialog ------------------------------------------------------

    void estimate_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("duration");
        QTest::newRow("20") << 20 << "60 secs";
        QTest::newRow("21") << 21 << "1 minute(s)";
        QTest::newRow("50") << 50 << "3 minute(s)";
        QTest::newRow("256") << 256 << "13 minute(s)";
        QTest::newRow("1,200") << 1200 << "60 minute(s)";
        QTest::newRow("1,201") << 1201 << "1 hour(s)";
        QTest::newRow("65,536") << 65536 << "55 hour(s)";
        QTest::newRow("12") << 12 << "36 secs";
    }
    void estimate()
    {
        QFETCH(int, count);
        QFETCH(QString, duration);
        QCOMPARE(AddDeviceDialog::durationText(count), duration);
    }

    // A search over several addresses: the warning's values, Continue/Cancel.
    void searchConfirmedInWarning_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("go");
        QTest::newRow("a.b.c.*") << "ip"
                                 << "192.168.1.*"
                                 << ""
                                 << "192.168.1.0|192.168.1.255|256|13 minute(s)" << true;
        QTest::newRow("a.b.*.d cancelled")
            << "ip"
            << "192.168.*.7"
            << ""
            << "192.168.0.0|192.168.255.255|65536|55 hour(s)" << false;
        QTest::newRow("range over a /24 border") << "range"
                                                 << "10.0.0.250"
                                                 << "10.0.1.5"
                                                 << "10.0.0.250|10.0.1.5|12|36 secs" << true;
        QTest::newRow("range of 21") << "range"
                                     << "10.0.0.1"
                                     << "10.0.0.21"
                                     << "10.0.0.1|10.0.0.21|21|1 minute(s)" << true;
    }
    void searchConfirmedInWarning()
    {
        QFETCH(QString, mode);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, go);
        AddDeviceDialog dialog(controller.get());
        QString shown;
        ModalAnswers answers(&dialog, {[&](QDialog *d) {
            shown = text(d, "addingDeviceMessageLabel");
            if (go)
                QTest::keyClick(d, Qt::Key_Return);
            else
                child<QPushButton>(d, "cancelAddDeviceWarningButton")->click();
        }});
        const int result = runDialog(&dialog, [&] {
            enterAddresses(&dialog, mode, first, second);
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(answers.seen.size(), 1);
            if (!go) {
                // Nothing sent, the dialog open with what was typed.
                QVERIFY(dialog.isVisible());
                QCOMPARE(field(&dialog, "ipAddressText")->text(), first);
            }
        });
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join("; ")));
        QFETCH(QString, warning);
        QCOMPARE(shown, warning);
        QCOMPARE(result, go ? int(QDialog::Accepted) : -1);
        if (go) {
            const QStringList w = warning.split('|');
            QCOMPARE(dialog.addressRange(), w[0] + '|' + w[1]);
            QCOMPARE(dialog.initialProgress(), w[2] + "|0|0");
        }
        QVERIFY(discovery.seen.isEmpty());
        QVERIFY(!dialog.isAddRequested());
    }

    void inputChecks_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message"); // empty: a single add of `sent`
        QTest::addColumn<QString>("sent");
        const QString m = "[manageDeviceTabPaneWidget/";
        QTest::newRow(".0") << "ip"
                            << "192.168.1.0"
                            << "" << m + "invalidIPAddress]"
                            << "";
        QTest::newRow(".255") << "ip"
                              << "192.168.1.255"
                              << "" << m + "invalidIPAddress]"
                              << "";
        QTest::newRow("10.0.0.1") << "ip"
                                  << "10.0.0.1"
                                  << ""
                                  << ""
                                  << "10.0.0.1|10.0.0.1";
        QTest::newRow("192.168.255.7") << "ip"
                                       << "192.168.255.7"
                                       << ""
                                       << ""
                                       << "192.168.255.7|192.168.255.7";
        QTest::newRow("leading zeros") << "ip"
                                       << "010.001.000.015"
                                       << ""
                                       << ""
                                       << "10.1.0.15|10.1.0.15";
        QTest::newRow("range reversed") << "range"
                                        << "10.0.0.60"
                                        << "10.0.0.10" << m + "invalidIPRange]"
                                        << "";
        QTest::newRow("range of one") << "range"
                                      << "10.0.0.5"
                                      << "10.0.0.5"
                                      << ""
                                      << "10.0.0.5|10.0.0.5";
    }
    void inputChecks()
    {
        QFETCH(QString, mode);
        QFETCH(QString, first);
        QFETCH(QString, second);
        discovery.answers = {{1, "[refused]", ""}};
        AddDeviceDialog dialog(controller.get());
        ModalAnswers answers(&dialog); // no warning expected
        runDialog(&dialog, [&] {
            enterAddresses(&dialog, mode, first, second);
            QVERIFY(child<QPushButton>(&dialog, "addDeviceButton")->isEnabled());
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        });
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join("; ")));
        QFETCH(QString, message);
        QFETCH(QString, sent);
        QCOMPARE(text(&dialog, "inValidAddressLabel"), message);
        QCOMPARE(child<QLabel>(&dialog, "failureIconLabel")->isEnabled(), true);
        if (sent.isEmpty()) {
            QVERIFY(discovery.seen.isEmpty());
        } else {
            QCOMPARE(discovery.arguments(), QStringList{"36:" + sent});
            QCOMPARE(text(&dialog, "deviceStatusMessagelabel"), "[refused]");
        }
    }

    void incompleteAddressKeepsButtonDisabled()
    {
        AddDeviceDialog dialog(controller.get());
        auto *add = child<QPushButton>(&dialog, "addDeviceButton");
        const int result = runDialog(&dialog, [&] {
            typeIntoField(&dialog, "ipAddressText", "192.168.1");
            QVERIFY(!add->isEnabled());
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            // The range: the start alone is not enough.
            typeIntoField(&dialog, "startIPAddressText", "10.0.0.1");
            QVERIFY(!add->isEnabled());
        });
        QCOMPARE(result, -1);
        QVERIFY(discovery.seen.isEmpty());
    }

    void rangeEndsMirrored_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("other");
        QTest::newRow("start to end") << "startIPAddressText"
                                      << "endIPAddressText";
        QTest::newRow("end to start") << "endIPAddressText"
                                      << "startIPAddressText";
    }
    void rangeEndsMirrored()
    {
        QFETCH(QString, typed);
        QFETCH(QString, other);
        AddDeviceDialog dialog(controller.get());
        runDialog(&dialog, [&] {
            QLineEdit *mirror = field(&dialog, qPrintable(other));
            typeIntoField(&dialog, qPrintable(typed), "10.1");
            QVERIFY(child<QRadioButton>(&dialog, "ipRangeRadioBtn")->isChecked());
            QCOMPARE(mirror->text(), "10.1..");
            QCOMPARE(mirror->displayText(), "10 .1  .   .   ");
            mirror->setCursorPosition(8);
            QTest::keyClicks(field(&dialog, qPrintable(typed)), ".0.5");
            QCOMPARE(mirror->text(), "10.1..");
            QCOMPARE(mirror->cursorPosition(), 8);
            QVERIFY(!child<QPushButton>(&dialog, "addDeviceButton")->isEnabled());
            mirror->setFocus();
            mirror->setCursorPosition(8);
            QTest::keyClicks(mirror, "0.9");
            QCOMPARE(mirror->text(), "10.1.0.9");
            QCOMPARE(field(&dialog, qPrintable(typed))->text(), "10.1.0.5");
            QVERIFY(child<QPushButton>(&dialog, "addDeviceButton")->isEnabled());
        });
    }

    void modeFollowsFocus()
    {
        AddDeviceDialog dialog(controller.get());
        auto *ipMode = child<QRadioButton>(&dialog, "ipAddressRadioBtn");
        auto *macMode = child<QRadioButton>(&dialog, "macRadioBtn");
        auto *rangeMode = child<QRadioButton>(&dialog, "ipRangeRadioBtn");
        QSignalSpy macClicks(macMode, &QRadioButton::clicked);
        QSignalSpy rangeClicks(rangeMode, &QRadioButton::clicked);
        runDialog(&dialog, [&] {
            QVERIFY(ipMode->isChecked());
            QCOMPARE(dialog.focusWidget(), field(&dialog, "ipAddressText"));
            QTest::keyClicks(field(&dialog, "ipAddressText"), "10.0.0.5");
            // Tab into the MAC field: MAC mode, the address emptied.
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
            QVERIFY(macMode->isChecked());
            QCOMPARE(field(&dialog, "ipAddressText")->text(), "...");
            QCOMPARE(macClicks.size(), 1);
            QTest::keyClicks(field(&dialog, "macAddressText"), "001A2B3C4D5E");
            QCOMPARE(field(&dialog, "macAddressText")->text(), "00:1A:2B:3C:4D:5E");
            QVERIFY(child<QPushButton>(&dialog, "addDeviceButton")->isEnabled());
            // A click into the range's end: range mode, selected once.
            QLineEdit *end = field(&dialog, "endIPAddressText");
            QTest::mouseClick(end, Qt::LeftButton, {}, QPoint(4, end->height() / 2));
            QVERIFY(rangeMode->isChecked());
            QCOMPARE(rangeClicks.size(), 1);
            QCOMPARE(dialog.focusWidget(), end);
            QCOMPARE(field(&dialog, "macAddressText")->text(), ":::::");
            // A click on a radio button gives its field the focus.
            ipMode->click();
            QCOMPARE(dialog.focusWidget(), field(&dialog, "ipAddressText"));
            QVERIFY(ipMode->isChecked());
        });
    }

    void singleAdd_data()
    {
        QTest::addColumn<QList<ScriptedAnswer>>("answers");
        QTest::addColumn<QStringList>("credentials"); // user, password per dialog; "-" cancels
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("message");
        const QString one = "36:192.168.1.20|192.168.1.20";
        const QString login = "73:192.168.1.20|192.168.1.20|user|pass";
        QTest::newRow("answered 0") << QList<ScriptedAnswer>{{0, "", ""}} << QStringList{}
                                    << QStringList{one} << true << "";
        QTest::newRow("401, OK") << QList<ScriptedAnswer>{{401, "login", ""}, {0, "", ""}}
                                 << QStringList{" user ", " pass "} << QStringList{one, login}
                                 << true << "";
        QTest::newRow("204, Cancel") << QList<ScriptedAnswer>{{204, "login", ""}}
                                     << QStringList{"-", "-"} << QStringList{one} << false << "";
        QTest::newRow("401, 401 again, OK")
            << QList<ScriptedAnswer>{{401, "login", ""}, {401, "login", ""}, {0, "", ""}}
            << QStringList{"user", "wrong", "user", "pass"}
            << QStringList{one, "73:192.168.1.20|192.168.1.20|user|wrong", login} << true << "";
        QTest::newRow("401, OK, other code")
            << QList<ScriptedAnswer>{{401, "login", ""}, {28, "[no connection]", ""}}
            << QStringList{"user", "pass"} << QStringList{one, login} << false << "[no connection]";
        QTest::newRow("other code")
            << QList<ScriptedAnswer>{{460, "[inaccessible]", ""}} << QStringList{}
            << QStringList{one} << false << "[inaccessible]";
        QTest::newRow("| in the user name")
            << QList<ScriptedAnswer>{{401, "login", ""}} << QStringList{"us|er", "pass"}
            << QStringList{one} << false << "Invalid username: it must not contain \"|\"";
    }
    void singleAdd()
    {
        QFETCH(QList<ScriptedAnswer>, answers);
        QFETCH(QStringList, credentials);
        discovery.answers = answers;
        AddDeviceDialog dialog(controller.get());
        ModalAnswers modal(&dialog);
        for (int i = 0; i + 1 < credentials.size(); i += 2) {
            if (credentials[i] == "-")
                modal.add(rejectIt);
            else
                modal.add([=](QDialog *d) {
                    // Every request starts with empty fields.
                    QCOMPARE(field(d, "userNameAuthenticateDialogText")->text(), QString());
                    answerCredentials(credentials[i], credentials[i + 1])(d);
                });
        }
        const int result = runDialog(&dialog, [&] {
            typeIntoField(&dialog, "ipAddressText", "192.168.1.20");
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(modal.pending(), 0);
        });
        QVERIFY2(modal.problems.isEmpty(), qPrintable(modal.problems.join("; ")));
        QFETCH(QStringList, sent);
        QCOMPARE(discovery.arguments(), sent);
        QFETCH(bool, added);
        QCOMPARE(dialog.isAddRequested(), added);
        QCOMPARE(result, added ? int(QDialog::Rejected) : -1);
        QFETCH(QString, message);
        QCOMPARE(text(&dialog, "deviceStatusMessagelabel"), message);
        QCOMPARE(child<QLabel>(&dialog, "failureIconLabel")->isEnabled(), !message.isEmpty());
        QVERIFY(text(&dialog, "inValidAddressLabel").isEmpty());
    }

    // While the add runs (the processor waits in an event loop) the dialog
    // takes no input and the spinner turns.
    void busyWhileAdding()
    {
        AddDeviceDialog dialog(controller.get());
        bool checked = false;
        discovery.answers = {{460, "[inaccessible]", ""}};
        discovery.during = [&] {
            QEventLoop wait;
            QTimer::singleShot(50, &wait, &QEventLoop::quit);
            wait.exec();
            for (const char *name :
                 {"ipAddressText", "macAddressText", "startIPAddressText", "endIPAddressText"})
                QVERIFY(!field(&dialog, name)->isEnabled());
            QVERIFY(!child<QPushButton>(&dialog, "addDeviceButton")->isEnabled());
            QVERIFY(!child<QPushButton>(&dialog, "cancelButton")->isEnabled());
            auto *spinner = child<QLabel>(&dialog, "spinnerIconLabel");
            QVERIFY(spinner->movie());
            QCOMPARE(spinner->movie()->state(), QMovie::Running);
            QCOMPARE(text(&dialog, "deviceStatusMessagelabel"),
                     "[manageDeviceTabPaneWidget/deviceStatusMessagelabel]");
            QTest::keyClick(&dialog, Qt::Key_Escape);
            dialog.close();
            QVERIFY(dialog.isVisible());
            checked = true;
        };
        const int result = runDialog(&dialog, [&] {
            typeIntoField(&dialog, "ipAddressText", "192.168.1.20");
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
            QVERIFY(checked);
            // Afterwards: open with the reason, the spinner stopped, the
            // fields usable again and the address kept.
            QVERIFY(dialog.isVisible());
            QVERIFY(!child<QLabel>(&dialog, "spinnerIconLabel")->movie());
            QVERIFY(field(&dialog, "ipAddressText")->isEnabled());
            QCOMPARE(field(&dialog, "ipAddressText")->text(), "192.168.1.20");
            QVERIFY(child<QPushButton>(&dialog, "addDeviceButton")->isEnabled());
            QCOMPARE(text(&dialog, "deviceStatusMessagelabel"), "[inaccessible]");
            // The next edit clears the reason.
            QTest::keyClick(field(&dialog, "ipAddressText"), Qt::Key_Backspace);
            QVERIFY(text(&dialog, "deviceStatusMessagelabel").isEmpty());
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(result, int(QDialog::Rejected));
    }

    void macAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("neighbours");
        QTest::addColumn<QString>("message"); // empty: the add is sent
        QTest::addColumn<QString>("sent");
        const QString entry =
            "10.0.0.7         0x1         0x2         00:1a:2b:3c:4d:5e     *        eth0\n";
        QTest::newRow("known in another project")
            << "AABBCCDDEEFF" << entry << "[exists AA:BB:CC:DD:EE:FF]"
            << "";
        QTest::newRow("not in the neighbour table")
            << "001A2B3C4D5F" << entry << "[ControllerModule/MacAddrNotFound]"
            << "";
        QTest::newRow("incomplete entry")
            << "001A2B3C4D5E"
            << "10.0.0.7         0x1         0x0         00:1a:2b:3c:4d:5e     *        eth0\n"
            << "[ControllerModule/MacAddrNotFound]"
            << "";
        QTest::newRow("found") << "001a2b3c4d5e" << entry << ""
                               << "10.0.0.7|10.0.0.7";
        // A MAC address no single device has is refused by that reason, though
        // a row holds it and the neighbour table lists it.
        const QString none = "10.0.0.8         0x1         0x2         %1     *        eth0\n";
        QTest::newRow("all zero") << "000000000000" << entry + none.arg("00:00:00:00:00:00")
                                  << "[ControllerModule/MacAddrNoDevice] 00:00:00:00:00:00"
                                  << "";
        QTest::newRow("broadcast") << "FFFFFFFFFFFF" << entry + none.arg("ff:ff:ff:ff:ff:ff")
                                   << "[ControllerModule/MacAddrNoDevice] FF:FF:FF:FF:FF:FF"
                                   << "";
        QTest::newRow("multicast") << "01005E000001" << entry + none.arg("01:00:5e:00:00:01")
                                   << "[ControllerModule/MacAddrNoDevice] 01:00:5E:00:00:01"
                                   << "";
    }
    void macAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, neighbours);
        writeNeighbours(neighbours);
        const int other = DatabaseFixture::makeProject(QUuid::createUuid().toString());
        QVERIFY(other > 0);
        db.run("INSERT INTO Device (ProjectID, MACAddress, IPAddress) VALUES (?, ?, ?), (?, ?, ?)",
               {other, "aa-bb-cc-dd-ee-ff", "10.9.9.9", other, "00:00:00:00:00:00", "10.9.9.8"});
        DatabaseFixture::useProject(DatabaseFixture::makeProject(QUuid::createUuid().toString()));
        discovery.answers = {{460, "[inaccessible]", ""}};

        AddDeviceDialog dialog(controller.get());
        QString shownMac;
        runDialog(&dialog, [&] {
            typeIntoField(&dialog, "macAddressText", typed);
            shownMac = field(&dialog, "macAddressText")->text();
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        });
        QFETCH(QString, message);
        QFETCH(QString, sent);
        QCOMPARE(text(&dialog, "inValidAddressLabel"), message);
        if (sent.isEmpty()) {
            QVERIFY(discovery.seen.isEmpty());
            QCOMPARE(errorRows(shownMac, message), 1);
            QVERIFY(child<QLabel>(&dialog, "failureIconLabel")->isEnabled());
        } else {
            QCOMPARE(discovery.arguments(), QStringList{"36:" + sent});
            QCOMPARE(
                db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE MACAddress = ?", {shownMac}), 0);
        }
    }

    // --- IPRangeDialog ----------------------------------------------------------

    void ipRangeMirrored()
    {
        IPRangeDialog dialog(controller.get());
        dialog.setDevices({{3, "31"}});
        auto *search = child<QPushButton>(&dialog, "ipRangeButton");
        runDialog(&dialog, [&] {
            QLineEdit *first = field(&dialog, "firstIPAddressText");
            QLineEdit *second = field(&dialog, "secondIPAddressText");
            first->setFocus();
            QTest::keyClicks(first, "10.0.5");
            QCOMPARE(second->text(), "10.0.5.");
            QVERIFY(!search->isEnabled());
            QTest::keyClicks(first, ".9");
            QVERIFY(!search->isEnabled());
            second->setFocus();
            second->selectAll();
            QTest::keyClicks(second, "172.16.1");
            QCOMPARE(first->text(), "172.16.1.9");
            QVERIFY(!search->isEnabled());
            QTest::keyClicks(second, ".40");
            QVERIFY(search->isEnabled());
        });
    }

    void ipRangeSearch_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QList<ScriptedAnswer>>("answers");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("status");
        const QString m = "[manageDeviceTabPaneWidget/";
        QTest::newRow("reversed") << 1 << "192.168.1.60"
                                  << "192.168.1.10" << QList<ScriptedAnswer>{} << -1 << ""
                                  << m + "invalidAddressRange]";
        QTest::newRow("stars") << 1 << "192.168.1.*"
                               << "192.168.1.*" << QList<ScriptedAnswer>{{0, "", "192.168.1.7"}}
                               << int(QDialog::Accepted) << "192.168.1.0|192.168.1.255|1"
                               << "";
        QTest::newRow("one device, found")
            << 1 << "192.168.1.10"
            << "192.168.1.60" << QList<ScriptedAnswer>{{0, "", "192.168.1.20"}}
            << int(QDialog::Accepted) << "192.168.1.10|192.168.1.60|1"
            << "";
        QTest::newRow("one device, none free")
            << 1 << "192.168.1.10"
            << "192.168.1.60" << QList<ScriptedAnswer>{{0, "", ""}} << -1
            << "192.168.1.10|192.168.1.60|1" << m + "noAddressFound]";
        QTest::newRow("sweep failed")
            << 3 << "192.168.1.10"
            << "192.168.1.60" << QList<ScriptedAnswer>{{451, "[no raw socket]", ""}} << -1
            << "192.168.1.10|192.168.1.60|3"
            << "[no raw socket]";
        QTest::newRow("three devices, three found")
            << 3 << "10.0.0.10"
            << "10.0.0.60" << QList<ScriptedAnswer>{{0, "", "10.0.0.11|10.0.0.12|10.0.0.13"}}
            << int(QDialog::Accepted) << "10.0.0.10|10.0.0.60|3"
            << "";
        QTest::newRow("three devices, one found")
            << 3 << "10.0.0.10"
            << "10.0.0.60" << QList<ScriptedAnswer>{{0, "", "10.0.0.11"}} << -1
            << "10.0.0.10|10.0.0.60|3"
            << "[one 1]\n";
        QTest::newRow("three devices, none found")
            << 3 << "10.0.0.10"
            << "10.0.0.60" << QList<ScriptedAnswer>{{0, "", ""}} << -1 << "10.0.0.10|10.0.0.60|3"
            << m + "noAddressFound]";
    }
    void ipRangeSearch()
    {
        QFETCH(int, devices);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QList<ScriptedAnswer>, answers);
        app.answers = answers;
        const QMap<int, QString> rows{{3, "31"}, {12, "32"}, {15, "33"}};
        IPRangeDialog dialog(controller.get());
        QMap<int, QString> given;
        for (auto it = rows.begin(); it != rows.end() && given.size() < devices; ++it)
            given.insert(it.key(), it.value());
        dialog.setDevices(given);
        const int got = runDialog(&dialog, [&] {
            typeRange(&dialog, "firstIPAddressText", "secondIPAddressText", first, second);
            QTest::keyClick(&dialog, Qt::Key_Return);
        });
        QFETCH(int, result);
        QCOMPARE(got, result);
        QFETCH(QString, sent);
        QCOMPARE(app.arguments(), sent.isEmpty() ? QStringList{} : QStringList{"15:" + sent});
        QFETCH(QString, status);
        QCOMPARE(text(&dialog, "statusMessagelabel"), status);
        QVERIFY(!dialog.isCancelledWithAssignments());
        if (result != QDialog::Accepted) {
            QVERIFY(!child<QLabel>(&dialog, "iconLabel")->movie());
            QVERIFY(dialog.assignedAddresses().isEmpty());
        } else if (devices == 1) {
            QCOMPARE(dialog.rangeParameters(), answers[0].result + "|31|" + first + "|" + second);
            QVERIFY(dialog.assignedAddresses().isEmpty());
        } else {
            QCOMPARE(dialog.assignedAddresses(),
                     (QMap<QString, QString>{{"31|32|33", answers[0].result}}));
            QCOMPARE(dialog.deviceRowList(), "3|12|15");
        }
    }

    // Three devices, two addresses: Cancel assigns them; Escape does not; a
    // new search forgets them.
    void partialResult_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("new range, none found, Cancel") << "again";
    }
    void partialResult()
    {
        QFETCH(QString, ending);
        app.answers = {{0, "", "10.0.0.21|10.0.0.22"}, {0, "", ""}};
        IPRangeDialog dialog(controller.get());
        dialog.setDevices({{3, "31"}, {12, "32"}, {15, "33"}});
        QCOMPARE(child<QPushButton>(&dialog, "ipRangeButton")->text(),
                 "[manageDeviceTabPaneWidget/ipRangeButtonMultiple]");
        QCOMPARE(dialog.deviceRowList(), "3|12|15");
        const int result = runDialog(&dialog, [&] {
            typeRange(&dialog, "firstIPAddressText", "secondIPAddressText", "10.0.0.20",
                      "10.0.0.30");
            QLineEdit *b = field(&dialog, "secondIPAddressText");
            QTest::keyClick(&dialog, Qt::Key_Return);
            QCOMPARE(text(&dialog, "statusMessagelabel"), "[few 2]\n[second line]");
            QVERIFY(!child<QPushButton>(&dialog, "ipRangeButton")->isEnabled());
            if (ending == "again") {
                b->selectAll();
                QTest::keyClicks(b, "10.0.0.35");
                QVERIFY(text(&dialog, "statusMessagelabel").isEmpty());
                QTest::keyClick(&dialog, Qt::Key_Return);
                QCOMPARE(text(&dialog, "statusMessagelabel"),
                         "[manageDeviceTabPaneWidget/noAddressFound]");
            }
            if (ending == "escape")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                child<QPushButton>(&dialog, "cancelButton")->click();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        if (ending == "cancel") {
            QVERIFY(dialog.isCancelledWithAssignments());
            QCOMPARE(dialog.assignedAddresses(),
                     (QMap<QString, QString>{{"31|32", "10.0.0.21|10.0.0.22"}}));
            QCOMPARE(dialog.assignmentList(), "3|12");
        } else {
            QVERIFY(!dialog.isCancelledWithAssignments());
            QVERIFY(dialog.assignedAddresses().isEmpty());
        }
    }

    void cancelBeforeSearch()
    {
        IPRangeDialog dialog(controller.get());
        dialog.setDevices({{3, "31"}, {12, "32"}});
        const int result =
            runDialog(&dialog, [&] { child<QPushButton>(&dialog, "cancelButton")->click(); });
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!dialog.isCancelledWithAssignments());
        QVERIFY(dialog.assignedAddresses().isEmpty());
        QVERIFY(app.seen.isEmpty());
    }

    void cleanupTestCase()
    {
        controller.reset();
        GeneralUtilities::setNeighbourTablePath(QString());
        db.tearDown();
    }
};

QTEST_MAIN(TestAddDeviceDialog)
#include "test_add_device_dialog.moc"
