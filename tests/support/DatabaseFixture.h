#pragma once

// One fixture database per test program: made by the database builder
// program from the shipped SQL files, exactly as scripts/run makes it, in a
// temporary program directory.

#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"
#include "database/CreateConnection.h"
#include "database/DatabaseController.h"
#include "request/command/Command.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

class DatabaseFixture
{
public:
    static constexpr const char *AdminPassword = "fixture-Admin-1";

    // Runs ovexa-dbbuild; the empty text on success, else its output. The SQL
    // files are those of `sqlFolder` when given (the string table stays the
    // shipped one), else the shipped ones.
    static QString runBuilder(const QString &output, const QString &password,
                              const QString &sqlFolder = QString())
    {
        const QString shipped = QStringLiteral(OVEXA_SOURCE_DIR "/data");
        QProcess builder;
        builder.start(QStringLiteral(OVEXA_BINARY_DIR "/dist/ovexa-dbbuild"),
                      {QStringLiteral("--sql"), sqlFolder.isEmpty() ? shipped : sqlFolder,
                       QStringLiteral("--strings"), shipped, QStringLiteral("--output"), output,
                       QStringLiteral("--admin-password-stdin")});
        if (!builder.waitForStarted(10000))
            return QStringLiteral("builder did not start: ") + builder.errorString();
        builder.write(password.toUtf8() + '\n');
        builder.closeWriteChannel();
        if (!builder.waitForFinished(60000))
            return QStringLiteral("builder did not finish");
        if (builder.exitStatus() != QProcess::NormalExit || builder.exitCode() != 0)
            return QStringLiteral("builder exit %1: ").arg(builder.exitCode()) +
                   QString::fromUtf8(builder.readAllStandardError());
        return QString();
    }

    // Overwrites the first page of `table` and of each of its indexes in the
    // database file at `path` with bytes no page holds, as a failing disk
    // leaves them; the file's header and schema stay readable. False when no
    // page is found.
    static bool damageTable(const QString &path, const QString &table)
    {
        const QString name = QUuid::createUuid().toString();
        QList<qint64> pages;
        qint64 pageSize = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery query(db);
                query.prepare(QStringLiteral(
                    "SELECT rootpage FROM sqlite_master WHERE tbl_name = ? AND rootpage > 1"));
                query.addBindValue(table);
                if (query.exec())
                    while (query.next())
                        pages << query.value(0).toLongLong();
                if (query.exec(QStringLiteral("PRAGMA page_size")) && query.next())
                    pageSize = query.value(0).toLongLong();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        QFile file(path);
        if (pages.isEmpty() || pageSize <= 0 || !file.open(QIODevice::ReadWrite))
            return false;
        for (const qint64 page : std::as_const(pages))
            if (!file.seek((page - 1) * pageSize) ||
                file.write(QByteArray(int(pageSize), '\xff')) != pageSize)
                return false;
        return true;
    }

    // Makes the program directory with its string table and database, points
    // the program at it and opens a separate connection for the checks.
    bool setUp()
    {
        if (!m_dir.isValid())
            return false;
        if (!QFile::copy(QStringLiteral(OVEXA_SOURCE_DIR "/data/Ovexa.xml"),
                         m_dir.filePath(QStringLiteral("Ovexa.xml"))))
            return false;
        const QString error = runBuilder(m_dir.filePath(QStringLiteral("orvanevexa.db")),
                                         QLatin1String(AdminPassword));
        if (!error.isEmpty()) {
            qWarning().noquote() << error;
            return false;
        }
        AppPaths::setDirectory(m_dir.path());
        CreateConnection::deleteInstance();
        m_checkName = QUuid::createUuid().toString();
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_checkName);
        check.setDatabaseName(m_dir.filePath(QStringLiteral("orvanevexa.db")));
        return check.open();
    }

    void tearDown()
    {
        CreateConnection::deleteInstance();
        QSqlDatabase::database(m_checkName, false).close();
        QSqlDatabase::removeDatabase(m_checkName);
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(QString());
    }

    QString directory() const { return m_dir.path(); }

    // Direct statements on the fixture file, for arranging and checking.
    QSqlQuery run(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery query(QSqlDatabase::database(m_checkName, false));
        if (!query.prepare(sql))
            qWarning().noquote() << "check prepare:" << query.lastError().text() << sql;
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            qWarning().noquote() << "check exec:" << query.lastError().text() << sql;
        return query;
    }

    QVariant value(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery query = run(sql, values);
        return query.next() ? query.value(0) : QVariant();
    }

    int count(const QString &sql, const QVariantList &values = {}) const
    {
        return value(sql, values).toInt();
    }

    // Creates a project (which becomes the current one); its id, 0 on failure.
    static int makeProject(const QString &name)
    {
        Command c = command(name);
        if (DatabaseController().createProject(c) != 0)
            return 0;
        return GeneralUtilities::projectParameters().projectId();
    }

    // Makes `id` the current project, every other setting at its default.
    static void useProject(int id)
    {
        ProjectParameters p;
        p.setProjectId(id);
        GeneralUtilities::setProjectParameters(p);
    }

    // A request with the given "|"-joined arguments.
    static Command command(const QString &arguments)
    {
        Command c;
        c.setArguments(arguments);
        return c;
    }

private:
    QTemporaryDir m_dir;
    QString m_checkName;
};
