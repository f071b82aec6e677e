/*
 * Builds and runs the firmware choice dialog. populateFirmwareTable() asks the Controller for each
 * distinct model's stored packages and attaches to each package the number of devices using it;
 * buildFirmwareTable() then makes one label and one table per model inside a scroll area, which
 * clearTables() deletes as a whole. Each table's rows live in tableRows beside a QButtonGroup
 * whose button ids are row positions, so sorting reorders the PackageRow list and fillRows()
 * rewrites the cells and re-checks the same package. Adding files runs the Controller's extraction
 * thread with the dialog disabled, then rebuilds the tables from the store. Applying collects the
 * checked package per model, checks for a downgrade against the current versions given by
 * setDeviceMap(), and emits the update command strings.
 */
#include "firmware/dialog/UpdateFirmwareDialog.h"

#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "request/Controller.h"
#include "ui/dialogs/CustomRadioButton.h"
#include "ui/dialogs/CustomTable.h"
#include "ui/dialogs/LogoutWarningDialog.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/QFirmwareItem.h"
#include "ui/shell/MainWindow.h"
#include "ui_updatefirmwaredialog.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QThread>

#include <algorithm>

namespace {
// Background of a checked row and of every other row; colourRow() paints with these.
const QColor CheckedColour(234, 234, 234);
const QColor PlainColour(247, 247, 247);
// A package of this model may be listed by a bare name with neither '.' nor '_'; its version is
// then looked up by Controller::storedFirmwareVersion() under "KSNX_DomeFW_" plus that name, both
// for display and for the downgrade check.
const QString DomeModel = QStringLiteral("Kestrix-NX");

// The default chooser is a modal dialog for several existing files. On cancel it returns an empty
// list and leaves `folder` untouched; otherwise `folder` gets the directory the dialog ended in.
QStringList chooseWithDialog(QWidget *parent, const QString &startFolder, const QString &filter,
                             QString *folder)
{
    QFileDialog dialog(parent, QString(), startFolder, filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    *folder = dialog.directory().absolutePath();
    return dialog.selectedFiles();
}

// One chooser shared by every dialog, held in a function-local static so setFileChooser() can
// replace it and later restore the default.
UpdateFirmwareDialog::FileChooser &fileChooser()
{
    static UpdateFirmwareDialog::FileChooser chooser = chooseWithDialog;
    return chooser;
}

// Centres the text and returns the same item, so a freshly made item can be wrapped inside
// setItem().
QTableWidgetItem *centred(QTableWidgetItem *item)
{
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}
} // namespace

UpdateFirmwareDialog::UpdateFirmwareDialog(Controller *controller, QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_UpdateFirmwareDialog), controller(controller)
{
    ui->setupUi(this);
    makeFrameless();
    initTexts();
    ui->updateFirmwareButton->setFocus();
    dragBy(ui->updateFirmwareTitleLabel);
    ui->spacerLabel->hide();
    ui->firmwareSelectGB->setStyleSheet(QStringLiteral("QGroupBox { border: none; }"));
}

UpdateFirmwareDialog::~UpdateFirmwareDialog()
{
    // Destroyed with an unpacking thread still running (idle logout): the
    // thread's destructor stops its 7z and waits for it.
    delete extractThread;
    extractThread = nullptr;
    clearTables();
    delete ui;
}

void UpdateFirmwareDialog::setFileChooser(FileChooser chooser)
{
    // An empty std::function brings back the dialog chooser, so fileChooser() never holds an empty
    // callable.
    fileChooser() = chooser ? std::move(chooser) : FileChooser(chooseWithDialog);
}

void UpdateFirmwareDialog::initTexts()
{
    ui->addFirmwareLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addFirmwareLabel"));
    ui->addFirmwareFileButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addFirmwareFileButton"));
    ui->updateFirmwareButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "updateFirmwareButton"));
    ui->cancelButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "FWUpdatecancelButton"));
}

void UpdateFirmwareDialog::retranslate()
{
    ui->retranslateUi(this);
}

void UpdateFirmwareDialog::setDeviceMap(const QMultiMap<QString, QString> &map)
{
    // Only stored here: on_updateFirmwareButton_clicked() compares the chosen version with every
    // current version it holds for a model, so this must be set before applying.
    modelFirmware = map;
}

void UpdateFirmwareDialog::setLabelTexts(const QString &title, const QString &countText,
                                         const QString &message)
{
    ui->updateFirmwareTitleLabel->setText(title);
    // Reads deviceModels, so populateFirmwareTable() must run first for the count to be right;
    // with exactly one device the single-device text replaces `countText`.
    if (deviceModels.size() == 1)
        ui->deviceCountLabel->setText(
            tableText(TextSection::manageDeviceTabPaneWidget, "singleUpdateFWdeviceCountLabel")
                .arg(1));
    else
        ui->deviceCountLabel->setText(QString(countText).arg(deviceModels.size()));
    ui->dialogMessageLabel->setText(message);
}

void UpdateFirmwareDialog::populateFirmwareTable(const QMap<QString, QString> &devices)
{
    deviceModels = devices;
    QStringList models;
    // Models are deduplicated and empty ones skipped, so two devices of one model share one table.
    for (const QString &model : devices)
        if (!model.isEmpty() && !models.contains(model))
            models << model;

    QStringList firmwareLists;
    for (const QString &model : std::as_const(models)) {
        const QString listed = controller->getFirmwareFileForDevice(model).result();
        if (listed.isEmpty())
            continue;
        // The listing comes in triples of model, version and date. A trailing incomplete triple is
        // dropped: seven fields give two triples, because 3*2+2 is not below 7.
        const QStringList fields = listed.split(QLatin1Char('|'));
        const QString storeModel = fields[0];
        QStringList grouped;
        for (int i = 0; 3 * i + 2 < fields.size(); ++i) {
            const QString version = GeneralUtilities::normalizeFirmwareVersion(fields[3 * i + 1]);
            const QString count =
                controller->getDeviceCountForFirmware(storeModel, version).result();
            // Each triple gains the count of devices using that version (the version normalised,
            // the model taken from the listing; "0" when the answer is empty). So
            // "A|1.0|t1|A|2.0|t2" becomes "A|1.0|t1|3|A|2.0|t2|0" when the counts are 3 and empty.
            grouped << fields.mid(3 * i, 3) << (count.isEmpty() ? QStringLiteral("0") : count);
        }
        firmwareLists << grouped.join(QLatin1Char('|'));
    }
    // A rebuild discards the old tables, and with them the user's checks; sortColumn and
    // sortToggle survive it.
    clearTables();
    buildFirmwareTable(firmwareLists);
}

void UpdateFirmwareDialog::clearTables()
{
    // The labels, tables and their button groups live inside the scroll area.
    delete scrollArea;
    scrollArea = nullptr;
    scrollContent = nullptr;
    scrollLayout = nullptr;
    // The lists only point into the deleted widget tree, so they are emptied with it.
    modelLabels.clear();
    modelTables.clear();
    buttonGroups.clear();
    tableRows.clear();
    tableModels.clear();
}

QString UpdateFirmwareDialog::displayedVersion(const QString &model, const QString &listed)
{
    // A listed text "abc" of this model becomes a lookup of "KSNX_DomeFW_abc"; any other text is
    // only normalised.
    if (model == DomeModel && !listed.contains(QLatin1Char('.')) &&
        !listed.contains(QLatin1Char('_')))
        return Controller::storedFirmwareVersion(QStringLiteral("KSNX_DomeFW_") + listed, false);
    return GeneralUtilities::normalizeFirmwareVersion(listed);
}

void UpdateFirmwareDialog::buildFirmwareTable(const QStringList &firmwareLists)
{
    scrollArea = new QScrollArea;
    scrollArea->setWidgetResizable(true);
    scrollArea->setProperty("FingerScrollable", true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setStyleSheet(QStringLiteral("background-color:rgb(255,255,255);"));
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollContent = new QWidget;
    scrollContent->setStyleSheet(QStringLiteral(
        "background-color: qlineargradient(spread:pad, x1:0, y1:0.9, x2:0, y2:0.009, "
        "stop:0.99990 rgba(247, 247, 247, 255), stop:0.99991 rgba(234, 234, 234, 255));"));
    scrollLayout = new QVBoxLayout(scrollContent);
    scrollLayout->setSpacing(0);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    scrollArea->setWidget(scrollContent);
    ui->firmwareDetailLayout->addWidget(scrollArea);

    // With no model having a listed package there is nothing to apply.
    ui->updateFirmwareButton->setEnabled(!firmwareLists.isEmpty());
    // With several models each table starts with a "don't update" row so that a model can be left
    // out; with one model there is no such row.
    const bool several = firmwareLists.size() > 1;
    const int width = ui->frame->width();

    for (const QString &list : firmwareLists) {
        const QStringList fields = list.split(QLatin1Char('|'));
        const QString model = fields[0];
        tableModels << model;

        auto *label = new QLabel(QStringLiteral("   ") + model, scrollContent);
        label->setMinimumHeight(27);
        label->setMaximumWidth(width);
        label->setStyleSheet(QStringLiteral(
            "background-color: rgb(234,234,234); color: rgb(85,85,84);font: bold 12pt Arial;"));
        modelLabels << label;
        scrollLayout->addWidget(label);

        auto *table = new CustomTable(scrollContent);
        table->setColumnCount(5);
        // With more than two models every table gets a fixed height of 100 pixels.
        if (firmwareLists.size() > 2)
            table->setFixedSize(width, 100);
        // The hidden column carries each row's version text as the store lists it, written by
        // fillRows().
        table->setColumnHidden(4, true);
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(27);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setShowGrid(true);
        table->setGridStyle(Qt::SolidLine);
        table->setAlternatingRowColors(false);
        table->setSortingEnabled(false);
        // The checked row is the selected one: it keeps the row colours.
        table->setStyleSheet(QStringLiteral("QTableWidget { selection-background-color: "
                                            "rgb(234,234,234); selection-color: rgb(0,0,0); }"));
        table->setHorizontalHeaderLabels(
            {tableText(TextSection::manageDeviceTabPaneWidget, "ModelSelect_ColumnLabel"),
             tableText(TextSection::manageDeviceTabPaneWidget, "ModelVersion_ColumnLabel"),
             tableText(TextSection::manageDeviceTabPaneWidget, "ModelDate_ColumnLabel"),
             tableText(TextSection::manageDeviceTabPaneWidget, "ModelUsing_ColumnLabel"),
             QString()});
        QHeaderView *header = table->horizontalHeader();
        header->setSectionsClickable(true);
        header->setStretchLastSection(true);
        header->resizeSection(0, 60);
        header->resizeSection(1, 100);
        header->resizeSection(2, 130);
        header->resizeSection(3, 80);
        header->setStyleSheet(
            QStringLiteral("QHeaderView::down-arrow { image: url(:/UI/images/down_arrow.png); }"
                           "QHeaderView::up-arrow { image: url(:/UI/images/up_arrow.png); }"));

        QList<PackageRow> rows;
        if (several) {
            PackageRow none;
            // Only dontUpdate is set, so this row's listed text is empty; applying skips a model
            // whose checked row has an empty listing.
            none.dontUpdate = true;
            rows << none;
        }
        // Reads the groups of four built by populateFirmwareTable(): fields[4k+1] is the listed
        // version, 4k+2 the date and 4k+3 the count. A date not in this format gives an invalid
        // QDate, shown as empty text.
        for (int k = 0; 4 * k + 3 < fields.size(); ++k) {
            PackageRow row;
            row.listed = fields[4 * k + 1];
            row.version = displayedVersion(model, row.listed);
            row.date =
                QDateTime::fromString(fields[4 * k + 2], QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                    .date();
            // A count of "0" is shown blank; sorting by count reads blank as 0, so the order is
            // unchanged.
            row.count = fields[4 * k + 3] == QLatin1String("0") ? QString() : fields[4 * k + 3];
            rows << row;
        }
        table->setRowCount(int(rows.size()));
        // Parented to the table, so deleting the scroll area takes the group too. Radio r always
        // sits in row r with id r: sorting moves PackageRows between positions, never buttons.
        auto *group = new QButtonGroup(table);
        group->setExclusive(true);
        for (int r = 0; r < rows.size(); ++r) {
            auto *holder = new QWidget;
            holder->setAttribute(Qt::WA_TranslucentBackground);
            auto *layout = new QHBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setAlignment(Qt::AlignCenter);
            auto *radio = new CustomRadioButton(r, holder);
            layout->addWidget(radio);
            group->addButton(radio, r);
            // The radio's setSelectedRow signal gives updateSelectedRow() the check state and the
            // row.
            connect(radio, &CustomRadioButton::setSelectedRow, this,
                    &UpdateFirmwareDialog::updateSelectedRow);
            table->setCellWidget(r, 0, holder);
        }
        modelTables << table;
        buttonGroups << group;
        tableRows << rows;
        scrollLayout->addWidget(table);

        // The rows are first written with nothing checked, so sortTable() has no check to keep.
        // The first table sorts by version descending and sets the shared sort state; later tables
        // reuse that column and direction. The default check then falls on the first package in
        // the resulting order, which is the highest version only while that order is version
        // descending.
        const int index = int(modelTables.size()) - 1;
        fillRows(index, -1);
        if (sortColumn == -1) {
            sortTable(index, 1, Qt::DescendingOrder);
            sortColumn = 1;
            sortToggle = false;
        } else {
            sortTable(index, sortColumn, sortToggle ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
        // The default: the newest package (the "don't update" row stays on top).
        fillRows(index, several ? std::min(1, int(rows.size()) - 1) : 0);
        connect(header, &QHeaderView::sectionClicked, this,
                &UpdateFirmwareDialog::firmwareUpdateTableClicked);
    }
    scrollLayout->addStretch();
}

int UpdateFirmwareDialog::checkedRow(int table) const
{
    // -1 when no button of the table's group is checked.
    return buttonGroups[table]->checkedId();
}

void UpdateFirmwareDialog::sortTable(int table, int column, Qt::SortOrder order)
{
    QList<PackageRow> &rows = tableRows[table];
    // The checked package is remembered by its listed text and by whether it is the "don't update"
    // row, because its position changes with the sort.
    const int checked = checkedRow(table);
    const QString checkedListed = checked >= 0 ? rows[checked].listed : QString();
    const bool checkedNone = checked >= 0 && rows[checked].dontUpdate;
    // That row can only be at position 0, so the sort starts after it.
    const auto first = rows.begin() + (!rows.isEmpty() && rows[0].dontUpdate ? 1 : 0);
    // Column 2 compares dates, column 3 counts as numbers (blank as 0), and any other column
    // versions by QFirmwareItem::versionLess.
    const auto less = [column](const PackageRow &a, const PackageRow &b) {
        switch (column) {
        case 2:
            return a.date < b.date;
        case 3:
            return a.count.toLongLong() < b.count.toLongLong();
        default:
            return QFirmwareItem::versionLess(a.version, b.version);
        }
    };
    if (order == Qt::AscendingOrder)
        std::stable_sort(first, rows.end(), less);
    else
        std::stable_sort(first, rows.end(),
                         [&less](const PackageRow &a, const PackageRow &b) { return less(b, a); });
    int newChecked = -1;
    // If two rows share the listed text, the later one gets the check; with nothing checked the
    // loop does not run and the table ends unchecked.
    for (int r = 0; r < rows.size() && checked >= 0; ++r)
        if (rows[r].dontUpdate == checkedNone && rows[r].listed == checkedListed)
            newChecked = r;
    fillRows(table, newChecked);
}

void UpdateFirmwareDialog::fillRows(int index, int checked)
{
    CustomTable *table = modelTables[index];
    const QList<PackageRow> &rows = tableRows[index];
    for (int r = 0; r < rows.size(); ++r) {
        const PackageRow &row = rows[r];
        // Every call puts new items in columns 1 to 4 of every row.
        table->setItem(r, 1,
                       centred(row.dontUpdate
                                   ? new QTableWidgetItem(tableText(
                                         TextSection::manageDeviceTabPaneWidget, "fwDontUpdate"))
                                   : new QFirmwareItem(row.version)));
        table->setItem(
            r, 2,
            centred(new QTableWidgetItem(
                row.dontUpdate ? QString() : row.date.toString(QStringLiteral("M/d/yyyy")))));
        table->setItem(r, 3, centred(new QTableWidgetItem(row.count)));
        table->setItem(r, 4, new QTableWidgetItem(row.listed));
    }
    QButtonGroup *group = buttonGroups[index];
    // A `checked` value out of range, such as -1, unchecks the group instead.
    if (checked >= 0 && checked < rows.size()) {
        group->button(checked)->setChecked(true);
    } else if (QAbstractButton *current = group->checkedButton()) {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is
        // lifted for that one change.
        group->setExclusive(false);
        current->setChecked(false);
        group->setExclusive(true);
    }
    for (int r = 0; r < rows.size(); ++r)
        colourRow(table, r, r == checked);
}

void UpdateFirmwareDialog::colourRow(CustomTable *table, int row, bool checked)
{
    const QColor colour = checked ? CheckedColour : PlainColour;
    // Columns from 1 hold items and take the colour as their background; column 0 holds the
    // radio's holder widget, which is painted through its palette with auto-fill on.
    for (int c = 1; c < table->columnCount(); ++c)
        if (QTableWidgetItem *item = table->item(row, c))
            item->setBackground(colour);
    if (QWidget *holder = table->cellWidget(row, 0)) {
        holder->setAutoFillBackground(true);
        QPalette palette = holder->palette();
        palette.setColor(QPalette::Window, colour);
        holder->setPalette(palette);
    }
}

void UpdateFirmwareDialog::updateSelectedRow(bool checked, int row)
{
    // Finds the table whose group holds the sending radio. When it is checked, that row becomes
    // current, so the table's selection, styled in the checked colour, follows the radio.
    for (int t = 0; t < buttonGroups.size(); ++t) {
        if (!buttonGroups[t]->buttons().contains(qobject_cast<QAbstractButton *>(sender())))
            continue;
        colourRow(modelTables[t], row, checked);
        if (checked)
            modelTables[t]->setCurrentCell(row, 0);
        return;
    }
}

void UpdateFirmwareDialog::firmwareUpdateTableClicked(int column)
{
    // t equals the number of tables when no table's header sent the click.
    const int t = int(
        std::find_if(modelTables.begin(), modelTables.end(),
                     [this](CustomTable *table) { return table->horizontalHeader() == sender(); }) -
        modelTables.begin());
    // Column 0 holds the radios and never sorts.
    if (t >= modelTables.size() || column == 0)
        return;
    // The first click on a new column sorts ascending and each further click on it flips the
    // direction. The state is shared by all tables, yet only the clicked table is resorted; the
    // others take the shared order at the next rebuild. E.g. from version descending, a click on
    // the date column sorts ascending, and the next one descending.
    if (column != sortColumn) {
        sortColumn = column;
        sortToggle = false;
    }
    Qt::SortOrder order;
    if (sortToggle) {
        order = Qt::DescendingOrder;
        sortToggle = false;
    } else {
        order = Qt::AscendingOrder;
        sortToggle = true;
    }
    sortTable(t, column, order);
    QHeaderView *header = modelTables[t]->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
}

bool UpdateFirmwareDialog::isDowngrade(const QString &current, const QString &chosen)
{
    // "2.1" against chosen "2.0.9": 2 equals 2, then 0 is below 1, so it is a downgrade. "2"
    // against "2.0.1": the missing parts count as 0 and 1 is above 0, so it is not. A part that is
    // not a number reads as 0.
    const QStringList currentParts = current.split(QLatin1Char('.'));
    const QStringList chosenParts = chosen.split(QLatin1Char('.'));
    for (int i = 0; i < chosenParts.size(); ++i) {
        const qint64 was = i < currentParts.size() ? currentParts[i].toLongLong() : 0;
        const qint64 will = chosenParts[i].toLongLong();
        if (was != will)
            return will < was;
    }
    return false;
}

bool UpdateFirmwareDialog::matchesModel(const QStringList &paths) const
{
    const QList<QString> models = deviceModels.values();
    // One file whose name yields no model, or a model no selected device has, rejects the whole
    // choice; an empty list matches.
    for (const QString &path : paths) {
        const QString model = Controller::firmwareFileModel(path.section(QLatin1Char('/'), -1));
        if (model.isEmpty() || !models.contains(model))
            return false;
    }
    return true;
}

void UpdateFirmwareDialog::on_addFirmwareFileButton_clicked()
{
    // Repeats until the user cancels or picks files that all match; after a mismatch the message
    // is shown and the chooser reopens in the folder that was last remembered.
    for (;;) {
        const QString start =
            lastFirmwareFileDirectory.isEmpty() ? AppPaths::directory() : lastFirmwareFileDirectory;
        QString folder;
        const QStringList paths = fileChooser()(
            this, start, tableText(TextSection::manageDeviceTabPaneWidget, "fwFileExtention"),
            &folder);
        if (paths.isEmpty())
            return;
        // The folder is remembered even when the files are then rejected.
        if (!folder.isEmpty())
            lastFirmwareFileDirectory = folder;
        if (matchesModel(paths)) {
            // The dialog stays disabled until extractCompleted(); the thread is deleted there or
            // in the destructor.
            setEnabled(false);
            extractThread = Controller::firmwareExtraction(paths, this);
            connect(extractThread, &QThread::finished, this,
                    &UpdateFirmwareDialog::extractCompleted);
            extractThread->start();
            return;
        }
        MessageDialog wrongFile(this);
        wrongFile.setTitle(
            tableText(TextSection::manageDeviceTabPaneWidget, "wrongfilemessageDialogTitleLabel"));
        wrongFile.setMessage(
            tableText(TextSection::manageDeviceTabPaneWidget, "wrongfiledialogMessageLabel"));
        wrongFile.exec();
    }
}

void UpdateFirmwareDialog::extractCompleted()
{
    // Ignores a finished signal that comes after the thread was already dropped.
    if (!extractThread)
        return;
    // finished is emitted from the thread itself, so wait() makes sure it has fully ended before
    // its refusals are read and it is deleted.
    extractThread->wait();
    const QStringList refusals = Controller::firmwareExtractionRefusals(extractThread);
    delete extractThread;
    extractThread = nullptr;
    setEnabled(true);
    // The rebuild uses the same devices and so picks up the new packages, but every table returns
    // to its default check.
    populateFirmwareTable(deviceModels);
    if (!refusals.isEmpty()) {
        MessageDialog refused(this);
        refused.setTitle(
            tableText(TextSection::manageDeviceTabPaneWidget, "addFirmwareFailedTitleLabel"));
        refused.setMessage(refusals.join(QLatin1Char('\n')));
        refused.exec();
    }
}

void UpdateFirmwareDialog::on_updateFirmwareButton_clicked()
{
    QMap<QString, QString> chosen;
    // Maps each model to the listed text of its checked package; a model with the "don't update"
    // row checked, or with nothing checked, is left out.
    for (int t = 0; t < modelTables.size(); ++t) {
        const int row = checkedRow(t);
        if (row >= 0 && !tableRows[t][row].listed.isEmpty())
            chosen[tableModels[t]] = tableRows[t][row].listed;
    }
    // The main window that opened the dialog takes the choice; a dialog opened
    // on its own (tests) only emits it.
    auto *window = qobject_cast<MainWindow *>(parentWidget());
    // UniqueConnection keeps repeated clicks from connecting the signal again.
    if (window)
        connect(this, &UpdateFirmwareDialog::modelDeviceUpdate, window,
                &MainWindow::modelDeviceUpdate, Qt::UniqueConnection);

    QString devices, versions;
    bool downgrade = false;
    // Walks the devices in id order, and each device of a chosen model adds its id and the
    // version, so the two strings line up field by field. E.g. d1 and d3 of model A, with "1.2"
    // chosen for A and the together mode, give "d1|d3|PARALLEL" and "1.2|1.2|".
    for (auto it = deviceModels.cbegin(); it != deviceModels.cend(); ++it) {
        const auto choice = chosen.constFind(it.value());
        if (choice == chosen.cend())
            continue;
        const QString &c = choice.value();
        // The same Kestrix-NX rule as displayedVersion(): a bare name is compared by its stored
        // version.
        const QString compared =
            it.value() == DomeModel && !c.contains(QLatin1Char('.')) &&
                    !c.contains(QLatin1Char('_'))
                ? Controller::storedFirmwareVersion(QStringLiteral("KSNX_DomeFW_") + c, false)
                : c;
        // The first downgrade found, against any current version of any chosen model, ends all
        // further comparing.
        for (const QString &current : modelFirmware.values(it.value())) {
            if (downgrade)
                break;
            downgrade = isDowngrade(GeneralUtilities::normalizeFirmwareVersion(current),
                                    GeneralUtilities::normalizeFirmwareVersion(compared));
        }
        versions += c + QLatin1Char('|');
        devices += it.key() + QLatin1Char('|');
    }
    // Anything but the sequential radio checked gives PARALLEL.
    devices += ui->updateSequentiallyRadio->isChecked() ? QStringLiteral("SEQUENTIAL")
                                                        : QStringLiteral("PARALLEL");
    // Emitted even when no model has a package chosen; then the device string is only the mode
    // word and the version string is empty.
    if (!downgrade) {
        emit modelDeviceUpdate(devices, versions);
        return;
    }
    if (window)
        connect(this, &UpdateFirmwareDialog::reopenFirmwareUpdateDialog, window,
                &MainWindow::on_updateFirmwareButton_clicked, Qt::UniqueConnection);
    LogoutWarningDialog question(this);
    question.setTexts(
        tableText(TextSection::manageDeviceTabPaneWidget, "downgradeFirmwareTitleLabel"),
        tableText(TextSection::manageDeviceTabPaneWidget, "downgradeFirmwareMessageLabel"),
        tableText(TextSection::manageDeviceTabPaneWidget, "yesButton"),
        tableText(TextSection::manageDeviceTabPaneWidget, "noButton"));
    // Accepting sends the same command. Otherwise reopenFirmwareUpdateDialog is emitted, and it
    // only reaches the main window when the dialog has one as parent.
    if (question.exec() == QDialog::Accepted)
        emit modelDeviceUpdate(devices, versions);
    else
        emit reopenFirmwareUpdateDialog();
}
