#pragma once

#include <QString>

// The project opened, created or saved last, as the settings file "Ovexa.ini"
// remembers it (group "Project", key "LastOpened"). Other groups of the file
// survive a write.
namespace LastOpenedProject {
// The stored name with "|" restored (it may be stored in either form).
QString read();
void write(const QString &projectName);
} // namespace LastOpenedProject
