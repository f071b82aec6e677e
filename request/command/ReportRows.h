#pragma once

#include <QString>
#include <QVector>

// The rows of a report query as plain texts, row after row.
struct ReportRows
{
    int columns = 0;
    QVector<QString> cells;

    int rowCount() const { return columns > 0 ? int(cells.size() / columns) : 0; }
    const QString &cell(int row, int column) const { return cells.at(row * columns + column); }
};

// A report model that takes a query's rows in one move. The report query reads
// them forward only for such a model: a query model's cached, batch-wise fetch
// announced every batch to the views and kept a variant per cell twice over.
class ReportRowsReceiver
{
public:
    virtual ~ReportRowsReceiver() = default;
    virtual void setReportRows(ReportRows rows) = 0;
};
