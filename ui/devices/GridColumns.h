#pragma once

// The device grid's columns: ten shown, the rest hidden and read by the view.
namespace GridColumn {
enum : int
{
    Select = 0,
    Status = 1,
    Video = 2,
    Ip = 3,
    Name = 4,
    Mac = 5,
    Model = 6,
    Firmware = 7,
    Serial = 8,
    Type = 9,
    Key = 10,
    Group = 11,
    Dhcp = 12,
    Mask = 13,
    Gateway = 14,
    Dns = 15,
    AllDevices = 16,
    NewDevice = 17,
    NoGroup = 18,
    Problem = 19,
    Recent = 20,
    Discovered = 21,
    Updated = 22,
    IpNumber = 23,
    StatusNumber = 24,
};
} // namespace GridColumn
