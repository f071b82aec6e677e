#include "ui/configure/VexaReportModel.h"

#include "app/base/TableText.h"
#include "request/command/Command.h"

#include <QLocale>

#include <utility>

namespace {
constexpr TextSection Pane = TextSection::runReportTabPaneWidget;
const TextKey ActivityHeaders[] = {{Pane, "User_Columnlabel"},
                                   {Pane, "DateTime_Columnlabel"},
                                   {Pane, "Type_ColumnLabel"},
                                   {Pane, "Description_Columnlabel"}};
const TextKey ErrorHeaders[] = {
    {Pane, "ErrorDateTime_ColumnLabel"}, {Pane, "DeviceName_ColumnLabel"},
    {Pane, "IP_Address_Columnlabel"},    {Pane, "Serial_Number_Columnlabel"},
    {Pane, "MAC_ColumnLabel"},           {Pane, "ErrorDescription_ColumnLabel"}};
} // namespace

VexaReportModel::VexaReportModel(int kind, QObject *parent) : QSqlQueryModel(parent), kind(kind) {}

// "M/d/yyyy hh:mm:ss" by hand: the general parser took seconds for a large
// report.
qint64 VexaReportModel::storedDateTimeKey(const QString &text)
{
    // Separator after each part, and each part's digit count (least, most).
    static const char separators[] = {'/', '/', ' ', ':', ':', '\0'};
    static const int least[] = {1, 1, 4, 2, 2, 2};
    static const int most[] = {2, 2, 4, 2, 2, 2};
    int parts[6] = {};
    int at = 0;
    const int size = text.size();
    for (int p = 0; p < 6; ++p) {
        int digits = 0;
        while (at < size && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9') &&
               digits < most[p]) {
            parts[p] = parts[p] * 10 + (text[at].unicode() - '0');
            ++at;
            ++digits;
        }
        if (digits < least[p])
            return -1;
        if (separators[p] != '\0') {
            if (at >= size || text[at] != QLatin1Char(separators[p]))
                return -1;
            ++at;
        }
    }
    if (at != size)
        return -1;
    const int month = parts[0], day = parts[1], year = parts[2];
    const int hour = parts[3], minute = parts[4], second = parts[5];
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return -1;
    return ((((qint64(year) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 +
           second;
}

QDateTime VexaReportModel::dateTimeOfKey(qint64 key)
{
    if (key < 0)
        return QDateTime();
    const int second = int(key % 100), minute = int(key / 100 % 100), hour = int(key / 10000 % 100);
    const qint64 date = key / 1000000;
    return QDateTime(QDate(int(date / 10000), int(date / 100 % 100), int(date % 100)),
                     QTime(hour, minute, second));
}

QDateTime VexaReportModel::parseStoredDateTime(const QString &text)
{
    return dateTimeOfKey(storedDateTimeKey(text));
}

QString VexaReportModel::dateTimeText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    return QLocale().toString(value, QLocale::ShortFormat);
}

int VexaReportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : stored.rows.rowCount();
}

int VexaReportModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (kind == Activity ? 4 : 6);
}

void VexaReportModel::setReportRows(ReportRows rows)
{
    // A query of another shape shows no rows rather than wrong ones.
    if (rows.columns != columnCount())
        rows = ReportRows();
    QVector<qint64> keys(rows.rowCount());
    for (int r = 0; r < keys.size(); ++r)
        keys[r] = storedDateTimeKey(rows.cell(r, dateColumn()));
    beginResetModel();
    stored = {std::move(rows), std::move(keys)};
    endResetModel();
}

void VexaReportModel::takeRows(VexaReportModel &other)
{
    beginResetModel();
    stored = std::exchange(other.stored, ReportTable());
    endResetModel();
}

void VexaReportModel::clear()
{
    beginResetModel();
    stored = ReportTable();
    endResetModel();
    QSqlQueryModel::clear();
}

QString VexaReportModel::fieldText(int row, int column) const
{
    if (row < 0 || row >= stored.rows.rowCount() || column < 0 || column >= stored.rows.columns)
        return QString();
    return stored.rows.cell(row, column);
}

QDateTime VexaReportModel::rowDateTime(int row) const
{
    if (row < 0 || row >= stored.dateKeys.size())
        return QDateTime();
    return dateTimeOfKey(stored.dateKeys.at(row));
}

QVariant VexaReportModel::data(const QModelIndex &index, int role) const
{
    const ReportRows &rows = stored.rows;
    if (!index.isValid() || index.row() >= rows.rowCount() || index.column() >= rows.columns)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::TextAlignmentRole:
        if (column == descriptionColumn())
            return QVariant();
        return int(Qt::AlignCenter);
    case SortRole:
        if (column == dateColumn())
            return stored.dateKeys.at(index.row());
        return data(index, Qt::DisplayRole);
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (column == dateColumn()) {
            const QDateTime value = rowDateTime(index.row());
            return value.isValid() ? QVariant(value) : QVariant(QString());
        }
        const QString &text = rows.cell(index.row(), column);
        if (column == descriptionColumn())
            return FieldList::unescapeLong(text);
        return text;
    }
    default:
        return QVariant();
    }
}

QVariant VexaReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const int count = columnCount();
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < count) {
        return tableText(kind == Activity ? ActivityHeaders[section] : ErrorHeaders[section]);
    }
    return QSqlQueryModel::headerData(section, orientation, role);
}
