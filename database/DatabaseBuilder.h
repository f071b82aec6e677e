#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class ProjectParameters;

// Makes a new project database from the schema and seed SQL files that ship
// with the program ("schema.sql" and "seed.sql"). Used by the builder program
// ovexa-dbbuild; the program itself never creates tables.
namespace DatabaseBuilder {

// The schema's version, stored as the file's `user_version`: the program opens
// only files of this version.
constexpr int SchemaVersion = 1;

// Builds the file at `outputPath` from the SQL files in `sqlDirectory`. The
// project settings' column defaults are taken from `defaults`; the built-in
// administrator "admin" gets a hash of `adminPassword`. The file is built
// under a temporary name beside `outputPath` and renamed at the end, so a
// failure leaves nothing behind. An existing `outputPath` is never replaced.
// SQL files that make no table, or that store the administrator's password
// nowhere (no statement with {{AdminPasswordHash}}), make no file.
// Returns the empty text on success, else what went wrong.
QString build(const QString &sqlDirectory, const QString &outputPath, const QString &adminPassword,
              const ProjectParameters &defaults);

// The statements of an SQL text: split at ";" outside quotes, comments
// removed, empty statements dropped.
QStringList splitStatements(const QString &sql);

// Replaces every {{Name}} with literals[Name]; `error` names an unknown one.
QString fillPlaceholders(const QString &sql, const QHash<QString, QString> &literals,
                         QString *error);

// An SQL text literal: the text in single quotes, quotes doubled.
QString textLiteral(const QString &text);

} // namespace DatabaseBuilder
