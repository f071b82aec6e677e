#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"
#include "request/command/Command.h"

#include <QTest>
#include <QThread>

#include <atomic>

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data"); }
    void cleanupTestCase() { XmlInterface::deleteInstance(); }

    // Before the first login the state holds the construction defaults; the
    // default device login comes from the shipped string table.
    void defaultsBeforeLogin()
    {
        const ProjectParameters p = GeneralUtilities::projectParameters();
        QCOMPARE(p.projectId(), 0);
        QCOMPARE(p.logoutTime(), 30);
        QCOMPARE(p.pollingDuration(), 1);
        QCOMPARE(p.timeOutDuration(), 12000);
        QCOMPARE(p.newDeviceDuration(), 30);
        QCOMPARE(p.recentDeviceDuration(), 30);
        QCOMPARE(p.purgingDuration(), 30);
        QCOMPARE(p.deviceDefaultUserName(), QString("vodiz"));
        QCOMPARE(p.deviceDefaultPassword(), p.deviceDefaultUserName());
        QVERIFY(p.showWarning() && p.restartDeviceWarning() && p.restoreDeviceWarning() &&
                p.removeDeviceWarning());
        QVERIFY(!p.offlineStatus());
        QVERIFY(!p.otherSettingsStatus());
        QVERIFY(p.firmwareUpdateStatus() && p.deviceConfigurationStatus());
        const ProjectUser u = GeneralUtilities::currentUser();
        QCOMPARE(u.accessLevel(), 0);
        QVERIFY(u.userName().isEmpty());
        QVERIFY(lastFirmwareFileDirectory.isEmpty());
    }

    void problemDevice_data()
    {
        QTest::addColumn<int>("failure"); // 0 offline, 1 firmware, 2 configure, 3 other
        QTest::addColumn<int>("projectFlag");
        QTest::addColumn<bool>("flagOn");
        QTest::addColumn<bool>("problem");
        for (int failure = 0; failure < 4; ++failure) {
            for (int flag = 0; flag < 4; ++flag) {
                for (bool on : {false, true}) {
                    QTest::addRow("failure %d flag %d %s", failure, flag, on ? "on" : "off")
                        << failure << flag << on << (on && failure == flag);
                }
            }
        }
    }

    void problemDevice()
    {
        QFETCH(int, failure);
        QFETCH(int, projectFlag);
        QFETCH(bool, flagOn);
        QFETCH(bool, problem);
        ProjectParameters p;
        p.setOfflineStatus(projectFlag == 0 && flagOn);
        p.setFirmwareUpdateStatus(projectFlag == 1 && flagOn);
        p.setDeviceConfigurationStatus(projectFlag == 2 && flagOn);
        p.setOtherSettingsStatus(projectFlag == 3 && flagOn);
        DeviceRecord d;
        d.setOffline(failure == 0);
        d.setIsFirmwareUpdateFailed(failure == 1);
        d.setIsDeviceConfigureFailed(failure == 2);
        d.setIsOtherSettingsFailed(failure == 3);
        QCOMPARE(p.isProblemDevice(d), problem);
        QVERIFY(!p.isProblemDevice(DeviceRecord()));
    }

    void secondSetReplacesWhole()
    {
        ProjectParameters first;
        first.setProjectId(1);
        first.setProjectName("First");
        first.setLastPurgeDateTime("2020-01-01 00:00:00");
        first.setOfflineStatus(true);
        ProjectParameters second;
        second.setProjectId(2);
        second.setProjectName("Second");
        GeneralUtilities::setProjectParameters(first);
        GeneralUtilities::setProjectParameters(second);
        QCOMPARE(GeneralUtilities::projectParameters(), second);

        ProjectUser user;
        user.setUserName("operator");
        user.setAccessLevel(2);
        GeneralUtilities::setCurrentUser(user);
        QCOMPARE(GeneralUtilities::currentUser().userName(), QString("operator"));
    }

    // A worker reading the settings while the GUI thread replaces them always
    // sees one whole value, never a mix of two.
    void readersGetWholeCopies()
    {
        ProjectParameters a;
        a.setProjectId(1);
        a.setProjectName(QString(200, 'a'));
        a.setTimeOutDuration(1000);
        ProjectParameters b;
        b.setProjectId(2);
        b.setProjectName(QString(300, 'b'));
        b.setTimeOutDuration(2000);
        GeneralUtilities::setProjectParameters(a);

        std::atomic<bool> stop{false};
        std::atomic<int> torn{0};
        QThread *reader = QThread::create([&] {
            while (!stop) {
                const ProjectParameters p = GeneralUtilities::projectParameters();
                if (!(p == a) && !(p == b))
                    ++torn;
            }
        });
        reader->start();
        for (int i = 0; i < 20000; ++i)
            GeneralUtilities::setProjectParameters(i % 2 ? a : b);
        stop = true;
        QVERIFY(reader->wait(10000));
        delete reader;
        QCOMPARE(torn.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
