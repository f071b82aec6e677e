/*
 * Runs each database operation inside a frame that takes the shared connection from
 * CreateConnection and holds its recursive lock for the object's whole lifetime. Statements pass
 * through exec, which prepares, binds and executes them, and notes whether a failure came from a
 * locked or a damaged file. The failure exits turn that note and the operation's text into a
 * stamped error part in the Command and return the code. Transactions nest per thread through a
 * depth counter: the outermost level uses BEGIN IMMEDIATE, COMMIT and ROLLBACK, and inner levels
 * use named savepoints. The destructor rolls back any level left open.
 */
#include "database/DatabaseOperation.h"

#include "database/CreateConnection.h"
#include "request/command/Command.h"
#include "request/command/Enumerations.h"

#include <QDebug>
#include <QSqlError>

namespace {
// Open savepoints of the calling thread's connection.
thread_local int savepointDepth = 0;

// The name depends only on the depth, so a level's begin, release and rollback all agree. Depth 2,
// for example, gives "ovexa_sp2".
QString savepointName(int depth)
{
    return QStringLiteral("ovexa_sp%1").arg(depth);
}
} // namespace

// The members are set up in declaration order, so the mutex is locked before the database handle
// is copied. Because members are destroyed in reverse order, the handle is dropped before the lock
// is released.
DatabaseOperation::DatabaseOperation(Command *command, QString failureText)
    : m_connection(CreateConnection::instance()), m_locker(&m_connection->mutex()),
      m_database(m_connection->database()), m_command(command),
      m_failureText(std::move(failureText))
{
}

// The rollback runs while the lock is still held.
DatabaseOperation::~DatabaseOperation()
{
    if (m_savepoint)
        rollback();
}

int DatabaseOperation::openCheck()
{
    if (m_database.isOpen())
        return 0;
    // An empty connection failure text falls back to the generic not-open text.
    const QString failure = m_connection->failure();
    return fail(ErrorCode::DatabaseNotOpen,
                failure.isEmpty() ? QString::fromLatin1(ErrorText::DatabaseNotOpen) : failure);
}

ComparedMac::OtherForms &DatabaseOperation::otherMacForms()
{
    return m_connection->otherMacForms();
}

QSqlQuery DatabaseOperation::query()
{
    return QSqlQuery(m_database);
}

// Every failure path records the error's meaning before returning false, so a later failStatement
// can choose its text.
bool DatabaseOperation::exec(QSqlQuery &query, const QString &sql, const BindingList &values)
{
    if (!query.prepare(sql)) {
        noteFailure(query.lastError());
        qDebug().noquote() << "Database: prepare failed:" << query.lastError().text();
        return false;
    }
    for (const auto &[name, value] : values)
        query.bindValue(QString::fromLatin1(name), value);
    if (!query.exec()) {
        noteFailure(query.lastError());
        qDebug().noquote() << "Database: statement failed:" << query.lastError().text();
        return false;
    }
    return true;
}

// A value of 0 can mean either no row or a real count of zero. Only -1 signals a failed statement.
qint64 DatabaseOperation::count(const char *sql, Bindings values)
{
    QSqlQuery q = query();
    if (!exec(q, sql, values))
        return -1;
    return q.next() ? q.value(0).toLongLong() : 0;
}

int DatabaseOperation::fail(int code, const QString &text)
{
    return writeError(m_command, code, text);
}

// With a null Command, nothing is written and only the code is returned.
int DatabaseOperation::writeError(Command *command, int code, const QString &text)
{
    if (command) {
        ErrorInfo error;
        error.setCode(code);
        error.setDescription(text);
        stampError(error);
        command->setErrorInfo(error);
        validateCommand(*command);
    }
    return code;
}

// A damaged file outranks a busy one, and both outrank the operation's own text.
int DatabaseOperation::failStatement()
{
    if (m_damaged)
        return fail(ErrorCode::StatementFailed, QString::fromLatin1(ErrorText::DatabaseDamaged));
    return fail(ErrorCode::StatementFailed,
                m_busy ? QString::fromLatin1(ErrorText::DatabaseBusy) : m_failureText);
}

void DatabaseOperation::noteFailure(const QSqlError &error)
{
    // The flags only ever turn on. One busy failure marks the rest of the operation, even if later
    // statements fail for other reasons.
    m_busy = m_busy || isBusy(error);
    m_damaged = m_damaged || isDamaged(error);
}

bool DatabaseOperation::isDamaged(const QSqlError &error)
{
    // Extended result codes keep the primary code in the low byte. For example, 261 & 0xff gives
    // 5.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 11 || code == 26; // SQLITE_CORRUPT, SQLITE_NOTADB
}

bool DatabaseOperation::isBusy(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 5 || code == 6; // SQLITE_BUSY, SQLITE_LOCKED
}

int DatabaseOperation::invalidArguments()
{
    return fail(ErrorCode::InvalidArgument, QStringLiteral("Invalid Arguments"));
}

// Calling begin() twice on one operation keeps a single level. On a thread whose outer operation
// is already at depth 1, this issues "SAVEPOINT ovexa_sp2". The depth counters move only after the
// statement succeeds.
bool DatabaseOperation::begin()
{
    if (m_savepoint)
        return true;
    QSqlQuery q = query();
    const int depth = savepointDepth + 1;
    if (!exec(q, depth == 1 ? QStringLiteral("BEGIN IMMEDIATE")
                            : QStringLiteral("SAVEPOINT ") + savepointName(depth)))
        return false;
    savepointDepth = depth;
    m_savepoint = depth;
    return true;
}

// A failed COMMIT or RELEASE is followed by a rollback, so the level never stays open.
bool DatabaseOperation::commit()
{
    if (!m_savepoint)
        return true;
    QSqlQuery q = query();
    if (!exec(q, m_savepoint == 1
                     ? QStringLiteral("COMMIT")
                     : QStringLiteral("RELEASE SAVEPOINT ") + savepointName(m_savepoint))) {
        rollback();
        return false;
    }
    savepointDepth = m_savepoint - 1;
    m_savepoint = 0;
    return true;
}

// ROLLBACK TO leaves the savepoint open, so a RELEASE follows it. The depth counters are reset
// even when these statements fail.
void DatabaseOperation::rollback()
{
    if (!m_savepoint)
        return;
    QSqlQuery q = query();
    const QString name = savepointName(m_savepoint);
    const bool rolledBack = m_savepoint == 1
                                ? exec(q, QStringLiteral("ROLLBACK"))
                                : exec(q, QStringLiteral("ROLLBACK TO SAVEPOINT ") + name) &&
                                      exec(q, QStringLiteral("RELEASE SAVEPOINT ") + name);
    if (!rolledBack)
        qDebug() << "Database: rollback failed";
    // A row that a rolled-back update had rewritten holds its old form again.
    otherMacForms().reset();
    savepointDepth = m_savepoint - 1;
    m_savepoint = 0;
}

void DatabaseOperation::stampError(ErrorInfo &error)
{
    error.setErrorDateTime(currentTimeStamp());
    error.setErrorTypeId(ErrorType::Default);
    error.setModuleTypeId(ModuleType::Database);
}
