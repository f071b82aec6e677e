// The device search of the Manage Devices view: twelve filter fields become
// one SELECT over the open project's devices. Every value reaches the
// statement as a bound value; only the choice of conditions and of the group
// column is made in the text.

#include "database/DatabaseManager.h"

#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "database/ComparedMac.h"
#include "database/DatabaseOperation.h"
#include "request/command/Enumerations.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Positions in the split argument, in the order the view sends them. SearchFieldCount is the
// number of fields required, so each position is valid once the count has been checked.
enum SearchField
{
    GroupFilter = 0,
    QuickText,
    DeviceNameText,
    FirstAddress,
    LastAddress,
    DeviceTypeText,
    ModelText,
    MacText,
    FirmwareText,
    SerialText,
    StatusText,
    ProblemSwitch,
    SearchFieldCount
};

// Both ends are inclusive, since they are bound into BETWEEN. A single value is written as low
// equal to high.
struct Range
{
    int low = 0;
    int high = 0;
};

// A text matched anywhere in a column. With `escape` set, "%" and the escape
// character itself stand for themselves.
QString containsPattern(QString text, bool escape)
{
    // The text is trimmed before it is wrapped. Backslashes are doubled before "%" is escaped, so
    // the escape characters added for "%" are not doubled again. For example, "50%" gives
    // "%50\%%". An empty text gives "%%".
    text = text.trimmed();
    if (escape) {
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        text.replace(QLatin1Char('%'), QLatin1String("\\%"));
    }
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// Each ":"-part of a MAC entry that is empty or one character long is padded
// with the one-character wildcard to two characters.
QString macPattern(const QString &text)
{
    // Empty parts are kept so that each separator stays. For example, "AB:C::" splits into "AB",
    // "C", "" and "", and becomes "AB:C_:__:__". Parts of two or more characters are left as they
    // are, and an empty entry gives "__".
    QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    for (QString &part : parts) {
        if (part.isEmpty())
            part = QStringLiteral("__");
        else if (part.size() == 1)
            part += QLatin1Char('_');
    }
    return parts.join(QLatin1Char(':'));
}

} // namespace

int DatabaseManager::getSearchResult(Command &command)
{
    // A copy of the open project's parameters, taken before the lock. Its id and its four problem
    // settings are used inside the statement.
    const ProjectParameters project = GeneralUtilities::projectParameters();
    const int projectId = project.projectId();
    // The display texts the view sends, in the order they are compared.
    const QString cameraText =
        tableText(TextSection::manageDeviceTabPaneWidget, "cameraDeviceType");
    const QString encoderText =
        tableText(TextSection::manageDeviceTabPaneWidget, "encoderDeviceType");
    const QString allTypesText = tableText(TextSection::manageDeviceTabPaneWidget, "allDeviceType");
    const QString onlineText = tableText(TextSection::manageDeviceTabPaneWidget, "statusonline");
    const QString offlineText = tableText(TextSection::manageDeviceTabPaneWidget, "statusoffline");
    const QString credentialsText =
        tableText(TextSection::manageDeviceTabPaneWidget, "statuscredentials");
    const QString errorText = tableText(TextSection::manageDeviceTabPaneWidget, "statuserror");
    const QString allStatusText = tableText(TextSection::manageDeviceTabPaneWidget, "statusall");
    const QString allDevicesText = tableText(TextSection::manageDeviceTabPaneWidget, "alldevices");
    const QString newDevicesText = tableText(TextSection::manageDeviceTabPaneWidget, "newdevices");
    const QString recentText = tableText(TextSection::manageDeviceTabPaneWidget, "recentlychanged");
    const QString noGroupText = tableText(TextSection::manageDeviceTabPaneWidget, "nogroup");

    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_getSearchResult"),
        [&](DatabaseOperation &op) -> int {
            const QStringList fields = FieldList::split(command.arguments());
            // A wrong count is refused before any field is indexed.
            if (fields.size() != SearchFieldCount) {
                qDebug().noquote() << "Search: argument has" << fields.size() << "fields";
                return op.invalidArguments();
            }
            // Only the exact value 1 limits the search to problem devices.
            const bool problemDevices = fields[ProblemSwitch].toInt() == 1;

            // A "%" in the quick text or the device name is taken literally in both.
            const bool escape = fields[QuickText].contains(QLatin1Char('%')) ||
                                fields[DeviceNameText].contains(QLatin1Char('%'));
            const QString escapeClause = escape ? QStringLiteral(" ESCAPE '\\'") : QString();
            const QString quickPattern = containsPattern(fields[QuickText], escape);
            const QString namePattern = containsPattern(fields[DeviceNameText], escape);

            QString firstAddress = fields[FirstAddress];
            QString lastAddress = fields[LastAddress];
            // Two empty bounds widen to the whole IPv4 range, so the range condition below matches
            // every converted address.
            if (firstAddress.isEmpty() && lastAddress.isEmpty()) {
                firstAddress = QStringLiteral("0.0.0.0");
                lastAddress = QStringLiteral("255.255.255.255");
            }
            // Taken from the raw fields: a first address alone switches to a single-address LIKE
            // instead of a range.
            const bool oneAddress =
                !fields[FirstAddress].isEmpty() && fields[LastAddress].isEmpty();

            Range type;
            const QString &typeText = fields[DeviceTypeText];
            if (typeText == cameraText)
                type = {DeviceType::Camera, DeviceType::Camera};
            else if (typeText == encoderText)
                type = {DeviceType::Encoder, DeviceType::Encoder};
            else if (typeText == allTypesText)
                type = {DeviceType::Camera, DeviceType::Encoder};
            else
                return ErrorCode::InvalidArgument; // the view sends only its own texts

            // "All" is compared before trimming, so " All" is taken as a model name.
            const QString model =
                fields[ModelText] == QLatin1String("All") ? QString() : fields[ModelText].trimmed();
            const bool anyModel = fields[ModelText] == QLatin1String("All");
            const bool anyFirmware = fields[FirmwareText] == QLatin1String("All");
            const QString firmware = anyFirmware ? QString() : fields[FirmwareText].trimmed();
            const QString serialPattern = containsPattern(fields[SerialText], false);

            // The five status texts the view can send; "all" covers every status id from Checking
            // through OperationRunning.
            Range status;
            const QString &statusText = fields[StatusText];
            if (statusText == onlineText)
                status = {DeviceStatus::Online, DeviceStatus::Online};
            else if (statusText == offlineText)
                status = {DeviceStatus::Offline, DeviceStatus::Offline};
            else if (statusText == credentialsText)
                status = {DeviceStatus::CredentialsNeeded, DeviceStatus::CredentialsNeeded};
            else if (statusText == errorText)
                status = {DeviceStatus::Error, DeviceStatus::Error};
            else if (statusText == allStatusText)
                status = {DeviceStatus::Checking, DeviceStatus::OperationRunning};
            else
                return ErrorCode::InvalidArgument;

            QSqlQuery query = op.query();
            // The column name comes only from the fixed names chosen below, never from the
            // request. The flag columns compare with 1, and a named group compares its GroupID.
            QString groupColumn;
            int groupValue = 1;
            const QString &group = fields[GroupFilter];
            if (group == allDevicesText) {
                groupColumn = QStringLiteral("AllDevices");
            } else if (group == newDevicesText) {
                groupColumn = QStringLiteral("NewDevices");
            } else if (group == recentText) {
                groupColumn = QStringLiteral("RecentDevices");
            } else if (group == noGroupText) {
                groupColumn = QStringLiteral("NoGroup");
            } else {
                groupColumn = QStringLiteral("GroupID");
                // A group name is looked up only within the open project, so another project's
                // group of the same name is not found.
                if (!op.exec(query,
                             "SELECT DeviceGroupID FROM DeviceGroup "
                             "WHERE DeviceGroupName = :GroupName AND ProjectID = :ProjectID",
                             {{":GroupName", group}, {":ProjectID", projectId}}))
                    return op.failStatement();
                // A group the open project does not have holds no device.
                if (!query.next()) {
                    command.setResult(QString());
                    return 0;
                }
                groupValue = query.value(0).toInt();
            }

            // The conditions in their fixed order; the values go in `values`.
            QList<std::pair<QString, QVariant>> values;
            // Appends the name and value, and returns the name so it can be pasted into the text;
            // the list ends up in the same order as the placeholders.
            const auto bind = [&values](const char *name, const QVariant &value) {
                values.append({QString::fromLatin1(name), value});
                return QString::fromLatin1(name);
            };
            QString sql =
                QStringLiteral("SELECT DeviceID FROM Device WHERE DeviceStatusID BETWEEN ") +
                bind(":StatusLow", status.low) + QStringLiteral(" AND ") +
                bind(":StatusHigh", status.high);
            // A device whose description gave no serial number or name has it
            // stored as NULL, which no pattern matches: it counts as the empty
            // text here.
            sql += QStringLiteral(" AND IFNULL(SerialNumber, '') LIKE ") +
                   bind(":Serial", serialPattern);
            // Firmware and model narrow the search only when they are not "All", and then by exact
            // match.
            if (!anyFirmware)
                sql +=
                    QStringLiteral(" AND DeviceFirmwareVersion = ") + bind(":Firmware", firmware);
            // Compared without separators, as the known-device test does: a row
            // stored in another MAC form is found all the same.
            ComparedMac::Condition mac;
            // The MAC condition brings its own text and values, which are appended in place. A
            // failure while building it ends the search as a failed statement.
            if (!ComparedMac::searchCondition(op, QStringLiteral("MacAddress"),
                                              QStringLiteral("DeviceID"),
                                              macPattern(fields[MacText]), mac))
                return op.failStatement();
            sql += QStringLiteral(" AND ") + mac.sql;
            values.append(mac.values);
            if (!anyModel)
                sql += QStringLiteral(" AND DeviceModelName = ") + bind(":Model", model);
            sql += QStringLiteral(" AND DeviceTypeID BETWEEN ") + bind(":TypeLow", type.low) +
                   QStringLiteral(" AND ") + bind(":TypeHigh", type.high);
            if (oneAddress)
                sql +=
                    QStringLiteral(" AND IPAddress LIKE ") + bind(":Address", fields[FirstAddress]);
            else
                sql += QStringLiteral(" AND intIPAddress BETWEEN ") +
                       bind(":AddressLow", qint64(ipToInteger(firstAddress))) +
                       QStringLiteral(" AND ") +
                       bind(":AddressHigh", qint64(ipToInteger(lastAddress)));
            sql += QStringLiteral(" AND IFNULL(DeviceName, '') LIKE ") +
                   bind(":Name", namePattern) + escapeClause;
            // Only one of the fixed column names chosen above can reach the text here.
            sql += QStringLiteral(" AND ") + groupColumn + QStringLiteral(" = ") +
                   bind(":GroupValue", groupValue);
            sql += QStringLiteral(" AND ProjectID = ") + bind(":ProjectID", projectId);
            if (problemDevices) {
                // A failure kind the project does not count compares with NULL,
                // which no row satisfies.
                const auto problem = [](bool counted) {
                    return counted ? QVariant(1) : QVariant();
                };
                sql += QStringLiteral(" AND (IsOffline = ") +
                       bind(":ProblemOffline", problem(project.offlineStatus())) +
                       QStringLiteral(" OR IsFirmwareUpdateFailed = ") +
                       bind(":ProblemFirmware", problem(project.firmwareUpdateStatus())) +
                       QStringLiteral(" OR IsDeviceConfigureFailed = ") +
                       bind(":ProblemConfigure", problem(project.deviceConfigurationStatus())) +
                       QStringLiteral(" OR IsOtherSettingsFailed = ") +
                       bind(":ProblemOther", problem(project.otherSettingsStatus())) +
                       QStringLiteral(" )");
            }
            // Bound once and left out of the text here; the same placeholder then appears in each
            // of the seven comparisons below.
            bind(":Quick", quickPattern);
            const QString q = QStringLiteral(":Quick") + escapeClause;
            // A device must match the quick pattern in at least one of its name, address, MAC,
            // firmware, serial number, type name or model; the subquery covers every device, and
            // the outer conditions already limit the devices to the project.
            sql +=
                QStringLiteral(" GROUP BY DeviceID HAVING DeviceID IN (SELECT DeviceID FROM Device "
                               "WHERE DeviceName LIKE ") +
                q + QStringLiteral(" OR IPAddress LIKE ") + q +
                QStringLiteral(" OR MACAddress LIKE ") + q +
                QStringLiteral(" OR DeviceFirmwareVersion LIKE ") + q +
                QStringLiteral(" OR SerialNumber LIKE ") + q +
                QStringLiteral(" OR DeviceTypeId IN (SELECT DeviceTypeID FROM DeviceType "
                               "WHERE DeviceTypeName LIKE ") +
                q + QStringLiteral(") OR DeviceModelName LIKE ") + q + QStringLiteral(")");

            // Prepared and bound here, not through op.exec, because the bindings come from the
            // list that was built above.
            query.setForwardOnly(true);
            if (!query.prepare(sql)) {
                qDebug().noquote() << "Search: prepare failed:" << query.lastError().text() << sql;
                return op.failStatement();
            }
            // Each value is bound by name, so the order of the list does not have to match the
            // order of the placeholders.
            for (const auto &[name, value] : values)
                query.bindValue(name, value);
            if (!query.exec()) {
                qDebug().noquote()
                    << "Search: statement failed:" << query.lastError().text() << sql;
                return op.failStatement();
            }
            // The device ids are joined with "|"; no match gives the empty string, and the call
            // still returns 0.
            QString result;
            while (query.next()) {
                const QString id = query.value(0).toString().trimmed();
                if (result.isEmpty())
                    result = id;
                else
                    result += QLatin1Char('|') + id;
            }
            command.setResult(result);
            return 0;
        });
}
