#include "ConfigureFixture.h"

#include "app/services/GeneralUtilities.h"
#include "support/TextFit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBox>

class TestProjectSettings : public QObject
{
    Q_OBJECT

    ConfigureSession session;

    QString message() const
    {
        return session.widget<QLabel>("projectSettingsmessageLabel")->text();
    }
    QString text(const char *key) const
    {
        return XmlInterface::instance()->getValue(QStringLiteral("IDS_String"), QLatin1String(key));
    }
    int projectId() const { return GeneralUtilities::projectParameters().projectId(); }
    QVariant stored(const char *column) const
    {
        return session.database().value(
            QStringLiteral("SELECT %1 FROM VexaConfigurations WHERE ProjectID = ?")
                .arg(QLatin1String(column)),
            {projectId()});
    }
    QString storedName() const
    {
        return session.database()
            .value(QStringLiteral("SELECT ProjectName FROM Project WHERE ProjectID = ?"),
                   {projectId()})
            .toString();
    }
    void type(const char *field, const QString &value)
    {
        auto *edit = session.widget<QLineEdit>(field);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, value);
    }
    void save()
    {
        QTest::mouseClick(session.widget<QPushButton>("saveProjectSettingButton"), Qt::LeftButton);
    }

private slots:
    void init() { QVERIFY(session.setUp()); }
    void cleanup() { session.tearDown(); }

    // The stored values of a save, field by field.
    void savedArgument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("never");
        QTest::addColumn<int>("storedTimeOut");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<int>("logoutTime");
        QTest::addColumn<int>("timeOut");
        QTest::addColumn<QString>("storedPassword");
        QTest::newRow("plain") << "Site A" << false << 5000 << "pw"
                               << "Site A" << 30 << 5000 << "pw";
        QTest::newRow("separator in name and password") << "A|B" << false << 5000 << "p|w"
                                                        << "A\\\\rB" << 30 << 5000 << "p\\\\rw";
        QTest::newRow("never logs out") << "Site" << true << 5000 << "pw"
                                        << "Site" << 0 << 5000 << "pw";
        QTest::newRow("time-out above the range") << "Site" << false << 12000 << "pw"
                                                  << "Site" << 30 << 9999 << "pw";
    }
    void savedArgument()
    {
        QFETCH(QString, name);
        QFETCH(bool, never);
        QFETCH(int, storedTimeOut);
        QFETCH(QString, password);
        session.database().run(
            QStringLiteral("UPDATE VexaConfigurations SET TimeOutDuration = ? WHERE ProjectID = ?"),
            {storedTimeOut, projectId()});
        session.call("on_cancelProjectSettingButton_clicked");
        QCOMPARE(session.widget<QSpinBox>("discoveryTimeOutSpinBox")->value(),
                 std::min(storedTimeOut, 9999));
        type("projectNameProjectSettingText", name);
        type("defaultPasswordDevicesText", password);
        if (never)
            QTest::mouseClick(session.widget<QRadioButton>("neverLogoutRadioButton"),
                              Qt::LeftButton);
        save();
        QCOMPARE(message(), QString());
        QTEST(storedName(), "storedName");
        QTEST(stored("LogoutTime").toInt(), "logoutTime");
        QTEST(stored("TimeOutDuration").toInt(), "timeOut");
        QTEST(stored("DeviceDefaultPassword").toString(), "storedPassword");
        QVERIFY(!session.widget<QPushButton>("saveProjectSettingButton")->isEnabled());
        // Title and settings file show the name as typed.
        QVERIFY(session.widget<QLabel>("projectTitleLabel")->text().endsWith(", " + name));
        QSettings settings(AppPaths::settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("Project/LastOpened")).toString(), name);
        // A reload shows the name with "|" again.
        session.call("on_cancelProjectSettingButton_clicked");
        QCOMPARE(session.widget<QLineEdit>("projectNameProjectSettingText")->text(), name);
        QCOMPARE(session.widget<QLineEdit>("defaultPasswordDevicesText")->text(), password);
    }

    // Checks stop at the first empty field; the warning status goes out
    // before the default login is checked.
    void checksInOrder()
    {
        session.database().run(
            QStringLiteral(
                "UPDATE VexaConfigurations SET RemoveDeviceWarning = 0, "
                "RestoreDeviceWarning = 0, RestartDeviceWarning = 0 WHERE ProjectID = ?"),
            {projectId()});
        type("projectNameProjectSettingText", "");
        save();
        QCOMPARE(message(), text("EmptyProjectName"));

        type("projectNameProjectSettingText", "Renamed");
        QTest::mouseClick(session.widget<QRadioButton>("yesRadioButton"), Qt::LeftButton);
        type("defaultUsernameDevicesText", " ");
        save();
        QCOMPARE(message(), text("EmptyDefaultUserName"));
        QCOMPARE(stored("RemoveDeviceWarning").toInt(), 1);
        QCOMPARE(stored("RestartDeviceWarning").toInt(), 1);
        QCOMPARE(storedName(), QStringLiteral("Alpha"));

        type("defaultUsernameDevicesText", "service");
        type("defaultPasswordDevicesText", "");
        save();
        QCOMPARE(message(), text("EmptyDefaultPassword"));
        QVERIFY(session.widget<QPushButton>("cancelProjectSettingButton")->isEnabled());
    }

    void duplicateNameReloads()
    {
        session.database().run(QStringLiteral("INSERT INTO Project (ProjectName) VALUES ('Beta')"));
        type("projectNameProjectSettingText", "Beta");
        save();
        QCOMPARE(message(), text("duplicateProjectName"));
        session.widget<QTabWidget>("vexaMainTab")->setCurrentIndex(1);
        session.screenshot(QStringLiteral("project-duplicate-name"));
        QCOMPARE(session.widget<QLineEdit>("projectNameProjectSettingText")->text(),
                 QStringLiteral("Alpha"));
        QVERIFY(!session.widget<QPushButton>("saveProjectSettingButton")->isEnabled());
    }

    // A refusal that is not about the name keeps the edits and says so.
    void otherRefusalKeepsEdits()
    {
        session.database().run(
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON VexaConfigurations BEGIN "
                           "SELECT RAISE(ABORT, 'refused'); END"));
        type("projectNameProjectSettingText", "Gamma");
        save();
        QCOMPARE(message(), text("projectSaveFailed"));
        QCOMPARE(session.widget<QLineEdit>("projectNameProjectSettingText")->text(),
                 QStringLiteral("Gamma"));
        QVERIFY(session.widget<QPushButton>("saveProjectSettingButton")->isEnabled());
        QCOMPARE(storedName(), QStringLiteral("Alpha"));
    }

    // Minutes typed into "Log out after" that it cannot take are refused in
    // words with the range, where the spin box would put its value back
    // silently or drop the keystroke; the value stays.
    void logoutTimeOutOfRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("endKey");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("saidWhileTyping");
        QTest::newRow("below, then Tab") << "5" << int(Qt::Key_Tab) << 30 << false;
        QTest::newRow("below, then Enter") << "5" << int(Qt::Key_Return) << 30 << false;
        QTest::newRow("above: the last digit dropped") << "90" << int(Qt::Key_Tab) << 30 << true;
        QTest::newRow("in range") << "45" << int(Qt::Key_Tab) << 45 << false;
    }
    void logoutTimeOutOfRange()
    {
        QFETCH(QString, typed);
        QFETCH(int, endKey);
        QFETCH(int, value);
        QFETCH(bool, saidWhileTyping);
        // The window filters the keys of the whole program, as it does there.
        qApp->installEventFilter(session.window());
        session.widget<QTabWidget>("vexaMainTab")->setCurrentIndex(1);
        session.widget<QToolBox>("configureVexaToolBox")->setCurrentIndex(0);
        session.window()->show();
        QVERIFY(QTest::qWaitForWindowActive(session.window()));
        auto *minutes = session.widget<QSpinBox>("logoutAutomaticallySpinBox");
        QCOMPARE(minutes->value(), 30);
        minutes->setFocus();
        minutes->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QCOMPARE(!message().isEmpty(), saidWhileTyping);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(endKey));
        qApp->removeEventFilter(session.window());
        QCOMPARE(minutes->value(), value);
        QCOMPARE(message(),
                 value == 30 ? text("logoutTimeOutOfRange").arg(10).arg(60).arg(30) : QString());
        if (QTest::currentDataTag() == QLatin1String("below, then Tab"))
            session.screenshot(QStringLiteral("project-logout-time-refused"));
        const QStringList cut =
            textsThatDoNotFit(session.widget("projectSettingsmessageLabel")->parentWidget());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    }

    void deleteLogsOut()
    {
        ModalAnswers answers;
        answers.then(ModalAnswers::reject());
        QTest::mouseClick(session.widget<QPushButton>("deleteCurrentProjectSettingButton"),
                          Qt::LeftButton);
        QCOMPARE(session.database().count(QStringLiteral("SELECT COUNT(*) FROM Project")), 1);
        QVERIFY(!session.window()->logoutRequested);
        QVERIFY(answers.shown.value(0).contains(QStringLiteral("Alpha")));

        answers.then(ModalAnswers::accept());
        QTest::mouseClick(session.widget<QPushButton>("deleteCurrentProjectSettingButton"),
                          Qt::LeftButton);
        QCOMPARE(session.database().count(QStringLiteral("SELECT COUNT(*) FROM Project")), 0);
        QVERIFY(session.window()->logoutRequested);
    }
};

QTEST_MAIN(TestProjectSettings)
#include "test_project_settings.moc"
