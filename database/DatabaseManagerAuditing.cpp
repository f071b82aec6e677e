// Auditing preferences of the current project, and the script names (shared by
// every project of the file).

#include "database/DatabaseManager.h"

#include "app/services/GeneralUtilities.h"
#include "database/DatabaseOperation.h"
#include "request/command/Enumerations.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
// Script names are stored with a backslash before every apostrophe; callers
// always give and get the plain name.
QString storedScriptName(QString name)
{
    return name.replace(QLatin1Char('\''), QStringLiteral("\\'"));
}

// Appends a field to a "|"-joined list; an empty text does not start a list.
void appendField(QString &list, const QString &field)
{
    if (list.isEmpty())
        list = field;
    else
        list += QLatin1Char('|') + field;
}

const char *const CountScript =
    "SELECT COUNT(ScriptName) FROM Script WHERE ScriptName = :ScriptName";
} // namespace

int DatabaseManager::setAuditingPreferences(Command command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("setAuditingPreferences")),
        [&](DatabaseOperation &op) -> int {
            const QStringList fields = FieldList::split(command.arguments());
            const int category = fields.value(0).toInt();
            const int subTypes = Enumerations::subTypeCount(category);
            // Fields beyond the category's flags are ignored.
            if (subTypes == 0 || fields.size() < subTypes + 1)
                return op.invalidArguments();

            // The category's flags are stored together or not at all; a project
            // without its rows cannot store them.
            if (!op.begin())
                return op.failStatement();
            QSqlQuery query = op.query();
            for (int subType = 1; subType <= subTypes; ++subType) {
                if (!op.exec(query,
                             "UPDATE AuditingPreferences SET isSelected = :IsSelected "
                             "WHERE ProjectId = :ProjectID AND Type = :ActivityType AND subType = "
                             ":subType",
                             {{":IsSelected", fields[subType]},
                              {":ProjectID", projectId},
                              {":ActivityType", category},
                              {":subType", subType}}) ||
                    query.numRowsAffected() != 1)
                    return op.failStatement();
            }
            if (!op.commit())
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::getAuditingPreferences(Command &command)
{
    return getAuditingPreferencesOf(command, GeneralUtilities::projectParameters().projectId());
}

int DatabaseManager::getAuditingPreferencesOf(Command &command, int projectId)
{
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in getAuditingPreferences"),
        [&](DatabaseOperation &op) -> int {
            QSqlQuery query = op.query();
            if (!op.exec(query,
                         "SELECT IsSelected FROM AuditingPreferences WHERE ProjectID = :ProjectID "
                         "AND AuditingPreferences.Type = :Type ORDER BY SubType",
                         {{":ProjectID", projectId}, {":Type", command.arguments().toInt()}}))
                return op.failStatement();
            QString flags;
            while (query.next())
                appendField(flags, query.value(0).toString());
            command.setResult(flags);
            return 0;
        });
}

int DatabaseManager::addScript(Command command)
{
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("addScript")),
        [&](DatabaseOperation &op) -> int {
            if (command.arguments().isEmpty())
                return op.invalidArguments();
            const QString name = storedScriptName(command.arguments());
            const qint64 existing = op.count(CountScript, {{":ScriptName", name}});
            if (existing < 0)
                return op.failStatement();
            if (existing == 1)
                return 0;
            QSqlQuery query = op.query();
            if (!op.exec(query, "INSERT INTO Script (ScriptName) VALUES (:ScriptName)",
                         {{":ScriptName", name}}))
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::deleteScript(Command command)
{
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_deleteScript"),
        [&](DatabaseOperation &op) -> int {
            if (command.arguments().isEmpty())
                return op.invalidArguments();
            QSqlQuery query = op.query();
            if (!op.exec(query, "DELETE FROM Script WHERE ScriptName = :ScriptName;",
                         {{":ScriptName", storedScriptName(command.arguments())}}))
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::editScript(Command command)
{
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("editScript")),
        [&](DatabaseOperation &op) -> int {
            const QStringList fields = FieldList::split(command.arguments());
            if (fields.size() != 2)
                return op.invalidArguments();
            const QString current = storedScriptName(fields[0]);
            const QString renamed = storedScriptName(fields[1]);
            const qint64 existing = op.count(CountScript, {{":ScriptName", current}});
            if (existing < 0)
                return op.failStatement();
            if (existing != 1)
                return op.invalidArguments();
            QSqlQuery query = op.query();
            if (!op.exec(
                    query,
                    "UPDATE Script SET ScriptName  = :NewScriptName WHERE scriptName = :ScriptName",
                    {{":NewScriptName", renamed}, {":ScriptName", current}}) ||
                query.numRowsAffected() != 1)
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::getScriptList(Command &command)
{
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing getScriptList"),
        [&](DatabaseOperation &op) -> int {
            QSqlQuery query = op.query();
            if (!op.exec(query, "SELECT ScriptName FROM Script"))
                return op.failStatement();
            QString names;
            while (query.next())
                appendField(names, query.value(0).toString());
            command.setResult(names.replace(QStringLiteral("\\'"), QStringLiteral("'")));
            return 0;
        });
}
