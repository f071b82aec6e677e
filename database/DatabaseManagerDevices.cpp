// Device rows (Device, DeviceCredential and the mapping row), device lists,
// smart-group flags, device credentials and the smart-group settings. The
// project is the current one unless an operation is given one.

#include "database/DatabaseManager.h"

#include "app/base/LocalNetwork.h"
#include "app/services/GeneralUtilities.h"
#include "database/ComparedMac.h"
#include "database/DatabaseOperation.h"
#include "request/command/DeviceIdentity.h"
#include "request/command/Enumerations.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The record with its MAC address in the form that is stored and compared,
// so that one device reported in another letter case stays one row.
DeviceRecord withStoredMac(DeviceRecord record)
{
    DeviceInfo info = record.deviceInfo();
    info.setMacAddress(LocalNetwork::storedMac(info.macAddress()));
    record.setDeviceInfo(info);
    return record;
}

const char *const AddDeviceFailed = "An internal error occured. Can not add device information";
const char *const UpdateDeviceFailed =
    "An internal error occured. Can not update device information";
const char *const ReadDeviceFailed =
    "An internal error occured. Can not retrive device information";

// The 35 columns every device reader selects, in the order readRow() reads
// them, and the joins they come from. A device is found only with its
// credential row of the same project; a group that does not exist reads as
// no group.
#define DEVICE_COLUMNS                                                                             \
    "SELECT DeviceID,Device.ProjectID,MACAddress,IPAddress,DeviceName,DeviceModelName,"            \
    "DeviceFirmwareVersion,SerialNumber,DeviceTypeID,DHCPMode,SubnetMask,Gateway,DNSServer,"       \
    "HostName,XMLURL,JPEGImage,DeviceStatusID,Device.GroupID,AllDevices,NewDevices,RecentDevices," \
    "NoGroup,Device.DeviceCredentialID,"                                                           \
    "STRFTIME('%Y-%m-%d %H:%M:%S',DeviceDiscoveredDate) AS DeviceDiscoveredDate,"                  \
    "STRFTIME('%Y-%m-%d %H:%M:%S',DeviceUpdatedDate) AS DeviceUpdatedDate,"                        \
    "IntIPAddress,IsOffline,IsFirmwareUpdateFailed,IsDeviceConfigureFailed,"                       \
    "DeviceCredential.UserName,DeviceCredential.UserPassword,DeviceGroupName,"                     \
    "portNo,ProtocolTypeId,isOtherSettingsFailed "                                                 \
    "FROM Device LEFT JOIN DeviceGroup ON Device.GroupID = DeviceGroup.DeviceGroupID, "            \
    "DeviceCredential "

const char *const SelectOneDevice =
    DEVICE_COLUMNS "WHERE Device.DeviceID = :DeviceId AND Device.ProjectID = :ProjectId_1 "
                   "AND DeviceCredential.DeviceCredentialID = Device.DeviceCredentialID "
                   "AND DeviceCredential.ProjectID = :ProjectId_2";

const char *const SelectProjectDevices =
    DEVICE_COLUMNS "WHERE Device.ProjectID = :ProjectId_1 "
                   "AND DeviceCredential.DeviceCredentialID = Device.DeviceCredentialID "
                   "AND DeviceCredential.ProjectID = :ProjectId_2";

#undef DEVICE_COLUMNS

// Fills `record` field by field from the current row; the fields the row
// does not hold (source, problem-device mark) keep their values.
void readRow(const QSqlQuery &query, DeviceRecord &record)
{
    const auto text = [&](int column) { return query.value(column).toString(); };
    const auto number = [&](int column) { return query.value(column).toInt(); };
    const auto flag = [&](int column) { return query.value(column).toLongLong() != 0; };

    DeviceCredential credential;
    DeviceInfo info;
    DeviceConnection connection;

    record.setDeviceId(number(0));
    info.setMacAddress(text(2));
    info.setIpAddress(text(3));
    // A name's "|" reaches the record in its long escape, however it was stored.
    info.setDeviceName(FieldList::shortToLong(text(4)));
    info.setModelName(text(5));
    info.setFirmwareVersion(text(6));
    info.setSerialNumber(text(7));
    record.setDeviceTypeId(number(8));
    info.setDhcpMode(number(9));
    info.setSubnetMask(text(10));
    info.setGateway(text(11));
    info.setDnsServer(text(12));
    info.setHostName(text(13));
    info.setXmlUrl(text(14));
    info.setJpegImage(flag(15));
    record.setStatus(number(16));
    record.setAllDevices(flag(18));
    record.setNewDevices(flag(19));
    record.setRecentDevices(flag(20));
    record.setNoGroup(flag(21));
    record.setDiscoveredDate(text(23));
    record.setUpdatedDate(text(24));
    record.setIntIpAddress(int(quint32(query.value(25).toLongLong())));
    record.setOffline(flag(26)); // the snapshot flag is column 15's, set below
    record.setIsFirmwareUpdateFailed(flag(27));
    record.setIsDeviceConfigureFailed(flag(28));
    credential.setUserName(text(29));
    credential.setUserPassword(text(30));
    record.setGroupName(text(31));
    connection.setPortNo(number(32));
    connection.setProtocolTypeId(number(33));
    record.setIsOtherSettingsFailed(flag(34));

    record.setCredential(credential);
    record.setDeviceInfo(info);
    record.setConnection(connection);
}

// A missing model name or device type is stored as the text "NULL".
QVariant modelValue(const DeviceInfo &info)
{
    return info.modelName().isEmpty() ? QVariant(QStringLiteral("NULL"))
                                      : QVariant(info.modelName());
}

QVariant typeValue(const DeviceRecord &record)
{
    return record.deviceTypeId() == 0 ? QVariant(QStringLiteral("NULL"))
                                      : QVariant(record.deviceTypeId());
}

// The address list: trimmed values joined with "|", empty values at the start
// leaving no trace.
// The columns that InsertDevice and UpdateDevice write alike, from the
// record; `address` is its address as the number stored beside the text.
DatabaseOperation::BindingList deviceColumns(const DeviceRecord &record, quint32 address)
{
    const DeviceInfo info = record.deviceInfo();
    const DeviceConnection connection = record.connection();
    return {{":MACAddress", info.macAddress()},
            {":IPAddress", info.ipAddress()},
            {":DeviceName", info.deviceName()},
            {":DeviceModelName", modelValue(info)},
            {":DeviceFirmwareVersion", info.firmwareVersion()},
            {":SerialNumber", info.serialNumber()},
            {":DeviceType", typeValue(record)},
            {":DHCPMode", info.dhcpMode()},
            {":SubnetMask", info.subnetMask()},
            {":Gateway", info.gateway()},
            {":DNSServer", info.dnsServer()},
            {":HostName", info.hostName()},
            {":XMLURL", info.xmlUrl()},
            {":JPEGImage", int(info.jpegImage())},
            {":DeviceStatus", record.status()},
            {":AllDevices", int(record.allDevices())},
            {":NewDevices", int(record.newDevices())},
            {":RecentDevices", int(record.recentDevices())},
            {":NoGroup", int(record.noGroup())},
            {":IsOffline", int(record.isOffline())},
            {":IsFirmwareUpdateFailed", int(record.isFirmwareUpdateFailed())},
            {":IsDeviceConfigureFailed", int(record.isDeviceConfigureFailed())},
            {":PortNo", connection.portNo()},
            {":ProtocolTypeId", connection.protocolTypeId()},
            {":IntIPAddress", qint64(address)},
            {":IsOtherSettingsFailed", int(record.isOtherSettingsFailed())}};
}

QString joinColumn(QSqlQuery &query)
{
    QString list;
    while (query.next()) {
        const QString value = query.value(0).toString().trimmed();
        if (list.isEmpty())
            list = value;
        else
            list += QLatin1Char('|') + value;
    }
    return list;
}

// A row that holds a device: its id, project and address.
struct KnownRow
{
    int deviceId = 0;
    int projectId = 0;
    QString address;
};

void readKnownRows(QSqlQuery &query, QList<KnownRow> &rows)
{
    while (query.next())
        rows.append({query.value(0).toInt(), query.value(1).toInt(), query.value(2).toString()});
}

// Of several rows of one device (written twice, in two MAC forms), the one
// at the address the device answers from is the one; then one of the
// current project; then the oldest.
int chooseKnownRow(const QList<KnownRow> &rows, const QString &address, int projectId)
{
    const auto rank = [&](const KnownRow &row) {
        const bool here = row.address.compare(address, Qt::CaseInsensitive) == 0;
        return (here ? 0 : 2) + (row.projectId == projectId ? 0 : 1);
    };
    const KnownRow *chosen = nullptr;
    for (const KnownRow &row : rows) {
        if (!chosen || rank(row) < rank(*chosen) ||
            (rank(row) == rank(*chosen) && row.deviceId < chosen->deviceId))
            chosen = &row;
    }
    return chosen ? chosen->deviceId : 0;
}

// The rows of the current project at the found device's address that are
// its own by DeviceIdentity's rule, for a device not known by its MAC
// address: the serial number, trimmed, is present on both sides and equal,
// and no MAC address pair tells the two apart. A device that reports neither
// a usable MAC address nor a serial number cannot be told from another by
// what it says: it is known only by a row at its address that holds neither
// either, so that the search does not add it again at every period, and no
// row that holds a MAC address or a serial number is ever taken by it.
bool findRowsAtAddress(DatabaseOperation &op, const DeviceInfo &info, int projectId,
                       QList<KnownRow> &rows)
{
    const QString mac = DeviceIdentity::comparedMac(info.macAddress());
    const QString serial = info.serialNumber().trimmed();
    if (!mac.isEmpty() && serial.isEmpty())
        return true;
    QSqlQuery query = op.query();
    query.setForwardOnly(true);
    // The address's index, not the project's ("+"): a project's rows are
    // thousands, an address's one or two.
    if (!op.exec(query,
                 "SELECT DeviceID, ProjectID, IPAddress, MACAddress, SerialNumber FROM Device "
                 "WHERE +ProjectID = :ProjectID AND IPAddress = :IPAddress",
                 {{":ProjectID", projectId}, {":IPAddress", info.ipAddress()}}))
        return false;
    while (query.next()) {
        const QString rowMac = query.value(3).toString();
        const QString rowSerial = query.value(4).toString().trimmed();
        const bool rowHasMac = !DeviceIdentity::comparedMac(rowMac).isEmpty();
        const bool bySerial =
            !serial.isEmpty() && rowSerial == serial &&
            !DeviceIdentity::isOtherDevice(rowMac, rowSerial, info.macAddress(), serial);
        const bool neither = mac.isEmpty() && serial.isEmpty() && !rowHasMac && rowSerial.isEmpty();
        if (bySerial || neither)
            rows.append(
                {query.value(0).toInt(), query.value(1).toInt(), query.value(2).toString()});
    }
    return true;
}

// The known-device test of InsertDevice and knownDeviceId.
//
// Promise, to the search's and manual add's take-over of a known row: the
// row found is one whose device DeviceIdentity holds to be the found one, by
// a value both hold. A usable MAC address finds its rows in every project; a
// MAC text that counts as none (empty, not twelve hex digits, all zero,
// broadcast, multicast) is never matched as text, and such a device, like
// one whose MAC address no row holds, is looked up at its address in the
// current project (findRowsAtAddress). So a camera that stops reporting its
// MAC address, or reports an all-zero one, keeps its one row, and one all-zero
// row never stands for every camera that reports zeros. `info` holds the
// stored form of the MAC address. False when a statement failed.
bool findKnownDevice(DatabaseOperation &op, const DeviceInfo &info, int projectId, int &deviceId)
{
    deviceId = 0;
    QList<KnownRow> rows;
    QSqlQuery query = op.query();
    query.setForwardOnly(true);
    const QString hex = DeviceIdentity::comparedMac(info.macAddress()).toUpper();
    if (!hex.isEmpty()) {
        if (!op.exec(
                query,
                "SELECT DeviceID, ProjectID, IPAddress FROM Device WHERE MACAddress = :MACAddress",
                {{":MACAddress", info.macAddress()}}))
            return false;
        readKnownRows(query, rows);
        query.finish();
    }

    // A row written before MAC addresses had one stored form holds the
    // address as its device sent it ("cc:00:...", "CC-00-..."): it is found
    // through the compared form, and keeps its text until the device's next
    // update rewrites it. Only the rows listed in another form with these
    // digits are compared, each by its id.
    if (ComparedMac::enabled() && !hex.isEmpty()) {
        ComparedMac::OtherForms &otherForms = op.otherMacForms();
        if (!otherForms.catchUp(op))
            return false;
        for (const int candidate : otherForms.candidates(hex)) {
            if (!op.exec(query,
                         QStringLiteral("SELECT DeviceID, ProjectID, IPAddress FROM Device "
                                        "WHERE DeviceID = :DeviceID AND %1 = %2")
                             .arg(ComparedMac::sql(QStringLiteral("MACAddress")),
                                  ComparedMac::sql(QStringLiteral(":MACAddress"))),
                         {{":DeviceID", candidate}, {":MACAddress", info.macAddress()}}))
                return false;
            readKnownRows(query, rows);
            query.finish();
        }
    }
    if (rows.isEmpty() && !findRowsAtAddress(op, info, projectId, rows))
        return false;
    deviceId = chooseKnownRow(rows, info.ipAddress(), projectId);
    return true;
}

} // namespace

int DatabaseManager::knownDeviceId(const DeviceInfo &found, int &deviceId)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    Command outcome;
    return DatabaseOperation::run(
        &outcome, QLatin1String(ReadDeviceFailed), [&](DatabaseOperation &op) -> int {
            DeviceInfo info = found;
            info.setMacAddress(LocalNetwork::storedMac(found.macAddress()));
            if (!findKnownDevice(op, info, projectId, deviceId))
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::InsertDevice(Command &command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QLatin1String(AddDeviceFailed), [&](DatabaseOperation &op) -> int {
            DeviceRecord record = withStoredMac(command.deviceRecord());
            const DeviceInfo info = record.deviceInfo();
            const quint32 address = ipToInteger(info.ipAddress());

            int knownId = 0;
            if (!findKnownDevice(op, info, projectId, knownId))
                return op.failStatement();
            if (knownId != 0) {
                command.setResult(QString::number(knownId));
                return ErrorCode::InvalidArgument;
            }

            QSqlQuery query = op.query();
            // The credential, device and mapping rows are stored together or not at all.
            if (!op.begin())
                return op.failStatement();
            if (!op.exec(query,
                         "INSERT INTO DeviceCredential (UserName,UserPassword,ProjectID) "
                         "VALUES (:DefaultUser,:DefaultPassword,:ProjectID)",
                         {{":DefaultUser", record.credential().userName()},
                          {":DefaultPassword", record.credential().userPassword()},
                          {":ProjectID", projectId}}))
                return op.failStatement();
            const int credentialId = query.lastInsertId().toInt();
            qDebug() << "Adding Device with Credential ID: " << credentialId;

            if (!op.exec(
                    query,
                    "INSERT INTO Device (ProjectID, MACAddress, IPAddress, DeviceName, "
                    "DeviceModelName, DevicefirmwareVersion, SerialNumber, DeviceTypeID, DHCPMode, "
                    "SubnetMask, Gateway, DNSServer, HostName, XMLURL, JPEGImage, DeviceStatusID, "
                    "GroupID, AllDevices, NewDevices, RecentDevices, NoGroup, DeviceCredentialID, "
                    "DeviceDiscoveredDate, DeviceUpdatedDate, IsOffline, IsFirmwareUpdateFailed, "
                    "IsDeviceConfigureFailed, PortNo, ProtocolTypeId, IntIPAddress, "
                    "IsOtherSettingsFailed) "
                    "VALUES (:ProjectID, :MACAddress, :IPAddress, :DeviceName, :DeviceModelName, "
                    ":DeviceFirmwareVersion, :SerialNumber, :DeviceType, :DHCPMode, :SubnetMask, "
                    ":Gateway, :DNSServer, :HostName, :XMLURL, :JPEGImage, :DeviceStatus, "
                    ":GroupId, "
                    ":AllDevices, :NewDevices, :RecentDevices, :NoGroup, :DeviceCredentialID, "
                    "DATETIME('now','localtime'), DATETIME('now','localtime'), :IsOffline, "
                    ":IsFirmwareUpdateFailed, :IsDeviceConfigureFailed, :PortNo, :ProtocolTypeId, "
                    ":IntIPAddress, :IsOtherSettingsFailed)",
                    deviceColumns(record, address)
                        << DatabaseOperation::BindingList{{":ProjectID", projectId},
                                                          {":GroupId", QStringLiteral("NULL")},
                                                          {":DeviceCredentialID", credentialId}})) {
                qDebug().noquote() << "InsertDevice:" << query.lastError().text();
                return op.failStatement();
            }
            const int deviceId = query.lastInsertId().toInt();
            qDebug() << "Adding Device into mapping with  DeviceID: " << deviceId;

            if (!op.exec(query,
                         "INSERT INTO Mapping_Device_DeviceCredentials_UserAccessLevel "
                         "(DeviceID,DeviceUsersID,UserAccessLevelID) "
                         "VALUES (:DeviceID,:DeviceCredentialID,:DeviceUserAccessLevel)",
                         {{":DeviceID", deviceId},
                          {":DeviceCredentialID", credentialId},
                          {":DeviceUserAccessLevel", 1}}) ||
                !op.commit())
                return op.failStatement();

            record.setDeviceId(deviceId);
            record.setIntIpAddress(int(address));
            command.setDeviceRecord(record);
            return 0;
        });
}

int DatabaseManager::UpdateDevice(Command &command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QLatin1String(UpdateDeviceFailed),
        [&](DatabaseOperation &op) -> int {
            DeviceRecord record = withStoredMac(command.deviceRecord());
            const DeviceInfo info = record.deviceInfo();
            const quint32 address = ipToInteger(info.ipAddress());
            record.setIntIpAddress(int(address));
            command.setDeviceRecord(record);

            const auto fail = [&] {
                command.setResult(QStringLiteral("0"));
                return op.failStatement();
            };

            QSqlQuery query = op.query();
            // A group name that the project does not have stores group id 0.
            QVariant groupId = QStringLiteral("NULL");
            if (!record.groupName().isEmpty()) {
                if (!op.exec(query,
                             "SELECT DeviceGroupID FROM DeviceGroup "
                             "WHERE DeviceGroupName = :GroupName AND ProjectID = :ProjectID",
                             {{":GroupName", record.groupName()}, {":ProjectID", projectId}}))
                    return fail();
                groupId = query.next() ? query.value(0).toInt() : 0;
            }

            if (!op.exec(
                    query,
                    "UPDATE Device SET MACAddress = :MACAddress, IPAddress = :IPAddress, "
                    "DeviceName = :DeviceName, DeviceModelName = :DeviceModelName, "
                    "DevicefirmwareVersion = :DeviceFirmwareVersion, SerialNumber = :SerialNumber, "
                    "DeviceTypeID = :DeviceType, DHCPMode = :DHCPMode, SubnetMask = :SubnetMask, "
                    "Gateway = :Gateway, DNSServer = :DNSServer, HostName = :HostName, "
                    "XMLURL = :XMLURL, JPEGImage = :JPEGImage, DeviceStatusID = :DeviceStatus, "
                    "GroupID = :GroupId, AllDevices = :AllDevices, NewDevices = :NewDevices, "
                    "RecentDevices = :RecentDevices, NoGroup = :NoGroup, "
                    "DeviceDiscoveredDate = STRFTIME('%Y-%m-%d %H:%M:%S',:DeviceDiscoveredDate), "
                    "DeviceUpdatedDate = STRFTIME('%Y-%m-%d %H:%M:%S',:DeviceUpdatedDate), "
                    "IsOffline = :IsOffline, IsFirmwareUpdateFailed = :IsFirmwareUpdateFailed, "
                    "IsDeviceConfigureFailed = :IsDeviceConfigureFailed, PortNo = :PortNo, "
                    "ProtocolTypeId = :ProtocolTypeId, IntIPAddress = :IntIPAddress, "
                    "IsOtherSettingsFailed = :IsOtherSettingsFailed "
                    "WHERE DeviceId = :DeviceId AND ProjectId = :ProjectId",
                    deviceColumns(record, address) << DatabaseOperation::BindingList{
                        {":GroupId", groupId},
                        {":DeviceDiscoveredDate", record.discoveredDate()},
                        {":DeviceUpdatedDate", record.updatedDate()},
                        {":DeviceId", record.deviceId()},
                        {":ProjectId", projectId}})) {
                qDebug().noquote() << "UpdateDevice:" << query.lastError().text();
                return fail();
            }
            const int changed = query.numRowsAffected();
            if (changed > 0)
                op.otherMacForms().written(record.deviceId(), info.macAddress());
            command.setResult(QString::number(changed));
            return 0;
        },
        [&](int code) {
            command.setResult(QStringLiteral("0"));
            return code;
        });
}

int DatabaseManager::inOneTransaction(const std::function<bool()> &work)
{
    Command outcome;
    return DatabaseOperation::run(&outcome,
                                  QStringLiteral("Error in executing a batch of device writes"),
                                  [&](DatabaseOperation &op) -> int {
                                      // The operations `work` runs nest inside this one as
                                      // savepoints.
                                      if (!op.begin())
                                          return op.failStatement();
                                      if (!work() || !op.commit()) {
                                          op.rollback();
                                          return op.failStatement();
                                      }
                                      return 0;
                                  });
}

int DatabaseManager::updateDeviceWith(Command &command,
                                      const std::function<void(DeviceRecord &)> &change)
{
    return DatabaseOperation::run(
        &command, QLatin1String(UpdateDeviceFailed), [&](DatabaseOperation &op) -> int {
            // The lock is held from here to the end; the nested operations take it
            // again (it is recursive), so nothing can run between the read and the write.
            const int deviceId = command.deviceId();
            if (const int code = getDevice(command))
                return code;
            DeviceRecord record = command.deviceRecord();
            if (change)
                change(record);
            record.setDeviceId(deviceId);
            command.setDeviceRecord(record);
            if (const int code = UpdateDevice(command))
                return code;
            if (command.result() != QLatin1String("1"))
                return op.failStatement(); // the row went away under the lock: cannot happen
            return 0;
        });
}

int DatabaseManager::getDevice(Command &command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QLatin1String(ReadDeviceFailed), [&](DatabaseOperation &op) -> int {
            const int deviceId = command.deviceId();
            QSqlQuery query = op.query();
            if (!op.exec(query, SelectOneDevice,
                         {{":DeviceId", deviceId},
                          {":ProjectId_1", projectId},
                          {":ProjectId_2", projectId}}))
                return op.failStatement();
            if (!query.next())
                return op.fail(ErrorCode::InvalidArgument,
                               QStringLiteral("No Device Found With DeviceId: %1").arg(deviceId));
            DeviceRecord record;
            readRow(query, record);
            command.setDeviceRecord(record);
            return 0;
        });
}

int DatabaseManager::readDevice(unsigned int deviceId, unsigned int projectId, DeviceRecord &record)
{
    return DatabaseOperation::run(nullptr, [&](DatabaseOperation &op) -> int {
        QSqlQuery query = op.query();
        if (!op.exec(query, SelectOneDevice,
                     {{":DeviceId", deviceId},
                      {":ProjectId_1", projectId},
                      {":ProjectId_2", projectId}}))
            return ErrorCode::StatementFailed;
        if (!query.next())
            return ErrorCode::InvalidArgument;
        readRow(query, record);
        return 0;
    });
}

int DatabaseManager::getAllDevices(QList<Command *> &commands)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(nullptr, [&](DatabaseOperation &op) -> int {
        QSqlQuery query = op.query();
        query.setForwardOnly(true);
        if (!op.exec(query, SelectProjectDevices,
                     {{":ProjectId_1", projectId}, {":ProjectId_2", projectId}}))
            return ErrorCode::StatementFailed;
        while (query.next()) {
            DeviceRecord record;
            readRow(query, record);
            auto *command = new Command;
            command->setDeviceRecord(record);
            commands.append(command);
        }
        return 0;
    });
}

int DatabaseManager::markAllDevices(QList<Command *> &commands, int status)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(nullptr, [&](DatabaseOperation &op) -> int {
        QList<Command *> read;
        const auto discard = [&read](int code) {
            qDeleteAll(read);
            return code;
        };
        if (const int code = getAllDevices(read))
            return discard(code);
        if (!op.begin())
            return discard(ErrorCode::StatementFailed);
        QSqlQuery query = op.query();
        if (!query.prepare(QStringLiteral("UPDATE Device SET DeviceStatusID = :Status "
                                          "WHERE DeviceID = :DeviceId AND ProjectID = :ProjectId")))
            return discard(ErrorCode::StatementFailed);
        query.bindValue(QStringLiteral(":Status"), status);
        query.bindValue(QStringLiteral(":ProjectId"), projectId);
        for (Command *device : std::as_const(read)) {
            query.bindValue(QStringLiteral(":DeviceId"), device->deviceId());
            if (!query.exec() || query.numRowsAffected() != 1) {
                qDebug().noquote() << "markAllDevices:" << query.lastError().text();
                return discard(ErrorCode::StatementFailed);
            }
            device->setDeviceStatus(status);
        }
        if (!op.commit())
            return discard(ErrorCode::StatementFailed);
        commands.append(read);
        return 0;
    });
}

int DatabaseManager::getDeviceIdList(QList<int> &deviceIds)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(nullptr, [&](DatabaseOperation &op) -> int {
        QSqlQuery query = op.query();
        if (!op.exec(query, "SELECT DeviceID FROM Device WHERE ProjectID = :ProjectID",
                     {{":ProjectID", projectId}}))
            return ErrorCode::StatementFailed;
        // A project without devices answers as a failed list: its callers stop.
        if (!query.next())
            return ErrorCode::StatementFailed;
        do
            deviceIds.append(query.value(0).toInt());
        while (query.next());
        return 0;
    });
}

int DatabaseManager::getDeviceErrorInfo(Command &command)
{
    return DatabaseOperation::run(
        &command, QLatin1String(ReadDeviceFailed), [&](DatabaseOperation &op) -> int {
            const int deviceId = command.arguments().toInt();
            QSqlQuery query = op.query();
            // The newest error row, then the newest activity row of the device.
            if (!op.exec(query,
                         "SELECT Description,STRFTIME('%m/%d/%Y %H:%M:%S',ErrorDateTime) "
                         "FROM ErrorEventLog WHERE DeviceId = :DeviceId "
                         "ORDER BY ErrorDateTime DESC LIMIT 1",
                         {{":DeviceId", deviceId}}))
                return op.failStatement();
            if (!query.next())
                return op.fail(ErrorCode::InvalidArgument,
                               QStringLiteral("Error in Retrieving error info for deviceId: <%1>")
                                   .arg(deviceId));
            QStringList fields{query.value(0).toString().trimmed(),
                               query.value(1).toString().trimmed()};
            if (!op.exec(query,
                         "SELECT Description,STRFTIME('%m/%d/%Y %H:%M:%S',ActivityDateTime) "
                         "FROM ActivityEventLog WHERE DeviceID = :DeviceId "
                         "ORDER BY ActivityDateTime DESC LIMIT 1",
                         {{":DeviceId", deviceId}}))
                return op.failStatement();
            const bool activity = query.next();
            fields << (activity ? query.value(0).toString().trimmed() : QString())
                   << (activity ? query.value(1).toString().trimmed() : QString());
            command.setResult(fields.join(QLatin1Char('|')));
            return 0;
        });
}

int DatabaseManager::removeDevice(Command command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("removeDevice")),
        [&](DatabaseOperation &op) -> int {
            const int deviceId = command.arguments().toInt();
            // Only a device of the open project is removed.
            const qint64 found =
                op.count("SELECT COUNT(DeviceID) FROM Device WHERE DeviceID = :DeviceID "
                         "AND ProjectID = :ProjectID",
                         {{":DeviceID", deviceId}, {":ProjectID", projectId}});
            if (found < 0)
                return op.failStatement();
            if (found == 0)
                return op.fail(ErrorCode::InvalidArgument,
                               QStringLiteral("No Device Found With DeviceId: %1").arg(deviceId));

            if (!op.begin())
                return op.failStatement();
            QSqlQuery query = op.query();
            if (!op.exec(query,
                         "DELETE FROM Mapping_Device_DeviceCredentials_UserAccessLevel "
                         "WHERE DeviceID = :DeviceID",
                         {{":DeviceID", deviceId}}) ||
                !op.exec(query, "DELETE FROM Device WHERE DeviceID = :DeviceID",
                         {{":DeviceID", deviceId}}) ||
                query.numRowsAffected() != 1 ||
                // Every credential row that no device refers to goes with it.
                !op.exec(query, "DELETE FROM DeviceCredential WHERE DeviceCredentialID NOT IN "
                                "(SELECT DeviceCredentialID FROM Device)") ||
                !op.commit())
                return op.failStatement();
            op.otherMacForms().forget(deviceId);
            return 0;
        });
}

int DatabaseManager::setDeviceStatus(Command command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_setDeviceStatus"),
        [&](DatabaseOperation &op) -> int {
            const QStringList fields = FieldList::split(command.arguments());
            if (fields.size() != 2)
                return op.invalidArguments();
            QSqlQuery query = op.query();
            if (!op.exec(
                    query,
                    "UPDATE Device SET NewDevices = :NewDevices, RecentDevices = :RecentDevices "
                    "WHERE DeviceId = :DeviceID AND ProjectId = :ProjectID",
                    {{":NewDevices", fields[0].toInt()},
                     {":RecentDevices", fields[1].toInt()},
                     {":DeviceID", command.deviceId()},
                     {":ProjectID", projectId}}))
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::updateDeviceCredentials(Command &command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_updateDeviceCredentials"),
        [&](DatabaseOperation &op) -> int {
            const QStringList fields = FieldList::split(command.arguments());
            if (fields.size() != 2)
                return op.invalidArguments();
            const int deviceId = command.deviceId();

            QSqlQuery query = op.query();
            // Only a device of the open project has its credentials changed.
            if (!op.exec(query,
                         "SELECT DeviceCredentialID FROM Device "
                         "WHERE DeviceID = :DeviceId AND ProjectID = :ProjectID",
                         {{":DeviceId", deviceId}, {":ProjectID", projectId}}))
                return op.failStatement();
            if (!query.next())
                return op.fail(ErrorCode::InvalidArgument,
                               QStringLiteral("No Device Found With DeviceId: %1").arg(deviceId));
            const int credentialId = query.value(0).toInt();
            query.finish();

            // The new login and the busy status are stored together.
            if (!op.begin())
                return op.failStatement();
            if (!op.exec(query,
                         "UPDATE DeviceCredential SET UserName = :DeviceUser, "
                         "UserPassword = :DevicePassword "
                         "WHERE DeviceCredential.DeviceCredentialID = :DeviceCredentialID",
                         {{":DeviceUser", fields[0]},
                          {":DevicePassword", fields[1]},
                          {":DeviceCredentialID", credentialId}}) ||
                query.numRowsAffected() != 1)
                return op.failStatement();
            if (!op.exec(query,
                         "UPDATE Device SET DeviceStatusID = :StatusId "
                         "WHERE DeviceId = :DeviceId AND ProjectId = :ProjectID",
                         {{":StatusId", int(DeviceStatus::OperationRunning)},
                          {":DeviceId", deviceId},
                          {":ProjectID", projectId}}) ||
                query.numRowsAffected() != 1 || !op.commit())
                return op.fail(ErrorCode::StatementFailed,
                               QStringLiteral("Error in executing Vexa_setWaitStatus"));

            DeviceRecord record;
            if (readDevice(unsigned(deviceId), unsigned(projectId), record) != 0) {
                ErrorInfo error;
                error.setCode(ErrorCode::InvalidArgument);
                command.setErrorInfo(error);
                return ErrorCode::InvalidArgument;
            }
            command.setDeviceRecord(record);
            return 0;
        });
}

namespace {
// One column of every device row joined with "|"; the empty text on any failure.
QString deviceColumnList(const char *sql)
{
    return DatabaseOperation::run(
        nullptr, QString(),
        [&](DatabaseOperation &op) {
            QSqlQuery query = op.query();
            query.setForwardOnly(true);
            if (!op.exec(query, sql))
                return QString();
            return joinColumn(query);
        },
        [](int) { return QString(); });
}
} // namespace

QString DatabaseManager::getIPAddressList()
{
    return deviceColumnList("SELECT IPAddress FROM Device");
}

int DatabaseManager::getDeviceAddress(int deviceId, QString *address)
{
    return DatabaseOperation::run(nullptr, [&](DatabaseOperation &op) -> int {
        QSqlQuery query = op.query();
        if (!op.exec(query, "SELECT IPAddress FROM Device WHERE DeviceID = :DeviceId",
                     {{":DeviceId", deviceId}}))
            return ErrorCode::StatementFailed;
        if (!query.next())
            return ErrorCode::InvalidArgument;
        *address = query.value(0).toString();
        return 0;
    });
}

QString DatabaseManager::getMACAddressList()
{
    return deviceColumnList("SELECT MacAddress FROM Device");
}

int DatabaseManager::getDeviceCountOnFirmware(Command &command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_getDeviceCountOnFirmware"),
        [&](DatabaseOperation &op) -> int {
            const QStringList fields = FieldList::split(command.arguments());
            if (fields.size() != 2)
                return op.invalidArguments();
            const qint64 count = op.count("SELECT COUNT(DeviceID) FROM Device "
                                          "WHERE DeviceFirmwareVersion = :Firmware "
                                          "AND DeviceModelName = :DeviceModelName "
                                          "AND ProjectID = :ProjectID",
                                          {{":Firmware", fields[1]},
                                           {":DeviceModelName", fields[0]},
                                           {":ProjectID", projectId}});
            if (count < 0)
                return op.failStatement();
            command.setResult(QString::number(count));
            return 0;
        });
}

int DatabaseManager::setGroupParameters(Command command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_setGroupParameters"),
        [&](DatabaseOperation &op) -> int {
            const QStringList fields = FieldList::split(command.arguments());
            if (fields.size() != 6)
                return op.invalidArguments();
            QSqlQuery query = op.query();
            if (!op.exec(
                    query,
                    "UPDATE VexaConfigurations SET NewDeviceDuration = :NewDeviceDuration, "
                    "RecentDeviceDuration = :RecentDeviceDuration, OfflineStatus = :OfflineStatus, "
                    "FirmwareUpdateStatus = :FirmwareUpdateStatus, "
                    "DeviceConfigurationStatus = :DeviceConfigurationStatus, "
                    "OtherSettingsStatus = :OtherSettingsStatus WHERE ProjectID = :ProjectID",
                    {{":NewDeviceDuration", fields[0].toInt()},
                     {":RecentDeviceDuration", fields[1].toInt()},
                     {":OfflineStatus", fields[2].toInt()},
                     {":FirmwareUpdateStatus", fields[3].toInt()},
                     {":DeviceConfigurationStatus", fields[4].toInt()},
                     {":OtherSettingsStatus", fields[5].toInt()},
                     {":ProjectID", projectId}}) ||
                // A project without its settings row stores nothing: not a success.
                query.numRowsAffected() != 1)
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::getGroupParameters(Command &command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_getGroupParameters"),
        [&](DatabaseOperation &op) -> int {
            QSqlQuery query = op.query();
            if (!op.exec(query,
                         "SELECT NewDeviceDuration,RecentDeviceDuration,OfflineStatus,"
                         "FirmwareUpdateStatus,DeviceConfigurationStatus,OtherSettingsStatus "
                         "FROM VexaConfigurations WHERE ProjectID = :ProjectID",
                         {{":ProjectID", projectId}}))
                return op.failStatement();
            // A project without its settings row reads as six empty fields.
            const bool row = query.next();
            QStringList fields;
            for (int column = 0; column < 6; ++column)
                fields << (row ? query.value(column).toString() : QString());
            command.setResult(fields.join(QLatin1Char('|')));
            return 0;
        });
}
