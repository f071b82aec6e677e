#include "ui/shell/LastOpenedProject.h"

#include "app/base/AppPaths.h"
#include "request/command/Command.h"

#include <QSettings>

namespace LastOpenedProject {

namespace {
const char *const Key = "Project/LastOpened";
}

QString read()
{
    const QSettings settings(AppPaths::settingsFile(), QSettings::IniFormat);
    return FieldList::unescapeLong(settings.value(QLatin1String(Key)).toString());
}

void write(const QString &projectName)
{
    QSettings settings(AppPaths::settingsFile(), QSettings::IniFormat);
    settings.setValue(QLatin1String(Key), projectName);
}

} // namespace LastOpenedProject
