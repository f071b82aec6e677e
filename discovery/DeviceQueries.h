#pragma once

class Command;

// The two device reads of a manual add, through the device layer: the
// description's location (the vendor configuration service) and the
// description's tags. Each returns the device layer's bool and leaves its
// outcome in the command.
namespace DeviceQueries {
bool getXMLLocation(Command *command);
bool getXMLFile(Command *command);
} // namespace DeviceQueries
