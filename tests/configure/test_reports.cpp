#include "ConfigureFixture.h"

#include "app/services/GeneralUtilities.h"
#include "support/PrivateMounts.h"
#include "ui/configure/ReportHandler.h"
#include "ui/configure/VexaReportModel.h"

#include <QClipboard>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBox>

namespace {
// RFC 4180 records of a CSV text.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record << field;
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            record << field;
            field.clear();
            records << record;
            record.clear();
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field);
    return records;
}
} // namespace

class TestReports : public QObject
{
    Q_OBJECT

    ConfigureSession session;
    const QDate today = QDate::currentDate();

    QTableView *activityTable() const { return session.widget<QTableView>("activityReportTable"); }
    VexaReportModel *activityModel() const
    {
        return session.window()->reports().activityModelPointer();
    }
    QDateEdit *edit(const char *name) const { return session.widget<QDateEdit>(name); }
    int projectId() const { return GeneralUtilities::projectParameters().projectId(); }
    void logActivity(const QDateTime &when, const QString &user, int type, const QString &text)
    {
        session.database().run(
            QStringLiteral("INSERT INTO ActivityEventLog (ProjectID, ActivityTypeID, "
                           "ActivityDateTime, Description, ProjectUserName) VALUES (?,?,?,?,?)"),
            {projectId(), type, when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), text, user});
    }
    // The Run Reports tab with both reports over the last 30 days.
    void openTab()
    {
        session.widget<QTabWidget>("vexaMainTab")->setCurrentIndex(2);
        for (const char *name : {"startDateActivityDateEdit", "startDateErrorDateEdit"}) {
            edit(name)->setMinimumDate(today.addDays(-30));
            edit(name)->setDate(today.addDays(-30));
        }
        for (const char *name : {"endDateActivityDateEdit", "endDateErrorDateEdit"}) {
            edit(name)->setMaximumDate(today);
            edit(name)->setDate(today);
        }
        session.call("activityReportSearch");
    }

private slots:
    void init()
    {
        QVERIFY(session.setUp());
        // The login's own rows.
        session.database().run(QStringLiteral("DELETE FROM ActivityEventLog"));
    }
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        session.tearDown();
    }

    // Retention 30 days: every edit spans today minus 30 to today.
    void limitsFollowTheRetention()
    {
        session.call("setDateInRunReportSlot");
        for (const char *name : {"startDateActivityDateEdit", "endDateActivityDateEdit",
                                 "startDateErrorDateEdit", "endDateErrorDateEdit"}) {
            QCOMPARE(edit(name)->minimumDate(), today.addDays(-30));
            QCOMPARE(edit(name)->maximumDate(), today);
        }
        QCOMPARE(edit("startDateActivityDateEdit")->date(), today.addDays(-30));
        QCOMPARE(edit("endDateErrorDateEdit")->date(), today);
        // A shorter retention moves the end date's minimum at the next change.
        QCOMPARE(session.controller()->setPurgingTimeOut(7), 0);
        session.widget<QTabWidget>("vexaMainTab")->setCurrentIndex(2);
        edit("endDateActivityDateEdit")->setDate(today.addDays(-1));
        QCOMPARE(edit("endDateActivityDateEdit")->minimumDate(), today.addDays(-7));
        QCOMPARE(edit("startDateActivityDateEdit")->minimumDate(), today.addDays(-30));
    }

    void dateChangeClampsAndSearchesOnlyOnTheTab()
    {
        logActivity(QDateTime(today, QTime(9, 0)), "admin", 1, "today");
        openTab();
        QCOMPARE(activityModel()->rowCount(), 1);
        QSignalSpy searches(activityModel(), &QAbstractItemModel::modelReset);
        // Start past the end is pulled back; end before start pulled forward.
        edit("endDateActivityDateEdit")->setDate(today.addDays(-10));
        edit("startDateActivityDateEdit")->setDate(today.addDays(-5));
        QCOMPARE(edit("startDateActivityDateEdit")->date(), today.addDays(-10));
        QCOMPARE(edit("startDateActivityDateEdit")->maximumDate(), today);
        QCOMPARE(searches.size(), 2);
        QVERIFY(!session.widget<QPushButton>("exportActivityReportButton")->isEnabled());

        session.widget<QTabWidget>("vexaMainTab")->setCurrentIndex(0);
        const int before = searches.size();
        edit("endDateActivityDateEdit")->setDate(today);
        QCOMPARE(searches.size(), before);
    }

    void filterWaitsForTheLastKeystroke()
    {
        logActivity(QDateTime(today, QTime(9, 0)), "admin", 3, "camera restarted");
        logActivity(QDateTime(today, QTime(9, 1)), "admin", 3, "encoder restarted");
        openTab();
        QSignalSpy searches(activityModel(), &QAbstractItemModel::modelReset);
        auto *filter = session.widget<QLineEdit>("activitySearchText");
        filter->setFocus();
        QTest::keyClicks(filter, QStringLiteral("cam"), Qt::NoModifier, 50);
        QCOMPARE(searches.size(), 0);
        QTRY_COMPARE(searches.size(), 1);
        QTest::qWait(400);
        QCOMPARE(searches.size(), 1);
        QCOMPARE(activityModel()->rowCount(), 1);
        QVERIFY(session.widget<QPushButton>("clearActivitySearchButton")->isEnabled());
        session.widget<QPushButton>("clearActivitySearchButton")->click();
        QCOMPARE(searches.size(), 2);
        QCOMPARE(activityModel()->rowCount(), 2);
        QVERIFY(!session.widget<QPushButton>("clearActivitySearchButton")->isEnabled());
    }

    // A refused filter is answered in words; the rows and the typed text stay.
    void refusedFilterIsReported()
    {
        logActivity(QDateTime(today, QTime(9, 0)), "admin", 3, "one");
        openTab();
        ModalAnswers answers;
        answers.then(ModalAnswers::accept());
        auto *filter = session.widget<QLineEdit>("activitySearchText");
        filter->setFocus();
        QTest::keyClicks(filter, QStringLiteral("a|b"));
        QTRY_VERIFY(answers.allUsed());
        QVERIFY(answers.shown.value(0).contains(XmlInterface::instance()->getValue(
            QStringLiteral("IDS_String"), QStringLiteral("reportFilterRefused"))));
        QCOMPARE(activityModel()->rowCount(), 1);
        QCOMPARE(filter->text(), QStringLiteral("a|b"));
    }

    void copyFollowsTheShownRows()
    {
        logActivity(QDateTime(today, QTime(8, 0, 1)), "zoe", 1, "first");
        logActivity(QDateTime(today, QTime(9, 0, 2)), "amy", 2, "a\\\\rb");
        logActivity(QDateTime(today, QTime(10, 0, 3)), "max", 3, "third");
        openTab();
        QTest::mouseClick(
            activityTable()->horizontalHeader()->viewport(), Qt::LeftButton, {},
            QPoint(activityTable()->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
        QVERIFY(activityTable()->horizontalHeader()->isSortIndicatorShown());
        QAbstractItemModel *shown = activityTable()->model();
        const bool ascending = shown->index(0, 0).data().toString() == QLatin1String("amy");
        QVERIFY(ascending || shown->index(0, 0).data().toString() == QLatin1String("zoe"));
        activityTable()->selectRow(0);
        activityTable()->selectionModel()->select(
            shown->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        session.window()->reports().copyActivityReportSelection();
        const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
        QCOMPARE(lines.size(), 2);
        const auto line = [&](const QString &user, const QTime &time, const QString &type,
                              const QString &description) {
            return QStringList{user,
                               QLocale().toString(QDateTime(today, time), QLocale::ShortFormat),
                               type, description}
                .join('\t');
        };
        const QString amy = line("amy", QTime(9, 0, 2), "Project Setting", "a|b");
        const QString max = line("max", QTime(10, 0, 3), "Device", "third");
        const QString zoe = line("zoe", QTime(8, 0, 1), "Utility", "first");
        const QStringList expected = ascending ? QStringList{amy, max} : QStringList{zoe, max};
        QCOMPARE(lines, expected);
    }

    void exportReadsBackNewestFirst()
    {
        const QDateTime start(today.addDays(-1), QTime(0, 0));
        for (int i = 0; i < 300; ++i)
            logActivity(start.addSecs(i * 60), QStringLiteral("user%1").arg(i), 1 + i % 6,
                        QStringLiteral("row %1, \"quoted\", a\\\\rb").arg(i));
        openTab();
        QCOMPARE(activityModel()->rowCount(), 300);
        // Newest first before any header click, and the first click on the
        // date turns the order round.
        QCOMPARE(activityTable()->model()->index(0, 0).data().toString(),
                 QStringLiteral("user299"));
        activityTable()->sortByColumn(1, Qt::AscendingOrder);
        QCOMPARE(activityTable()->model()->index(0, 0).data().toString(), QStringLiteral("user0"));
        session.widget<QToolBox>("runReportToolBox")->setCurrentIndex(0);
        session.screenshot(QStringLiteral("reports-activity"));
        // The table sorted otherwise does not change the file's order.
        activityTable()->sortByColumn(0, Qt::AscendingOrder);
        const QString path = session.database().directory() + QStringLiteral("/activity.csv");
        ModalAnswers answers;
        answers.then(ModalAnswers::chooseFile(path));
        answers.then(ModalAnswers::accept());
        session.widget<QPushButton>("exportActivityReportButton")->click();
        QVERIFY(answers.allUsed());
        QVERIFY2(answers.shown.value(1).contains(QStringLiteral("300 rows")),
                 qPrintable(answers.shown.value(1)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> records = parseCsv(QString::fromUtf8(file.readAll()));
        QCOMPARE(records.size(), 301);
        QCOMPARE(records[1].value(0), QStringLiteral("user299"));
        QCOMPARE(records[1].value(3), QStringLiteral("row 299, \"quoted\", a\\\\rb"));
        QCOMPARE(records[300].value(0), QStringLiteral("user0"));
        QCOMPARE(records[300].value(1), QLocale().toString(start, QLocale::ShortFormat));

        answers.then(ModalAnswers::chooseFile(session.database().directory() +
                                              QStringLiteral("/none/x.csv")));
        answers.then(ModalAnswers::accept());
        session.widget<QPushButton>("exportActivityReportButton")->click();
        QTRY_VERIFY(answers.allUsed());
        QVERIFY(answers.shown.value(3).contains(
            XmlInterface::instance()
                ->getValue(QStringLiteral("IDS_String"), QStringLiteral("reportExportFailed"))
                .left(20)));
    }

    // On a full disk the user is told so; an earlier file keeps its text and
    // no file is left behind, empty or temporary.
    void exportOnAFullDisk()
    {
        if (::geteuid() != 0)
            QSKIP("a full disk is a mount, which needs root");
        QCOMPARE(PrivateMounts::enter(), QString());
        logActivity(QDateTime(today, QTime(9, 0)), "admin", 1, "first");
        openTab();
        const QString folder = session.database().directory() + QStringLiteral("/full");
        PrivateMounts::SmallDisk disk(folder);
        QVERIFY(disk.isMounted());
        QFile earlier(folder + QStringLiteral("/earlier.csv"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QCOMPARE(earlier.write("earlier\n"), 8);
        earlier.close();
        QVERIFY(disk.fill());

        const QString noSpace =
            XmlInterface::instance()->getValue(QStringLiteral("IDS_String"), "fileNoSpace");
        for (const bool replace : {true, false}) {
            ModalAnswers answers;
            answers.then(
                ModalAnswers::chooseFile(folder + (replace ? "/earlier.csv" : "/new.csv")));
            if (replace)
                answers.then([](QWidget *question) {
                    auto *box = qobject_cast<QMessageBox *>(question);
                    QVERIFY(box);
                    QMetaObject::invokeMethod(box->button(QMessageBox::Yes), "click",
                                              Qt::QueuedConnection);
                });
            answers.then(ModalAnswers::accept());
            session.widget<QPushButton>("exportActivityReportButton")->click();
            QTRY_VERIFY(answers.allUsed());
            QVERIFY2(answers.shown.last().contains(noSpace), qPrintable(answers.shown.last()));
        }
        QCOMPARE(disk.entries(), QStringList{QStringLiteral("earlier.csv")});
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier\n"));
    }

    // The save dialog proposes a dated name, at first in the working folder,
    // then in the folder of the last export; a name typed without a suffix gets
    // ".csv"; the end says how many rows were written.
    void exportProposesANameAndSaysHowManyRows()
    {
        logActivity(QDateTime(today, QTime(9, 0)), "admin", 1, "only");
        for (const QTime &time : {QTime(9, 0), QTime(9, 5)})
            session.database().run(
                QStringLiteral("INSERT INTO ErrorEventLog (ProjectId, ErrorTypeId, ErrorDateTime, "
                               "DeviceName, IPAddress, MACAddress, Description) "
                               "VALUES (?,1,?,'cam','10.77.0.2','00:11:22:33:44:55','fault')"),
                {projectId(), QDateTime(today, time).toString("yyyy-MM-dd hh:mm:ss")});
        openTab();
        session.call("errorReportSearch");
        const QString folder = session.database().directory() + QStringLiteral("/exports");
        QVERIFY(QDir().mkpath(folder));
        const QString date = today.toString(Qt::ISODate);
        const auto report = [](const char *key) {
            return XmlInterface::instance()->getValue(QStringLiteral("runReportTabPaneWidget"),
                                                      QLatin1String(key));
        };
        QStringList proposed;
        const auto choose = [&](const QString &path) {
            return [&proposed, path](QWidget *w) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                QVERIFY(dialog);
                proposed << QDir(dialog->directory()).filePath(dialog->selectedFiles().value(0));
                ModalAnswers::chooseFile(path)(w);
            };
        };
        ModalAnswers answers;
        answers.then(choose(folder + QStringLiteral("/typed")));
        answers.then(ModalAnswers::accept());
        session.widget<QPushButton>("exportActivityReportButton")->click();
        answers.then(choose(folder + QStringLiteral("/errors.csv")));
        answers.then(ModalAnswers::accept());
        session.widget<QPushButton>("exportErrorReportButton")->click();
        QVERIFY(answers.allUsed());

        QCOMPARE(QFileInfo(proposed.value(0)).fileName(),
                 report("activityExportName").arg(date) + QStringLiteral(".csv"));
        QCOMPARE(QFileInfo(proposed.value(0)).absolutePath(), QDir::currentPath());
        QCOMPARE(QFileInfo(proposed.value(1)).fileName(),
                 report("errorExportName").arg(date) + QStringLiteral(".csv"));
        QCOMPARE(QFileInfo(proposed.value(1)).absolutePath(), folder);
        QVERIFY(QFile::exists(folder + QStringLiteral("/typed.csv")));
        // What the summary said, after its title.
        const auto said = [&](int dialog, const char *key, int rows, const QString &file) {
            const QString expected =
                XmlInterface::instance()
                    ->getValue(QStringLiteral("IDS_String"), QLatin1String(key))
                    .arg(rows)
                    .arg(QDir::toNativeSeparators(file));
            return answers.shown.value(dialog).endsWith('\n' + expected);
        };
        QVERIFY2(said(1, "singlereportExported", 1, folder + "/typed.csv"),
                 qPrintable(answers.shown.value(1)));
        QVERIFY2(said(3, "reportExported", 2, folder + "/errors.csv"),
                 qPrintable(answers.shown.value(3)));
    }

    // A MAC address has no blank to break at: its column shows it on one line.
    void macAddressOnOneLine()
    {
        session.database().run(
            QStringLiteral("INSERT INTO ErrorEventLog (ProjectId, ErrorTypeId, ErrorDateTime, "
                           "DeviceName, IPAddress, SerialNumber, MACAddress, Description) "
                           "VALUES (?,1,?,'Gate camera','10.77.0.2','SN-0001',"
                           "'0A:1B:2C:3D:4E:5F','The device did not answer.')"),
            {projectId(), QDateTime(today, QTime(9, 0)).toString("yyyy-MM-dd hh:mm:ss")});
        openTab();
        session.call("errorReportSearch");
        session.widget<QToolBox>("runReportToolBox")->setCurrentIndex(1);
        auto *table = session.widget<QTableView>("errorReportTable");
        QCOMPARE(table->model()->index(0, 4).data().toString(),
                 QStringLiteral("0A:1B:2C:3D:4E:5F"));
        session.screenshot(QStringLiteral("reports-errors"));
        // What the cell needs unwrapped, with its margins.
        QVERIFY2(
            table->columnWidth(4) >= table->sizeHintForIndex(table->model()->index(0, 4)).width(),
            qPrintable(QStringLiteral("%1 < %2")
                           .arg(table->columnWidth(4))
                           .arg(table->sizeHintForIndex(table->model()->index(0, 4)).width())));
    }

    // A search asked for while one runs (a timer firing meanwhile) runs after
    // it: the older search must not overwrite the newer rows.
    void searchDuringASearchRunsAfterIt()
    {
        logActivity(QDateTime(today, QTime(9, 0)), "admin", 1, "first");
        openTab();
        QSignalSpy searches(activityModel(), &QAbstractItemModel::modelReset);
        QTimer::singleShot(0, this, [this] {
            logActivity(QDateTime(today, QTime(9, 5)), "admin", 1, "second");
            session.call("activityReportSearch");
        });
        session.call("activityReportSearch");
        QCOMPARE(searches.size(), 2);
        QCOMPARE(activityModel()->rowCount(), 2);
        QCOMPARE(activityModel()->fieldText(0, 3), QStringLiteral("second"));
    }

    void storedDateTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime march(QDate(2024, 3, 5), QTime(7, 8, 9));
        QTest::newRow("two-digit parts") << "03/05/2024 07:08:09" << march;
        QTest::newRow("one-digit month and day") << "3/5/2024 07:08:09" << march;
        QTest::newRow("leap day") << "02/29/2024 23:59:59"
                                  << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59));
        QTest::newRow("no such day") << "02/30/2024 10:00:00" << QDateTime();
        QTest::newRow("hour 24") << "03/05/2024 24:00:00" << QDateTime();
        QTest::newRow("two-digit year") << "03/05/24 07:08:09" << QDateTime();
        QTest::newRow("stored order") << "2024-03-05 07:08:09" << QDateTime();
        QTest::newRow("trailing text") << "03/05/2024 07:08:09x" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void storedDateTexts()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(VexaReportModel::parseStoredDateTime(text), expected);
        QCOMPARE(VexaReportModel::storedDateTimeKey(text) < 0, !expected.isValid());
    }

    // Dates keep their seconds and four-digit year whatever the locale's
    // short form, and sort by time.
    void datesInLocales_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("de_DE") << "de_DE";
    }
    void datesInLocales()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        const QDateTime late(QDate(2024, 3, 15), QTime(10, 5, 7));
        const QDateTime early(QDate(2024, 3, 15), QTime(10, 5, 6));
        session.database().run(QStringLiteral("INSERT INTO ErrorEventLog (ProjectId, ErrorTypeId, "
                                              "ErrorDateTime, DeviceName, IPAddress, Description) "
                                              "VALUES (?,1,?,'cam','10.0.0.9','late'), "
                                              "(?,1,?,'cam','10.0.0.10','early')"),
                               {projectId(), late.toString("yyyy-MM-dd hh:mm:ss"), projectId(),
                                early.toString("yyyy-MM-dd hh:mm:ss")});
        VexaReportModel *model = session.window()->reports().errorModelPointer();
        const int rc =
            session.controller()->getErrorReport(model, "2024-03-01", "2024-03-31", QString());
        QCOMPARE(rc, 0);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->data(model->index(0, 0)).toDateTime(), late);
        QCOMPARE(model->data(model->index(1, 0)).toDateTime(), early);
        QCOMPARE(session.window()->reports().errorReportRows().value(0).errorDateTime(),
                 QLocale(locale).toString(late, QLocale::ShortFormat));
        auto *table = session.widget<QTableView>("errorReportTable");
        table->sortByColumn(0, Qt::AscendingOrder);
        QCOMPARE(table->model()->index(0, 5).data().toString(), QStringLiteral("early"));
        table->sortByColumn(2, Qt::AscendingOrder);
        QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("10.0.0.9"));
    }
};

QTEST_MAIN(TestReports)
#include "test_reports.moc"
