-- The rows a new project database starts with: the lookup rows and the
-- built-in administrator. The builder fills in {{AdminPasswordHash}} with the
-- hash of the password it was given; no password is written here.

INSERT INTO ActivityType (ActivityTypeID, ActivityTypeName) VALUES
    (1, 'Utility'),
    (2, 'Project Setting'),
    (3, 'Device'),
    (4, 'Script'),
    (5, 'Group'),
    (6, 'User');

INSERT INTO ErrorType (ErrorTypeID, ErrorTypeName) VALUES
    (1, 'Default'),
    (2, 'Discovery');

INSERT INTO DeviceType (DeviceTypeID, DeviceTypeName) VALUES
    (1, 'Camera'),
    (2, 'Encoder');

-- The administrator is the first user (id 1); the program never deletes it.
INSERT INTO ProjectUsers (UserName, UserPassword, FirstName, LastName, Email)
    VALUES ('admin', {{AdminPasswordHash}}, 'Administrator', 'User', '');
