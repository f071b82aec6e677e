#include "ui/configure/VexaReportModel.h"

#include "app/XmlInterface.h"
#include "request/Command.h"

#include <QLocale>
#include <QSqlRecord>

namespace {
const char *const ActivityHeaders[] = {"User_Columnlabel", "DateTime_Columnlabel",
                                       "Type_ColumnLabel", "Description_Columnlabel"};
const char *const ErrorHeaders[] = {"ErrorDateTime_ColumnLabel", "DeviceName_ColumnLabel",
                                    "IP_Address_Columnlabel",    "Serial_Number_Columnlabel",
                                    "MAC_ColumnLabel",           "ErrorDescription_ColumnLabel"};
} // namespace

VexaReportModel::VexaReportModel(int kind, QObject *parent) : QSqlQueryModel(parent), kind(kind) {}

QDateTime VexaReportModel::parseStoredDateTime(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("M/d/yyyy hh:mm:ss"));
}

QString VexaReportModel::dateTimeText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    return QLocale().toString(value, QLocale::ShortFormat);
}

QString VexaReportModel::fieldText(int row, int column) const
{
    return record(row).value(column).toString();
}

QDateTime VexaReportModel::rowDateTime(int row) const
{
    if (row < 0 || row >= rowCount())
        return QDateTime();
    if (dates.size() <= row) {
        const int from = dates.size();
        dates.resize(rowCount());
        for (int r = from; r < dates.size(); ++r)
            dates[r] = parseStoredDateTime(QSqlQueryModel::data(index(r, dateColumn())).toString());
    }
    return dates.at(row);
}

void VexaReportModel::queryChange()
{
    dates.clear();
}

QVariant VexaReportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QSqlQueryModel::data(index, role);
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == descriptionColumn())
            return QSqlQueryModel::data(index, role);
        return int(Qt::AlignCenter);
    }
    if (role == Qt::DisplayRole) {
        if (index.column() == dateColumn()) {
            const QDateTime value = rowDateTime(index.row());
            return value.isValid() ? QVariant(value) : QVariant(QString());
        }
        if (index.column() == descriptionColumn())
            return FieldList::unescapeLong(QSqlQueryModel::data(index, role).toString());
    }
    return QSqlQueryModel::data(index, role);
}

QVariant VexaReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const int count = kind == Activity ? 4 : 6;
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < count) {
        const char *key = kind == Activity ? ActivityHeaders[section] : ErrorHeaders[section];
        return XmlInterface::instance()->getValue(QStringLiteral("runReportTabPaneWidget"),
                                                  QLatin1String(key));
    }
    return QSqlQueryModel::headerData(section, orientation, role);
}
