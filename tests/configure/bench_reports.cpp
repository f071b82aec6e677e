// Times the activity report over 100,000 rows: the search until the table has
// painted, a sort by date, the export, and the longest stall of the GUI thread
// meanwhile. A program, not a test: run it offscreen and read the figures.
#include "ConfigureFixture.h"

#include "app/services/GeneralUtilities.h"
#include "ui/configure/VexaReportModel.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableView>

#include <cstdio>

namespace {
constexpr int Rows = 100000;

bool seed(ConfigureSession &session)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
    db.setDatabaseName(session.database().directory() + QStringLiteral("/orvanevexa.db"));
    if (!db.open() || !db.transaction())
        return false;
    QSqlQuery insert(db);
    // Only the seeded rows: the login's own rows go.
    if (!insert.exec(QStringLiteral("DELETE FROM ActivityEventLog")))
        return false;
    insert.prepare(QStringLiteral(
        "INSERT INTO ActivityEventLog (ProjectID, ActivityTypeID, ActivityDateTime, Description, "
        "ProjectUserName) VALUES (?,?,?,?,?)"));
    const int project = GeneralUtilities::projectParameters().projectId();
    const QDateTime start = QDateTime::currentDateTime().addDays(-20);
    for (int i = 0; i < Rows; ++i) {
        insert.addBindValue(project);
        insert.addBindValue(1 + i % 6);
        insert.addBindValue(start.addSecs(i * 17).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        insert.addBindValue(QStringLiteral("Device %1 settings changed, \"name\" kept").arg(i));
        insert.addBindValue(QStringLiteral("user%1").arg(i % 40));
        if (!insert.exec())
            return false;
    }
    const bool ok = db.commit();
    insert.finish();
    db.close();
    return ok;
}
int countLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int lines = 0;
    while (!file.readLine().isEmpty())
        ++lines;
    return lines;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ConfigureSession session;
    if (!session.setUp() || !seed(session)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    MainWindow *window = session.window();
    window->resize(1280, 1024);
    window->show();
    session.widget<QTabWidget>("vexaMainTab")->setCurrentIndex(2);
    auto *table = session.widget<QTableView>("activityReportTable");
    const QDate today = QDate::currentDate();
    session.widget<QDateEdit>("startDateActivityDateEdit")->setDate(today.addDays(-30));
    session.widget<QDateEdit>("endDateActivityDateEdit")->setDate(today);

    // The longest gap between ticks of a 1 ms timer while the work runs.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, sinceTick.restart()); });

    qint64 searchMs = 0;
    qint64 sortMs = 0;
    qint64 exportMs = 0;
    int rows = 0;
    int exportCode = -1;
    const QString file = session.database().directory() + QStringLiteral("/bench.csv");
    QTimer::singleShot(0, [&] {
        QElapsedTimer t;
        t.start();
        QMetaObject::invokeMethod(window, "activityReportSearch");
        table->viewport()->repaint();
        searchMs = t.elapsed();
        rows = table->model()->rowCount();
        QTimer::singleShot(10, [&] {
            QElapsedTimer t;
            t.start();
            table->sortByColumn(1, Qt::AscendingOrder);
            table->viewport()->repaint();
            sortMs = t.elapsed();
            QTimer::singleShot(10, [&] {
                // Through the export button, as a user exports: timed from the
                // file dialog's answer.
                QElapsedTimer t;
                ModalAnswers answers;
                answers.then([&](QWidget *dialog) {
                    ModalAnswers::chooseFile(file)(dialog);
                    t.start();
                });
                answers.then(ModalAnswers::accept()); // the export's summary
                session.widget<QPushButton>("exportActivityReportButton")->click();
                exportMs = t.elapsed();
                exportCode = countLines(file) == Rows + 1 ? 0 : 1;
                QTimer::singleShot(10, &app, &QApplication::quit);
            });
        });
    });
    sinceTick.start();
    ticker.start();
    app.exec();

    std::printf("rows shown: %d of %d\n", rows, Rows);
    std::printf("search until painted: %lld ms\n", static_cast<long long>(searchMs));
    std::printf("sort by date: %lld ms\n", static_cast<long long>(sortMs));
    std::printf("export (%s): %lld ms\n", exportCode == 0 ? "written" : "FAILED",
                static_cast<long long>(exportMs));
    std::printf("longest GUI-thread stall: %lld ms\n", static_cast<long long>(longestStall));
    session.tearDown();
    return rows == Rows && exportCode == 0 ? 0 : 1;
}
