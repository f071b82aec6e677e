// Timing of the device operations on a large project database: 10,000
// devices in two projects and 200,000 activity rows. Run by hand:
//
//     build/tests/database/bench_database [runs]
//
// Prints the median and the slowest of each timed operation in milliseconds.
// Not a test: nothing here passes or fails.

#include "DatabaseFixture.h"

#include "database/DatabaseController.h"
#include "database/DatabaseOperation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int DevicesPerProject = 5000;
constexpr int ActivityRows = 200000;

DeviceRecord benchDevice(int project, int n)
{
    DeviceRecord r;
    DeviceInfo info;
    info.setMacAddress(QStringLiteral("%1:%2:00:%3:%4:%5")
                           .arg(project, 2, 16, QChar('0'))
                           .arg(n % 7, 2, 16, QChar('0'))
                           .arg(n / 65536, 2, 16, QChar('0'))
                           .arg((n / 256) % 256, 2, 16, QChar('0'))
                           .arg(n % 256, 2, 16, QChar('0')));
    info.setIpAddress(QStringLiteral("10.%1.%2.%3").arg(project).arg(n / 250).arg(n % 250 + 1));
    info.setDeviceName(QStringLiteral("cam-%1 floor %2").arg(n).arg(n % 12));
    info.setModelName(QStringLiteral("DX-%1").arg(100 + n % 9));
    info.setFirmwareVersion(QStringLiteral("7.%1.%2").arg(n % 4).arg(n % 3));
    info.setSerialNumber(QStringLiteral("SN%1").arg(project * 1000000 + n));
    info.setSubnetMask(QStringLiteral("255.255.0.0"));
    info.setGateway(QStringLiteral("10.%1.0.254").arg(project));
    r.setDeviceInfo(info);
    r.setDeviceTypeId(n % 5 == 0 ? 2 : 1);
    r.setStatus(2 + n % 4);
    DeviceCredential credential;
    credential.setUserName(QStringLiteral("operator"));
    credential.setUserPassword(QStringLiteral("not-a-real-one"));
    r.setCredential(credential);
    return r;
}

struct Timing
{
    double median;
    double slowest;
};

Timing measure(int runs, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void report(const char *what, const Timing &t)
{
    std::printf("%-58s median %8.2f ms   slowest %8.2f ms\n", what, t.median, t.slowest);
    std::fflush(stdout);
}

QString searchArgument(const QString &quick, const QString &first, const QString &last,
                       const QString &type)
{
    return QStringList{QStringLiteral("All Devices"),
                       quick,
                       QString(),
                       first,
                       last,
                       type,
                       QStringLiteral("All"),
                       QStringLiteral(":::::"),
                       QStringLiteral("All"),
                       QString(),
                       QStringLiteral("All"),
                       QStringLiteral("0")}
        .join(QLatin1Char('|'));
}

// The activity report's statement with its values bound: the first and last
// day and the search pattern.
const char *const ActivityReport =
    "SELECT ProjectUserName, STRFTIME('%m/%d/%Y %H:%M:%S',ActivityEventLog.ActivityDateTime) "
    "AS ActivityDateTime, ActivityType.ActivityTypeName, ActivityEventLog.Description "
    "FROM ActivityEventLog,ActivityType WHERE ActivityEventLog.ProjectID = :ProjectID "
    "AND ActivityEventLog.ActivityTypeID = ActivityType.ActivityTypeID "
    "AND STRFTIME('%Y-%m-%d',ActivityDateTime) BETWEEN :FirstDay AND :LastDay "
    "GROUP BY ActivityEventLog.ActivityDateTime,ActivityEventLog.Description "
    "HAVING ProjectUserName IN (SELECT ProjectUserName FROM ActivityEventLog "
    "WHERE ProjectUserName LIKE :Pattern1 ) "
    "OR Description IN (SELECT Description FROM ActivityEventLog WHERE Description LIKE :Pattern2 "
    ") "
    "OR ActivityType.ActivityTypeName IN (SELECT ActivityTypeName FROM ActivityType "
    "WHERE ActivityTypeName LIKE :Pattern3 ) "
    "ORDER BY ActivityEventLog.ActivityDateTime DESC";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    DatabaseFixture db;
    if (!db.setUp()) {
        std::fprintf(stderr, "could not make the database\n");
        return 1;
    }
    Command login =
        DatabaseFixture::command(QStringLiteral("admin|%1|1").arg(DatabaseFixture::AdminPassword));
    DatabaseController().validateUser(login);
    int projects[2] = {0, 0};
    for (int p = 0; p < 2; ++p) {
        Command c = DatabaseFixture::command(QStringLiteral("Bench %1").arg(p + 1));
        DatabaseController().createProject(c);
        projects[p] = GeneralUtilities::projectParameters().projectId();
    }

    QElapsedTimer fill;
    fill.start();
    {
        // One outer transaction; each insert runs in its own savepoint in it.
        DatabaseOperation op(nullptr);
        op.begin();
        for (int p = 0; p < 2; ++p) {
            DatabaseFixture::useProject(projects[p]);
            for (int n = 0; n < DevicesPerProject; ++n) {
                Command c;
                c.setDeviceRecord(benchDevice(p + 1, n));
                if (DatabaseController().InsertDevice(c) != 0) {
                    std::fprintf(stderr, "insert failed\n");
                    return 1;
                }
            }
        }
        op.commit();
    }
    std::printf("filled %d devices in %.1f s\n", 2 * DevicesPerProject, fill.elapsed() / 1000.0);

    fill.restart();
    {
        // Activity rows straight into the table (the writer is another layer's).
        DatabaseOperation op(nullptr);
        QSqlQuery q = op.query();
        op.begin();
        q.prepare(QStringLiteral("INSERT INTO ActivityEventLog (DeviceID, ProjectID, "
                                 "ActivityTypeID, ActivityDateTime, Description, "
                                 "ProjectUserName, ProjectUserAccessLevelID) "
                                 "VALUES (?, ?, ?, ?, ?, ?, 1)"));
        QRandomGenerator random(7);
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < ActivityRows; ++i) {
            const int p = i % 2;
            const int device = p * DevicesPerProject + int(random.bounded(DevicesPerProject)) + 1;
            const int type = int(random.bounded(6)) + 1;
            const QString when = start.addSecs(qint64(random.bounded(366 * 86400)))
                                     .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            q.addBindValue(device);
            q.addBindValue(projects[p]);
            q.addBindValue(type);
            q.addBindValue(when);
            q.addBindValue(
                QStringLiteral("Device cam-%1 %2 by user")
                    .arg(device)
                    .arg(type % 2 ? QStringLiteral("restarted") : QStringLiteral("renamed")));
            q.addBindValue(i % 3 ? QStringLiteral("admin") : QStringLiteral("tech%1").arg(i % 10));
            if (!q.exec()) {
                std::fprintf(stderr, "activity insert: %s\n", qPrintable(q.lastError().text()));
                return 1;
            }
        }
        op.commit();
        q.exec(QStringLiteral("ANALYZE"));
    }
    std::printf("filled %d activity rows in %.1f s\n\n", ActivityRows, fill.elapsed() / 1000.0);

    DatabaseFixture::useProject(projects[0]);
    int next = DevicesPerProject;
    report("insert one device (own transaction)", measure(runs, [&] {
               Command c;
               c.setDeviceRecord(benchDevice(1, next++));
               DatabaseController().InsertDevice(c);
           }));
    int matches = 0;
    report("search, quick text \"cam-12\"", measure(runs, [&] {
               Command c = DatabaseFixture::command(searchArgument(
                   QStringLiteral("cam-12"), QString(), QString(), QStringLiteral("All")));
               DatabaseController().getSearchResult(c);
               matches = int(c.result().count(QLatin1Char('|'))) + 1;
           }));
    std::printf("    (%d devices found)\n", matches);
    report("search, address range 10.1.5.0-10.1.9.255, cameras", measure(runs, [&] {
               Command c = DatabaseFixture::command(
                   searchArgument(QString(), QStringLiteral("10.1.5.0"),
                                  QStringLiteral("10.1.9.255"), QStringLiteral("Camera")));
               DatabaseController().getSearchResult(c);
               matches = int(c.result().count(QLatin1Char('|'))) + 1;
           }));
    std::printf("    (%d devices found)\n", matches);
    int rows = 0;
    report("activity report, March 2024, text \"renamed\"", measure(runs, [&] {
               DatabaseOperation op(nullptr);
               QSqlQuery q = op.query();
               q.setForwardOnly(true);
               op.exec(q, ActivityReport,
                       {{":ProjectID", projects[0]},
                        {":FirstDay", QStringLiteral("2024-03-01")},
                        {":LastDay", QStringLiteral("2024-03-31")},
                        {":Pattern1", QStringLiteral("%renamed%")},
                        {":Pattern2", QStringLiteral("%renamed%")},
                        {":Pattern3", QStringLiteral("%renamed%")}});
               rows = 0;
               while (q.next())
                   ++rows;
           }));
    std::printf("    (%d rows)\n", rows);
    // The same report with its three HAVING look-ups written as the plain
    // LIKE tests they amount to (each value tested comes from the very table
    // the look-up lists), which spares two lists of the whole table.
    QString direct = QString::fromLatin1(ActivityReport);
    direct.replace(QRegularExpression(QStringLiteral("HAVING .* ORDER BY")),
                   QStringLiteral("HAVING ProjectUserName LIKE :Pattern1 OR Description LIKE "
                                  ":Pattern2 OR ActivityType.ActivityTypeName LIKE :Pattern3 "
                                  "ORDER BY"));
    int directRows = 0;
    report("  the same, HAVING as direct LIKE tests", measure(runs, [&] {
               DatabaseOperation op(nullptr);
               QSqlQuery q = op.query();
               q.setForwardOnly(true);
               op.exec(q, direct,
                       {{":ProjectID", projects[0]},
                        {":FirstDay", QStringLiteral("2024-03-01")},
                        {":LastDay", QStringLiteral("2024-03-31")},
                        {":Pattern1", QStringLiteral("%renamed%")},
                        {":Pattern2", QStringLiteral("%renamed%")},
                        {":Pattern3", QStringLiteral("%renamed%")}});
               directRows = 0;
               while (q.next())
                   ++directRows;
           }));
    std::printf("    (%d rows)\n", directRows);
    report("read all devices of a project", measure(runs, [&] {
               QList<Command *> all;
               DatabaseController().getAllDevices(all);
               rows = int(all.size());
               qDeleteAll(all);
           }));
    std::printf("    (%d devices)\n", rows);
    report("one device's last error and activity", measure(runs, [&] {
               Command c = DatabaseFixture::command(QStringLiteral("17"));
               DatabaseController().getDeviceErrorInfo(c);
           }));
    report("read one device", measure(runs, [&] {
               Command c;
               c.setDeviceId(4321);
               DatabaseController().getDevice(c);
           }));
    // OVEXA_BENCH_KEEP=<file> keeps a copy of the filled database for study.
    const QString keep = qEnvironmentVariable("OVEXA_BENCH_KEEP");
    db.tearDown();
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(db.directory() + QStringLiteral("/orvanevexa.db"), keep);
    }
    return 0;
}
