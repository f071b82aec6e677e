#include "request/command/Enumerations.h"

namespace Enumerations {

int subTypeCount(int category)
{
    switch (category) {
    case Utility:
        return UtilityActivity::ProjectClose;
    case ProjectSetting:
        return ProjectSettingActivity::AuditingSettings;
    case Device:
        return DeviceActivity::Addition;
    case Script:
        return ScriptActivity::Deletion;
    case Group:
        return GroupActivity::Deletion;
    case User:
        return UserActivity::Deletion;
    default:
        return 0;
    }
}

QString activityKey(int category, int subType)
{
    return QStringLiteral("Activity%1%2").arg(category).arg(subType);
}

QString activityKey(int category, int subType, int detail)
{
    return QStringLiteral("Activity%1%2%3").arg(category).arg(subType).arg(detail);
}

} // namespace Enumerations

namespace ErrorText {

QString statementFailed(const QString &operation)
{
    return QLatin1String(StatementFailedPrefix) + operation;
}

} // namespace ErrorText
