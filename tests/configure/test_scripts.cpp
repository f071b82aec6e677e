#include "ConfigureFixture.h"
#include "support/PrivateMounts.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBox>

class TestScripts : public QObject
{
    Q_OBJECT

    ConfigureSession session;

    QListWidget *list() const { return session.widget<QListWidget>("manageScriptList"); }
    QTextEdit *editor() const { return session.widget<QTextEdit>("scriptContentTextEdit"); }
    QLineEdit *nameField() const { return session.widget<QLineEdit>("scriptNameLineEdit"); }
    QString message() const { return session.widget<QLabel>("scriptMessageLabel")->text(); }
    QString text(const char *context, const char *key) const
    {
        return XmlInterface::instance()->getValue(QLatin1String(context), QLatin1String(key));
    }
    QString scriptFile(const QString &name) const
    {
        return AppPaths::scriptsFolder() + '/' + name + QStringLiteral(".lua");
    }
    QByteArray fileBytes(const QString &name) const
    {
        QFile file(scriptFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    int storedCount(const QString &name) const
    {
        return session.database().count(
            QStringLiteral("SELECT COUNT(*) FROM Script WHERE ScriptName = ?"), {name});
    }
    void writeTemplate(const QString &name, const QByteArray &content)
    {
        QDir().mkpath(AppPaths::templateFolder());
        QFile file(AppPaths::templateFolder() + '/' + name + QStringLiteral(".lua"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Adds a stored script with its file, and lists it as the login does.
    void storeScript(const QString &name, const QByteArray &content)
    {
        QCOMPARE(session.controller()->addScript(name), 0);
        QDir().mkpath(AppPaths::scriptsFolder());
        QFile file(scriptFile(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        list()->addItem(name);
    }
    // Ticks the named templates in the template dialog and accepts it.
    static ModalAnswers::Answer chooseTemplates(const QStringList &names)
    {
        return [names](QWidget *dialog) {
            for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
                if (names.contains(box->text()))
                    box->setChecked(true);
            if (auto *add = dialog->findChild<QPushButton *>(QStringLiteral("addScriptButton")))
                QMetaObject::invokeMethod(add, "click", Qt::QueuedConnection);
        };
    }
    void typeName(const QString &name)
    {
        nameField()->setFocus();
        nameField()->selectAll();
        QTest::keyClicks(nameField(), name);
    }
    void save() { session.widget<QPushButton>("saveScriptButton")->click(); }

private slots:
    void init() { QVERIFY(session.setUp()); }
    void cleanup() { session.tearDown(); }

    void addFromTemplatesAndSave()
    {
        writeTemplate(QStringLiteral("camera"), "-- camera\n");
        writeTemplate(QStringLiteral("network"), "-- network\n");
        list()->addItem(QStringLiteral("Script"));
        list()->addItem(QStringLiteral("script1"));
        ModalAnswers answers;
        answers.then(chooseTemplates({QStringLiteral("camera"), QStringLiteral("network")}));
        session.widget<QPushButton>("addScriptButton")->click();
        QVERIFY(answers.allUsed());
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("Script2"));
        QCOMPARE(nameField()->text(), QStringLiteral("Script2"));
        QVERIFY(editor()->toPlainText().contains(QStringLiteral("-- camera")));
        QVERIFY(editor()->toPlainText().contains(QStringLiteral("-- network")));
        session.widget<QTabWidget>("vexaMainTab")->setCurrentIndex(1);
        session.widget<QToolBox>("configureVexaToolBox")->setCurrentIndex(1);
        session.screenshot(QStringLiteral("scripts-from-templates"));
        QCOMPARE(message(), QString());
        QVERIFY(session.widget<QPushButton>("saveScriptButton")->isEnabled());
        save();
        QCOMPARE(message(), QString());
        QCOMPARE(storedCount(QStringLiteral("Script2")), 1);
        QVERIFY(fileBytes(QStringLiteral("Script2")).contains("-- network"));
    }

    void pendingEntryDroppedOnSelection()
    {
        storeScript(QStringLiteral("Existing"), "print(1)\n");
        list()->setCurrentRow(0);
        ModalAnswers answers;
        writeTemplate(QStringLiteral("camera"), "-- camera\n");
        answers.then(ModalAnswers::reject());
        session.widget<QPushButton>("addScriptButton")->click();
        QCOMPARE(list()->count(), 1); // a rejected dialog adds nothing
        answers.then(chooseTemplates({QStringLiteral("camera")}));
        session.widget<QPushButton>("addScriptButton")->click();
        QCOMPARE(list()->count(), 2);
        list()->setCurrentRow(0);
        QCOMPARE(list()->count(), 1);
        QCOMPARE(session.database().count(QStringLiteral("SELECT COUNT(*) FROM Script")), 1);
        QCOMPARE(editor()->toPlainText(), QStringLiteral("print(1)\n"));
    }

    // Text round trips: what is saved is what loads, byte for byte UTF-8,
    // and markup-like text stays text.
    void textRoundTrips_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("non-ASCII") << QStringLiteral("-- Grüße, ½ € 日本\nprint('ü')\n");
        QTest::newRow("markup") << QStringLiteral("<html><b>bold</b></html>\n-- <p>x</p>\n");
    }
    void textRoundTrips()
    {
        QFETCH(QString, content);
        storeScript(QStringLiteral("Text"), "old\n");
        list()->setCurrentRow(0);
        editor()->setFocus();
        editor()->setPlainText(content);
        save();
        QCOMPARE(message(), QString());
        QCOMPARE(fileBytes(QStringLiteral("Text")), content.toUtf8());
        editor()->setPlainText(QStringLiteral("changed"));
        session.widget<QPushButton>("cancelScriptButton")->click();
        QCOMPARE(editor()->toPlainText(), content);
        list()->clearSelection();
        list()->setCurrentRow(-1);
        list()->setCurrentRow(0);
        QCOMPARE(editor()->toPlainText(), content);
    }

    void renameInOtherCase()
    {
        storeScript(QStringLiteral("Cam"), "x\n");
        list()->setCurrentRow(0);
        typeName(QStringLiteral("cam"));
        save();
        QCOMPARE(message(), QString());
        QCOMPARE(list()->item(0)->text(), QStringLiteral("cam"));
        QCOMPARE(storedCount(QStringLiteral("cam")), 1);
        QCOMPARE(storedCount(QStringLiteral("Cam")), 0);
        QVERIFY(!QFile::exists(scriptFile(QStringLiteral("Cam"))));
        QCOMPARE(fileBytes(QStringLiteral("cam")), QByteArray("x\n"));
    }

    void missingFileIsReportedNotCreated()
    {
        storeScript(QStringLiteral("Gone"), "x\n");
        QFile::remove(scriptFile(QStringLiteral("Gone")));
        list()->setCurrentRow(0);
        QCOMPARE(message(), text("vexaDefaultLocation", "scriptNotExists"));
        QCOMPARE(editor()->toPlainText(), QString());
        QVERIFY(!QFile::exists(scriptFile(QStringLiteral("Gone"))));
        editor()->setPlainText(QStringLiteral("new\n"));
        save();
        QCOMPARE(fileBytes(QStringLiteral("Gone")), QByteArray("new\n"));
    }

    void badNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << "  "
                               << "EmptyScriptName";
        QTest::newRow("separator") << "a/b"
                                   << "scriptNameInvalid";
        QTest::newRow("backslash") << "a\\b"
                                   << "scriptNameInvalid";
        QTest::newRow("other entry, other case") << "OTHER"
                                                 << "scriptNameExists";
    }
    void badNamesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        storeScript(QStringLiteral("Mine"), "m\n");
        storeScript(QStringLiteral("Other"), "o\n");
        list()->setCurrentRow(0);
        typeName(QStringLiteral("x"));
        nameField()->setText(name); // as pasted, past the field's validator
        save();
        QCOMPARE(message(), text("IDS_String", qPrintable(key)));
        QCOMPARE(nameField()->text(), name);
        QCOMPARE(storedCount(QStringLiteral("Mine")), 1);
        QCOMPARE(fileBytes(QStringLiteral("Mine")), QByteArray("m\n"));
    }

    // A folder where the file belongs: nothing is stored and the user is told.
    void failedWriteUndoesTheDatabase()
    {
        writeTemplate(QStringLiteral("camera"), "-- camera\n");
        QDir().mkpath(scriptFile(QStringLiteral("Script")));
        ModalAnswers answers;
        answers.then(chooseTemplates({QStringLiteral("camera")}));
        session.widget<QPushButton>("addScriptButton")->click();
        save();
        QCOMPARE(message(), text("IDS_String", "scriptFileFailed"));
        QCOMPARE(storedCount(QStringLiteral("Script")), 0);
        QVERIFY(session.widget<QPushButton>("saveScriptButton")->isEnabled());
        // Under another name the pending script saves.
        typeName(QStringLiteral("Camera"));
        save();
        QCOMPARE(message(), QString());
        QCOMPARE(storedCount(QStringLiteral("Camera")), 1);
        QCOMPARE(fileBytes(QStringLiteral("Camera")), QByteArray("-- camera\n\n\n"));
    }

    // On a full disk neither an edit nor a new script leaves an empty file:
    // the file keeps its text, the new script is not stored, the user is told.
    void fullDiskKeepsTheFiles()
    {
        if (::geteuid() != 0)
            QSKIP("a full disk is a mount, which needs root");
        QCOMPARE(PrivateMounts::enter(), QString());
        PrivateMounts::SmallDisk disk(AppPaths::scriptsFolder());
        QVERIFY(disk.isMounted());
        storeScript(QStringLiteral("Kept"), "old\n");
        writeTemplate(QStringLiteral("camera"), "-- camera\n");
        QVERIFY(disk.fill());

        ModalAnswers answers;
        answers.then(chooseTemplates({QStringLiteral("camera")}));
        session.widget<QPushButton>("addScriptButton")->click();
        QVERIFY(answers.allUsed());
        const QString added = nameField()->text();
        save();
        QCOMPARE(message(), text("IDS_String", "fileNoSpace"));
        QCOMPARE(storedCount(added), 0);

        list()->setCurrentRow(0);
        editor()->setFocus();
        editor()->setPlainText(QStringLiteral("new\n"));
        save();
        QCOMPARE(message(), text("IDS_String", "fileNoSpace"));
        QCOMPARE(fileBytes(QStringLiteral("Kept")), QByteArray("old\n"));
        QCOMPARE(disk.entries(), QStringList{QStringLiteral("Kept.lua")});
    }

    void deleteLastEntersEmptyState()
    {
        storeScript(QStringLiteral("Only"), "o\n");
        list()->setCurrentRow(0);
        ModalAnswers answers;
        answers.then(ModalAnswers::accept());
        session.widget<QPushButton>("deleteScriptButton")->click();
        QVERIFY(answers.shown.value(0).contains(QStringLiteral("\"Only\"")));
        QCOMPARE(list()->count(), 0);
        QCOMPARE(storedCount(QStringLiteral("Only")), 0);
        QVERIFY(!QFile::exists(scriptFile(QStringLiteral("Only"))));
        QCOMPARE(session.widget<QStackedWidget>("scriptStackWidget")->currentIndex(), 1);
        QVERIFY(!session.widget<QPushButton>("applyScriptButton")->isEnabled());
    }
};

QTEST_MAIN(TestScripts)
#include "test_scripts.moc"
