/*
 * Makes a new project database file from schema.sql and seed.sql. Each file is split into
 * statements, and {{Name}} placeholders are filled with SQL literals taken from the project
 * defaults and the hashed administrator password. All statements run in one transaction on a
 * temporary file beside the target. The temporary file is renamed into place only after tables
 * exist, a statement has stored the password hash, and the commit succeeded. Every function
 * returns the empty text on success and a message otherwise; on failure the target path is not
 * created.
 */
#include "database/DatabaseBuilder.h"

#include "database/PasswordHash.h"
#include "request/command/Command.h"
#include "request/command/ProjectRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUuid>

namespace DatabaseBuilder {

// Splits on semicolons outside quotes and drops comments. "CREATE TABLE a(x); -- note\nINSERT INTO
// a VALUES('x;y')" gives two statements, and the second keeps 'x;y'.
QStringList splitStatements(const QString &sql)
{
    QStringList statements;
    QString current;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted text or name; a doubled quote stays inside it.
            current += c;
            for (++i; i < n; ++i) {
                current += sql[i];
                if (sql[i] == c) {
                    // A doubled quote such as 'it''s' is copied whole and does not end the quoted
                    // text.
                    if (i + 1 < n && sql[i + 1] == c) {
                        current += sql[++i];
                        continue;
                    }
                    break;
                }
            }
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // The loop stops on the newline, which the for step then skips; a newline is added in
            // its place so the words on either side stay apart.
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char('\n');
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            i += 2;
            while (i < n &&
                   !(sql[i] == QLatin1Char('*') && i + 1 < n && sql[i + 1] == QLatin1Char('/')))
                ++i;
            ++i;
            current += QLatin1Char(' ');
        } else if (c == QLatin1Char(';')) {
            // Empty statements such as those between ";;" are not kept.
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The last statement needs no closing semicolon.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

QString fillPlaceholders(const QString &sql, const QHash<QString, QString> &literals,
                         QString *error)
{
    // Quoting is not considered, so a {{Name}} inside a quoted literal is replaced too. Values go
    // in as they are and must already be SQL literals, e.g. "VALUES({{LogoutTime}})" with "30"
    // gives "VALUES(30)".
    static const QRegularExpression placeholder(QStringLiteral(R"(\{\{(\w+)\}\})"));
    QString result;
    qsizetype last = 0;
    auto matches = placeholder.globalMatch(sql);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString name = match.captured(1);
        const auto found = literals.constFind(name);
        // An unknown name gives the empty text; callers must test the error, not the result.
        if (found == literals.constEnd()) {
            if (error)
                *error = QStringLiteral("unknown placeholder {{%1}}").arg(name);
            return QString();
        }
        result += QStringView(sql).mid(last, match.capturedStart() - last);
        result += found.value();
        last = match.capturedEnd();
    }
    result += QStringView(sql).mid(last);
    return result;
}

QString textLiteral(const QString &text)
{
    QString quoted = text;
    // "O'Brien" becomes 'O''Brien'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {

QHash<QString, QString> placeholderValues(const ProjectParameters &p, const QString &adminPassword)
{
    // Numbers and flags go in unquoted (a flag as 1 or 0); texts go through textLiteral.
    const auto number = [](int value) { return QString::number(value); };
    const auto flag = [](bool value) { return QString::number(value ? 1 : 0); };
    return {
        {QStringLiteral("PollingDuration"), number(p.pollingDuration())},
        {QStringLiteral("TimeOutDuration"), number(p.timeOutDuration())},
        {QStringLiteral("NewDeviceDuration"), number(p.newDeviceDuration())},
        {QStringLiteral("RecentDeviceDuration"), number(p.recentDeviceDuration())},
        {QStringLiteral("PurgingDuration"), number(p.purgingDuration())},
        {QStringLiteral("DeviceDefaultUserName"), textLiteral(p.deviceDefaultUserName())},
        {QStringLiteral("DeviceDefaultPassword"), textLiteral(p.deviceDefaultPassword())},
        {QStringLiteral("LogoutTime"), number(p.logoutTime())},
        {QStringLiteral("ShowWarning"), flag(p.showWarning())},
        {QStringLiteral("OfflineStatus"), flag(p.offlineStatus())},
        {QStringLiteral("FirmwareUpdateStatus"), flag(p.firmwareUpdateStatus())},
        {QStringLiteral("DeviceConfigurationStatus"), flag(p.deviceConfigurationStatus())},
        {QStringLiteral("OtherSettingsStatus"), flag(p.otherSettingsStatus())},
        {QStringLiteral("RemoveDeviceWarning"), flag(p.removeDeviceWarning())},
        {QStringLiteral("RestoreDeviceWarning"), flag(p.restoreDeviceWarning())},
        {QStringLiteral("RestartDeviceWarning"), flag(p.restartDeviceWarning())},
        // The login dialog sends a "|" of a password as the long escape, so the
        // stored hash is of that form.
        {QStringLiteral("AdminPasswordHash"),
         textLiteral(PasswordHash::make(FieldList::escapeLong(adminPassword)))},
    };
}

QString readFile(const QString &path, QString *text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    *text = QString::fromUtf8(file.readAll());
    return QString();
}

// Whether the statements made a table. A file without one would still open,
// and fail only at the program's first statement.
QString checkTablesMade(QSqlQuery &query)
{
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")) ||
        !query.next())
        return QStringLiteral("cannot read the new file's tables: %1")
            .arg(query.lastError().text());
    // Zero tables means the statements ran but created nothing usable.
    if (query.value(0).toInt() == 0)
        return QStringLiteral("schema.sql and seed.sql make no table; no database is made");
    return QString();
}

// Runs every statement of the SQL files on `db`, in one transaction.
QString runFiles(QSqlDatabase &db, const QStringList &paths, const QHash<QString, QString> &values)
{
    static const QString adminPlaceholder = QStringLiteral("{{AdminPasswordHash}}");
    bool adminStored = false;
    QSqlQuery query(db);
    // The journal mode and user_version are set before the transaction begins. SQLite does not
    // change the journal mode inside a transaction. An early return leaves the transaction open;
    // build then closes the connection and the temporary file is removed.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !query.exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)) ||
        !db.transaction())
        return QStringLiteral("cannot prepare the new file: %1").arg(query.lastError().text());
    for (const QString &path : paths) {
        QString sql;
        if (const QString error = readFile(path, &sql); !error.isEmpty())
            return error;
        for (const QString &statement : splitStatements(sql)) {
            // Tested on the statement before filling, while the placeholder is still visible in
            // it.
            adminStored = adminStored || statement.contains(adminPlaceholder);
            QString error;
            const QString filled = fillPlaceholders(statement, values, &error);
            if (!error.isEmpty())
                return QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), error);
            // The unfilled text is quoted, so the message shows placeholders rather than the
            // values filled in.
            if (!query.exec(filled))
                return QStringLiteral("%1: %2\nin: %3")
                    .arg(QFileInfo(path).fileName(), query.lastError().text(), statement.left(200));
        }
    }
    if (const QString error = checkTablesMade(query); !error.isEmpty())
        return error;
    // The password the builder was given would be in no row: nobody could
    // log in to the new file.
    if (!adminStored)
        return QStringLiteral("no statement stores the administrator's password (%1); no "
                              "database is made")
            .arg(adminPlaceholder);
    // The finished query leaves no statement active when the commit runs.
    query.finish();
    if (!db.commit())
        return QStringLiteral("cannot commit: %1").arg(db.lastError().text());
    return QString();
}

} // namespace

QString build(const QString &sqlDirectory, const QString &outputPath, const QString &adminPassword,
              const ProjectParameters &defaults)
{
    if (adminPassword.isEmpty())
        return QStringLiteral("the administrator password is empty");
    const QFileInfo output(outputPath);
    // An existing file is never overwritten.
    if (output.exists())
        return QStringLiteral("%1 exists already; it is left as it is").arg(outputPath);
    if (!output.absoluteDir().exists())
        return QStringLiteral("the folder of %1 does not exist").arg(outputPath);
    const QStringList files = {QDir(sqlDirectory).filePath(QStringLiteral("schema.sql")),
                               QDir(sqlDirectory).filePath(QStringLiteral("seed.sql"))};

    // Created beside the target so the final rename stays in one folder. SQLite takes the empty
    // file as a new database.
    QTemporaryFile temporary(output.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return QStringLiteral("cannot create a file beside %1: %2")
            .arg(outputPath, temporary.errorString());
    temporary.close();

    // A fresh name keeps this connection apart from any other the process holds.
    const QString connectionName =
        QStringLiteral("ovexa-dbbuild-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    {
        // The handle lives in this block so that no copy remains when removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(temporary.fileName());
        if (!db.open())
            error = QStringLiteral("cannot open the new file: %1").arg(db.lastError().text());
        else
            error = runFiles(db, files, placeholderValues(defaults, adminPassword));
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    if (!error.isEmpty())
        return error;

    // rename() refuses an existing target, so a file that appeared meanwhile
    // is not replaced either.
    if (!temporary.rename(output.absoluteFilePath()))
        return QStringLiteral("cannot create %1: %2").arg(outputPath, temporary.errorString());
    // Without this, the QTemporaryFile destructor would delete the renamed database.
    temporary.setAutoRemove(false);
    return QString();
}

} // namespace DatabaseBuilder
