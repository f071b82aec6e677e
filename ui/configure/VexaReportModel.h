#pragma once

#include "request/command/ReportRows.h"

#include <QDateTime>
#include <QSqlQueryModel>
#include <QVector>

// A report's rows with each row's stored time as a number (see
// VexaReportModel::storedDateTimeKey). Copies share the data, so a copy can go
// to another thread while the model moves on.
struct ReportTable
{
    ReportRows rows;
    QVector<qint64> dateKeys;
};

// A report query's rows as the report tables show them: titled columns, the
// date column as a date-time value (so it sorts by time), descriptions with "|"
// restored and every column but the description centred. The report query
// hands it every row at once; the rows are kept as plain texts.
class VexaReportModel : public QSqlQueryModel, public ReportRowsReceiver
{
    Q_OBJECT

public:
    enum Kind
    {
        Activity = 0,
        Error = 1
    };
    // What the tables sort by: the time as a number for the date column (no
    // date-time is made per comparison), the shown value otherwise.
    static constexpr int SortRole = Qt::UserRole + 1;

    VexaReportModel(int kind, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void clear() override;

    void setReportRows(ReportRows rows) override;
    // Takes the rows of `other` (a model of the same kind, filled on another
    // thread) in one reset; `other` is left empty.
    void takeRows(VexaReportModel &other);

    const ReportTable &table() const { return stored; }

    // The stored text of field `column` of record `row`, unformatted.
    QString fieldText(int row, int column) const;

    int dateColumn() const { return kind == Activity ? 1 : 0; }
    int descriptionColumn() const { return kind == Activity ? 3 : 5; }

    // The date-time of a row, read from the stored "M/d/yyyy hh:mm:ss" text;
    // invalid when the text does not match.
    QDateTime rowDateTime(int row) const;
    // The date-time as copies and exports write it: the short form of the
    // locale (the system's, unless the program set another); empty for an
    // invalid date-time.
    static QString dateTimeText(const QDateTime &value);
    static QDateTime parseStoredDateTime(const QString &text);
    // The stored text as one number that orders like the time it stands for
    // (yyyyMMddhhmmss); -1 when the text does not match.
    static qint64 storedDateTimeKey(const QString &text);
    static QDateTime dateTimeOfKey(qint64 key);

    const int kind;

private:
    // Each stored date is read once per query, not on every paint or sort
    // comparison.
    ReportTable stored;
};
