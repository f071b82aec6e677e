// Exports two large firmware packages from the firmware files page, as a user
// does: both rows checked, the export button, a folder, the summary. Prints
// the time from the folder's answer to the summary and the longest stall of a
// 10 ms timer on the GUI thread meanwhile. A program, not a test: run it
// offscreen and read the figures. Optional argument: MB per package (300).
#include "ConfigureFixture.h"

#include "firmware/FirmwareStore.h"
#include "support/PackageMaker.h"
#include "support/StallMeter.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBox>

#include <cstdio>

namespace {
// A package file of `megabytes` MB of incompressible bytes, and its manifest.
bool storeLargePackage(const QString &name, int megabytes)
{
    if (!PackageMaker::writeFiles(FirmwareStore::folder(),
                                  {{name + QStringLiteral("/Manifest.xml"),
                                    PackageMaker::manifest(name.section(QLatin1Char('-'), 1))}}))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator(megabytes).fillRange(reinterpret_cast<quint32 *>(block.data()),
                                          block.size() / 4);
    QFile file(FirmwareStore::folder() + QLatin1Char('/') + name + QStringLiteral(".ppm"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < megabytes; ++i) {
        block[0] = char(i);
        if (file.write(block) != block.size())
            return false;
    }
    return file.flush();
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    ConfigureSession session;
    if (!session.setUp() || !storeLargePackage(QStringLiteral("QN210-1.7.0"), megabytes) ||
        !storeLargePackage(QStringLiteral("QN210-1.8.0"), megabytes)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    QTemporaryDir target;
    MainWindow *window = session.window();
    window->resize(1280, 1024);
    window->show();
    session.widget<QTabWidget>("vexaMainTab")->setCurrentIndex(1);
    session.widget<QToolBox>("configureVexaToolBox")->setCurrentIndex(4);
    auto *table = session.widget<QTableWidget>("firmwareUpdateTable");
    if (table->rowCount() != 2) {
        std::fprintf(stderr, "%d packages listed\n", table->rowCount());
        return 1;
    }
    for (int row = 0; row < 2; ++row)
        table->cellWidget(row, 0)->findChild<QAbstractButton *>()->setChecked(true);

    StallMeter stalls(10);

    qint64 exportMs = 0;
    qint64 exportStall = 0;
    QString summary;
    QTimer::singleShot(0, [&] {
        QElapsedTimer t;
        ModalAnswers answers;
        answers.then([&](QWidget *dialog) {
            ModalAnswers::chooseFile(target.path())(dialog);
            t.start();
            stalls.restart();
        });
        answers.then([&](QWidget *dialog) {
            exportMs = t.elapsed();
            ModalAnswers::accept()(dialog);
        });
        session.widget<QPushButton>("exportFirmwareFileButton")->click();
        // The summary's own event loop let the timer note any stall before it.
        exportStall = stalls.longestMs();
        summary = answers.shown.value(1);
        QTimer::singleShot(10, &app, &QApplication::quit);
    });
    stalls.start();
    app.exec();

    const qint64 expected = qint64(megabytes) << 20;
    const bool copied =
        QFileInfo(target.filePath(QStringLiteral("QN210-1.7.0.ppm"))).size() == expected &&
        QFileInfo(target.filePath(QStringLiteral("QN210-1.8.0.ppm"))).size() == expected;
    std::printf("export of 2 packages of %d MB (%s): %lld ms to the summary, longest stall of a "
                "10 ms timer %lld ms\n",
                megabytes, copied ? "copied" : "NOT COPIED", static_cast<long long>(exportMs),
                static_cast<long long>(exportStall));
    std::printf("summary: %s\n", qPrintable(summary));
    session.tearDown();
    return copied ? 0 : 1;
}
