#pragma once

// The driver of the whole-program test: the run's steps, its dialogs and its
// screenshots (Driver), and the test itself (TestE2e), whose scenario steps
// are written in the steps_*.cpp files by what they try; test_e2e.cpp holds
// the fixture and the scenario's order.
#include "app/ProgramEntry.h"
#include "app/base/AppPaths.h"
#include "app/base/Timing.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"
#include "firmware/dialog/UpdateFirmwareDialog.h"
#include "request/command/Enumerations.h"
#include "support/LabControl.h"
#include "support/PackageMaker.h"
#include "support/UserActions.h"
#include "ui/configure/VexaReportModel.h"
#include "ui/devices/GridDelegates.h"
#include "ui/dialogs/AddDeviceDialog.h"
#include "ui/dialogs/CommandDeviceDialog.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/addScriptDialog.h"
#include "ui/dialogs/applyScriptDialog.h"
#include "ui/shell/LoginDialog.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBox>

#include <functional>
#include <memory>

inline const char *const AdminPassword = "Lab-Admin-24";
inline const char *const ProjectName = "Lab site";
inline const char *const PackageName = "QN210-1.8.0";
inline const char *const PackageVersion = "1.8.0";
inline const char *const ScriptName = "Lab rename";
inline const char *const ScriptText = "setFriendlyName(\"Renamed by script\")";

// What the run has to do, step by step, and what it found.
class Driver : public QObject
{
public:
    explicit Driver(const QString &screensDir) : screens(screensDir)
    {
        watcher.setInterval(25);
        connect(&watcher, &QTimer::timeout, this, &Driver::watchDialogs);
        watcher.start();
    }

    QString failure;
    QStringList timings;

    bool failed() const { return !failure.isEmpty(); }

    // A step is over when it returns; false (after fail()) ends the run.
    void step(const QString &name, const std::function<bool()> &body)
    {
        if (failed()) {
            skipped << name;
            return;
        }
        current = name;
        QElapsedTimer clock;
        clock.start();
        const bool ok = body();
        if (!ok && !failed())
            fail(QStringLiteral("the step gave up without saying why"));
        const QString line = QStringLiteral("%1: %2 s%3")
                                 .arg(name)
                                 .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                                 .arg(ok ? QString() : QStringLiteral(" (FAILED)"));
        timings << line;
        qInfo().noquote() << "e2e step" << line;
    }

    QStringList skippedSteps() const { return skipped; }

    bool fail(const QString &what)
    {
        if (failed())
            return false;
        failure = QStringLiteral("step \"%1\": %2").arg(current, what);
        qWarning().noquote() << "e2e FAILED:" << failure;
        shot(QStringLiteral("FAILED-") + current);
        return false;
    }

    // Waits, with the event loop running, until `done` holds; otherwise fails
    // with what `seen` reports.
    bool waitFor(const std::function<bool()> &done, int timeoutMs, const QString &what,
                 const std::function<QString()> &seen = {})
    {
        if (failed())
            return false;
        if (QTest::qWaitFor(done, timeoutMs))
            return true;
        return fail(QStringLiteral("waited %1 s for %2; saw: %3")
                        .arg(timeoutMs / 1000.0)
                        .arg(what, seen ? seen() : QStringLiteral("(nothing to report)")));
    }

    // Expects a dialog of type T while `trigger` runs (a modal dialog's exec()
    // runs inside it) or within `timeoutMs` after; `answer` works it.
    template <typename T>
    bool answerDialog(const QString &what, const std::function<void(T *)> &answer,
                      const std::function<void()> &trigger, int timeoutMs = 10000)
    {
        bool answered = false;
        expected = [&](QWidget *dialog) {
            T *typed = qobject_cast<T *>(dialog);
            if (!typed)
                return false;
            shot(what);
            answered = true;
            answer(typed);
            return true;
        };
        trigger();
        const bool ok =
            waitFor([&] { return answered; }, timeoutMs, QStringLiteral("the %1 dialog").arg(what),
                    [] {
                        return QStringLiteral("active modal widget: %1")
                            .arg(describe(QApplication::activeModalWidget()));
                    });
        expected = nullptr;
        return ok;
    }

    // A picture of what the user sees: the main window with every dialog over
    // it where it stands. Each is drawn by itself, so translucent dialogs keep
    // their look without a compositor.
    void shot(const QString &name)
    {
        const QPixmap picture = windowWithDialogs(shownMainWindow());
        if (picture.isNull())
            return;
        picture.save(QStringLiteral("%1/%2-%3.png")
                         .arg(screens)
                         .arg(++shotNumber, 2, 10, QLatin1Char('0'))
                         .arg(fileNamePart(name)));
    }

    static MainWindow *shownMainWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<MainWindow *>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }

    static QString describe(QWidget *widget)
    {
        if (!widget)
            return QStringLiteral("none");
        QStringList texts;
        for (QLabel *label : widget->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text().simplified();
        return QStringLiteral("%1 \"%2\" [%3]")
            .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(),
                 texts.join(QStringLiteral(" / ")));
    }

    // Stops whatever still runs so that the program's loops end.
    void abandon()
    {
        for (int round = 0; round < 20; ++round) {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
            else
                break;
            QTest::qWait(20);
        }
        if (MainWindow *window = shownMainWindow())
            window->close();
    }

private:
    void watchDialogs()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == handled)
            return;
        handled = modal;
        if (tolerated.contains(modal->objectName()))
            return;
        if (expected && expected(modal))
            return;
        if (answerUnexpected && answerUnexpected(modal))
            return;
        fail(QStringLiteral("an unexpected dialog opened: %1").arg(describe(modal)));
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    }

public:
    // Dialogs that may open at any time (the login dialog after the start).
    std::function<bool(QWidget *)> answerUnexpected;
    // Object names of notices that a step reads and closes itself.
    QStringList tolerated;

private:
    QString screens;
    QString current = QStringLiteral("start");
    QStringList skipped;
    int shotNumber = 0;
    QTimer watcher;
    QPointer<QWidget> handled;
    std::function<bool(QWidget *)> expected;
};

class TestE2e : public QObject
{
    Q_OBJECT

    QTemporaryDir programDir;
    QTemporaryDir packages;
    QString screens;
    std::unique_ptr<Driver> run;
    QPointer<MainWindow> window;
    // Watches the rows of the devices that never get the new firmware.
    QTimer faultWatch;

    template <typename T> T *widget(const char *name)
    {
        return window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    // The grid's columns: select, status, video, IP address, name, MAC
    // address, model, firmware, serial number, device type.
    struct Row
    {
        QString address, name, mac, firmware;
        int status = 0;
    };

    // The fixture (test_e2e.cpp): pages, buttons, the lab, the grid, the run.
    bool click(const char *name);
    static void typeInto(QWidget *field, const QString &text);
    static void clickIn(QWidget *parent, const char *name);
    QStringList labMacs() const;
    static int labDevices();
    static QList<QJsonObject> deviceLog(int index);
    static int requestCount(int index);
    QMap<QString, Row> gridByMac();
    QString describeGrid();
    bool selectRow(int index);
    bool control(int index, const QStringList &arguments);
    bool checkRows(const QList<int> &indexes);
    int statusOf(int index);
    bool photographPages();
    void scenario();

    // The log-in, the project's settings and its groups (steps_project.cpp).
    bool logIn(LoginDialog *login);
    bool projectSettings();
    bool groupRenamedToExistingName();

    // Devices found, added by hand, refreshed, logged in (steps_discovery.cpp).
    bool ssdpDevicesGoOnline();
    static void typeIntoMasked(QWidget *dialog, const char *name, const QString &keys);
    bool addByHand(int index, bool byMac);
    bool refreshAll();
    bool credentials();

    // Device commands, network settings and scripts (steps_configure.cpp).
    bool deviceCommand(int index, const char *button, const QString &operation);
    bool staticAddress();
    static int networkRequests(int index);
    static QMap<int, int> allNetworkRequests();
    bool noNetworkRequestSince(const QMap<int, int> &before);
    bool foundAgainAt(int index, const QString &mac, const QString &moved);
    bool staticAddressEndingIn255();
    bool noGatewayKeptInReach();
    bool behindRouterMoves();
    bool saveScriptFromTemplate();
    static bool receivedScript(int index);
    bool applyScriptToTwo();

    // Firmware packages and updates (steps_firmware.cpp).
    bool addFirmwarePackage();
    void watchFaultDevices();
    static QList<QJsonObject> fetches(int index);
    static double logTime(int index, const std::function<bool(const QJsonObject &)> &match);
    bool updateFirmware(const QList<int> &good, const QMap<int, int> &expectedFailures,
                        bool sequential);
    bool wakeSilentDevice();

    // The reports and their exports (steps_reports.cpp).
    bool reportFilterWithSeparator();
    static QList<QStringList> readCsv(const QString &text, QString *error);
    static QList<QStringList> tableRows(QTableView *table, int dateColumn);
    bool exportAndReadBack(const char *button, QTableView *table, int dateColumn,
                           const QString &name);
    static bool newestFirst(QTableView *table, int dateColumn);
    static QStringList reportLines(QTableView *table);
    bool reportHolds(QTableView *table, const QStringList &patterns, const QString &report);
    bool reports();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wholeProgram();
};
