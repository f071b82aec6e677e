#include "ConfigureFixture.h"

#include "app/services/GeneralUtilities.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>

class TestAuditing : public QObject
{
    Q_OBJECT

    ConfigureSession session;

    QString storedFlags(int category) const
    {
        return session.database()
            .value(QStringLiteral("SELECT GROUP_CONCAT(IsSelected, '|') FROM (SELECT IsSelected "
                                  "FROM AuditingPreferences WHERE ProjectID = ? AND Type = ? "
                                  "ORDER BY SubType)"),
                   {GeneralUtilities::projectParameters().projectId(), category})
            .toString();
    }
    // A click as the user makes it, on the box itself.
    void click(const char *box) { session.widget<QCheckBox>(box)->click(); }
    QPushButton *saveButton() const
    {
        return session.widget<QPushButton>("saveAuditPreferencesButton");
    }
    QPushButton *cancelButton() const
    {
        return session.widget<QPushButton>("cancelAuditPreferencesButton");
    }
    void load()
    {
        session.call("on_cancelAuditPreferencesButton_clicked");
        saveButton()->setEnabled(false);
        cancelButton()->setEnabled(false);
    }

private slots:
    void init()
    {
        QVERIFY(session.setUp());
        load();
    }
    void cleanup() { session.tearDown(); }

    void uncheckTwoAndSave()
    {
        for (int category = 1; category <= 6; ++category)
            QVERIFY(!storedFlags(category).contains(QLatin1Char('0')));
        click("restartDeviceChangesCheckBox");
        click("removeDeviceChangesCheckBox");
        QVERIFY(saveButton()->isEnabled());
        QVERIFY(cancelButton()->isEnabled());
        session.widget<QSpinBox>("retainActivitySpinBox")->setValue(7);
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QCOMPARE(storedFlags(3), QStringLiteral("1|1|1|0|0|1"));
        QCOMPARE(storedFlags(1), QStringLiteral("1|1|1|1|1|1"));
        QCOMPARE(storedFlags(6), QStringLiteral("1|1|1"));
        QCOMPARE(session.controller()->getPurgingTimeOut().result().toInt(), 7);
        QVERIFY(!saveButton()->isEnabled());
        QVERIFY(!cancelButton()->isEnabled());
    }

    void wrongFieldCountLeavesBoxes()
    {
        session.database().run(
            QStringLiteral("DELETE FROM AuditingPreferences WHERE Type = 6 AND SubType = 3"));
        session.database().run(
            QStringLiteral("UPDATE AuditingPreferences SET IsSelected = 0 WHERE Type = 6"));
        session.database().run(
            QStringLiteral("UPDATE AuditingPreferences SET IsSelected = 2 WHERE Type = 4 "
                           "AND SubType = 1"));
        session.database().run(
            QStringLiteral("UPDATE AuditingPreferences SET IsSelected = 0 WHERE Type = 4 "
                           "AND SubType = 2"));
        load();
        QVERIFY(session.widget<QCheckBox>("editUserCheckBox")->isChecked());
        QVERIFY(session.widget<QCheckBox>("createUserCheckBox")->isChecked());
        QVERIFY(session.widget<QCheckBox>("runningScriptCheckBox")->isChecked());
        QVERIFY(!session.widget<QCheckBox>("editScriptCheckBox")->isChecked());
    }

    void cancelRestoresStoredState()
    {
        click("loginFailureActivityCheckBox");
        session.widget<QSpinBox>("retainActivitySpinBox")->setValue(3);
        QTest::mouseClick(cancelButton(), Qt::LeftButton);
        QVERIFY(session.widget<QCheckBox>("loginFailureActivityCheckBox")->isChecked());
        QCOMPARE(session.widget<QSpinBox>("retainActivitySpinBox")->value(), 30);
        QVERIFY(!saveButton()->isEnabled());
        QVERIFY(!cancelButton()->isEnabled());
    }

    // A refused category stops the save and is named; the earlier ones are
    // stored, the later ones and the retention are not.
    void refusedCategoryIsNamed()
    {
        session.database().run(
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON AuditingPreferences "
                           "WHEN NEW.Type = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        click("exitProjectActivityCheckBox");
        click("projectNameProjectSettingCheckBox");
        click("editScriptCheckBox");
        session.widget<QSpinBox>("retainActivitySpinBox")->setValue(5);
        ModalAnswers answers;
        answers.then(ModalAnswers::accept());
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QTRY_VERIFY(answers.allUsed());
        QVERIFY2(answers.shown.value(0).contains(XmlInterface::instance()->getValue(
                     QStringLiteral("IDS_String"), QStringLiteral("auditDeviceCategory"))),
                 qPrintable(answers.shown.value(0)));
        QCOMPARE(storedFlags(1), QStringLiteral("1|1|0|1|1|1"));
        QCOMPARE(storedFlags(2), QStringLiteral("0|1|1|1"));
        QCOMPARE(storedFlags(4), QStringLiteral("1|1|1|1"));
        QCOMPARE(session.controller()->getPurgingTimeOut().result().toInt(), 30);
        QVERIFY(saveButton()->isEnabled());
    }

    void groupSettingsNeedSixFields()
    {
        auto *days = session.widget<QSpinBox>("newDeviceDiscoverySpinBox");
        QVERIFY(session.controller()->setGroupParameters(QStringLiteral("5|6|1|0|1|0")) == 0);
        session.call("on_cancelGroupSettingButton_clicked");
        QCOMPARE(days->value(), 5);
        QCOMPARE(session.widget<QSpinBox>("recentlyChangedDeviceSpinBox")->value(), 6);
        QVERIFY(session.widget<QCheckBox>("problemDeviceOfflineCheckBox")->isChecked());
        QVERIFY(!session.widget<QCheckBox>("problemFirmwareFailedCheckBox")->isChecked());
        days->setValue(9);
        // The page's own edit slots enable the button; they belong to the groups page.
        auto *cancel = session.widget<QPushButton>("cancelGroupSettingButton");
        cancel->setEnabled(true);
        cancel->click();
        QCOMPARE(days->value(), 5);
        QVERIFY(!session.widget<QPushButton>("saveGroupSettingButton")->isEnabled());
    }
};

QTEST_MAIN(TestAuditing)
#include "test_auditing.moc"
