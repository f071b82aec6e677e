// The database file itself: a file that is not fit to use, and a second
// program writing to the same file.

#include "support/DatabaseFixture.h"

#include "database/DatabaseController.h"
#include "request/command/Enumerations.h"
#include "support/PrivateMounts.h"

#include <QDir>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>

namespace {

// Another program's connection holding a write transaction on `path` for
// `holdMs` milliseconds. Its commit does not wait for the disk: on a disk that
// other work keeps busy a synced commit can hold the lock for longer than the
// program's busy wait, whatever `holdMs` says.
class Writer : public QThread
{
public:
    Writer(QString path, int holdMs) : m_path(std::move(path)), m_holdMs(holdMs) {}

    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};

protected:
    void run() override
    {
        const QString name = QStringLiteral("writer-%1").arg(quintptr(this));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_path);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("PRAGMA synchronous = OFF")) &&
                    q.exec(QStringLiteral("BEGIN IMMEDIATE")) &&
                    q.exec(QStringLiteral("INSERT INTO Script (ScriptName) VALUES ('other')"))) {
                    holding = true;
                    msleep(m_holdMs);
                    released = true;
                    q.exec(QStringLiteral("COMMIT"));
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

private:
    QString m_path;
    int m_holdMs;
};

} // namespace

class TestDatabaseFiles : public QObject
{
    Q_OBJECT

    DatabaseFixture db;

    static Command cmd(const QString &arguments) { return DatabaseFixture::command(arguments); }

    static Command device(const QString &mac)
    {
        Command c;
        DeviceRecord record;
        DeviceInfo info;
        info.setIpAddress(QStringLiteral("10.0.0.9"));
        info.setMacAddress(mac);
        record.setDeviceInfo(info);
        c.setDeviceRecord(record);
        return c;
    }

    // Points the program at a directory holding `file` as its database.
    static void useDirectory(const QString &directory)
    {
        CreateConnection::deleteInstance();
        AppPaths::setDirectory(directory);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(db.setUp());
        QVERIFY(DatabaseFixture::makeProject(QStringLiteral("Files")) > 0);
    }
    void cleanupTestCase() { db.tearDown(); }

    void busyFile_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("operation"); // 0 insert device, 1 device credentials
        QTest::addColumn<bool>("waits");
        QTest::newRow("insert waits for a short write") << 100 << 0 << true;
        QTest::newRow("credentials wait for a short write") << 100 << 1 << true;
        QTest::newRow("insert gives up on a long write") << 3000 << 0 << false;
    }
    // A write waits briefly for another program's write (reads are finished
    // first and the transaction begins IMMEDIATE), and gives up with a text
    // that says the database is busy instead of holding the process-wide lock
    // for the whole write of the other program.
    void busyFile()
    {
        QFETCH(int, holdMs);
        QFETCH(int, operation);
        QFETCH(bool, waits);
        static int serial = 0;
        const QString mac =
            QStringLiteral("00:00:00:00:aa:%1").arg(++serial, 2, 10, QLatin1Char('0'));
        DatabaseController controller;
        Command known =
            device(QStringLiteral("00:00:00:00:bb:%1").arg(serial, 2, 10, QLatin1Char('0')));
        QCOMPARE(controller.InsertDevice(known), 0);

        Writer writer(QDir(db.directory()).filePath(QStringLiteral("orvanevexa.db")), holdMs);
        writer.start();
        QTRY_VERIFY_WITH_TIMEOUT(writer.holding || writer.isFinished(), 5000);
        QVERIFY(writer.holding);

        Command c = device(mac);
        int code = -1;
        if (operation == 0) {
            code = controller.InsertDevice(c);
        } else {
            c = cmd(QStringLiteral("user|secret"));
            c.setDeviceId(known.deviceId());
            code = controller.updateDeviceCredentials(c);
        }
        const bool releasedFirst = writer.released;
        QVERIFY(writer.wait(10000));
        if (waits) {
            QCOMPARE(code, 0);
            QVERIFY(releasedFirst);
        } else {
            QCOMPARE(code, 502);
            QVERIFY(!releasedFirst);
            QCOMPARE(c.errorInfo().description(), QString::fromLatin1(ErrorText::DatabaseBusy));
            QCOMPARE(db.count("SELECT COUNT(*) FROM Device WHERE MACAddress = ?", {mac}), 0);
            // Nothing was left open: the next write goes through.
            Command again = device(mac);
            QCOMPARE(controller.InsertDevice(again), 0);
        }
    }

    void unfitFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("truncated to its first page") << 0 << ErrorText::DatabaseDamaged;
        QTest::newRow("random bytes") << 1 << ErrorText::DatabaseDamaged;
        QTest::newRow("another schema") << 2 << ErrorText::DatabaseForeign;
        QTest::newRow("our version, tables missing") << 3 << ErrorText::DatabaseDamaged;
        QTest::newRow("read-only") << 4 << ErrorText::DatabaseReadOnly;
        // SQLite would take it for a database without tables.
        QTest::newRow("empty, 0 bytes") << 5 << ErrorText::DatabaseEmpty;
    }
    // A file that is not fit to use is not opened: every operation answers 501
    // with the cause, instead of unrelated statement failures.
    void unfitFile()
    {
        QFETCH(int, kind);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("orvanevexa.db"));
        if (kind == 0 || kind == 4)
            QVERIFY(DatabaseFixture::runBuilder(path, QStringLiteral("pw")).isEmpty());
        if (kind == 0) {
            QFile file(path);
            QVERIFY(file.resize(4096));
        } else if (kind == 1) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray bytes(8192, '\0');
            for (char &b : bytes)
                b = char(QRandomGenerator::global()->bounded(256));
            file.write(bytes);
        } else if (kind == 2 || kind == 3) {
            const QString name = QStringLiteral("foreign");
            {
                QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                other.setDatabaseName(path);
                QVERIFY(other.open());
                QSqlQuery q(other);
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE Notes (Id INTEGER, Text TEXT)")));
                if (kind == 3)
                    QVERIFY(q.exec(QStringLiteral("PRAGMA user_version=1")));
                other.close();
            }
            QSqlDatabase::removeDatabase(name);
        } else if (kind == 4) {
            if (!PrivateMounts::enter().isEmpty() || !PrivateMounts::mountReadOnly(dir.path()))
                QSKIP("cannot mount a read-only directory here");
        } else if (kind == 5) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QByteArray before = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        useDirectory(dir.path());
        DatabaseController controller;
        Command login = cmd(QStringLiteral("admin|pw|1"));
        QCOMPARE(controller.validateUser(login), 501);
        QCOMPARE(login.errorInfo().description(), cause);
        Command list;
        QCOMPARE(controller.getProjectList(list), 501);
        QCOMPARE(list.errorInfo().description(), cause);
        useDirectory(db.directory());
        if (kind == 4)
            PrivateMounts::unmount(dir.path());

        // The file is left as it was.
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }

    // A damaged page that the check at connection time does not read fails
    // its statement with the damaged-file text, not the operation's own.
    void damagedPageFailsWithItsCause()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("orvanevexa.db"));
        QVERIFY(DatabaseFixture::runBuilder(path, QStringLiteral("pw")).isEmpty());
        QVERIFY(DatabaseFixture::damageTable(path, QStringLiteral("Project")));
        useDirectory(dir.path());
        DatabaseController controller;
        Command login = cmd(QStringLiteral("admin|pw|1"));
        QCOMPARE(controller.validateUser(login), 0);
        Command list;
        QCOMPARE(controller.getProjectList(list), 502);
        QCOMPARE(list.errorInfo().description(), QString::fromLatin1(ErrorText::DatabaseDamaged));
        useDirectory(db.directory());
    }

    // The fixture's file still passes.
    void fitFileOpens()
    {
        useDirectory(db.directory());
        Command login = cmd(QStringLiteral("admin|%1|1").arg(DatabaseFixture::AdminPassword));
        QCOMPARE(DatabaseController().validateUser(login), 0);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFiles)
#include "test_database_files.moc"
