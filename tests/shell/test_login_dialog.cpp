#include "app/services/GeneralUtilities.h"
#include "request/Controller.h"
#include "resources/AppResources.h"
#include "support/DatabaseFixture.h"
#include "support/PrivateMounts.h"
#include "support/TextFit.h"
#include "ui/shell/LastOpenedProject.h"
#include "ui/shell/LoginDialog.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>

// The login dialog against a fixture database through a real Controller.
class TestLoginDialog : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<LoginDialog> dialog;

    template <class T = QWidget> T *w(const char *name) const
    {
        T *found = dialog->findChild<T *>(QLatin1String(name));
        if (!found)
            QTest::qFail(name, __FILE__, __LINE__);
        return found;
    }

    void openDialog()
    {
        dialog.reset(new LoginDialog);
        dialog->setController(controller.get());
        dialog->loadProjects();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }

    void type(const QString &user, const QString &password)
    {
        QTest::keyClicks(w<QLineEdit>("userNameLoginText"), user);
        QTest::keyClicks(w<QLineEdit>("passwordLoginText"), password);
    }

    static QString ids(const char *key)
    {
        return XmlInterface::instance()->getValue(QStringLiteral("IDS_String"), QLatin1String(key));
    }

    void save(const QString &name)
    {
        const QString folder = QStringLiteral(OVEXA_BINARY_DIR "/artifacts/shell/login");
        QDir().mkpath(folder);
        QVERIFY(dialog->grab().save(folder + '/' + name + ".png"));
    }

private slots:
    void initTestCase()
    {
        AppResources::install();
        QVERIFY(db.setUp());
    }

    void init()
    {
        db.run(QStringLiteral("DELETE FROM Project"));
        QFile::remove(AppPaths::settingsFile());
        controller.reset(new Controller);
    }

    void cleanup()
    {
        dialog.reset();
        controller.reset();
    }

    void cleanupTestCase() { db.tearDown(); }

    void emptyDatabaseOffersOnlyAddNew()
    {
        openDialog();
        auto *projects = w<QComboBox>("projectNameComboBox");
        QCOMPARE(projects->count(), 1);
        QCOMPARE(projects->currentText(), LoginDialog::placeholder());
        QVERIFY(w<QPushButton>("createProjectButton")->isDefault());
        save("empty");
        type(QStringLiteral("   "), QStringLiteral("x"));
        QVERIFY(!w("createProjectButton")->isEnabled());
        w<QLineEdit>("userNameLoginText")->clear();
        w<QLineEdit>("passwordLoginText")->clear();
        type(QStringLiteral("admin"), QLatin1String(DatabaseFixture::AdminPassword));
        QVERIFY(w("createProjectButton")->isEnabled());
        QVERIFY(!w("openProjectButton")->isEnabled());
        QTest::mouseClick(w("createProjectButton"), Qt::LeftButton);
        QCOMPARE(w<QStackedWidget>("loginStackedWidget")->currentIndex(), 1);
        save("create");
        QTest::mouseClick(w("cancelLoginButton"), Qt::LeftButton);
        QCOMPARE(w<QStackedWidget>("loginStackedWidget")->currentIndex(), 0);
        QVERIFY(w<QPushButton>("createProjectButton")->isDefault());
        QVERIFY(!w<QPushButton>("openProjectButton")->isDefault());
    }

    void proposalSkipsTakenNamesIgnoringCase()
    {
        QVERIFY(DatabaseFixture::makeProject(QStringLiteral("NEWPROJECT1")) > 0);
        QVERIFY(DatabaseFixture::makeProject(QStringLiteral("newProject")) > 0);
        openDialog();
        type(QStringLiteral("admin"), QLatin1String(DatabaseFixture::AdminPassword));
        QTest::mouseClick(w("createProjectButton"), Qt::LeftButton);
        QCOMPARE(w<QLineEdit>("creatProjectNameText")->text(), QStringLiteral("newProject2"));
    }

    // Created with "|", remembered with the long escape beside another group
    // of the file, and preselected at the next start.
    void projectWithBarIsRememberedAndPreselected()
    {
        QVERIFY(DatabaseFixture::makeProject(QStringLiteral("Alpha")) > 0);
        {
            QSettings other(AppPaths::settingsFile(), QSettings::IniFormat);
            other.setValue(QStringLiteral("Other/Key"), QStringLiteral("kept"));
        }
        openDialog();
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        type(QStringLiteral("admin"), QLatin1String(DatabaseFixture::AdminPassword));
        QTest::mouseClick(w("createProjectButton"), Qt::LeftButton);
        auto *name = w<QLineEdit>("creatProjectNameText");
        name->clear();
        QTest::keyClicks(name, QStringLiteral("Site|B"));
        QTest::mouseClick(w("createProjectLoginButton"), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        const QSettings file(AppPaths::settingsFile(), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("Project/LastOpened")).toString(),
                 FieldList::escapeLong(QStringLiteral("Site|B")));
        QCOMPARE(file.value(QStringLiteral("Other/Key")).toString(), QStringLiteral("kept"));
        QCOMPARE(LastOpenedProject::read(), QStringLiteral("Site|B"));

        openDialog();
        QCOMPARE(w<QComboBox>("projectNameComboBox")->currentText(), QStringLiteral("Site|B"));
        LastOpenedProject::write(QStringLiteral("Gone"));
        openDialog();
        QCOMPARE(w<QComboBox>("projectNameComboBox")->currentIndex(), 0);
    }

    void refusedLogins_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");
        QTest::newRow("wrong password") << "admin"
                                        << "wrong"
                                        << "InvalidPassword"
                                        << "passwordWarningLabel";
        QTest::newRow("unknown user") << "nobody"
                                      << "x"
                                      << "InvalidUsername"
                                      << "usernameWarningLabel";
        QTest::newRow("bar in user name") << "a|b"
                                          << "x"
                                          << "InvalidUsername"
                                          << "";
    }

    void refusedLogins()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, icon);
        QVERIFY(DatabaseFixture::makeProject(QStringLiteral("Alpha")) > 0);
        openDialog();
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        type(user, password);
        QTest::mouseClick(w("openProjectButton"), Qt::LeftButton);
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(w<QLabel>("loginMessageLabel")->text(), ids(message.toLatin1()));
        QVERIFY(w<QLineEdit>("userNameLoginText")->text().isEmpty());
        QVERIFY(w<QLineEdit>("passwordLoginText")->text().isEmpty());
        QVERIFY(!w("openProjectButton")->isEnabled());
        if (!icon.isEmpty())
            QVERIFY(w(icon.toLatin1())->isEnabled());
        save("refused");
        QTest::keyClicks(w<QLineEdit>("userNameLoginText"), QStringLiteral("a"));
        QVERIFY(w<QLabel>("loginMessageLabel")->text().isEmpty());
        QVERIFY(!w("usernameWarningLabel")->isEnabled());
        QVERIFY(!w("passwordWarningLabel")->isEnabled());
    }

    void placeholderIsNoProjectName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("None") << "None";
        QTest::newRow("NONE") << " NONE ";
    }

    // The reason of an idle logout, for one minute as for many; it fits.
    void idleLogoutReason()
    {
        QVERIFY(DatabaseFixture::makeProject(QStringLiteral("Site")) > 0);
        openDialog();
        dialog->showIdleLogout(1);
        QCOMPARE(w<QLabel>("loginMessageLabel")->text(), ids("singleidleLogoutMessage").arg(1));
        save("idle-logout");
        const QStringList cut = textsThatDoNotFit(dialog.get());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    }

    void placeholderIsNoProjectName()
    {
        QFETCH(QString, name);
        openDialog();
        type(QStringLiteral("admin"), QLatin1String(DatabaseFixture::AdminPassword));
        QTest::mouseClick(w("createProjectButton"), Qt::LeftButton);
        w<QLineEdit>("creatProjectNameText")->setText(name);
        QTest::mouseClick(w("createProjectLoginButton"), Qt::LeftButton);
        QCOMPARE(w<QLabel>("projectMessageLabel")->text(), ids("invalidProjectName"));
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Project")), 0);
    }

    void pasteIntoThePasswordIsBlocked()
    {
        openDialog();
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        auto *password = w<QLineEdit>("passwordLoginText");
        password->setText(QStringLiteral("typed"));
        QTest::keyClick(password, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(password->text(), QStringLiteral("typed"));
        // The dialog's own Paste shortcut empties the field.
        dialog->setFocus();
        QTest::keyClick(dialog.get(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(password->text().isEmpty());
    }

    void exitAndEscapeReject()
    {
        openDialog();
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        QTest::mouseClick(w("exitLoginButton"), Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);
        openDialog();
        QSignalSpy escaped(dialog.get(), &QDialog::rejected);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QCOMPARE(escaped.count(), 1);
    }

    // The builder stores the administrator's password in the form the dialog
    // sends, so a "|" in it can log in.
    void adminPasswordWithBarLogsIn()
    {
        QTemporaryDir directory;
        const QString file = directory.filePath(QStringLiteral("bar.db"));
        QCOMPARE(DatabaseFixture::runBuilder(file, QStringLiteral("pa|ss")), QString());
        QVERIFY(QFile::copy(AppPaths::database(), directory.filePath("keep.db")));
        CreateConnection::deleteInstance();
        QFile::remove(AppPaths::database());
        QVERIFY(QFile::copy(file, AppPaths::database()));
        controller.reset(new Controller);
        openDialog();
        type(QStringLiteral("admin"), QStringLiteral("pa|ss"));
        QTest::mouseClick(w("createProjectButton"), Qt::LeftButton);
        QCOMPARE(w<QStackedWidget>("loginStackedWidget")->currentIndex(), 1);
        dialog.reset();
        controller.reset();
        CreateConnection::deleteInstance();
        QFile::remove(AppPaths::database());
        QVERIFY(QFile::copy(directory.filePath("keep.db"), AppPaths::database()));
    }

    // A database refused when the connection is made shows its cause, at the
    // start and at a login, instead of a missing file.
    void refusedDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only") << "read-only"
                                   << "dbReadOnly";
        QTest::newRow("damaged") << "damaged"
                                 << "dbDamaged";
        QTest::newRow("another program's") << "foreign"
                                           << "dbForeign";
        QTest::newRow("missing") << "missing"
                                 << "dbConnectionFailed";
        QTest::newRow("empty, 0 bytes") << "empty"
                                        << "dbEmpty";
        // The check at connection time passes; the project list's statement
        // meets the damaged page.
        QTest::newRow("damaged page") << "damaged-page"
                                      << "dbDamaged";
    }

    void refusedDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir keep;
        const QString kept = keep.filePath(QStringLiteral("kept.db"));
        QVERIFY(QFile::copy(AppPaths::database(), kept));
        CreateConnection::deleteInstance();
        bool mounted = false;
        // The fixture's file comes back whatever the outcome.
        const auto restore = qScopeGuard([&] {
            dialog.reset();
            controller.reset();
            CreateConnection::deleteInstance();
            if (mounted)
                PrivateMounts::unmount(db.directory());
            QFile::remove(AppPaths::database());
            QFile::copy(kept, AppPaths::database());
        });
        if (kind == QLatin1String("read-only")) {
            if (::geteuid() != 0)
                QSKIP("a read-only folder is a mount, which needs root");
            QCOMPARE(PrivateMounts::enter(), QString());
            QVERIFY(mounted = PrivateMounts::mountReadOnly(db.directory()));
        } else if (kind == QLatin1String("damaged-page")) {
            QVERIFY(DatabaseFixture::damageTable(AppPaths::database(), QStringLiteral("Project")));
        } else {
            QVERIFY(QFile::remove(AppPaths::database()));
        }
        if (kind == QLatin1String("empty")) {
            QFile file(AppPaths::database());
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("damaged")) {
            QFile file(AppPaths::database());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, '\x5a'));
        } else if (kind == QLatin1String("foreign")) {
            {
                QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "foreign");
                other.setDatabaseName(AppPaths::database());
                QVERIFY(other.open());
                QVERIFY(QSqlQuery(other).exec("CREATE TABLE Notes (Id INTEGER, Text TEXT)"));
            }
            QSqlDatabase::removeDatabase("foreign");
        }

        controller.reset(new Controller);
        openDialog();
        QCOMPARE(w<QLabel>("loginMessageLabel")->text(), ids(message.toLatin1()));
        save(QStringLiteral("refused-") + kind);
        QVERIFY2(textsThatDoNotFit(dialog.get()).isEmpty(),
                 qPrintable(textsThatDoNotFit(dialog.get()).join('\n')));
        if (kind == QLatin1String("damaged-page"))
            return; // its users read: the login itself goes on
        type(QStringLiteral("admin"), QLatin1String(DatabaseFixture::AdminPassword));
        QTest::mouseClick(w("createProjectButton"), Qt::LeftButton);
        QCOMPARE(w<QLabel>("loginMessageLabel")->text(), ids(message.toLatin1()));
    }
};

QTEST_MAIN(TestLoginDialog)
#include "test_login_dialog.moc"
