#include "ConfigureFixture.h"

#include "app/services/GeneralUtilities.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBox>

class TestUsers : public QObject
{
    Q_OBJECT

    ConfigureSession session;

    QListWidget *list() const { return session.widget<QListWidget>("userList"); }
    QString message() const { return session.widget<QLabel>("vexaUsermessageLabel")->text(); }
    QString text(const char *key) const
    {
        return XmlInterface::instance()->getValue(QStringLiteral("IDS_String"), QLatin1String(key));
    }
    void type(const char *field, const QString &value)
    {
        auto *edit = session.widget<QLineEdit>(field);
        edit->setFocus();
        edit->selectAll();
        if (value.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, value);
    }
    void fill(const QString &name, const QString &first, const QString &last,
              const QString &password, const QString &repeated, const QString &mail)
    {
        type("userNameSettingText", name);
        type("firstNameSettingText", first);
        type("lastNameSettingText", last);
        type("newPasswordSettingText", password);
        type("reTypePasswordSettingText", repeated);
        type("mailSettingText", mail);
    }
    void save() { session.widget<QPushButton>("saveUserSettingButton")->click(); }
    bool logsIn(const QString &name, const QString &password) const
    {
        return session.controller()
                   ->validateUser(FieldList::escapeLong(name), FieldList::escapeLong(password), 1)
                   .errorInfo()
                   .code() == 0;
    }
    void select(const QString &name)
    {
        const auto found = list()->findItems(name, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        list()->setCurrentItem(found.first());
    }

private slots:
    void init() { QVERIFY(session.setUp()); }
    void cleanup() { session.tearDown(); }

    void saveChecksInOrder_data()
    {
        QTest::addColumn<QStringList>("fields"); // name, first, last, password, repeated, mail
        QTest::addColumn<QString>("key");
        QTest::newRow("no last name")
            << QStringList{"ann", "Ann", " ", "a", "b", "x"} << "userAndAllVerify";
        QTest::newRow("passwords differ")
            << QStringList{"ann", "Ann", "Lee", "a", "b", "x"} << "samePasswordVerify";
        QTest::newRow("one-letter top domain")
            << QStringList{"ann", "Ann", "Lee", "a", "a", "ann@example.c"} << "emailVerify";
        QTest::newRow("name of another entry, other case")
            << QStringList{"ADMIN", "Ann", "Lee", "a", "a", ""} << "usernameExists";
        QTest::newRow("new user without password")
            << QStringList{"ann", "Ann", "Lee", "", "", "ann@example.com"} << "emptyPassword";
    }
    void saveChecksInOrder()
    {
        QFETCH(QStringList, fields);
        session.widget<QPushButton>("addUserButton")->click();
        fill(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
        QFETCH(QString, key);
        if (key == QLatin1String("userAndAllVerify")) {
            // Save stays disabled while a required field is empty; its own
            // check answers a click all the same.
            QVERIFY(!session.widget<QPushButton>("saveUserSettingButton")->isEnabled());
            QMetaObject::invokeMethod(session.window(), "on_saveUserSettingButton_clicked");
        } else {
            save();
        }
        QVERIFY(!text(qPrintable(key)).isEmpty());
        QCOMPARE(message(), text(qPrintable(key)));
        QVERIFY(!session.widget<QPushButton>("saveUserSettingButton")->isEnabled());
        QCOMPARE(session.database().count(QStringLiteral("SELECT COUNT(*) FROM ProjectUsers")), 1);
    }

    void addLogInAndEditKeepsPassword()
    {
        session.widget<QPushButton>("addUserButton")->click();
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("User"));
        fill("a|b", "Ann", "Lee", "s3cret", "s3cret", "ann@example.com");
        save();
        QCOMPARE(message(), QString());
        QVERIFY(logsIn("a|b", "s3cret"));
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("a|b"));
        // Edited with both password fields empty: the stored password stays.
        type("firstNameSettingText", "Anne");
        save();
        QCOMPARE(message(), QString());
        QVERIFY(logsIn("a|b", "s3cret"));
        QCOMPARE(session.database()
                     .value(QStringLiteral("SELECT FirstName FROM ProjectUsers WHERE UserName = ?"),
                            {QStringLiteral("a\\\\rb")})
                     .toString(),
                 QStringLiteral("Anne"));
        // The next proposal skips the names in the list, whatever their case.
        list()->addItem(QStringLiteral("user1"));
        list()->addItem(QStringLiteral("User"));
        session.widget<QPushButton>("addUserButton")->click();
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("User2"));
        // Moving away drops the unsaved entry.
        select("admin");
        QVERIFY(list()->findItems(QStringLiteral("User2"), Qt::MatchExactly).isEmpty());
    }

    // A name the database holds (but the list does not show) is refused and the
    // entry stays new, so the next save adds rather than edits.
    void failedAddStaysPending()
    {
        session.database().run(QStringLiteral("INSERT INTO ProjectUsers (UserName, UserPassword, "
                                              "FirstName, LastName) VALUES ('ghost','x','G','H')"));
        session.widget<QPushButton>("addUserButton")->click();
        fill("ghost", "Ann", "Lee", "pw", "pw", "");
        save();
        QCOMPARE(message(), text("usernameExists"));
        session.widget<QTabWidget>("vexaMainTab")->setCurrentIndex(1);
        session.widget<QToolBox>("configureVexaToolBox")->setCurrentIndex(3);
        session.screenshot(QStringLiteral("users-name-taken"));
        type("userNameSettingText", "ann");
        save();
        QCOMPARE(message(), QString());
        QVERIFY(logsIn("ann", "pw"));
        QCOMPARE(session.database()
                     .value(QStringLiteral("SELECT FirstName FROM ProjectUsers WHERE UserName = "
                                           "'ghost'"))
                     .toString(),
                 QStringLiteral("G"));
    }

    void protectedUsersAndSelfRename()
    {
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("admin"));
        QVERIFY(!session.widget<QPushButton>("deleteUserButton")->isEnabled());
        QVERIFY(!session.widget<QLineEdit>("userNameSettingText")->isEnabled());

        // A second user logs in and renames itself.
        session.widget<QPushButton>("addUserButton")->click();
        fill("bob", "Bob", "Stone", "pw", "pw", "");
        save();
        QVERIFY(session.controller()->validateUser("bob", "pw", 1).errorInfo().code() == 0);
        session.widget<QLabel>("projectTitleLabel")->setText(QStringLiteral("bob, Alpha"));
        select("admin");
        select("bob");
        QVERIFY(!session.widget<QPushButton>("deleteUserButton")->isEnabled());
        QVERIFY(session.widget<QLineEdit>("userNameSettingText")->isEnabled());
        type("userNameSettingText", "robert");
        save();
        QCOMPARE(session.widget<QLabel>("projectTitleLabel")->text(),
                 QStringLiteral("robert, Alpha"));
        QCOMPARE(GeneralUtilities::currentUser().userName(), QStringLiteral("robert"));
    }

    void deleteAskesAndRemoves()
    {
        session.widget<QPushButton>("addUserButton")->click();
        fill("x|y", "X", "Y", "pw", "pw", "");
        save();
        ModalAnswers answers;
        answers.then(ModalAnswers::reject());
        session.widget<QPushButton>("deleteUserButton")->click();
        QCOMPARE(list()->count(), 2);
        QVERIFY(answers.shown.value(0).contains(QStringLiteral("\"x|y\"")));
        answers.then(ModalAnswers::accept());
        session.widget<QPushButton>("deleteUserButton")->click();
        QCOMPARE(list()->count(), 1);
        QCOMPARE(session.database().count(QStringLiteral("SELECT COUNT(*) FROM ProjectUsers")), 1);
    }
};

QTEST_MAIN(TestUsers)
#include "test_users.moc"
