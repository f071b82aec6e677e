#pragma once

#include <QObject>

class QTableView;

// The two report pages' models, proxies, row fetching and copy menu. Held by
// value in the main window.
class ReportHandler : public QObject
{
    Q_OBJECT

public:
    explicit ReportHandler(QObject *parent = nullptr);

    void setupActivityReport(QTableView *table);
    void setupErrorReport(QTableView *table);
    void copyActivityReportSelection();
    void copyErrorReportSelection();
};
