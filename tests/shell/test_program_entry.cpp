#include "app/ProgramEntry.h"
#include "app/SingleInstance.h"
#include "firmware/FirmwareUpgradeServer.h"
#include "support/DatabaseFixture.h"
#include "support/PrivateMounts.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/shell/LoginDialog.h"
#include "ui/shell/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTcpServer>
#include <QToolBox>

#include <csignal>
#include <unistd.h>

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

    // The program as a process of its own in `directory` (entry_instance).
    static void startInstance(QProcess &process, const QString &directory)
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(OVEXA_BINARY_DIR "/tests/shell/entry_instance"), {directory});
        QVERIFY(process.waitForStarted());
    }

    static void waitForLogin(QProcess &process)
    {
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).contains("login") ||
                                     process.state() != QProcess::Running,
                                 15000);
        QVERIFY2(process.state() == QProcess::Running, output + process.readAllStandardError());
    }

    // The process `name` that `parent` started, 0 when there is none; from
    // /proc/<pid>/stat: "pid (name) state parent ...".
    static pid_t childNamed(qint64 parent, const QByteArray &name)
    {
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &pid : pids) {
            const QByteArray stat = readStat(pid.toLongLong());
            const int close = stat.lastIndexOf(')');
            if (close < 0 || stat.mid(stat.indexOf('(') + 1, close - stat.indexOf('(') - 1) != name)
                continue;
            const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == parent)
                return pid_t(pid.toLongLong());
        }
        return 0;
    }

    static QByteArray readStat(qint64 pid)
    {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Not ended: neither gone nor waiting to be reaped.
    static bool isRunning(pid_t pid)
    {
        const QByteArray stat = readStat(pid);
        const int close = stat.lastIndexOf(')');
        return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z' &&
               stat[close + 2] != 'X';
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

    // A start that cannot proceed says why on screen, then ends with 1. The
    // texts come from the string table, or are plain English without one.
    void startThatCannotProceed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("logged");
        QTest::newRow("string table unreadable") << "no table"
                                                 << ""
                                                 << "string table .* cannot be read";
        QTest::newRow("read-only folder") << "read-only"
                                          << "startFolderReadOnly"
                                          << "no permission to create";
        QTest::newRow("full disk") << "full"
                                   << "startDiskFull"
                                   << "no space left on the disk";
    }
    void startThatCannotProceed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QString, logged);
        QTemporaryDir directory;
        std::unique_ptr<PrivateMounts::SmallDisk> disk;
        bool readOnly = false;
        const auto unmount = qScopeGuard([&] {
            if (readOnly)
                PrivateMounts::unmount(directory.path());
            disk.reset();
            AppPaths::setDirectory(db.directory());
            XmlInterface::deleteInstance();
        });
        if (kind != QLatin1String("no table")) {
            if (::geteuid() != 0)
                QSKIP("a read-only folder or a full disk is a mount, which needs root");
            QCOMPARE(PrivateMounts::enter(), QString());
            if (kind == QLatin1String("full")) {
                disk = std::make_unique<PrivateMounts::SmallDisk>(directory.path());
                QVERIFY(disk->isMounted());
            }
            QVERIFY(QFile::copy(QStringLiteral(OVEXA_SOURCE_DIR "/data/Ovexa.xml"),
                                directory.filePath(QStringLiteral("Ovexa.xml"))));
            if (disk)
                QVERIFY(disk->fill());
            else
                QVERIFY(readOnly = PrivateMounts::mountReadOnly(directory.path()));
        }
        AppPaths::setDirectory(directory.path());
        XmlInterface::deleteInstance();

        QString title, message, button;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<MessageDialog *>(QApplication::activeModalWidget());
            if (!dialog || !message.isEmpty())
                return;
            title = dialog->findChild<QLabel *>("messageDialogTitleLabel")->text();
            message = dialog->findChild<QLabel *>("dialogMessageLabel")->text();
            auto *ok = dialog->findChild<QPushButton *>("okButton");
            button = ok->text();
            dialog->grab().save(QStringLiteral("%1/start-%2.png").arg(shots, kind));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        answer.start(20);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(logged));
        QCOMPARE(ProgramEntry::run(), 1);
        QVERIFY2(!message.isEmpty(), "no message on screen");

        AppPaths::setDirectory(db.directory());
        XmlInterface::deleteInstance();
        const auto text = [](const char *context, const QString &key) {
            return XmlInterface::instance()->getValue(QLatin1String(context), key);
        };
        const QString folder = QDir::toNativeSeparators(directory.path());
        if (key.isEmpty()) {
            QCOMPARE(title, QStringLiteral("Ovexa Cannot Start"));
            QCOMPARE(message, QStringLiteral("Ovexa cannot start: its string table %1 is missing "
                                             "or cannot be read. Please install the program again.")
                                  .arg(QDir::toNativeSeparators(directory.filePath("Ovexa.xml"))));
            QCOMPARE(button, QStringLiteral("OK"));
        } else {
            QCOMPARE(title, text("IDS_String", "startFailedTitle"));
            QCOMPARE(message, text("IDS_String", key).arg(folder));
            QCOMPARE(button, text("manageDeviceTabPaneWidget", "okButton"));
        }
    }

    // The second start shows its message and ends with 0; the first runs on.
    // A lock left by a killed process is taken over.
    void secondInstance()
    {
        QTemporaryDir directory;
        QVERIFY(QFile::copy(QStringLiteral(OVEXA_SOURCE_DIR "/data/Ovexa.xml"),
                            directory.filePath(QStringLiteral("Ovexa.xml"))));
        const auto startInstance = [&](QProcess &process) {
            TestProgramEntry::startInstance(process, directory.path());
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

    // An add killed while 7z unpacks takes its 7z with it, and the next start
    // removes its private folder; folders of other names stay.
    void killedAddLeavesNothingAfterAStart()
    {
        QTemporaryDir directory;
        QVERIFY(QFile::copy(QStringLiteral(OVEXA_SOURCE_DIR "/data/Ovexa.xml"),
                            directory.filePath(QStringLiteral("Ovexa.xml"))));
        const QString store = directory.filePath(QStringLiteral("Firmware"));
        const QStringList others = {".add-keep", ".add-keep1234", "add-ABC123", "QN210-1.0"};
        for (const QString &other : others)
            QVERIFY(QDir().mkpath(store + '/' + other));
        // An encrypted package: 7z waits for its password until it is killed.
        const QString source = directory.filePath(QStringLiteral("source"));
        QVERIFY(QDir().mkpath(source));
        QFile content(source + QStringLiteral("/Locked-1.0"));
        QVERIFY(content.open(QIODevice::WriteOnly));
        content.write(QByteArray(1024, 'x'));
        content.close();
        QProcess pack;
        pack.setWorkingDirectory(source);
        pack.start(QStringLiteral("7z"), {"a", "-t7z", "-bd", "-psecret", "-mhe=on", "--",
                                          "Locked-1.0.ppm", "Locked-1.0"});
        QVERIFY(pack.waitForFinished(60000) && pack.exitCode() == 0);

        QProcess add;
        add.start(QStringLiteral(OVEXA_BINARY_DIR "/tests/shell/package_add"),
                  {directory.path(), source + QStringLiteral("/Locked-1.0.ppm")});
        QVERIFY(add.waitForStarted());
        pid_t sevenZip = 0;
        const auto noneLeft = qScopeGuard([&] {
            if (sevenZip && isRunning(sevenZip))
                ::kill(sevenZip, SIGKILL);
        });
        QTRY_VERIFY_WITH_TIMEOUT((sevenZip = childNamed(add.processId(), "7z")) != 0, 15000);
        // Stopped, it cannot end by itself when its input closes with the
        // program: only a kill ends it.
        QCOMPARE(::kill(sevenZip, SIGSTOP), 0);
        QCOMPARE(::kill(pid_t(add.processId()), SIGKILL), 0);
        QVERIFY(add.waitForFinished(5000));
        QTRY_VERIFY2_WITH_TIMEOUT(!isRunning(sevenZip), "7z outlived the program", 5000);
        QCOMPARE(QDir(store).entryList({".add-??????"}, QDir::Dirs | QDir::Hidden).size(), 1);

        QProcess start;
        startInstance(start, directory.path());
        waitForLogin(start);
        QFile stop(directory.filePath(QStringLiteral("stop")));
        QVERIFY(stop.open(QIODevice::WriteOnly));
        stop.close();
        QVERIFY(start.waitForFinished(15000));
        QStringList left =
            QDir(store).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QStringList expected = others;
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }
};

QTEST_MAIN(TestProgramEntry)
#include "test_program_entry.moc"
