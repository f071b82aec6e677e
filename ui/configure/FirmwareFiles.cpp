// The firmware files page: the packages of the firmware store (and, on
// request, of the archive), adding, archiving, exporting and the folder view.
#include "app/base/AppPaths.h"
#include "app/base/FirmwareVersion.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "app/services/Session.h"
#include "request/Controller.h"
#include "ui/configure/OffGuiThread.h"
#include "ui/dialogs/CustomCheckBox.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/QFirmwareItem.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/UrlOpener.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QUrl>

namespace {
// Tab and tool-box page indices at which toggleNoFirmwareDialog moves focus to the table.
constexpr int ConfigureTab = 1;
constexpr int FirmwarePage = 4;
// The firmware table's columns. VersionColumn shows the normalized version; VersionTextColumn
// keeps the version as stored, for archiving and export.
enum Column
{
    SelectColumn = 0,
    ModelColumn = 1,
    VersionColumn = 2,
    DateColumn = 3,
    UsingColumn = 4,
    VersionTextColumn = 5
};
// Backgrounds that processFWSelectedRow gives checked and unchecked rows.
const QColor CheckedRowColour(234, 234, 234);
const QColor UncheckedRowColour(247, 247, 247);

// Shows the package date as M/d/yyyy and sorts by the date itself.
class PackageDateItem : public QTableWidgetItem
{
public:
    // M/d/yyyy drops leading zeros, so the text would not sort by date; the QDate kept beside it
    // is what sorting uses. An invalid date shows as an empty cell.
    explicit PackageDateItem(const QDate &date)
        : QTableWidgetItem(date.isValid() ? date.toString(QStringLiteral("M/d/yyyy")) : QString()),
          date(date)
    {
    }
    // Two package dates compare by their dates, and an invalid QDate sorts before any valid one;
    // against any other item type, the base text comparison is used.
    bool operator<(const QTableWidgetItem &other) const override
    {
        if (const auto *o = dynamic_cast<const PackageDateItem *>(&other))
            return date < o->date;
        return QTableWidgetItem::operator<(other);
    }

private:
    QDate date;
};

// The box sits inside a container widget in the select cell, so it is found by search. Returns
// null when the row has no cell widget.
CustomCheckBox *rowCheckBox(QTableWidget *table, int row)
{
    QWidget *cell = table->cellWidget(row, SelectColumn);
    return cell ? cell->findChild<CustomCheckBox *>() : nullptr;
}

// Each package takes three fields (model, version, timestamp), so seven fields count as two
// packages. An empty result counts as zero, not as one empty field.
int packageCount(const QString &list)
{
    return list.isEmpty() ? 0 : int(FieldList::split(list).size() / 3);
}
} // namespace

// With archived false, the table is emptied and rebuilt; with archived true, archive rows are
// appended below the rows already there, with disabled boxes. The result holds triples of model,
// stored version and timestamp; integer division drops an incomplete last triple.
void MainWindow::fillFirmwareFilesGrid(Command list, bool archived)
{
    QTableWidget *table = ui->firmwareUpdateTable;
    if (!archived) {
        table->clearContents();
        table->setRowCount(0);
    }
    const QStringList fields =
        list.result().isEmpty() ? QStringList() : FieldList::split(list.result());
    const int count = int(fields.size() / 3);
    // UniqueConnection keeps repeated fills from connecting the renumbering slot more than once.
    connect(table->model(), &QAbstractItemModel::layoutChanged, this,
            &MainWindow::sortCheckBoxIndexOfFirmwareUpdateGrid, Qt::UniqueConnection);
    // Sorting stays off during insertion: with it on, each setItem could move the new row, and the
    // saved row index would point elsewhere.
    table->setSortingEnabled(false);
    for (int k = 0; k < count; ++k) {
        const QString model = fields[3 * k];
        const QString versionText = fields[3 * k + 1];
        const QDate date =
            QDateTime::fromString(fields[3 * k + 2], QStringLiteral("yyyy-MM-dd hh:mm:ss")).date();
        const int row = table->rowCount();
        table->insertRow(row);
        table->setHorizontalHeaderLabels(firmwareHeaderLabels);

        auto *cell = new QWidget;
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        // The box carries its row so that setSelectedRow can name it. The index goes stale after a
        // sort until sortCheckBoxIndexOfFirmwareUpdateGrid renumbers it.
        auto *box = new CustomCheckBox(row);
        box->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(box, 0, Qt::AlignCenter);
        connect(box, &QCheckBox::toggled, this, &MainWindow::enablefirmwareUpdateButton);
        connect(box, &CustomCheckBox::setSelectedRow, this, &MainWindow::processFWSelectedRow);
        box->setEnabled(!archived);
        table->setCellWidget(row, SelectColumn, cell);
        // An item under the widget gives processFWSelectedRow something to colour in the select
        // column.
        table->setItem(row, SelectColumn, new QTableWidgetItem);

        QString shown;
        // For this one model, a version with neither '.' nor '_' is taken as a bare number and
        // looked up as a stored package name built with the prefix. Every other version is
        // normalized as it stands.
        if (model == QLatin1String("Kestrix-NX") && !versionText.contains(QLatin1Char('.')) &&
            !versionText.contains(QLatin1Char('_')))
            shown = Controller::storedFirmwareVersion(QStringLiteral("KSNX_DomeFW_") + versionText,
                                                      archived);
        else
            shown = FirmwareVersion::normalize(versionText);
        table->setItem(row, VersionColumn, new QFirmwareItem(shown));
        // Devices are counted against the shown version, not the stored text; a count of "0" shows
        // as an empty cell.
        QString devices = controller.getDeviceCountForFirmware(model, shown).result();
        if (devices == QLatin1String("0"))
            devices.clear();
        table->setItem(row, UsingColumn, new QTableWidgetItem(devices));
        table->setItem(row, DateColumn, new PackageDateItem(date));
        table->setItem(row, ModelColumn, new QTableWidgetItem(model));
        table->setItem(row, VersionTextColumn, new QTableWidgetItem(versionText));
    }
    // The remembered sort is reapplied, the boxes are told their new rows, sorting is switched off
    // again, and the action buttons are set from the boxes actually checked, whatever the
    // argument.
    restoreFirmwareSortOrder();
    sortCheckBoxIndexOfFirmwareUpdateGrid();
    table->setSortingEnabled(false);
    enablefirmwareUpdateButton(false);
    toggleNoFirmwareDialog();
}

// Sorting is on only for this one call, so later insertions do not reorder rows.
// restoreFirmwareSortOrder relies on a later sort keeping the order that an earlier one gave to
// equal rows.
void MainWindow::sortFirmwareTable(int column, Qt::SortOrder order)
{
    QTableWidget *table = ui->firmwareUpdateTable;
    table->setSortingEnabled(true);
    table->sortItems(column, order);
    table->setSortingEnabled(false);
}

// On the first call (column -1), the rows are sorted by version and then by model, so the versions
// within each model stay ascending. While model is the sort column, the version order remembered
// in versionSortAscending is applied first, to the same effect.
void MainWindow::restoreFirmwareSortOrder()
{
    const auto order = [](bool ascending) {
        return ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    };
    if (firmwareSortColumn == -1) {
        sortFirmwareTable(VersionColumn, Qt::AscendingOrder);
        sortFirmwareTable(ModelColumn, Qt::AscendingOrder);
        firmwareSortColumn = ModelColumn;
        firmwareSortOrder = true;
        versionSortAscending = true;
        return;
    }
    if (firmwareSortColumn == ModelColumn)
        sortFirmwareTable(VersionColumn, order(versionSortAscending));
    sortFirmwareTable(firmwareSortColumn, order(firmwareSortOrder));
    // A version sort updates the version order that later model sorts reuse.
    if (firmwareSortColumn == VersionColumn)
        versionSortAscending = firmwareSortOrder;
}

// A click on the select column only hides the indicator. firmwareSortOrder true means the next
// click sorts descending, and the flag flips after each sort. A first click on Date sorts
// descending and leaves false, which restoreFirmwareSortOrder reads as descending; a second click
// sorts ascending.
void MainWindow::firmwareUpdateTableClicked(int column)
{
    QHeaderView *header = ui->firmwareUpdateTable->horizontalHeader();
    if (column == SelectColumn) {
        header->setSortIndicatorShown(false);
        return;
    }
    if (column != firmwareSortColumn) {
        firmwareSortColumn = column;
        firmwareSortOrder = true;
    }
    const Qt::SortOrder order = firmwareSortOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortFirmwareTable(column, order);
    firmwareSortOrder = !firmwareSortOrder;
    if (column == VersionColumn)
        versionSortAscending = firmwareSortOrder;
    sortCheckBoxIndexOfFirmwareUpdateGrid();
    header->setSortIndicator(column, order);
    header->setSortIndicatorShown(true);
}

// Tells each box its row after any reorder, so setSelectedRow reports where the box now stands.
void MainWindow::sortCheckBoxIndexOfFirmwareUpdateGrid()
{
    QTableWidget *table = ui->firmwareUpdateTable;
    for (int row = 0; row < table->rowCount(); ++row)
        if (CustomCheckBox *box = rowCheckBox(table, row))
            box->setRow(row);
}

// Out-of-range rows are ignored. Only the columns up to UsingColumn are coloured. The row becomes
// current, so a later Space press toggles this row.
void MainWindow::processFWSelectedRow(bool checked, int row)
{
    QTableWidget *table = ui->firmwareUpdateTable;
    if (row < 0 || row >= table->rowCount())
        return;
    const QColor colour = checked ? CheckedRowColour : UncheckedRowColour;
    for (int column = SelectColumn; column <= UsingColumn; ++column)
        if (QTableWidgetItem *item = table->item(row, column))
            item->setBackground(colour);
    table->setCurrentCell(row, SelectColumn);
}

QList<int> MainWindow::checkedFirmwareRows() const
{
    QList<int> rows;
    for (int row = 0; row < ui->firmwareUpdateTable->rowCount(); ++row)
        if (CustomCheckBox *box = rowCheckBox(ui->firmwareUpdateTable, row);
            box && box->isChecked())
            rows << row;
    return rows;
}

// The argument is ignored: the buttons follow whether any box is checked, so unchecking one of two
// checked rows leaves them enabled.
void MainWindow::enablefirmwareUpdateButton(bool)
{
    const bool any = !checkedFirmwareRows().isEmpty();
    ui->moveToArchiveFileButton->setEnabled(any);
    ui->exportFirmwareFileButton->setEnabled(any);
}

// Space toggles the current row's box unless the box is disabled, as archive rows' boxes are.
void MainWindow::FirmwareUpdateTable_space_pressed()
{
    QTableWidget *table = ui->firmwareUpdateTable;
    const int row = table->currentRow();
    if (row < 0)
        return;
    CustomCheckBox *box = rowCheckBox(table, row);
    if (box && box->isEnabled())
        box->toggle();
}

// Asks the controller for both lists, so the answer does not depend on what the table shows. The
// table is usable when the store has packages, or when the archive has them and is shown.
// Otherwise the empty-state panel shows and the archive box is unchecked. The archive box is
// enabled only when the archive has packages.
void MainWindow::toggleNoFirmwareDialog()
{
    const bool current = packageCount(controller.getFirmwareFileList().result()) > 0;
    const bool archive = packageCount(controller.getArchiveFirmware().result()) > 0;
    QWidget *panel[] = {ui->noFirmwareShadowLabel, ui->noFirmwareFrame,
                        ui->noFirmwareUpdateTitleLabel, ui->noFirmwareUpdateMessage};
    if (current || (archive && ui->showArchivedFileCheckBox->isChecked())) {
        ui->firmwareUpdateTable->setEnabled(true);
        for (QWidget *w : panel)
            w->hide();
        // Focus moves only when the firmware page is in front, so a refresh on another page does
        // not take it.
        if (ui->vexaMainTab->currentIndex() == ConfigureTab &&
            ui->configureVexaToolBox->currentIndex() == FirmwarePage)
            ui->firmwareUpdateTable->setFocus();
    } else {
        ui->showArchivedFileCheckBox->setChecked(false);
        ui->firmwareUpdateTable->setEnabled(false);
        for (QWidget *w : panel)
            w->show();
    }
    ui->showArchivedFileCheckBox->setEnabled(archive);
    if (!archive)
        ui->showArchivedFileCheckBox->setChecked(false);
}

// The current list always comes first, because only a non-archived fill clears the table; archive
// rows are appended when shown.
void MainWindow::refreshFirmwareFiles()
{
    fillFirmwareFilesGrid(controller.getFirmwareFileList(), false);
    if (ui->showArchivedFileCheckBox->isChecked())
        fillFirmwareFilesGrid(controller.getArchiveFirmware(), true);
}

void MainWindow::fillFirmwareUpdatesSlot(int page)
{
    // No refresh while archiving runs; handleEndOfArchiveProcess refreshes when it ends.
    if (page == FirmwarePage && !archivingRunning)
        refreshFirmwareFiles();
}

// Checking appends archive rows to the table as it is; unchecking rebuilds it from the current
// list alone.
void MainWindow::on_showArchivedFileCheckBox_clicked(bool checked)
{
    if (checked)
        fillFirmwareFilesGrid(controller.getArchiveFirmware(), true);
    else
        fillFirmwareFilesGrid(controller.getFirmwareFileList(), false);
}

void MainWindow::handleEndOfAddFirmwareProcess()
{
    if (!archivingRunning)
        refreshFirmwareFiles();
}

// Undoes the lock taken in on_moveToArchiveFileButton_clicked. The refresh rebuilds the rows with
// no checks, so both action buttons go off.
void MainWindow::handleEndOfArchiveProcess()
{
    ui->addNewFirmwareFileButton->setEnabled(true);
    ui->firmwareUpdateTable->setEnabled(true);
    ui->showArchivedFileCheckBox->setEnabled(true);
    archivingRunning = false;
    refreshFirmwareFiles();
    ui->moveToArchiveFileButton->setEnabled(false);
    ui->exportFirmwareFileButton->setEnabled(false);
}

void MainWindow::on_addNewFirmwareFileButton_clicked()
{
    QFileDialog dialog(nullptr);
    dialog.setNameFilter(tableText(TextSection::configureVexaTabPaneWidget, "firmwareFileTitle"));
    // Opens in the folder last used, or the application directory the first time.
    dialog.setDirectory(lastFirmwareFileDirectory.isEmpty() ? AppPaths::directory()
                                                            : lastFirmwareFileDirectory);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::List);
    if (dialog.exec() != QDialog::Accepted)
        return;
    lastFirmwareFileDirectory = dialog.directory().absolutePath();
    // Clearing here limits the refusal notice to files of this batch.
    refusedFirmwarePackages.clear();
    // The selected paths go to the controller as one '|'-joined string; the end of the add arrives
    // through the app processor's signals in handleEndOfAddFirmwareProcess.
    controller.addFirmwareFiles(dialog.selectedFiles().join(QLatin1Char('|')));
}

// The add runs in the background: each refused file is named in one notice,
// so that a wrong file does not seem to vanish without a word.
void MainWindow::handleRefusedFirmwarePackage(const QString &reason)
{
    // Each refusal reshows the notice with every reason so far, one per line: after the second
    // refused file, the notice names both.
    refusedFirmwarePackages << reason;
    showRefusal(tableText(TextSection::IDS_String, "firmwareFileRefused")
                    .arg(refusedFirmwarePackages.join(QLatin1Char('\n'))));
}

void MainWindow::on_moveToArchiveFileButton_clicked()
{
    QStringList packages;
    // Each checked row adds its model and stored version text: two rows give four '|'-joined
    // fields, model, version, model, version.
    for (int row : checkedFirmwareRows())
        packages << ui->firmwareUpdateTable->item(row, ModelColumn)->text()
                 << ui->firmwareUpdateTable->item(row, VersionTextColumn)->text();
    // The page is locked only when the controller accepts the request with 0;
    // handleEndOfArchiveProcess unlocks it.
    if (!packages.isEmpty() && controller.archiveFirmware(packages.join(QLatin1Char('|'))) == 0) {
        archivingRunning = true;
        ui->addNewFirmwareFileButton->setEnabled(false);
        ui->firmwareUpdateTable->setEnabled(false);
        ui->showArchivedFileCheckBox->setEnabled(false);
    }
    // The action buttons go off whether or not the request was accepted.
    ui->moveToArchiveFileButton->setEnabled(false);
    ui->exportFirmwareFileButton->setEnabled(false);
}

void MainWindow::on_exportFirmwareFileButton_clicked()
{
    const QString source = Controller::firmwareFolder();
    QString target = QFileDialog::getExistingDirectory(
        this, tableText(TextSection::vexaDefaultLocation, "firmwareExistingPath"), source,
        QFileDialog::ShowDirsOnly);
    if (target.isEmpty())
        return;
    target += QLatin1Char('/');
    exportRunning = true;
    setExportSpinnerRunning();
    // repaint draws the spinner at once, before the copying starts.
    ui->exportFirmwareSpinnerIcon->repaint();
    const QString extension = tableText(TextSection::vexaDefaultLocation, "firmwareFileExtenstion");
    QStringList names;
    for (int row : checkedFirmwareRows())
        names << Controller::firmwarePackageName(
                     ui->firmwareUpdateTable->item(row, ModelColumn)->text(),
                     ui->firmwareUpdateTable->item(row, VersionTextColumn)->text()) +
                     extension;
    // Counts for the summary: files copied, files already at the target (never overwritten), and
    // failures. A failure is a name for which plainFileIn gives an empty path, a missing source,
    // or a failed copy.
    int copied = 0;
    int present = 0;
    int failed = 0;
    // Packages are hundreds of MB, often going to a slow stick: the copies
    // run on a thread, one after another, while the spinner turns.
    runOffGuiThread([&] {
        // The lambda captures names and counters by reference; the counters are read only after
        // runOffGuiThread returns.
        for (const QString &name : std::as_const(names)) {
            const QString from = AppPaths::plainFileIn(source, name);
            const QString to = AppPaths::plainFileIn(target, name);
            if (to.isEmpty() || from.isEmpty() || !QFile::exists(from))
                ++failed;
            else if (QFileInfo::exists(to))
                ++present;
            else if (QFile::copy(from, to))
                ++copied;
            else
                ++failed;
        }
    });
    exportRunning = false;
    setExportSpinnerRunning();
    ui->exportFirmwareSpinnerIcon->repaint();
    // The rebuild clears the row checks, and with them the action buttons.
    refreshFirmwareFiles();
    MessageDialog summary(this);
    summary.setTitle(tableText(TextSection::IDS_String, "firmwareExportTitle"));
    summary.setMessage(tableText(TextSection::IDS_String, "firmwareExportSummary")
                           .arg(copied)
                           .arg(present)
                           .arg(failed));
    summary.exec();
}

void MainWindow::on_viewFileFirmwareButton_clicked()
{
    // A second press while the first is being opened opens nothing more.
    if (folderOpener->isOpening())
        return;
    // The folder is handed over as a local-file URL.
    folderOpener->open(QUrl::fromLocalFile(Controller::firmwareFolder()));
}

void MainWindow::showFirmwareFolderNotOpened()
{
    showNotOpened(tableText(TextSection::IDS_String, "firmwareFolderNotOpenedTitle"),
                  tableText(TextSection::IDS_String, "firmwareFolderNotOpened")
                      .arg(QDir::toNativeSeparators(Controller::firmwareFolder())));
}

void MainWindow::setExportSpinnerRunning()
{
    // The spinner turns while exportRunning is true.
    setSpinnerRunning(exportSpinner, ui->exportFirmwareSpinnerIcon, nullptr, exportRunning);
}
