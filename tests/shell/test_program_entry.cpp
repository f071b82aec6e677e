#include "app/ProgramEntry.h"
#include "app/SingleInstance.h"
#include "firmware/FirmwareUpgradeServer.h"
#include "tests/database/DatabaseFixture.h"
#include "ui/shell/LoginDialog.h"
#include "ui/shell/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTcpServer>
#include <QToolBox>

#include <csignal>

// The program entry in this process (the same loop as the program) and as two
// processes started one after the other.
class TestProgramEntry : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    QString shots;

    static LoginDialog *loginDialog()
    {
        return qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
    }

    static MainWindow *shownWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<MainWindow *>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }

    static void typeLogin(LoginDialog *login)
    {
        QTest::keyClicks(login->findChild<QLineEdit *>("userNameLoginText"), "admin");
        QTest::keyClicks(login->findChild<QLineEdit *>("passwordLoginText"),
                         DatabaseFixture::AdminPassword);
    }

    static void click(QWidget *parent, const char *button)
    {
        QPushButton *found = parent->findChild<QPushButton *>(button);
        QVERIFY2(found && found->isEnabled(), button);
        QTest::mouseClick(found, Qt::LeftButton);
    }

    // Every tab and tool-box page of the window, as pictures.
    void photograph(MainWindow *window)
    {
        auto *tabs = window->findChild<QTabWidget *>("vexaMainTab");
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            auto *box = tabs->widget(tab)->findChild<QToolBox *>();
            const int pages = box ? box->count() : 1;
            for (int page = 0; page < pages; ++page) {
                if (box)
                    box->setCurrentIndex(page);
                QTest::qWait(20);
                const QString name =
                    QStringLiteral("%1/tab%2-page%3.png").arg(shots).arg(tab).arg(page);
                QVERIFY(window->grab().save(name));
            }
        }
        tabs->setCurrentIndex(0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(db.setUp());
        shots = QStringLiteral(OVEXA_BINARY_DIR "/artifacts/shell/entry");
        QVERIFY(QDir().mkpath(shots));
    }

    void cleanupTestCase() { db.tearDown(); }

    // Log in and create a project, look at every page, log out, log in again
    // and exit.
    void loginLogoutAndExit()
    {
        int stage = 0;
        QPointer<MainWindow> firstWindow;
        FirmwareUpgradeServer *server = nullptr;
        QString failure;
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            if (stage == 0 && loginDialog()) {
                LoginDialog *login = loginDialog();
                ++stage;
                typeLogin(login);
                click(login, "createProjectButton");
                auto *name = login->findChild<QLineEdit *>("creatProjectNameText");
                name->clear();
                QTest::keyClicks(name, "Site|A");
                click(login, "createProjectLoginButton");
            } else if (stage == 1 && shownWindow()) {
                ++stage;
                firstWindow = shownWindow();
                server = FirmwareUpgradeServer::instance();
                photograph(firstWindow);
                click(firstWindow, "projectLogoutButton");
            } else if (stage == 2 && loginDialog()) {
                LoginDialog *login = loginDialog();
                ++stage;
                if (firstWindow)
                    failure = QStringLiteral("the first window lives on after logout");
                auto *projects = login->findChild<QComboBox *>("projectNameComboBox");
                if (projects->currentText() != QLatin1String("Site|A"))
                    failure = QStringLiteral("not preselected: ") + projects->currentText();
                typeLogin(login);
                click(login, "openProjectButton");
            } else if (stage == 3 && shownWindow()) {
                ++stage;
                if (FirmwareUpgradeServer::instance() != server)
                    failure = QStringLiteral("a new file server after logout");
                shownWindow()->close();
            }
        });
        driver.start(20);
        QStringList exitSteps;
        const int code = ProgramEntry::run(&exitSteps);
        driver.stop();
        QCOMPARE(code, 0);
        QCOMPARE(stage, 4);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QStringList expected = {"stopServer",       "FirmwareUpgradeServer", "XmlInterface",
                                "GeneralUtilities", "CreateConnection",      "lock"};
        if (exitSteps.contains(QLatin1String("NetworkManager")))
            expected.insert(1, QStringLiteral("NetworkManager"));
        QCOMPARE(exitSteps, expected);
        QCOMPARE(FirmwareUpgradeServer::listeningPort(), quint16(0));
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Project WHERE ProjectName = ?"),
                          {FieldList::escapeLong(QStringLiteral("Site|A"))}),
                 1);
    }

    // After an idle logout the login dialog says why; after a logout by the
    // user it says nothing.
    void idleLogoutIsExplainedAtLogin()
    {
        const int project = DatabaseFixture::makeProject(QStringLiteral("Idle"));
        QVERIFY(project > 0);
        db.run(QStringLiteral("UPDATE VexaConfigurations SET LogoutTime = 25 WHERE ProjectID = ?"),
               {project});
        int stage = 0;
        QStringList messages;
        const auto logIn = [&] {
            LoginDialog *login = loginDialog();
            messages << login->findChild<QLabel *>("loginMessageLabel")->text();
            typeLogin(login);
            auto *projects = login->findChild<QComboBox *>("projectNameComboBox");
            projects->setCurrentIndex(projects->findText(QStringLiteral("Idle")));
            click(login, "openProjectButton");
        };
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            if (stage == 0 && loginDialog()) {
                ++stage;
                logIn();
            } else if (stage == 1 && shownWindow()) {
                ++stage;
                // As the idle timer does when it runs out.
                QMetaObject::invokeMethod(shownWindow(), "logoutTimer_timeout");
            } else if (stage == 2 && loginDialog()) {
                ++stage;
                logIn();
            } else if (stage == 3 && shownWindow()) {
                ++stage;
                click(shownWindow(), "projectLogoutButton");
            } else if (stage == 4 && loginDialog()) {
                ++stage;
                messages << loginDialog()->findChild<QLabel *>("loginMessageLabel")->text();
                click(loginDialog(), "exitLoginButton");
            }
        });
        driver.start(20);
        QCOMPARE(ProgramEntry::run(), 0);
        QCOMPARE(stage, 5);
        const QString idle =
            XmlInterface::instance()
                ->getValue(QStringLiteral("IDS_String"), QStringLiteral("idleLogoutMessage"))
                .arg(25);
        XmlInterface::deleteInstance();
        QVERIFY(!idle.isEmpty());
        QCOMPARE(messages, (QStringList{QString(), idle, QString()}));
    }

    // Also while the file server's port is taken: the program goes on.
    void cancelledLoginNeverShowsTheWindow()
    {
        QTcpServer portTaken;
        portTaken.listen(QHostAddress::Any, 13007);
        bool windowShown = false;
        bool exited = false;
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            windowShown = windowShown || shownWindow();
            if (LoginDialog *login = loginDialog(); login && !exited) {
                exited = true;
                click(login, "exitLoginButton");
            }
        });
        driver.start(20);
        QCOMPARE(ProgramEntry::run(), 0);
        QVERIFY(exited);
        QVERIFY(!windowShown);
    }

    void unreadableStringTableEndsWithAnError()
    {
        QTemporaryDir empty;
        AppPaths::setDirectory(empty.path());
        XmlInterface::deleteInstance();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("string table .* cannot be read"));
        QCOMPARE(ProgramEntry::run(), 1);
        AppPaths::setDirectory(db.directory());
        XmlInterface::deleteInstance();
    }

    // The second start shows its message and ends with 0; the first runs on.
    // A lock left by a killed process is taken over.
    void secondInstance()
    {
        QTemporaryDir directory;
        QVERIFY(QFile::copy(QStringLiteral(OVEXA_SOURCE_DIR "/data/Ovexa.xml"),
                            directory.filePath(QStringLiteral("Ovexa.xml"))));
        const QString program = QStringLiteral(OVEXA_BINARY_DIR "/tests/shell/entry_instance");
        const auto startInstance = [&](QProcess &process) {
            process.setProcessChannelMode(QProcess::SeparateChannels);
            process.start(program, {directory.path()});
            QVERIFY(process.waitForStarted());
        };
        const auto waitForLogin = [](QProcess &process) {
            QByteArray output;
            QTRY_VERIFY_WITH_TIMEOUT(
                (output += process.readAllStandardOutput()).contains("login") ||
                    process.state() != QProcess::Running,
                15000);
            QVERIFY2(process.state() == QProcess::Running, output + process.readAllStandardError());
        };

        QProcess first;
        startInstance(first);
        waitForLogin(first);

        QProcess second;
        startInstance(second);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(second.readAllStandardOutput().contains(
                     "message: Another instance of Ovexa is already running."),
                 "no second-instance message");
        QCOMPARE(first.state(), QProcess::Running);

        // Killed: its lock is stale and the next start takes it over.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(5000));
        QProcess third;
        startInstance(third);
        waitForLogin(third);
        QFile stop(directory.filePath(QStringLiteral("stop")));
        QVERIFY(stop.open(QIODevice::WriteOnly));
        stop.close();
        QVERIFY(third.waitForFinished(15000));
        QCOMPARE(third.exitCode(), 0);
    }
};

QTEST_MAIN(TestProgramEntry)
#include "test_program_entry.moc"
