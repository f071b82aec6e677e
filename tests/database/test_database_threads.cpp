// The one database lock serialises statements from many threads.

#include "support/DatabaseFixture.h"

#include "database/DatabaseController.h"

#include <QThread>

#include <atomic>

class TestDatabaseThreads : public QObject
{
    Q_OBJECT

    DatabaseFixture db;

private slots:
    void initTestCase()
    {
        QVERIFY(db.setUp());
        Command login = DatabaseFixture::command(
            QStringLiteral("admin|%1|1").arg(DatabaseFixture::AdminPassword));
        QCOMPARE(DatabaseController().validateUser(login), 0);
    }
    void cleanupTestCase() { db.tearDown(); }

    // Several threads create projects while another lists them: every
    // project arrives whole, the reader only ever sees complete, growing
    // lists, and the threads' connections are gone once they end.
    void writersAndReader()
    {
        constexpr int writers = 4;
        constexpr int perWriter = 25;
        const QStringList connectionsBefore = QSqlDatabase::connectionNames();
        std::atomic<int> failures{0};
        std::atomic<int> writersLeft{writers};
        std::atomic<int> reads{0};
        QStringList readerProblems;

        QList<QThread *> threads;
        for (int w = 0; w < writers; ++w) {
            threads << QThread::create([w, &failures, &writersLeft] {
                for (int i = 0; i < perWriter; ++i) {
                    Command c = DatabaseFixture::command(QStringLiteral("w%1-%2").arg(w).arg(i));
                    if (DatabaseController().createProject(c) != 0)
                        ++failures;
                }
                --writersLeft;
            });
        }
        threads << QThread::create([&] {
            int seen = 0;
            while (true) {
                const bool last = writersLeft.load() == 0;
                Command c;
                if (DatabaseController().getProjectList(c) != 0) {
                    readerProblems << c.errorInfo().description();
                    break;
                }
                const QStringList names =
                    c.result().isEmpty() ? QStringList() : FieldList::split(c.result());
                const int unique = int(QSet<QString>(names.begin(), names.end()).size());
                if (unique != names.size() || names.size() < seen)
                    readerProblems << QStringLiteral("bad list of %1").arg(names.size());
                seen = names.size();
                ++reads;
                if (last)
                    break;
            }
        });
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            QVERIFY(t->wait(120000));
            delete t;
        }

        QCOMPARE(failures.load(), 0);
        QVERIFY2(readerProblems.isEmpty(), qPrintable(readerProblems.join('\n')));
        QVERIFY(reads.load() > 0);
        const int total = writers * perWriter;
        QCOMPARE(db.count("SELECT COUNT(*) FROM Project WHERE ProjectName LIKE 'w%'"), total);
        QCOMPARE(db.count("SELECT COUNT(DISTINCT ProjectID) FROM Project"), total);
        QCOMPARE(db.count("SELECT COUNT(*) FROM VexaConfigurations"), total);
        QCOMPARE(db.count("SELECT COUNT(*) FROM AuditingPreferences"), total * 27);
        QCOMPARE(db.count("SELECT COUNT(*) FROM Mapping_Project_ProjectUsers_UserAccessLevel"),
                 total);
        QCOMPARE(db.count("SELECT COUNT(*) FROM Project p WHERE (SELECT COUNT(*) FROM "
                          "AuditingPreferences a WHERE a.ProjectID = p.ProjectID) <> 27"),
                 0);
        QCOMPARE(QSqlDatabase::connectionNames(), connectionsBefore);
    }

    // An operation started in another thread waits while this thread holds
    // the lock; this thread may call an operation while it holds it.
    void lockIsRecursiveAndExclusive()
    {
        std::atomic<bool> done{false};
        QThread *worker = nullptr;
        {
            QMutexLocker locker(&CreateConnection::instance()->mutex());
            Command inner;
            QCOMPARE(DatabaseController().getProjectList(inner), 0);

            worker = QThread::create([&done] {
                Command c;
                DatabaseController().getProjectList(c);
                done = true;
            });
            worker->start();
            QVERIFY(!worker->wait(200));
            QVERIFY(!done.load());
        }
        QVERIFY(worker->wait(60000));
        QVERIFY(done.load());
        delete worker;
    }
};

QTEST_GUILESS_MAIN(TestDatabaseThreads)
#include "test_database_threads.moc"
