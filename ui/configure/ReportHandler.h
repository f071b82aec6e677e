#pragma once

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>

class ActivityRecord;
class ErrorRecord;
class QPoint;
class QTableView;
class VexaReportModel;
struct ReportTable;

// The two report tables of the Run Reports tab: their models and sorting
// proxies, the header sorting, and the copy menu.
class ReportHandler : public QObject
{
    Q_OBJECT

public:
    ReportHandler();
    ~ReportHandler() override;

    void setupActivityReport(QTableView *table);
    void setupErrorReport(QTableView *table);

    // Column widths after a search.
    void layoutActivityReport();
    void layoutErrorReport();

    // One record per model row, in the query's order (newest first), whatever
    // the table's sort.
    QList<ActivityRecord> activityReportRows() const;
    QList<ErrorRecord> errorReportRows() const;
    // The same from a copy of a model's rows (any thread).
    static QList<ActivityRecord> activityRecords(const ReportTable &table);
    static QList<ErrorRecord> errorRecords(const ReportTable &table);

    // Ctrl+C on a table.
    void copyActivityReportSelection();
    void copyErrorReportSelection();

    // A search runs while the window goes on painting, so a timer may ask
    // for another one meanwhile. beginSearch is false while one runs (the
    // new request is remembered); endSearch is false when a request came in
    // meanwhile and the search should run once more.
    bool beginSearch(int kind);
    bool endSearch(int kind);

    VexaReportModel *activityModelPointer() const { return activityModel; }
    VexaReportModel *errorModelPointer() const { return errorModel; }
    QMenu *currentContextMenu() const { return contextMenu; }

    // The description column is kept this much short of the view's edge.
    static constexpr int DescriptionMargin = 60;
    static constexpr int DateColumnWidth = 135;
    static constexpr int ErrorMacColumn = 4;

public slots:
    void activityReportHeaderClicked(int column);
    void errorReportHeaderClicked(int column);
    void activity_right_clicked(const QPoint &pos);
    void error_right_clicked(const QPoint &pos);
    void on_copyActivityReportSelection();
    void on_copyErrorReportSelection();

private:
    void setupReport(QTableView *table, VexaReportModel *model, QSortFilterProxyModel *proxy);
    void showCopyMenu(QTableView *table, const QPoint &pos, void (ReportHandler::*copy)());
    void copySelection(QTableView *table, VexaReportModel *model, QSortFilterProxyModel *proxy);
    void dropContextMenu();

    QTableView *activityTable = nullptr;
    VexaReportModel *activityModel = nullptr;
    QSortFilterProxyModel *activityProxy = nullptr;
    QTableView *errorTable = nullptr;
    VexaReportModel *errorModel = nullptr;
    QSortFilterProxyModel *errorProxy = nullptr;
    QPointer<QMenu> contextMenu;
    bool searching[2] = {false, false};
    bool searchAgain[2] = {false, false};
};
