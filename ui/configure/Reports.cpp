// The Run Reports tab: date limits, filter delay, searches, export and the
// log-change flags.
#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "app/base/WholeFile.h"
#include "ui/configure/OffGuiThread.h"
#include "ui/configure/ReportHandler.h"
#include "ui/configure/VexaReportModel.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileDialog>
#include <QSettings>
#include <QTableView>
#include <QThread>

namespace {
constexpr int ReportsTab = 2;
constexpr int SearchDelayMs = 300;

// The settings-file key of the folder of the last export.
const char *const ExportFolderKey = "Reports/ExportFolder";
constexpr TextSection ReportPane = TextSection::runReportTabPaneWidget;

// The file a report goes to, from the save dialog: it proposes a dated name in
// the folder of the last export and adds ".csv" to a name typed without a
// suffix. Empty when the user cancels.
QString chooseExportFile(QWidget *parent, const TextKey &title, const TextKey &nameKey,
                         const TextKey &filter)
{
    QSettings settings(AppPaths::settingsFile(), QSettings::IniFormat);
    const QString folder =
        settings.value(QLatin1String(ExportFolderKey), QStringLiteral(".")).toString();
    const QString name =
        tableText(nameKey).arg(QDate::currentDate().toString(Qt::ISODate)) + QStringLiteral(".csv");
    QFileDialog dialog(parent, tableText(title), QDir(folder).filePath(name), tableText(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString file = dialog.selectedFiles().constFirst();
    settings.setValue(QLatin1String(ExportFolderKey), QFileInfo(file).absolutePath());
    return file;
}

// How many rows went into `file`.
void showExportSummary(QWidget *parent, int rows, const QString &file)
{
    MessageDialog summary(parent);
    summary.setTitle(tableText(TextSection::IDS_String, "reportExportedTitle"));
    summary.setMessage((rows == 1 ? tableText(TextSection::IDS_String, "singlereportExported")
                                  : tableText(TextSection::IDS_String, "reportExported"))
                           .arg(rows)
                           .arg(QDir::toNativeSeparators(file)));
    summary.exec();
}
} // namespace

void MainWindow::initRunReportTexts()
{
    const TextSection context = TextSection::runReportTabPaneWidget;
    ui->runReportToolBox->setItemText(
        0, tableText(TextSection::runReportTabPaneWidget, "activityReportWidget"));
    ui->runReportToolBox->setItemText(
        1, tableText(TextSection::runReportTabPaneWidget, "errorReportWidget"));
    for (QWidget *widget : {static_cast<QWidget *>(ui->exportActivityReportButton),
                            static_cast<QWidget *>(ui->startDateActivityLabel),
                            static_cast<QWidget *>(ui->endDateActivityLabel),
                            static_cast<QWidget *>(ui->exportErrorReportButton),
                            static_cast<QWidget *>(ui->startDateErrorLabel),
                            static_cast<QWidget *>(ui->endDateErrorLabel)})
        widget->setProperty("text", tableText(context, widget->objectName()));
}

void MainWindow::initReportDateRanges()
{
    const QDate today = QDate::currentDate();
    const QDate first = today.addDays(-purgeDays);
    QDateEdit *edits[] = {ui->startDateActivityDateEdit, ui->endDateActivityDateEdit,
                          ui->startDateErrorDateEdit, ui->endDateErrorDateEdit};
    for (QDateEdit *edit : edits)
        edit->setMaximumDate(today);
    for (QDateEdit *edit : edits)
        edit->setMinimumDate(first);
    ui->startDateActivityDateEdit->setDate(first);
    ui->endDateActivityDateEdit->setDate(today);
    ui->startDateErrorDateEdit->setDate(first);
    ui->endDateErrorDateEdit->setDate(today);
}

void MainWindow::setDateInRunReportSlot()
{
    initReportDateRanges();
    // From the clock each day: a fixed day length would drift.
    armReportDateTimer();
}

void MainWindow::on_activitySearchText_textEdited(const QString &text)
{
    ui->clearActivitySearchButton->setEnabled(!text.trimmed().isEmpty());
    activitySearchTimer.setSingleShot(true);
    activitySearchTimer.start(SearchDelayMs);
}

void MainWindow::on_errorSearchText_textEdited(const QString &text)
{
    ui->clearErrorSearchButton->setEnabled(!text.trimmed().isEmpty());
    errorSearchTimer.setSingleShot(true);
    errorSearchTimer.start(SearchDelayMs);
}

void MainWindow::on_clearActivitySearchButton_clicked()
{
    activitySearchTimer.stop();
    ui->clearActivitySearchButton->setEnabled(false);
    ui->activitySearchText->clear();
    activityReportSearch();
}

void MainWindow::on_clearErrorSearchButton_clicked()
{
    errorSearchTimer.stop();
    ui->clearErrorSearchButton->setEnabled(false);
    ui->errorSearchText->clear();
    errorReportSearch();
}

// Keeps start on or before end while the user moves one of them, searches,
// then gives the moved edit its full range back.
void MainWindow::dateChanged(bool activity, bool start, const QDate &date)
{
    if (ui->vexaMainTab->currentIndex() != ReportsTab)
        return;
    QDateEdit *startEdit = activity ? ui->startDateActivityDateEdit : ui->startDateErrorDateEdit;
    QDateEdit *endEdit = activity ? ui->endDateActivityDateEdit : ui->endDateErrorDateEdit;
    const auto search = [&] { activity ? activityReportSearch() : errorReportSearch(); };
    // The pull-back is part of this change: it must not search once more.
    if (start) {
        if (date >= endEdit->date()) {
            const QSignalBlocker quiet(startEdit);
            startEdit->setMaximumDate(endEdit->date());
        }
        search();
        startEdit->setMaximumDate(QDate::currentDate());
        return;
    }
    if (date <= startEdit->date()) {
        const QSignalBlocker quiet(endEdit);
        endEdit->setMinimumDate(startEdit->date());
    }
    search();
    int days = 0;
    const Command retention = controller.getPurgingTimeOut();
    if (retention.errorInfo().code() == 0)
        days = retention.result().toInt();
    endEdit->setMinimumDate(QDate::currentDate().addDays(-days));
}

void MainWindow::on_startDateActivityDateEdit_dateChanged(const QDate &date)
{
    dateChanged(true, true, date);
}

void MainWindow::on_endDateActivityDateEdit_dateChanged(const QDate &date)
{
    dateChanged(true, false, date);
}

void MainWindow::on_startDateErrorDateEdit_dateChanged(const QDate &date)
{
    dateChanged(false, true, date);
}

void MainWindow::on_endDateErrorDateEdit_dateChanged(const QDate &date)
{
    dateChanged(false, false, date);
}

void MainWindow::activityReportSearch()
{
    reportSearch(true);
}

void MainWindow::errorReportSearch()
{
    reportSearch(false);
}

void MainWindow::reportSearch(bool activity)
{
    const int kind = activity ? VexaReportModel::Activity : VexaReportModel::Error;
    if (!reportHandler->beginSearch(kind))
        return;
    do
        runReportSearch(activity);
    while (!reportHandler->endSearch(kind));
}

void MainWindow::runReportSearch(bool activity)
{
    const QString filter =
        (activity ? ui->activitySearchText : ui->errorSearchText)->text().trimmed();
    const QDate start =
        (activity ? ui->startDateActivityDateEdit : ui->startDateErrorDateEdit)->date();
    const QDate end = (activity ? ui->endDateActivityDateEdit : ui->endDateErrorDateEdit)->date();
    if (end < start)
        return;
    const QString first = start.toString(QStringLiteral("yyyy-MM-dd"));
    const QString last = end.toString(QStringLiteral("yyyy-MM-dd"));
    VexaReportModel *model =
        activity ? reportHandler->activityModelPointer() : reportHandler->errorModelPointer();
    // The query and the reading of its rows take long for a large log: they
    // run on a thread of their own, and the table takes the rows at once.
    VexaReportModel found(model->kind);
    int rc = 0;
    runOffGuiThread([&] {
        rc = activity ? controller.getActivityReport(&found, first, last, filter)
                      : controller.getErrorReport(&found, first, last, filter);
    });
    if (rc != 0) {
        if (activity)
            qDebug() << "Error while getting Activity Report Data Errocode :" << rc;
        else
            qDebug() << "Error while getting Error Report Data Errocode :" << rc;
        reportRefusal(filter.contains(QLatin1Char('|'))
                          ? TextKey{TextSection::IDS_String, "reportFilterRefused"}
                          : TextKey{TextSection::IDS_String, "reportSearchFailed"},
                      rc);
        return;
    }
    model->takeRows(found);
    if (activity)
        reportHandler->layoutActivityReport();
    else
        reportHandler->layoutErrorReport();
    QTableView *table = activity ? ui->activityReportTable : ui->errorReportTable;
    (activity ? ui->exportActivityReportButton : ui->exportErrorReportButton)
        ->setEnabled(table->model()->rowCount() > 0);
}

// The text of `key` with the code, so that causes can be told apart.
void MainWindow::reportRefusal(const TextKey &message, int code)
{
    QString text = tableText(message);
    if (text.contains(QLatin1String("%1")))
        text = text.arg(code);
    showRefusal(text);
}

// A full disk in words; other causes by their code.
void MainWindow::reportExportRefusal(int code)
{
    const QString words = WholeFile::failureText(code);
    if (words.isEmpty())
        reportRefusal({TextSection::IDS_String, "reportExportFailed"}, code);
    else
        showRefusal(words);
}

// Not blocking: a search can fail from a timer or a tab change, and the page
// stays usable while the text is shown. One notice at a time, the latest text.
void MainWindow::showRefusal(const QString &text)
{
    auto *dialog = findChild<MessageDialog *>(QStringLiteral("refusalNotice"));
    if (!dialog) {
        dialog = new MessageDialog(this);
        dialog->setObjectName(QStringLiteral("refusalNotice"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setTitle(tableText(TextSection::IDS_String, "requestRefusedTitle"));
    }
    dialog->setMessage(text);
    dialog->open();
}

void MainWindow::openActivitySaveDialog()
{
    const QString fileName =
        chooseExportFile(this, {ReportPane, "activitysaveTitle"},
                         {ReportPane, "activityExportName"}, {ReportPane, "activitySaveExtention"});
    if (fileName.isEmpty())
        return;
    const ReportTable rows = reportHandler->activityModelPointer()->table();
    int rc = 0;
    runOffGuiThread([&] {
        rc = controller.exportActivityReport(fileName, ReportHandler::activityRecords(rows));
    });
    if (rc != 0)
        reportExportRefusal(rc);
    else
        showExportSummary(this, rows.rows.rowCount(), fileName);
}

void MainWindow::openErrorSaveDialog()
{
    const QString fileName =
        chooseExportFile(this, {ReportPane, "errorsaveTitle"}, {ReportPane, "errorExportName"},
                         {ReportPane, "errorSaveExtention"});
    if (fileName.isEmpty())
        return;
    const ReportTable rows = reportHandler->errorModelPointer()->table();
    int rc = 0;
    runOffGuiThread(
        [&] { rc = controller.exportErrorReport(fileName, ReportHandler::errorRecords(rows)); });
    if (rc != 0)
        reportExportRefusal(rc);
    else
        showExportSummary(this, rows.rows.rowCount(), fileName);
}

void MainWindow::handleActivityLogNotification()
{
    activityLogChanged = true;
}

void MainWindow::handleErrorLogNotification()
{
    errorLogChanged = true;
}

void MainWindow::setupReports()
{
    reportHandler = new ReportHandler;
    reportHandler->setParent(this);
    reportHandler->setupActivityReport(ui->activityReportTable);
    reportHandler->setupErrorReport(ui->errorReportTable);
}

void MainWindow::copyReportSelection(bool activity)
{
    if (activity)
        reportHandler->copyActivityReportSelection();
    else
        reportHandler->copyErrorReportSelection();
}
