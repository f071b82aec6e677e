#pragma once

#include <QStringList>

// Everything the program does once its QApplication exists: the single
// instance, the file server, one main window and login dialog per login for as
// long as the user logs out rather than exits, and the exit sequence. `main`
// only builds the application and calls run(), so a test runs the same loop.
namespace ProgramEntry {

// 0 for a normal end and for a refused second instance; 1 when the lock file
// cannot be made or the string table cannot be read. `exitSteps`, when given,
// receives the names of the exit steps in the order they ran.
int run(QStringList *exitSteps = nullptr);

} // namespace ProgramEntry
