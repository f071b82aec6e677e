#include "database/DatabaseManager.h"

#include "database/DatabaseOperation.h"

void DatabaseManager::stampError(ErrorInfo &error)
{
    DatabaseOperation::stampError(error);
}
