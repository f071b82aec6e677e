#pragma once

#include <QString>

// What a busy device is doing, in the user's words: the tool tip of its status
// cell and the settings panel's busy line. The grid records with a busy status
// the command that made the device busy (its "work").
namespace BusyWork {

// The work a command starts on a device: its id for the commands that occupy
// a device, 0 for any other (a read, a search), which tells nothing new.
int ofCommand(int commandId);

// The text naming the work of a device in `status`; empty unless the status
// is busy. Status 6 with no known work gets a general text.
QString text(int status, int work);

} // namespace BusyWork
