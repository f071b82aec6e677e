#include "request/command/Enumerations.h"

namespace Enumerations {

int subTypeCount(int category)
{
    switch (category) {
    case Utility:
        return 6;
    case ProjectSetting:
        return 4;
    case Device:
        return 6;
    case Script:
        return 4;
    case Group:
        return 4;
    case User:
        return 3;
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
