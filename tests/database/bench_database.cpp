// Timing of the device operations on a large project database: 10,000
// devices in two projects and 200,000 activity rows. Run by hand:
//
//     build/tests/database/bench_database [runs] [compared-mac=on|off]
//
// Prints the median and the slowest of each timed operation in milliseconds.
// Not a test: nothing here passes or fails.
//
// 1 % of the devices (every hundredth) hold their MAC address in another form
// than the stored one, as rows written before it had one form. The new
// device's insert and the two searches are timed twice, in turns, with the
// recognition of such rows on and off (`ComparedMac::setEnabled`); the last
// argument sets it for the rest of the figures (on by default).

#include "support/DatabaseFixture.h"

#include "database/ComparedMac.h"
#include "database/CreateConnection.h"
#include "database/DatabaseController.h"
#include "database/DatabaseOperation.h"
#include "database/DatabaseRequestProcessor.h"
#include "database/PasswordHash.h"
#include "request/command/Enumerations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

#include <openssl/evp.h>

namespace {

constexpr int DevicesPerProject = 5000;
constexpr int ActivityRows = 200000;
constexpr int ErrorRows = 20000;

DeviceRecord benchDevice(int project, int n)
{
    DeviceRecord r;
    DeviceInfo info;
    // The first octet even: a unicast address, which names one device.
    info.setMacAddress(QStringLiteral("%1:%2:00:%3:%4:%5")
                           .arg(project * 2, 2, 16, QChar('0'))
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

// `work` timed `runs` times with the compared MAC form on and as often with it
// off, in turns (on-off, off-on, ...: neither always goes first); the switch
// is left at `after`.
std::pair<Timing, Timing> measureOnOff(int runs, const std::function<void()> &work, bool after)
{
    std::vector<double> ms[2];
    for (int i = 0; i < 2 * runs; ++i) {
        const bool on = (i % 2 == 0) == ((i / 2) % 2 == 0);
        ComparedMac::setEnabled(on);
        QElapsedTimer timer;
        timer.start();
        work();
        ms[on ? 0 : 1].push_back(timer.nsecsElapsed() / 1e6);
    }
    ComparedMac::setEnabled(after);
    Timing t[2];
    for (int k = 0; k < 2; ++k) {
        std::sort(ms[k].begin(), ms[k].end());
        t[k] = {ms[k][ms[k].size() / 2], ms[k].back()};
    }
    return {t[0], t[1]};
}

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

void reportOnOff(const char *what, const std::pair<Timing, Timing> &t)
{
    std::printf("%s\n", what);
    report("    compared MAC form on", t.first);
    report("    compared MAC form off", t.second);
    std::printf("    on / off: %.2f\n", t.first.median / t.second.median);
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

// The debug lines of the device inserts (thousands) would drown the figures
// and take part of the timed work.
void quiet(bool on)
{
    QLoggingCategory::setFilterRules(on ? QStringLiteral("default.debug=false")
                                        : QStringLiteral("default.debug=true"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const bool comparedOn = !(argc > 2 && QByteArray(argv[2]) == "compared-mac=off");
    ComparedMac::setEnabled(comparedOn);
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

    quiet(true);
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
    std::printf("filled %d devices in %.1f s (compared MAC form %s)\n", 2 * DevicesPerProject,
                fill.elapsed() / 1000.0, comparedOn ? "on" : "off");
    // Every hundredth row in another form, as another program wrote it; the
    // file is then opened anew, as the program finds it at its start.
    db.run(QStringLiteral("UPDATE Device SET MACAddress = LOWER(REPLACE(MACAddress, ':', '-')) "
                          "WHERE DeviceID % 100 = 0"));
    std::printf("%d devices hold their MAC address in another form\n",
                db.count(QStringLiteral("SELECT COUNT(*) FROM Device WHERE MACAddress LIKE "
                                        "'%-%'")));
    CreateConnection::deleteInstance();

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
        q.prepare(
            QStringLiteral("INSERT INTO ErrorEventLog (DeviceId, DeviceName, SerialNumber, "
                           "IPAddress, MACAddress, ProjectId, ErrorTypeId, ErrorDateTime, "
                           "Description, ModuleTypeId) VALUES (?, ?, '', '', '', ?, 1, ?, ?, 2)"));
        for (int i = 0; i < ErrorRows; ++i) {
            const int p = i % 2;
            const int device = p * DevicesPerProject + int(random.bounded(DevicesPerProject)) + 1;
            q.addBindValue(device);
            q.addBindValue(QStringLiteral("cam-%1").arg(device));
            q.addBindValue(projects[p]);
            q.addBindValue(start.addSecs(qint64(random.bounded(366 * 86400)))
                               .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            q.addBindValue(QStringLiteral("Device did not answer"));
            if (!q.exec()) {
                std::fprintf(stderr, "error insert: %s\n", qPrintable(q.lastError().text()));
                return 1;
            }
        }
        op.commit();
        q.exec(QStringLiteral("ANALYZE"));
    }
    std::printf("filled %d activity and %d error rows in %.1f s\n\n", ActivityRows, ErrorRows,
                fill.elapsed() / 1000.0);

    DatabaseFixture::useProject(projects[0]);
    int next = DevicesPerProject;
    const auto insertNew = [&] {
        Command c;
        c.setDeviceRecord(benchDevice(1, next++));
        if (DatabaseController().InsertDevice(c) != 0)
            std::fprintf(stderr, "insert failed\n");
    };
    // The first test after the file was opened reads which rows are in
    // another form; a program pays that once.
    QElapsedTimer first;
    first.start();
    insertNew();
    std::printf("first insert after opening the file: %.2f ms\n\n", first.nsecsElapsed() / 1e6);
    reportOnOff("insert one device (own transaction)", measureOnOff(runs, insertNew, comparedOn));
    QString found[2];
    const auto search = [&](const QString &argument) {
        Command c = DatabaseFixture::command(argument);
        DatabaseController().getSearchResult(c);
        found[ComparedMac::enabled() ? 0 : 1] = c.result();
    };
    const auto matches = [&] {
        // Off, the rows in another form are not found by the MAC field.
        std::printf("    (%d devices found, %d with the compared form off)\n",
                    int(found[0].count(QLatin1Char('|'))) + 1,
                    int(found[1].count(QLatin1Char('|'))) + 1);
    };
    reportOnOff("search, quick text \"cam-12\"",
                measureOnOff(
                    runs,
                    [&] {
                        search(searchArgument(QStringLiteral("cam-12"), QString(), QString(),
                                              QStringLiteral("All")));
                    },
                    comparedOn));
    matches();
    reportOnOff("search, address range 10.1.5.0-10.1.9.255, cameras",
                measureOnOff(
                    runs,
                    [&] {
                        search(searchArgument(QString(), QStringLiteral("10.1.5.0"),
                                              QStringLiteral("10.1.9.255"),
                                              QStringLiteral("Camera")));
                    },
                    comparedOn));
    matches();
    int rows = 0;
    report("activity report, March 2024, text \"renamed\"", measure(runs, [&] {
               QSqlQueryModel model;
               Command c =
                   DatabaseFixture::command(QStringLiteral("2024-03-01|2024-03-31|renamed"));
               DatabaseController().getActivityReport(&model, c);
               rows = model.rowCount();
           }));
    std::printf("    (%d rows)\n", rows);
    report("read all devices of a project", measure(runs, [&] {
               QList<Command *> all;
               DatabaseController().getAllDevices(all);
               rows = int(all.size());
               qDeleteAll(all);
           }));
    std::printf("    (%d devices)\n", rows);
    const int withErrors =
        db.count(QStringLiteral("SELECT DeviceId FROM ErrorEventLog GROUP BY DeviceId "
                                "ORDER BY COUNT(*) DESC LIMIT 1"));
    QString lastError;
    report("one device's last error and activity", measure(runs, [&] {
               Command c = DatabaseFixture::command(QString::number(withErrors));
               DatabaseController().getDeviceErrorInfo(c);
               lastError = c.result();
           }));
    std::printf("    (device %d, %d errors: %s)\n", withErrors,
                db.count(QStringLiteral("SELECT COUNT(*) FROM ErrorEventLog WHERE DeviceId = ?"),
                         {withErrors}),
                qPrintable(lastError));

    // Login: every device of the project written back as being checked.
    {
        DatabaseRequestProcessor processor;
        report("GetData, 5,000 devices (one transaction)", measure(std::min(runs, 10), [&] {
                   QList<Command> devices;
                   processor.getData(devices, Command());
                   rows = int(devices.size());
               }));
        std::printf("    (%d devices)\n", rows);
        QList<Command *> all;
        DatabaseController().getAllDevices(all);
        report("  as it was: each device written in its own commit", measure(1, [&] {
                   for (Command *device : std::as_const(all))
                       DatabaseController().updateDeviceWith(
                           *device, [](DeviceRecord &r) { r.setStatus(DeviceStatus::Checking); });
               }));
        qDeleteAll(all);
    }

    // The password hash runs without the database lock: another thread's
    // statements are not held up by logins.
    {
        std::atomic<bool> stop{false};
        std::atomic<qint64> longestNs{0};
        QThread *reader = QThread::create([&] {
            while (!stop) {
                QElapsedTimer t;
                t.start();
                Command c;
                DatabaseController().getProjectList(c);
                longestNs = std::max<qint64>(longestNs, t.nsecsElapsed());
            }
        });
        reader->start();
        report("login (password hash)", measure(std::min(runs, 10), [&] {
                   Command c = DatabaseFixture::command(
                       QStringLiteral("admin|%1|1").arg(DatabaseFixture::AdminPassword));
                   DatabaseController().validateUser(c);
               }));
        stop = true;
        reader->wait();
        delete reader;
        std::printf("    (longest statement of another thread meanwhile: %.2f ms)\n",
                    longestNs / 1e6);
    }
    // The login's key derivation alone: libcrypto called directly, and Qt's
    // derivation that the program used before.
    {
        const QByteArray password(DatabaseFixture::AdminPassword);
        const QByteArray salt(16, '\x5a');
        QByteArray key(32, Qt::Uninitialized);
        report("  reference: libcrypto PKCS5_PBKDF2_HMAC alone", measure(std::min(runs, 10), [&] {
                   PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()),
                                     int(salt.size()), PasswordHash::DefaultIterations,
                                     EVP_sha256(), int(key.size()),
                                     reinterpret_cast<unsigned char *>(key.data()));
               }));
        report("  as it was: Qt's QPasswordDigestor", measure(std::min(runs, 10), [&] {
                   key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password,
                                                            salt, PasswordHash::DefaultIterations,
                                                            32);
               }));
    }
    quiet(false);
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
