#include "ConfigureFixture.h"

#include "firmware/FirmwareStore.h"
#include "request/Controller.h"
#include "support/PackageMaker.h"
#include "support/StandInOpener.h"
#include "support/UrlCatcher.h"
#include "ui/dialogs/CustomCheckBox.h"
#include "ui/shell/UrlOpener.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBox>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

// A file whose next open by anyone else waits until release(), as one on a
// slow medium would: a kernel write lease, whose break the kernel announces
// with SIGIO.
class HeldOpen
{
public:
    explicit HeldOpen(const QString &path)
    {
        if (::pipe2(announced, O_CLOEXEC) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(announced[1], &byte, 1);
        };
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGIO, &action, &previous);
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~HeldOpen()
    {
        release();
        ::sigaction(SIGIO, &previous, nullptr);
        ::close(announced[0]);
        ::close(announced[1]);
    }
    bool held() const { return fd >= 0; }
    // True once an open of the file waits for the lease.
    bool waitForOpen(int timeoutMs) const
    {
        pollfd wait = {announced[0], POLLIN, 0};
        return ::poll(&wait, 1, timeoutMs) == 1;
    }
    void release()
    {
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::close(fd);
        fd = -1;
    }

private:
    static inline int announced[2] = {-1, -1};
    struct sigaction previous = {};
    int fd = -1;
};

// Calls `painted` on every paint event of a widget.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *widget, std::function<void()> painted) : painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted();
        return false;
    }

private:
    std::function<void()> painted;
};

class TestFirmwareFiles : public QObject
{
    Q_OBJECT

    ConfigureSession session;

    QTableWidget *table() const { return session.widget<QTableWidget>("firmwareUpdateTable"); }
    QPushButton *button(const char *name) const { return session.widget<QPushButton>(name); }
    // A package as the store keeps it: the file and its unpacked folder.
    static void storePackage(const QString &folder, const QString &model, const QString &version,
                             const QString &manifestVersion, const QDateTime &date)
    {
        const QString name = FirmwareStore::packageName(model, version);
        QVERIFY(PackageMaker::writeFiles(
            folder,
            {{name + QStringLiteral(".ppm"), QByteArray("package ") + name.toUtf8()},
             {name + QStringLiteral("/Manifest.xml"), PackageMaker::manifest(manifestVersion)}}));
        QFile file(folder + '/' + name + QStringLiteral(".ppm"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(date, QFileDevice::FileModificationTime));
    }
    void showPage()
    {
        session.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(session.window()));
        session.widget<QTabWidget>("vexaMainTab")->setCurrentIndex(1);
        auto *pages = session.widget<QToolBox>("configureVexaToolBox");
        pages->setCurrentIndex(0);
        pages->setCurrentIndex(4);
    }
    QStringList column(int c) const
    {
        QStringList texts;
        for (int row = 0; row < table()->rowCount(); ++row)
            texts << (table()->item(row, c) ? table()->item(row, c)->text() : QString());
        return texts;
    }
    CustomCheckBox *box(int row) const
    {
        return table()->cellWidget(row, 0)->findChild<CustomCheckBox *>();
    }
    void clickHeader(int section)
    {
        // The header's own click signal (offscreen clicks on a header section
        // are not delivered reliably).
        QVERIFY(QMetaObject::invokeMethod(table()->horizontalHeader(), "sectionClicked",
                                          Q_ARG(int, section)));
    }

private slots:
    void init() { QVERIFY(session.setUp()); }
    void cleanup() { session.tearDown(); }

    void emptyStoreShowsThePanel()
    {
        showPage();
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(!table()->isEnabled());
        QVERIFY(!session.widget<QCheckBox>("showArchivedFileCheckBox")->isEnabled());
        QVERIFY(session.widget<QWidget>("noFirmwareFrame")->isVisibleTo(session.window()));
    }

    void rowsOrderAndChecks()
    {
        const QString store = FirmwareStore::folder();
        storePackage(store, "QN210", "1.7.0", "1.7.0", QDateTime({2013, 6, 5}, {9, 30}));
        storePackage(store, "QN210", "2_1", "2.1", QDateTime({2013, 10, 2}, {8, 0}));
        storePackage(store, "QN210", "345", "3.4.5", QDateTime({2013, 9, 1}, {8, 0}));
        storePackage(store, "Kestrix-NX", "345", "3.4.5", QDateTime({2012, 1, 9}, {8, 0}));
        storePackage(AppPaths::archiveFolder(), "QN210", "1.6.0", "1.6.0",
                     QDateTime({2012, 2, 1}, {8, 0}));
        showPage();
        QVERIFY(table()->isEnabled());
        QVERIFY(!session.widget<QWidget>("noFirmwareFrame")->isVisibleTo(session.window()));
        // Model, then version; the Kestrix-NX version from its manifest, a bare
        // number of another model shows none.
        QCOMPARE(column(1), (QStringList{"Kestrix-NX", "QN210", "QN210", "QN210"}));
        QCOMPARE(column(2), (QStringList{"3.4.5", "", "1.7.0", "2.1"}));
        QCOMPARE(column(3), (QStringList{"1/9/2012", "9/1/2013", "6/5/2013", "10/2/2013"}));
        QCOMPARE(column(5), (QStringList{"345", "345", "1.7.0", "2_1"}));
        QCOMPARE(column(4), (QStringList{"", "", "", ""}));

        // Date sorts by date: first click descending, then ascending.
        clickHeader(3);
        QCOMPARE(column(3), (QStringList{"10/2/2013", "9/1/2013", "6/5/2013", "1/9/2012"}));
        clickHeader(3);
        QCOMPARE(column(3), (QStringList{"1/9/2012", "6/5/2013", "9/1/2013", "10/2/2013"}));
        clickHeader(0);
        QCOMPARE(column(3), (QStringList{"1/9/2012", "6/5/2013", "9/1/2013", "10/2/2013"}));

        // A box follows its row after the sort.
        box(1)->setChecked(true);
        QCOMPARE(table()->item(1, 1)->background().color(), QColor(234, 234, 234));
        QCOMPARE(table()->currentRow(), 1);
        QVERIFY(button("moveToArchiveFileButton")->isEnabled());
        QVERIFY(button("exportFirmwareFileButton")->isEnabled());
        box(1)->setChecked(false);
        QVERIFY(!button("exportFirmwareFileButton")->isEnabled());

        // Archived rows come with disabled boxes.
        session.widget<QCheckBox>("showArchivedFileCheckBox")->click();
        QCOMPARE(table()->rowCount(), 5);
        const int archived = column(5).indexOf("1.6.0");
        QVERIFY(archived >= 0);
        QVERIFY(!box(archived)->isEnabled());
        session.screenshot(QStringLiteral("firmware-files"));
    }

    void archiveAndExport()
    {
        const QString store = FirmwareStore::folder();
        storePackage(store, "QN210", "1.7.0", "1.7.0", QDateTime({2013, 6, 5}, {9, 30}));
        storePackage(store, "QN210", "1.8.0", "1.8.0", QDateTime({2013, 7, 5}, {9, 30}));
        storePackage(store, "QN210", "1.9.0", "1.9.0", QDateTime({2013, 8, 5}, {9, 30}));
        showPage();
        QCOMPARE(table()->rowCount(), 3);

        // Export two into a folder that holds one of them already.
        QTemporaryDir target;
        QVERIFY(PackageMaker::writeFiles(target.path(), {{"QN210-1.7.0.ppm", "theirs"}}));
        box(0)->setChecked(true);
        box(1)->setChecked(true);
        ModalAnswers answers;
        answers.then(ModalAnswers::chooseFile(target.path()));
        answers.then(ModalAnswers::accept());
        button("exportFirmwareFileButton")->click();
        QTRY_VERIFY(answers.allUsed());
        const QString summary = XmlInterface::instance()
                                    ->getValue("IDS_String", "firmwareExportSummary")
                                    .arg(1)
                                    .arg(1)
                                    .arg(0);
        QVERIFY2(answers.shown.value(1).contains(summary), qPrintable(answers.shown.value(1)));
        QFile kept(target.filePath("QN210-1.7.0.ppm"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("theirs"));
        QVERIFY(QFile::exists(target.filePath("QN210-1.8.0.ppm")));
        QVERIFY(!QFile::exists(target.filePath("QN210-1.9.0.ppm")));
        QVERIFY(!button("exportFirmwareFileButton")->isEnabled()); // the refresh unchecks

        // Archive one: the page waits for the mover, then lists the rest.
        box(2)->setChecked(true);
        button("moveToArchiveFileButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(button("addNewFirmwareFileButton")->isEnabled(), 20000);
        QCOMPARE(table()->rowCount(), 2);
        QVERIFY(QFile::exists(AppPaths::archiveFolder() + "/QN210-1.9.0.ppm"));
        QVERIFY(session.widget<QCheckBox>("showArchivedFileCheckBox")->isEnabled());
    }

    // A package on a slow medium (its open waits): the spinner goes on
    // painting while the copy waits, and the summary comes once both packages
    // are copied under their own names.
    void exportKeepsTheSpinnerTurning()
    {
        const QString store = FirmwareStore::folder();
        storePackage(store, "QN210", "1.7.0", "1.7.0", QDateTime({2013, 6, 5}, {9, 30}));
        storePackage(store, "QN210", "1.8.0", "1.8.0", QDateTime({2013, 7, 5}, {9, 30}));
        showPage();
        QCOMPARE(column(5), (QStringList{"1.7.0", "1.8.0"}));
        HeldOpen slow(store + "/QN210-1.7.0.ppm");
        QVERIFY2(slow.held(), "no lease on the package file");

        // Paint events of the spinner while the copy waits for the file.
        std::atomic<bool> copyWaiting{false};
        QSemaphore painted;
        PaintWatch watch(session.widget<QLabel>("exportFirmwareSpinnerIcon"), [&] {
            if (copyWaiting)
                painted.release();
        });
        bool paintedWhileWaiting = false;
        std::thread holder([&] {
            copyWaiting = slow.waitForOpen(60000);
            // Only a copy that holds the GUI thread lets this run out.
            paintedWhileWaiting = copyWaiting && painted.tryAcquire(1, 20000);
            slow.release();
        });
        QTemporaryDir target;
        box(0)->setChecked(true);
        box(1)->setChecked(true);
        ModalAnswers answers;
        answers.then(ModalAnswers::chooseFile(target.path()));
        answers.then(ModalAnswers::accept());
        QTest::mouseClick(button("exportFirmwareFileButton"), Qt::LeftButton);
        holder.join();
        QVERIFY(answers.allUsed());
        QVERIFY(copyWaiting);
        QVERIFY(paintedWhileWaiting);
        QVERIFY(!session.widget<QLabel>("exportFirmwareSpinnerIcon")->movie());
        const QString summary = XmlInterface::instance()
                                    ->getValue("IDS_String", "firmwareExportSummary")
                                    .arg(2)
                                    .arg(0)
                                    .arg(0);
        QVERIFY2(answers.shown.value(1).contains(summary), qPrintable(answers.shown.value(1)));
        QFile first(target.filePath("QN210-1.7.0.ppm")), second(target.filePath("QN210-1.8.0.ppm"));
        QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("package QN210-1.7.0"));
        QCOMPARE(second.readAll(), QByteArray("package QN210-1.8.0"));
    }

    void addWithSevenZipAndOpenFolder()
    {
        QTemporaryDir source;
        QVERIFY(PackageMaker::make(source.path(), "QN210-2.0.0", "2.0.0"));
        showPage();
        ModalAnswers answers;
        answers.then(ModalAnswers::chooseFile(source.filePath("QN210-2.0.0.ppm")));
        button("addNewFirmwareFileButton")->click();
        QTRY_VERIFY(answers.allUsed());
        QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 1, 60000);
        QCOMPARE(column(2), QStringList{"2.0.0"});

        // A file that is no package is named in a notice; nothing is added.
        QFile junk(source.filePath("QN210-2.1.0.ppm"));
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not a package") > 0);
        junk.close();
        answers.then(ModalAnswers::chooseFile(junk.fileName()));
        answers.then(ModalAnswers::accept());
        button("addNewFirmwareFileButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(answers.allUsed(), 60000);
        QVERIFY(answers.shown.value(2).contains("QN210-2.1.0.ppm"));
        QCOMPARE(column(2), QStringList{"2.0.0"});

        UrlCatcher catcher(QStringLiteral("file"));
        button("viewFileFirmwareButton")->click();
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(QDir(catcher.urls[0].toLocalFile()).canonicalPath(),
                 QDir(FirmwareStore::folder()).canonicalPath());
    }

    // The view button hands the firmware folder to the desktop's opener, as
    // Help hands its page; when nothing opened it a message says so, naming
    // the folder. Pressed twice while the opener runs, it starts one.
    void viewFolderSaysWhenItCannotBeOpened_data() { StandInOpener::addOutcomeRows(); }
    void viewFolderSaysWhenItCannotBeOpened()
    {
        QFETCH(StandInOpener::Kind, opener);
        QFETCH(bool, message);
        showPage();
        StandInOpener standIn(opener);
        ModalAnswers answers;
        answers.then([](QWidget *dialog) {
            const QString folder = QStringLiteral(OVEXA_BINARY_DIR "/artifacts/configure/%1x")
                                       .arg(qEnvironmentVariable("QT_SCALE_FACTOR", "1"));
            QDir().mkpath(folder);
            dialog->grab().save(folder + "/firmware-folder-not-opened.png");
            ModalAnswers::accept()(dialog);
        });
        QPushButton *view = button("viewFileFirmwareButton");
        QTest::mouseClick(view, Qt::LeftButton);
        QTest::mouseClick(view, Qt::LeftButton);
        const auto opening = [this] {
            const QList<UrlOpener *> openers = session.window()->findChildren<UrlOpener *>();
            return std::any_of(openers.cbegin(), openers.cend(),
                               [](const UrlOpener *o) { return o->isOpening(); });
        };
        QTRY_VERIFY(!opening());
        const QString folder = Controller::firmwareFolder();
        if (message) {
            QTRY_VERIFY(answers.allUsed());
            QCOMPARE(answers.shown.size(), 1);
            QVERIFY2(answers.shown.first().contains(QDir::toNativeSeparators(folder)),
                     qPrintable(answers.shown.first()));
        } else {
            QTest::qWait(50);
            QVERIFY(answers.shown.isEmpty());
            QCOMPARE(standIn.calls(),
                     QStringList{QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
        }
    }
};

QTEST_MAIN(TestFirmwareFiles)
#include "test_firmware_files.moc"
