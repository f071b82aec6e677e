/*
 * Tests the main window's frame on a fixture database: report-date timer arming, log-change flags,
 * the script and group lists, the Help button's opener and page, idle logout, busy checks on
 * close, paste blocking and typing into address fields. An access class reaches the window's
 * private widgets, timers and handlers. Each test builds a logged-in window through openWindow,
 * which saves the logout time, constructs the window, installs it as the application-wide event
 * filter, logs in and loads the project. cleanup destroys the window and empties the Script table,
 * so every test starts from the fixture project. ModalAnswers answers dialogs, and UrlCatcher or
 * StandInOpener stand in for the desktop opener.
 */
#include "app/services/GeneralUtilities.h"
#include "request/Controller.h"
#include "request/command/Enumerations.h"
#include "resources/AppResources.h"
#include "support/DatabaseFixture.h"
#include "support/ModalAnswers.h"
#include "support/StandInOpener.h"
#include "support/UrlCatcher.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QMovie>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextBrowser>

// The window's private state, for the checks.
class MainWindowTestAccess
{
public:
    // Holds the window without owning it; the test class's unique_ptr owns it, so an access object
    // is only usable until cleanup resets that pointer.
    explicit MainWindowTestAccess(MainWindow *w) : w(w) {}
    Ui::MainWindow *ui() const { return w->ui; }
    QTimer &idleTimer() const { return w->idleLogoutTimer; }
    QTimer &reportDateTimer() const { return w->reportDateTimer; }
    bool activityLogChanged() const { return w->activityLogChanged; }
    bool errorLogChanged() const { return w->errorLogChanged; }
    // Calls both log handlers as if new log rows had been reported;
    // reportsSearchedOnlyAfterNewLogRows expects the activity flag to be set afterwards while
    // another tab is current.
    void notifyLogs() const
    {
        w->handleActivityLogNotification();
        w->handleErrorLogNotification();
    }
    void init() const { w->init(); }
    // Runs the idle-logout slot directly, so tests need not wait out the minutes the timer is set
    // to.
    void idleTimeout() const { w->logoutTimer_timeout(); }
    bool helpOpening() const { return w->helpOpener->isOpening(); }
    void startAddSpinner() const
    {
        // Gives the window a running add-device spinner, parented to the window so it is destroyed
        // with it; idleTimeoutDuringAManualAddRearms expects a timeout to rearm rather than log
        // out while it runs.
        w->addDeviceSpinner = new QMovie(QStringLiteral(":/UI/images/spinner.gif"), {}, w);
        w->addDeviceSpinner->start();
    }
    void setStatusRow(int status, bool hidden) const
    {
        // Appends a row holding only a status number in column 24. The busy tests expect
        // isAnyDeviceBusy to read that status whether the row is hidden or not.
        QTableWidget *grid = w->ui->deviceGridTable;
        const int row = grid->rowCount();
        grid->insertRow(row);
        grid->setItem(row, 24, new QTableWidgetItem(QString::number(status)));
        grid->setRowHidden(row, hidden);
    }

private:
    MainWindow *w;
};

// The frame, its event filter, idle logout and closing, on a fixture database
// with a logged-in project.
class TestMainWindowFrame : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    // Recreated by each openWindow and destroyed in cleanup, so no window state passes from one
    // test to the next.
    std::unique_ptr<MainWindow> window;

    // Builds a fresh wrapper on each call; it is valid only while window holds a window.
    MainWindowTestAccess access() const { return MainWindowTestAccess(window.get()); }

    void setLogoutMinutes(int minutes)
    {
        ProjectParameters p = GeneralUtilities::projectParameters();
        p.setLogoutTime(minutes);
        GeneralUtilities::setProjectParameters(p);
    }

    // The logged-in window, as the program entry makes it, with `minutes` as
    // the project's saved logout time.
    void openWindow(int minutes = 30)
    {
        // Written before the window is built and the project loaded, so the window sees this
        // value. openWindow(0) gives a window with no idle timer, and openWindow(5) gives a
        // five-minute one.
        db.run(QStringLiteral("UPDATE VexaConfigurations SET LogoutTime = ?"), {minutes});
        window.reset(new MainWindow);
        // Installed on the whole application, so the window's filter sees key presses and clicks
        // aimed at any of its child widgets, which the field tests below rely on.
        qApp->installEventFilter(window.get());
        // Code 0 means the project opened; any other code fails the test here, before the project
        // is loaded.
        QCOMPARE(logIn(*window->getController()), 0);
        window->loadProject();
    }

    // Opens the fixture's project as admin; the result code.
    static int logIn(Controller &requests)
    {
        // Uses the fixture's admin password and the project made in initTestCase.
        return requests
            .openProject(QStringLiteral("admin"), QLatin1String(DatabaseFixture::AdminPassword),
                         QStringLiteral("Frame"), 1)
            .errorInfo()
            .code();
    }

    void showWindow()
    {
        window->show();
        // Focus, dialogs and idle-timer restarts all depend on a visible window, so tests wait
        // until it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private slots:
    void initTestCase()
    {
        AppResources::install();
        // Every test needs the fixture database and its "Frame" project, so a failure here stops
        // the whole run.
        QVERIFY(db.setUp());
        QVERIFY(DatabaseFixture::makeProject(QStringLiteral("Frame")) > 0);
    }

    void cleanup()
    {
        // The window is destroyed before the Script table is emptied, and emptying it keeps
        // scriptWithoutItsFileIsKept's count of one true in any test order.
        window.reset();
        db.run(QStringLiteral("DELETE FROM Script"));
    }

    void cleanupTestCase() { db.tearDown(); }

    void reportDateTimerArmsForTheNextDay_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("intervalMs");
        // The expected interval is the time to the coming midnight plus 2 s. At 23:59:59 that is 1
        // s + 2 s = 3000 ms; at exactly midnight it is 0 s + 2 s = 2000 ms.
        QTest::newRow("midnight") << QTime(0, 0, 0) << 2000;
        QTest::newRow("last second") << QTime(23, 59, 59) << 3000;
        // Noon is 86400 − 43200 = 43200 s before midnight; adding 2 s gives 43202 s, or 43202000
        // ms.
        QTest::newRow("noon") << QTime(12, 0, 0) << (86402 - 43200) * 1000;
    }

    void reportDateTimerArmsForTheNextDay()
    {
        QFETCH(QTime, now);
        QFETCH(int, intervalMs);
        openWindow();
        // The injected clock replaces the real time, and init runs again so the timer is armed
        // from it.
        window->clock = [now] { return now; };
        access().init();
        QVERIFY(access().reportDateTimer().isActive());
        QCOMPARE(access().reportDateTimer().interval(), intervalMs);
    }

    void reportsSearchedOnlyAfterNewLogRows()
    {
        openWindow();
        QTabWidget *tabs = access().ui()->vexaMainTab;
        // Showing tab 2 leaves both flags clear. After notifications arrive while tab 0 is
        // current, the activity flag is set, and showing tab 2 again clears it.
        tabs->setCurrentIndex(2);
        QVERIFY(!access().activityLogChanged());
        QVERIFY(!access().errorLogChanged());
        tabs->setCurrentIndex(0);
        access().notifyLogs();
        QVERIFY(access().activityLogChanged());
        tabs->setCurrentIndex(2);
        QVERIFY(!access().activityLogChanged());
    }

    // A moved Scripts folder once wiped the project's scripts at login.
    void scriptWithoutItsFileIsKept()
    {
        Controller requests;
        QCOMPARE(logIn(requests), 0);
        // The script is added through a separate controller and then its file is deleted. The
        // window must still list it, keep its database row and enable Apply.
        QCOMPARE(requests.addScript(QStringLiteral("gone")), 0);
        QFile::remove(AppPaths::scriptsFolder() + QStringLiteral("/gone.lua"));
        openWindow();
        QListWidget *list = access().ui()->manageScriptList;
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("gone"));
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Script")), 1);
        QVERIFY(access().ui()->applyScriptButton->isEnabled());
    }

    void helpOpensTheHelpFile()
    {
        openWindow();
        QFile help(AppPaths::helpFile());
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.write("<html><body>Help</body></html>");
        help.close();
        // Catches open requests for file URLs instead of launching a viewer, so the test sees
        // exactly one URL, the help file's.
        UrlCatcher catcher(QStringLiteral("file"));
        QTest::mouseClick(access().ui()->vexaHelpButton, Qt::LeftButton);
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(AppPaths::helpFile())});
    }

    // The desktop's opener runs as a process, and its end decides: an opener
    // that finds no browser, or cannot start at all, is reported; one that
    // ends well, even while the browser it started keeps running, is not.
    void helpSaysWhenThePageCannotBeOpened_data() { StandInOpener::addOutcomeRows(); }

    void helpSaysWhenThePageCannotBeOpened()
    {
        QFETCH(StandInOpener::Kind, opener);
        QFETCH(bool, message);
        openWindow();
        showWindow();
        QFile help(AppPaths::helpFile());
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.write("<html><body>Help</body></html>");
        help.close();
        StandInOpener standIn(opener);
        QString shown;
        ModalAnswers answers(
            nullptr, {[&](QDialog *d) {
                shown = d->findChild<QLabel *>(QStringLiteral("dialogMessageLabel"))->text();
                const QString folder = QStringLiteral(OVEXA_BINARY_DIR "/artifacts/shell/help");
                QDir().mkpath(folder);
                d->grab().save(folder + QStringLiteral("/help-not-opened.png"));
                d->accept();
            }});
        // Pressed twice before the opener ends: one opener runs.
        QTest::mouseClick(access().ui()->vexaHelpButton, Qt::LeftButton);
        QTest::mouseClick(access().ui()->vexaHelpButton, Qt::LeftButton);
        // Polls the event loop until the opener process has ended, however it ends.
        QTRY_VERIFY(!access().helpOpening());
        if (message) {
            QTRY_COMPARE(answers.seen, QStringList{"MessageDialog"});
            QVERIFY2(shown.contains(QDir::toNativeSeparators(AppPaths::helpFile())),
                     qPrintable(shown));
        } else {
            QTest::qWait(50);
            QVERIFY(answers.seen.isEmpty());
            QCOMPARE(standIn.calls(),
                     QStringList{
                         QUrl::fromLocalFile(AppPaths::helpFile()).toString(QUrl::FullyEncoded)});
        }
        // Anything ModalAnswers recorded as a problem fails the test, with the list as the
        // message.
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join(", ")));
    }

    // The Help button opens the page of the ready-to-run directory, which must
    // show offline: every picture and link it names resolves beside it, and
    // each picture is one. What it shows is saved under
    // build/artifacts/shell/help/ for people to look at.
    void helpOpensTheInstalledPageWithItsPictures()
    {
        openWindow();
        showWindow();
        const QString fixtureDirectory = AppPaths::directory();
        // The ready-to-run directory applies only to the click; the fixture directory is restored
        // straight afterwards, so the rest of this test and later tests use it again.
        AppPaths::setDirectory(QStringLiteral(OVEXA_BINARY_DIR "/dist"));
        UrlCatcher catcher(QStringLiteral("file"));
        QTest::mouseClick(access().ui()->vexaHelpButton, Qt::LeftButton);
        AppPaths::setDirectory(fixtureDirectory);
        QCOMPARE(catcher.urls.size(), 1);
        const QFileInfo page(catcher.urls.first().toLocalFile());
        QFile file(page.filePath());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page.filePath()));
        const QString html = QString::fromUtf8(file.readAll());

        QSet<QString> anchors;
        // Each value of an id="…" or name="…" attribute is a place that a "#" link may point to.
        const QRegularExpression anchor(QStringLiteral("\\b(?:id|name)\\s*=\\s*\"([^\"]+)\""));
        for (const QRegularExpressionMatch &m : anchor.globalMatch(html))
            anchors.insert(m.captured(1));
        // Group 1 is the attribute and group 2 its target, which may be empty.
        const QRegularExpression reference(QStringLiteral("\\b(src|href)\\s*=\\s*\"([^\"]*)\""));
        QStringList problems;
        int pictures = 0;
        for (const QRegularExpressionMatch &m : reference.globalMatch(html)) {
            const QString target = m.captured(2);
            // Fragment links are checked only against the page's anchors: "#start" passes only if
            // some id or name equals "start".
            if (target.startsWith(QLatin1Char('#'))) {
                if (!anchors.contains(target.mid(1)))
                    problems << target + QStringLiteral(": no such place on the page");
                continue;
            }
            const QUrl url(target);
            if (!url.isRelative() || target.startsWith(QLatin1Char('/'))) {
                problems << target + QStringLiteral(": not beside the page");
                continue;
            }
            // Relative targets resolve against the page's folder, so "images/a.png" means the
            // images folder next to the page file.
            const QString path = page.dir().filePath(url.path());
            if (!QFileInfo(path).isFile()) {
                problems << target + QStringLiteral(": missing");
            } else if (m.captured(1) == QLatin1String("src")) {
                ++pictures;
                if (QImage(path).isNull())
                    problems << target + QStringLiteral(": not a picture");
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        // A page that names no pictures also fails.
        QVERIFY(pictures > 0);

        // Renders the page with Qt's own browser and saves the visible window, then saves the
        // whole document drawn on a white image of its full height.
        QTextBrowser browser;
        browser.resize(900, 700);
        browser.setSource(QUrl::fromLocalFile(page.filePath()));
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        const QString folder = QStringLiteral(OVEXA_BINARY_DIR "/artifacts/shell/help");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(browser.grab().save(folder + QStringLiteral("/help-window.png")));
        QTextDocument *document = browser.document();
        // A fixed text width lets document->size() give the height of the complete page for the
        // full picture.
        document->setTextWidth(880);
        QImage whole(document->size().toSize(), QImage::Format_RGB32);
        whole.fill(Qt::white);
        QPainter painter(&whole);
        document->drawContents(&painter);
        painter.end();
        QVERIFY(whole.save(folder + QStringLiteral("/help-page.png")));
    }

    // Without its file Help says so, naming the file.
    void helpWithoutItsFileSaysSo()
    {
        openWindow();
        showWindow();
        // With the file gone, one message dialog must appear, and it is answered with OK.
        QFile::remove(AppPaths::helpFile());
        QString shown;
        ModalAnswers answers(nullptr, {[&shown](QDialog *d) {
                                 shown = d->findChild<QLabel *>("dialogMessageLabel")->text();
                                 QTest::mouseClick(d->findChild<QPushButton *>("okButton"),
                                                   Qt::LeftButton);
                             }});
        QTest::mouseClick(access().ui()->vexaHelpButton, Qt::LeftButton);
        QCOMPARE(answers.seen, QStringList{QStringLiteral("MessageDialog")});
        QVERIFY(answers.problems.isEmpty());
        // The message must be the helpNotOpened string with the file's native path filled in.
        QCOMPARE(shown,
                 XmlInterface::instance()
                     ->getValue(QStringLiteral("IDS_String"), QStringLiteral("helpNotOpened"))
                     .arg(QDir::toNativeSeparators(AppPaths::helpFile())));
    }

    void idleTimerFollowsTheSavedLogoutTime()
    {
        // A saved time of 0 arms no idle timer, and key or mouse presses do not start one.
        openWindow(0);
        showWindow();
        QVERIFY(!access().idleTimer().isActive());
        QTest::keyClick(access().ui()->searchDeviceText, Qt::Key_A);
        QTest::mouseClick(access().ui()->searchDeviceText, Qt::LeftButton);
        QVERIFY(!access().idleTimer().isActive());

        openWindow(5);
        QVERIFY(access().idleTimer().isActive());
        // Five minutes at 60000 ms per minute gives 300000 ms.
        QCOMPARE(access().idleTimer().interval(), 5 * 60000);
        // An unsaved edit of the page does not change the idle time.
        access().ui()->logoutAutomaticallySpinBox->setValue(45);
        showWindow();
        QTest::keyClick(access().ui()->searchDeviceText, Qt::Key_A);
        QCOMPARE(access().idleTimer().interval(), 5 * 60000);
    }

    void pressesWhileHiddenLeaveTheTimerAlone()
    {
        openWindow(5);
        // An odd interval shows whether anything restarted the timer. The window is never shown
        // here, so the key press must leave 1234 in place.
        access().idleTimer().start(1234);
        QTest::keyClick(access().ui()->searchDeviceText, Qt::Key_A);
        QCOMPARE(access().idleTimer().interval(), 1234);
    }

    void idleTimeoutDuringAManualAddRearms()
    {
        openWindow(5);
        showWindow();
        access().startAddSpinner();
        // The timer is stopped first, so isActive afterwards shows that the timeout itself rearmed
        // it.
        access().idleTimer().stop();
        access().idleTimeout();
        QVERIFY(window->isVisible());
        QVERIFY(!window->logoutRequested);
        QVERIFY(access().idleTimer().isActive());
    }

    void refusedCloseKeepsTheWindowAndRearms()
    {
        openWindow(5);
        showWindow();
        // Status 7 in a hidden row makes the window busy, so the idle timeout asks first.
        // Answering No must keep the window, leave logout unrequested and leave both timers
        // running.
        access().setStatusRow(7, true);
        QVERIFY(window->isAnyDeviceBusy());
        access().idleTimer().stop();
        ModalAnswers answers(nullptr, {[](QDialog *d) {
                                 QTest::mouseClick(d->findChild<QPushButton *>("noButton"),
                                                   Qt::LeftButton);
                             }});
        access().idleTimeout();
        QCOMPARE(answers.seen, QStringList{QStringLiteral("LogoutWarningDialog")});
        QVERIFY(answers.problems.isEmpty());
        QVERIFY(window->isVisible());
        QVERIFY(!window->logoutRequested);
        QVERIFY(access().idleTimer().isActive());
        QVERIFY(access().reportDateTimer().isActive());
    }

    // Busy is more than firmware work: closing while a device restarts (a
    // device command running) says that devices are busy.
    void closeWhileADeviceRestartsSaysDevicesAreBusy()
    {
        openWindow(5);
        showWindow();
        // A visible row with a device command running. Closing shows the logout warning, answered
        // No, whose text must mention busy and not firmware ("irmware" matches either capital).
        access().setStatusRow(DeviceStatus::OperationRunning, false);
        QString shown;
        ModalAnswers answers(nullptr, {[&shown](QDialog *d) {
                                 shown = d->findChild<QLabel *>("logoutMessageLabel")->text();
                                 QTest::mouseClick(d->findChild<QPushButton *>("noButton"),
                                                   Qt::LeftButton);
                             }});
        window->close();
        QVERIFY(answers.problems.isEmpty());
        QCOMPARE(shown,
                 XmlInterface::instance()->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                    QStringLiteral("logoutMessageLabel")));
        QVERIFY2(shown.contains(QLatin1String("busy")) && !shown.contains(QLatin1String("irmware")),
                 qPrintable(shown));
    }

    void busyStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("busy");
        // Statuses 1 to 8; rows with 1, 6, 7 or 8 are expected to be busy and the others not.
        for (int status = 1; status <= 8; ++status)
            QTest::addRow("status %d", status)
                << status << (status == 1 || status == 6 || status == 7 || status == 8);
    }

    void busyStatuses()
    {
        QFETCH(int, status);
        QFETCH(bool, busy);
        openWindow();
        // A visible row with status 2, listed as not busy, sits beside the hidden row under test,
        // so the result comes from the hidden row alone.
        access().setStatusRow(2, false);
        access().setStatusRow(status, true);
        QCOMPARE(window->isAnyDeviceBusy(), busy);
    }

    // Idle logout over an open dialog: the dialog is rejected before the
    // window goes, and the close goes through.
    void closeRejectsOpenDialogs()
    {
        openWindow(5);
        showWindow();
        QDialog *dialog = new QDialog(window.get());
        QSignalSpy rejected(dialog, &QDialog::rejected);
        // The timeout is queued for 50 ms so that it fires inside the dialog's own event loop;
        // exec returns only because the logout rejects the dialog.
        QTimer::singleShot(50, window.get(), [this] { access().idleTimeout(); });
        dialog->exec();
        QCOMPARE(rejected.count(), 1);
        QVERIFY(window->logoutRequested);
        QVERIFY(!window->isVisible());
    }

    void groupRename_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("refusal");
        // 32 characters are accepted and 33 refused, so the length limit lies between them.
        QTest::newRow("32 characters") << QString(32, 'g') << QString();
        QTest::newRow("33 characters") << QString(33, 'g') << "invalidGroupName";
        // The fixed entry's text in capitals still clashes, as "SECOND" does with "second", so
        // names are compared without regard to case.
        QTest::newRow("fixed entry, other case")
            << XmlInterface::instance()
                   ->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                              QStringLiteral("newdevices"))
                   .toUpper()
            << "groupNameExists";
        QTest::newRow("other group") << "SECOND"
                                     << "groupNameExists";
        // A name of blanks only counts as empty; a bar is accepted and stored through
        // FieldList::escapeLong, which the database check repeats.
        QTest::newRow("empty") << "   "
                               << "groupNameEmpty";
        QTest::newRow("with bar") << "a|b" << QString();
    }

    void groupRename()
    {
        QFETCH(QString, newName);
        QFETCH(QString, refusal);
        // Groups are reset so the list holds exactly the two added below; the controller's scope
        // closes before the window opens.
        db.run(QStringLiteral("DELETE FROM DeviceGroup"));
        {
            Controller requests;
            QCOMPARE(logIn(requests), 0);
            QCOMPARE(requests.addGroup(QStringLiteral("first")), 0);
            QCOMPARE(requests.addGroup(QStringLiteral("second")), 0);
        }
        openWindow();
        showWindow();
        QListWidget *list = access().ui()->manageGroupList;
        QCOMPARE(list->count(), 2);
        list->setCurrentRow(0);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F2);
        // Add stays disabled while the editor is open and is enabled again once Return ends
        // editing.
        QVERIFY(!access().ui()->manageGroupAddButton->isEnabled());
        // Typed into the editor and ended with Return there, as a user does:
        // the list sees the key before the editor's text is committed.
        auto *editor = qobject_cast<QLineEdit *>(list->indexWidget(list->currentIndex()));
        QVERIFY(editor);
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, newName);
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(access().ui()->manageGroupAddButton->isEnabled());

        const QString message = access().ui()->deviceGroupMessageLabel->text();
        if (refusal.isEmpty()) {
            // Accepted: no message, the new name shows in the list and the assign combo box, and
            // one row is stored under the escaped name.
            QVERIFY2(message.isEmpty(), qPrintable(message));
            QCOMPARE(list->item(0)->text(), newName);
            QCOMPARE(db.count(QStringLiteral(
                                  "SELECT COUNT(*) FROM DeviceGroup WHERE DeviceGroupName = ?"),
                              {FieldList::escapeLong(newName)}),
                     1);
            QVERIFY(access().ui()->assignGroupComboBox->findText(newName) >= 0);
        } else {
            // Refused: the message is the IDS_String text for the refusal key, and both the list
            // and the database keep "first".
            QCOMPARE(message,
                     XmlInterface::instance()->getValue(QStringLiteral("IDS_String"), refusal));
            QCOMPARE(list->item(0)->text(), QStringLiteral("first"));
            QCOMPARE(db.count(QStringLiteral(
                         "SELECT COUNT(*) FROM DeviceGroup WHERE DeviceGroupName = 'first'")),
                     1);
        }
    }

    void pasteBlockedInPasswordFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("default device password") << "defaultPasswordDevicesText" << true;
        QTest::newRow("credentials page") << "passwordAuthenticateText" << true;
        QTest::newRow("new password") << "newPasswordSettingText" << true;
        QTest::newRow("retyped password") << "reTypePasswordSettingText" << true;
        QTest::newRow("search, not a password") << "searchDeviceText" << false;
    }

    void pasteBlockedInPasswordFields()
    {
        QFETCH(QString, field);
        QFETCH(bool, blocked);
        openWindow();
        showWindow();
        auto *edit = window->findChild<QLineEdit *>(field);
        QVERIFY(edit);
        edit->setEnabled(true);
        edit->clear();
        // Ctrl+V with text on the clipboard: blocked password fields stay empty, while the search
        // field receives "pasted".
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text().isEmpty(), blocked);
    }

    // A click into the middle of an empty address field of the window, then
    // the address typed: the window's filter starts the typing at the field's
    // beginning.
    void clickIntoEmptyAddressFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("IP address") << "endIPAddressSearchText"
                                    << "10.77.0.20"
                                    << "10.77.0.20";
        // The MAC field puts a colon between each pair of typed hex digits, so "001122aabbcc"
        // becomes "00:11:22:aa:bb:cc"; the IP field keeps what is typed.
        QTest::newRow("MAC address") << "macAddressSearchText"
                                     << "001122aabbcc"
                                     << "00:11:22:aa:bb:cc";
    }
    void clickIntoEmptyAddressFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        openWindow();
        showWindow();
        access().ui()->advanceSearchFrame->show();
        auto *edit = window->findChild<QLineEdit *>(field);
        QVERIFY(edit);
        edit->setEnabled(true);
        edit->clear();
        // Clicks at the centre of the empty field rather than at its start, which is the case the
        // filter handles.
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QVERIFY(edit->hasFocus());
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), expected);
    }
};

// QTEST_MAIN creates the application and runs each private slot in order, once per data row where
// a _data slot exists.
QTEST_MAIN(TestMainWindowFrame)
#include "test_main_window_frame.moc"
