-- The tables of the project database "orvanevexa.db". The database builder
-- (ovexa-dbbuild) runs this file, then seed.sql, on a new file; the program
-- itself never creates, alters or drops anything.
--
-- {{Name}} marks a value that the builder fills in as an SQL literal: the
-- project settings' defaults are those the program assumes for a new project.
--
-- Some integer columns also receive the four-letter text 'NULL' where a value
-- is missing, so no column here is STRICT or CHECKed for its type, and no
-- foreign key, cascade or trigger acts on the program's inserts and deletes.

CREATE TABLE Project (
    ProjectID   INTEGER PRIMARY KEY AUTOINCREMENT,
    ProjectName TEXT NOT NULL UNIQUE
);

-- Users belong to the whole file. UserPassword holds a salted PBKDF2-SHA256
-- hash, never the password itself.
CREATE TABLE ProjectUsers (
    ProjectUserID INTEGER PRIMARY KEY AUTOINCREMENT,
    UserName      TEXT NOT NULL UNIQUE,
    UserPassword  TEXT NOT NULL,
    FirstName     TEXT,
    LastName      TEXT,
    Email         TEXT
);

CREATE TABLE Mapping_Project_ProjectUsers_UserAccessLevel (
    ProjectID         INTEGER,
    ProjectUsersID    INTEGER,
    UserAccessLevelID INTEGER
);
CREATE INDEX Mapping_Project_ProjectUsers_ByProject
    ON Mapping_Project_ProjectUsers_UserAccessLevel (ProjectID);
CREATE INDEX Mapping_Project_ProjectUsers_ByUser
    ON Mapping_Project_ProjectUsers_UserAccessLevel (ProjectUsersID);

CREATE TABLE VexaConfigurations (
    ProjectID                 INTEGER NOT NULL,
    PollingDuration           INTEGER DEFAULT {{PollingDuration}},
    TimeOutDuration           INTEGER DEFAULT {{TimeOutDuration}},
    NewDeviceDuration         INTEGER DEFAULT {{NewDeviceDuration}},
    RecentDeviceDuration      INTEGER DEFAULT {{RecentDeviceDuration}},
    PurgingDuration           INTEGER DEFAULT {{PurgingDuration}},
    LastPurgeDateTime         TEXT,
    DeviceDefaultUserName     TEXT DEFAULT {{DeviceDefaultUserName}},
    DeviceDefaultPassword     TEXT DEFAULT {{DeviceDefaultPassword}},
    LogoutTime                INTEGER DEFAULT {{LogoutTime}},
    ShowWarning               INTEGER DEFAULT {{ShowWarning}},
    OfflineStatus             INTEGER DEFAULT {{OfflineStatus}},
    FirmwareUpdateStatus      INTEGER DEFAULT {{FirmwareUpdateStatus}},
    DeviceConfigurationStatus INTEGER DEFAULT {{DeviceConfigurationStatus}},
    OtherSettingsStatus       INTEGER DEFAULT {{OtherSettingsStatus}},
    RemoveDeviceWarning       INTEGER DEFAULT {{RemoveDeviceWarning}},
    RestoreDeviceWarning      INTEGER DEFAULT {{RestoreDeviceWarning}},
    RestartDeviceWarning      INTEGER DEFAULT {{RestartDeviceWarning}}
);
CREATE UNIQUE INDEX VexaConfigurations_ByProject ON VexaConfigurations (ProjectID);

-- 27 rows per project; a category's rows must come back in SubType order,
-- which the primary key gives. IsSelected has no declared type, so a flag text
-- is kept exactly as written ("01" must not turn into the selected "1").
CREATE TABLE AuditingPreferences (
    ProjectID  INTEGER NOT NULL,
    Type       INTEGER NOT NULL,
    SubType    INTEGER NOT NULL,
    IsSelected DEFAULT 1,
    PRIMARY KEY (ProjectID, Type, SubType)
);

CREATE TABLE Device (
    DeviceID                INTEGER PRIMARY KEY AUTOINCREMENT,
    ProjectID               INTEGER,
    MACAddress              TEXT,
    IPAddress               TEXT,
    IntIPAddress            INTEGER,
    DeviceName              TEXT,
    HostName                TEXT,
    SerialNumber            TEXT,
    DeviceModelName         TEXT,
    DeviceFirmwareVersion   TEXT,
    DeviceTypeID            INTEGER,
    DHCPMode                INTEGER,
    SubnetMask              TEXT,
    Gateway                 TEXT,
    DNSServer               TEXT,
    XMLURL                  TEXT,
    JPEGImage               INTEGER,
    DeviceStatusID          INTEGER,
    GroupID                 INTEGER,
    AllDevices              INTEGER,
    NewDevices              INTEGER,
    RecentDevices           INTEGER,
    NoGroup                 INTEGER,
    DeviceCredentialID      INTEGER,
    DeviceDiscoveredDate    TEXT,
    DeviceUpdatedDate       TEXT,
    IsOffline               INTEGER,
    IsFirmwareUpdateFailed  INTEGER,
    IsDeviceConfigureFailed INTEGER,
    IsOtherSettingsFailed   INTEGER,
    PortNo                  INTEGER DEFAULT 0,
    ProtocolTypeId          INTEGER
);
CREATE INDEX Device_ByProject ON Device (ProjectID);
CREATE INDEX Device_ByMACAddress ON Device (MACAddress);
CREATE INDEX Device_ByIPAddress ON Device (IPAddress);
CREATE INDEX Device_ByGroup ON Device (GroupID);

CREATE TABLE DeviceCredential (
    DeviceCredentialID INTEGER PRIMARY KEY AUTOINCREMENT,
    UserName           TEXT,
    UserPassword       TEXT,
    ProjectID          INTEGER
);
CREATE INDEX DeviceCredential_ByProject ON DeviceCredential (ProjectID);

CREATE TABLE Mapping_Device_DeviceCredentials_UserAccessLevel (
    DeviceID          INTEGER,
    DeviceUsersID     INTEGER,
    UserAccessLevelID INTEGER
);
CREATE INDEX Mapping_Device_DeviceCredentials_ByDevice
    ON Mapping_Device_DeviceCredentials_UserAccessLevel (DeviceID);
CREATE INDEX Mapping_Device_DeviceCredentials_ByCredential
    ON Mapping_Device_DeviceCredentials_UserAccessLevel (DeviceUsersID);

CREATE TABLE DeviceGroup (
    DeviceGroupID   INTEGER PRIMARY KEY AUTOINCREMENT,
    DeviceGroupName TEXT,
    ProjectID       INTEGER
);
CREATE INDEX DeviceGroup_ByProjectName ON DeviceGroup (ProjectID, DeviceGroupName);

CREATE TABLE Script (
    ScriptName TEXT
);
CREATE INDEX Script_ByName ON Script (ScriptName);

CREATE TABLE ActivityEventLog (
    DeviceID                 INTEGER,
    ProjectID                INTEGER,
    ActivityTypeID           INTEGER,
    ActivityDateTime         TEXT,
    Description              TEXT,
    DeviceCredentialID       INTEGER,
    ProjectUserName          TEXT,
    ProjectUserAccessLevelID INTEGER,
    DeviceUserAccessLevelID  INTEGER
);
CREATE INDEX ActivityEventLog_ByProjectTime ON ActivityEventLog (ProjectID, ActivityDateTime);
CREATE INDEX ActivityEventLog_ByDevice ON ActivityEventLog (DeviceID);

CREATE TABLE ErrorEventLog (
    DeviceId     INTEGER,
    DeviceName   TEXT,
    SerialNumber TEXT,
    IPAddress    TEXT,
    MACAddress   TEXT,
    ProjectId    INTEGER,
    ErrorTypeId  INTEGER,
    ErrorDateTime TEXT,
    Description  TEXT,
    ModuleTypeId INTEGER,
    IsDebug      INTEGER DEFAULT 0
);
CREATE INDEX ErrorEventLog_ByProjectTime ON ErrorEventLog (ProjectId, ErrorDateTime);
CREATE INDEX ErrorEventLog_ByDevice ON ErrorEventLog (DeviceId);

-- Lookup tables: the program only reads them.
CREATE TABLE ActivityType (
    ActivityTypeID   INTEGER PRIMARY KEY,
    ActivityTypeName TEXT NOT NULL
);

CREATE TABLE ErrorType (
    ErrorTypeID   INTEGER PRIMARY KEY,
    ErrorTypeName TEXT NOT NULL
);

CREATE TABLE DeviceType (
    DeviceTypeID   INTEGER PRIMARY KEY,
    DeviceTypeName TEXT NOT NULL
);

-- Log indexes
-- The two reports select a project's rows by the day of their time stamp,
-- written exactly as the reports write it.
CREATE INDEX ActivityEventLog_ByProjectDay
    ON ActivityEventLog (ProjectID, STRFTIME('%Y-%m-%d', ActivityDateTime));
CREATE INDEX ErrorEventLog_ByProjectDay
    ON ErrorEventLog (ProjectId, STRFTIME('%Y-%m-%d', ErrorDateTime));
-- Device indexes
-- The device search's address range within a project.
CREATE INDEX Device_ByProjectAddress ON Device (ProjectID, IntIPAddress);
