#include "support/DatabaseFixture.h"
#include "support/PackageMaker.h"
#include "support/TextFit.h"

#include "firmware/dialog/UpdateFirmwareDialog.h"
#include "request/Controller.h"
#include "resources/AppResources.h"
#include "ui/dialogs/CustomTable.h"
#include "ui/dialogs/LogoutWarningDialog.h"
#include "ui/dialogs/MessageDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

// The firmware update dialog offscreen, on a fixture program directory: its
// store holds packages, its database devices that run them.
class TestUpdateDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> db;
    int project = 0;

    QString path(const QString &relative) const { return db->directory() + "/" + relative; }

    // A listed package of the store (file dated `day`, unpacked manifest).
    void storePackage(const QString &name, const QString &version, int day)
    {
        QVERIFY(PackageMaker::writeFiles(
            path("Firmware"), {{name + ".ppm", "package"},
                               {name + "/Manifest.xml", PackageMaker::manifest(version)}}));
        QFile file(path("Firmware/" + name + ".ppm"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime(QDate(2024, 3, day), QTime(10, 0)),
                         QFileDevice::FileModificationTime);
    }

    void device(const QString &model, const QString &firmware)
    {
        db->run("INSERT INTO Device (ProjectID, DeviceModelName, DeviceFirmwareVersion) "
                "VALUES (?, ?, ?)",
                {project, model, firmware});
    }

    // The rows of a table: version column, date column, count column.
    static QStringList rows(CustomTable *table)
    {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << table->item(r, 1)->text() + " " + table->item(r, 2)->text() + " " +
                       table->item(r, 3)->text();
        return out;
    }

    static int checkedRow(CustomTable *table)
    {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->cellWidget(r, 0)->findChild<QRadioButton *>()->isChecked())
                return r;
        return -1;
    }

    static QRadioButton *radio(CustomTable *table, int row)
    {
        return table->cellWidget(row, 0)->findChild<QRadioButton *>();
    }

    // Answers the next modal dialog: its message label text goes to `seen`.
    static void answerNextModal(bool accept, QString *seen = nullptr)
    {
        QTimer::singleShot(50, [=] {
            QWidget *modal = QApplication::activeModalWidget();
            auto *dialog = qobject_cast<QDialog *>(modal);
            if (!dialog) {
                answerNextModal(accept, seen);
                return;
            }
            if (seen) {
                const QStringList names = {"dialogMessageLabel", "logoutMessageLabel"};
                for (const QString &name : names)
                    if (auto *label = dialog->findChild<QLabel *>(name))
                        *seen = dialog->metaObject()->className() + QString(": ") + label->text();
            }
            accept ? dialog->accept() : dialog->reject();
        });
    }

    std::unique_ptr<UpdateFirmwareDialog> makeDialog(Controller &controller,
                                                     const QMap<QString, QString> &devices,
                                                     const QMultiMap<QString, QString> &firmware)
    {
        auto dialog = std::make_unique<UpdateFirmwareDialog>(&controller);
        dialog->setDeviceMap(firmware);
        dialog->populateFirmwareTable(devices);
        dialog->setLabelTexts("Update Firmware", "%1 devices will be updated.", "Notice");
        return dialog;
    }

private slots:
    void initTestCase() { QVERIFY(AppResources::install()); }

    void init()
    {
        db = std::make_unique<DatabaseFixture>();
        QVERIFY(db->setUp());
        project = DatabaseFixture::makeProject("Site");
        DatabaseFixture::useProject(project);
        storePackage("QN210-1.7.0", "1.7.0", 5);
        storePackage("QN210-1.8.0", "1.8.0", 20);
        storePackage("QN210-1.10.0", "1.10.0", 1);
        storePackage("QN4410-2.0.1", "2.0.1", 9);
        storePackage("QN2100-9.9", "9.9", 9); // another model, same start
        device("QN210", "1.7.0");
        device("QN210", "1.7.0");
        device("QN4410", "2.0.1");
    }

    void cleanup()
    {
        UpdateFirmwareDialog::setFileChooser({});
        db->tearDown();
        db.reset();
    }

    void oneModel()
    {
        Controller controller;
        auto dialog = makeDialog(controller, {{"101", "QN210"}}, {{"QN210", "1.7.0"}});
        QCOMPARE(dialog->tableModelNames(), QStringList({"QN210"}));
        CustomTable *table = dialog->firmwareTables()[0];
        // Newest first, no "don't update" row, the count of devices running it.
        QCOMPARE(rows(table),
                 QStringList({"1.10.0 3/1/2024 ", "1.8.0 3/20/2024 ", "1.7.0 3/5/2024 2"}));
        QCOMPARE(checkedRow(table), 0);
        QCOMPARE(table->item(0, 1)->background().color(), QColor(234, 234, 234));
        QCOMPARE(table->item(1, 1)->background().color(), QColor(247, 247, 247));
        QVERIFY(dialog->findChild<QLabel *>("deviceCountLabel")->text().contains("1"));

        radio(table, 1)->setChecked(true);
        QCOMPARE(table->item(1, 1)->background().color(), QColor(234, 234, 234));
        QCOMPARE(table->item(0, 1)->background().color(), QColor(247, 247, 247));
        QSignalSpy update(dialog.get(), &UpdateFirmwareDialog::modelDeviceUpdate);
        dialog->show();
        QTest::mouseClick(dialog->findChild<QPushButton *>("updateFirmwareButton"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible()); // closed first
        QCOMPARE(update.size(), 1);
        QCOMPARE(update[0], QVariantList({"101|PARALLEL", "1.8.0|"}));
    }

    void twoModels()
    {
        Controller controller;
        auto dialog =
            makeDialog(controller, {{"103", "QN210"}, {"101", "QN210"}, {"102", "QN4410"}},
                       {{"QN210", "1.7.0"}, {"QN4410", "2.0.1"}});
        QCOMPARE(dialog->tableModelNames(), QStringList({"QN210", "QN4410"}));
        const QString none =
            XmlInterface::instance()->getValue("manageDeviceTabPaneWidget", "fwDontUpdate");
        for (CustomTable *table : dialog->firmwareTables()) {
            QCOMPARE(table->item(0, 1)->text(), none);
            QCOMPARE(checkedRow(table), 1);
        }
        QCOMPARE(dialog->firmwareTables()[0]->item(1, 1)->text(), "1.10.0");
        radio(dialog->firmwareTables()[1], 0)->setChecked(true); // QN4410 stays
        dialog->findChild<QRadioButton *>("updateSequentiallyRadio")->setChecked(true);
        QSignalSpy update(dialog.get(), &UpdateFirmwareDialog::modelDeviceUpdate);
        QMetaObject::invokeMethod(dialog.get(), "on_updateFirmwareButton_clicked");
        QCOMPARE(update.size(), 1);
        QCOMPARE(update[0], QVariantList({"101|103|SEQUENTIAL", "1.10.0|1.10.0|"}));

        // Nothing chosen at all: only the mode word.
        radio(dialog->firmwareTables()[0], 0)->setChecked(true);
        QMetaObject::invokeMethod(dialog.get(), "on_updateFirmwareButton_clicked");
        QCOMPARE(update[1], QVariantList({"SEQUENTIAL", ""}));
    }

    void noPackages()
    {
        Controller controller;
        auto dialog = makeDialog(controller, {{"7", "QN999"}}, {});
        QVERIFY(dialog->firmwareTables().isEmpty());
        QVERIFY(!dialog->findChild<QPushButton *>("updateFirmwareButton")->isEnabled());
    }

    void downgradeQuestion()
    {
        Controller controller;
        auto dialog = makeDialog(controller, {{"101", "QN210"}}, {{"QN210", "1.8.2"}});
        radio(dialog->firmwareTables()[0], 1)->setChecked(true); // 1.8.0
        QSignalSpy update(dialog.get(), &UpdateFirmwareDialog::modelDeviceUpdate);
        QSignalSpy reopen(dialog.get(), &UpdateFirmwareDialog::reopenFirmwareUpdateDialog);
        QString seen;
        answerNextModal(false, &seen);
        QMetaObject::invokeMethod(dialog.get(), "on_updateFirmwareButton_clicked");
        QVERIFY(seen.startsWith("LogoutWarningDialog"));
        QCOMPARE(update.size(), 0);
        QCOMPARE(reopen.size(), 1);
        answerNextModal(true);
        QMetaObject::invokeMethod(dialog.get(), "on_updateFirmwareButton_clicked");
        QCOMPARE(update.size(), 1);
        QCOMPARE(reopen.size(), 1);
        // 1.10.0 is newer than 1.8.2: no question.
        radio(dialog->firmwareTables()[0], 0)->setChecked(true);
        QMetaObject::invokeMethod(dialog.get(), "on_updateFirmwareButton_clicked");
        QCOMPARE(update.size(), 2);
        QCOMPARE(update[1][1].toString(), "1.10.0|");
    }

    void isDowngrade_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("downgrade");
        QTest::newRow("1.8.2 to 1.8.0") << "1.8.2"
                                        << "1.8.0" << true;
        QTest::newRow("1.8.0 to 1.8") << "1.8.0"
                                      << "1.8" << false;
        QTest::newRow("1.8 to 1.8.0") << "1.8"
                                      << "1.8.0" << false;
        QTest::newRow("2.0 to 1.9.9") << "2.0"
                                      << "1.9.9" << true;
        QTest::newRow("1.9.9 to 2.0") << "1.9.9"
                                      << "2.0" << false;
        QTest::newRow("1.9 to 1.10") << "1.9"
                                     << "1.10" << false;
        QTest::newRow("1.10 to 1.9") << "1.10"
                                     << "1.9" << true;
        QTest::newRow("same") << "1.7.0"
                              << "1.7.0" << false;
        QTest::newRow("1.8 to 1.8.1") << "1.8"
                                      << "1.8.1" << false;
        QTest::newRow("text reads 0") << "1.x"
                                      << "1.0" << false;
        QTest::newRow("64-bit parts") << "1.9999999999"
                                      << "1.10000000000" << false;
    }

    void isDowngrade()
    {
        QFETCH(QString, current);
        QFETCH(QString, chosen);
        QFETCH(bool, downgrade);
        QCOMPARE(UpdateFirmwareDialog::isDowngrade(current, chosen), downgrade);
    }

    void matchesModel()
    {
        Controller controller;
        auto dialog = makeDialog(controller, {{"1", "QN210"}, {"2", "Kestrix-NX"}}, {});
        QVERIFY(dialog->matchesModel({"/a/QN210-1.9.0.ppm", "/b/KSNX_DomeFW_345.ppm"}));
        QVERIFY(dialog->matchesModel({"/a/Kestrix-NX-1.2.ppm"}));
        QVERIFY(!dialog->matchesModel({"/a/QN210-1.9.0.ppm", "/a/QN2100-1.0.ppm"}));
        QVERIFY(!dialog->matchesModel({"/a/QN21-1.0.ppm"}));
        QVERIFY(!dialog->matchesModel({"/a/xQN210-1.0.ppm"}));
    }

    void wrongFileThenCancel()
    {
        Controller controller;
        auto dialog = makeDialog(controller, {{"101", "QN210"}}, {});
        int calls = 0;
        UpdateFirmwareDialog::setFileChooser(
            [&](QWidget *, const QString &, const QString &filter, QString *folder) {
                ++calls;
                *folder = "/picked";
                [&] { QCOMPARE(filter, QString("Firmware packages (*.ppm)")); }();
                return calls == 1 ? QStringList{"/picked/Other-1.0.ppm"} : QStringList{};
            });
        QString seen;
        answerNextModal(true, &seen);
        QMetaObject::invokeMethod(dialog.get(), "on_addFirmwareFileButton_clicked");
        QCOMPARE(calls, 2);
        QVERIFY(seen.startsWith("MessageDialog"));
        QVERIFY(!dialog->isExtracting());
        QVERIFY(dialog->isEnabled());
        QCOMPARE(lastFirmwareFileDirectory, QString("/picked"));
        QCOMPARE(rows(dialog->firmwareTables()[0]).size(), 3);
    }

    void addFilesFromTheDialog()
    {
        QVERIFY(PackageMaker::make(path("new"), "QN210-1.9.0", "1.9.0"));
        QVERIFY(PackageMaker::writeFiles(path("new"), {{"QN210-2.0.0.ppm", "not an archive"}}));
        Controller controller;
        auto dialog = makeDialog(controller, {{"101", "QN210"}}, {});
        UpdateFirmwareDialog::setFileChooser(
            [&](QWidget *, const QString &, const QString &, QString *folder) {
                *folder = path("new");
                return QStringList{path("new/QN210-1.9.0.ppm"), path("new/QN210-2.0.0.ppm")};
            });
        QMetaObject::invokeMethod(dialog.get(), "on_addFirmwareFileButton_clicked");
        QVERIFY(dialog->isExtracting());
        QVERIFY(!dialog->isEnabled());
        QString seen;
        answerNextModal(true, &seen);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isExtracting(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 5000);
        QVERIFY(dialog->isEnabled());
        QVERIFY2(seen.startsWith("MessageDialog") && seen.contains("QN210-2.0.0.ppm"),
                 qPrintable(seen));
        QCOMPARE(rows(dialog->firmwareTables()[0]).mid(0, 2),
                 QStringList({"1.10.0 3/1/2024 ",
                              "1.9.0 " + QDate::currentDate().toString("M/d/yyyy") + " "}));
    }

    void sortByHeader()
    {
        Controller controller;
        auto dialog = makeDialog(controller, {{"101", "QN210"}}, {});
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        CustomTable *table = dialog->firmwareTables()[0];
        radio(table, 1)->setChecked(true); // 1.8.0
        const auto click = [&](int column) {
            QHeaderView *header = table->horizontalHeader();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, 5));
        };
        const auto versions = [&] {
            QStringList out;
            for (int r = 0; r < table->rowCount(); ++r)
                out << table->item(r, 1)->text();
            return out;
        };
        click(1);
        QCOMPARE(versions(), QStringList({"1.7.0", "1.8.0", "1.10.0"}));
        click(1);
        QCOMPARE(versions(), QStringList({"1.10.0", "1.8.0", "1.7.0"}));
        click(2);
        QCOMPARE(versions(), QStringList({"1.10.0", "1.7.0", "1.8.0"}));
        click(0); // the choice column does not sort
        QCOMPARE(versions(), QStringList({"1.10.0", "1.7.0", "1.8.0"}));
        QCOMPARE(table->item(checkedRow(table), 1)->text(), "1.8.0");
        QCOMPARE(table->item(2, 1)->background().color(), QColor(234, 234, 234));
    }

    void destroyedWhileUnpacking()
    {
        QVERIFY(PackageMaker::make(path("new"), "QN210-1.9.0", "1.9.0"));
        QVERIFY(PackageMaker::writeFiles(path("bin"), {{"7z", "#!/bin/sh\nexec sleep 120\n"}}));
        QFile(path("bin/7z")).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", path("bin").toLocal8Bit() + ":" + oldPath);
        Controller controller;
        auto dialog = makeDialog(controller, {{"101", "QN210"}}, {});
        UpdateFirmwareDialog::setFileChooser(
            [&](QWidget *, const QString &, const QString &, QString *) {
                return QStringList{path("new/QN210-1.9.0.ppm")};
            });
        QMetaObject::invokeMethod(dialog.get(), "on_addFirmwareFileButton_clicked");
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        dialog.reset();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        qputenv("PATH", oldPath);
    }

    // Saves how the dialog looks, at the scale the test runs with
    // (QT_SCALE_FACTOR), for people to look at.
    void screenshot()
    {
        Controller controller;
        auto dialog =
            makeDialog(controller, {{"101", "QN210"}, {"102", "QN4410"}, {"103", "QN210"}}, {});
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QString factor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                   ? qEnvironmentVariable("QT_SCALE_FACTOR")
                                   : QStringLiteral("1");
        const QString folder = OVEXA_BINARY_DIR "/artifacts/dialogs/" + factor + "x";
        QDir().mkpath(folder);
        const QPixmap shot = dialog->grab();
        QCOMPARE(shot.size(), dialog->size() * factor.toDouble());
        QVERIFY(shot.save(folder + "/updateFirmwareDialog.png"));
        const QStringList cut = textsThatDoNotFit(dialog.get());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    }
};

QTEST_MAIN(TestUpdateDialog)
#include "test_update_dialog.moc"
