#include "ui/configure/ReportHandler.h"

#include "request/command/ProjectRecords.h"
#include "ui/configure/VexaReportModel.h"
#include "ui/dialogs/IPSortFilterProxyModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

ReportHandler::ReportHandler() = default;

ReportHandler::~ReportHandler()
{
    // The proxies go with their tables, which may outlive this handler: a proxy
    // lets go of its source model when that model is destroyed.
    delete activityModel;
    delete errorModel;
}

void ReportHandler::setupActivityReport(QTableView *table)
{
    activityTable = table;
    activityModel = new VexaReportModel(VexaReportModel::Activity);
    activityProxy = new QSortFilterProxyModel(table);
    setupReport(table, activityModel, activityProxy);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ReportHandler::activityReportHeaderClicked);
    connect(table, &QWidget::customContextMenuRequested, this,
            &ReportHandler::activity_right_clicked);
}

void ReportHandler::setupErrorReport(QTableView *table)
{
    errorTable = table;
    errorModel = new VexaReportModel(VexaReportModel::Error);
    errorProxy = new IPSortFilterProxyModel(table);
    setupReport(table, errorModel, errorProxy);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ReportHandler::errorReportHeaderClicked);
    connect(table, &QWidget::customContextMenuRequested, this, &ReportHandler::error_right_clicked);
}

void ReportHandler::setupReport(QTableView *table, VexaReportModel *model,
                                QSortFilterProxyModel *proxy)
{
    proxy->setSourceModel(model);
    proxy->setDynamicSortFilter(true);
    proxy->setSortRole(VexaReportModel::SortRole);
    table->setModel(proxy);
    // The query lists the rows newest first already: the proxy keeps that
    // order until a header is clicked instead of sorting every search's rows.
    {
        const QSignalBlocker quiet(table->horizontalHeader());
        table->horizontalHeader()->setSortIndicator(model->dateColumn(), Qt::DescendingOrder);
    }
    proxy->sort(-1);
    table->horizontalHeader()->setSortIndicatorShown(false);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
}

void ReportHandler::layoutActivityReport()
{
    QHeaderView *header = activityTable->horizontalHeader();
    activityTable->setColumnWidth(1, DateColumnWidth);
    // Measured from the stretched width each time, so repeated searches do not
    // narrow the column further.
    const int last = activityModel->descriptionColumn();
    int others = 0;
    for (int c = 0; c < last; ++c)
        others += header->sectionSize(c);
    const int stretched = std::max(activityTable->viewport()->width() - others, 0);
    header->setStretchLastSection(false);
    activityTable->setColumnWidth(
        last, std::max(stretched - DescriptionMargin, header->minimumSectionSize()));
    activityTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ReportHandler::layoutErrorReport()
{
    errorTable->setColumnWidth(0, DateColumnWidth);
    // A MAC address has no blank to break at, and the table wraps its cells:
    // the column takes the width of the addresses shown, on one line.
    errorTable->resizeColumnToContents(ErrorMacColumn);
    errorTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QList<ActivityRecord> ReportHandler::activityReportRows() const
{
    return activityRecords(activityModel->table());
}

QList<ErrorRecord> ReportHandler::errorReportRows() const
{
    return errorRecords(errorModel->table());
}

namespace {
// The copied-text form of each row's time. Neighbouring rows often share a
// time, and the locale's formatting is the costly part of an export.
class DateTexts
{
public:
    const QString &of(qint64 key)
    {
        if (key != lastKey || !started) {
            lastText = VexaReportModel::dateTimeText(VexaReportModel::dateTimeOfKey(key));
            lastKey = key;
            started = true;
        }
        return lastText;
    }

private:
    bool started = false;
    qint64 lastKey = 0;
    QString lastText;
};
} // namespace

QList<ActivityRecord> ReportHandler::activityRecords(const ReportTable &table)
{
    QList<ActivityRecord> records;
    const int count = table.rows.rowCount();
    records.reserve(count);
    DateTexts dates;
    for (int r = 0; r < count; ++r) {
        ActivityRecord record;
        record.setActivityDateTime(dates.of(table.dateKeys.at(r)));
        record.setProjectUserName(table.rows.cell(r, 0));
        record.setActivityType(table.rows.cell(r, 2));
        record.setDescription(table.rows.cell(r, 3));
        records.append(record);
    }
    return records;
}

QList<ErrorRecord> ReportHandler::errorRecords(const ReportTable &table)
{
    QList<ErrorRecord> records;
    const int count = table.rows.rowCount();
    records.reserve(count);
    DateTexts dates;
    for (int r = 0; r < count; ++r) {
        ErrorRecord record;
        record.setErrorDateTime(dates.of(table.dateKeys.at(r)));
        record.setDeviceName(table.rows.cell(r, 1));
        record.setIpAddress(table.rows.cell(r, 2));
        record.setSerialNumber(table.rows.cell(r, 3));
        record.setMacAddress(table.rows.cell(r, 4));
        record.setDescription(table.rows.cell(r, 5));
        records.append(record);
    }
    return records;
}

bool ReportHandler::beginSearch(int kind)
{
    if (searching[kind]) {
        searchAgain[kind] = true;
        return false;
    }
    searching[kind] = true;
    searchAgain[kind] = false;
    return true;
}

bool ReportHandler::endSearch(int kind)
{
    if (searchAgain[kind]) {
        searchAgain[kind] = false;
        return false;
    }
    searching[kind] = false;
    return true;
}

void ReportHandler::activityReportHeaderClicked(int)
{
    activityTable->horizontalHeader()->setSortIndicatorShown(true);
}

void ReportHandler::errorReportHeaderClicked(int)
{
    if (errorProxy->rowCount() > 0)
        errorTable->horizontalHeader()->setSortIndicatorShown(true);
}

void ReportHandler::activity_right_clicked(const QPoint &pos)
{
    showCopyMenu(activityTable, pos, &ReportHandler::on_copyActivityReportSelection);
}

void ReportHandler::error_right_clicked(const QPoint &pos)
{
    showCopyMenu(errorTable, pos, &ReportHandler::on_copyErrorReportSelection);
}

void ReportHandler::showCopyMenu(QTableView *table, const QPoint &pos,
                                 void (ReportHandler::*copy)())
{
    if (!table->indexAt(pos).isValid())
        return;
    dropContextMenu();
    contextMenu = new QMenu(table);
    contextMenu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(234,234,234); color: #555554; font: 9pt \"Arial\"; }"
        "QMenu::item { color: #555554; }"
        "QMenu::item:selected { background-color: #636469; color: white; }"
        "QMenu::separator { height: 1px; background: white; }"));
    QAction *action = contextMenu->addAction(QStringLiteral("Copy"));
    connect(action, &QAction::triggered, this, copy);
    contextMenu->move(QCursor::pos());
    contextMenu->show();
}

void ReportHandler::on_copyActivityReportSelection()
{
    copySelection(activityTable, activityModel, activityProxy);
}

void ReportHandler::on_copyErrorReportSelection()
{
    copySelection(errorTable, errorModel, errorProxy);
}

void ReportHandler::copyActivityReportSelection()
{
    on_copyActivityReportSelection();
}

void ReportHandler::copyErrorReportSelection()
{
    on_copyErrorReportSelection();
}

void ReportHandler::copySelection(QTableView *table, VexaReportModel *model,
                                  QSortFilterProxyModel *proxy)
{
    QModelIndexList cells = table->selectionModel()->selectedIndexes();
    if (cells.isEmpty())
        return;
    std::sort(cells.begin(), cells.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    QString text;
    for (int i = 0; i < cells.size(); ++i) {
        const QModelIndex &cell = cells.at(i);
        if (cell.column() == model->dateColumn())
            text +=
                VexaReportModel::dateTimeText(model->rowDateTime(proxy->mapToSource(cell).row()));
        else
            text += cell.data(Qt::DisplayRole).toString();
        if (i + 1 < cells.size())
            text += cells.at(i + 1).row() == cell.row() ? QLatin1Char('\t') : QLatin1Char('\n');
    }
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    dropContextMenu();
}

// The copy can run from the menu's own action, so the menu goes once that
// action has been delivered.
void ReportHandler::dropContextMenu()
{
    if (contextMenu)
        contextMenu->deleteLater();
    contextMenu = nullptr;
}
