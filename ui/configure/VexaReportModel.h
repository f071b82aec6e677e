#pragma once

#include <QDateTime>
#include <QSqlQueryModel>
#include <QVector>

// A report query's rows as the report tables show them: titled columns, the
// date column as a date-time value (so it sorts by time), descriptions with "|"
// restored and every column but the description centred.
class VexaReportModel : public QSqlQueryModel
{
    Q_OBJECT

public:
    enum Kind
    {
        Activity = 0,
        Error = 1
    };

    VexaReportModel(int kind, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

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

    const int kind;

protected:
    void queryChange() override;

private:
    // Each stored date is read once per query, not on every paint or sort
    // comparison.
    mutable QVector<QDateTime> dates;
};
