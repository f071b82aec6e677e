#pragma once

#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

class Command;
class CreateConnection;
class ErrorInfo;
namespace ComparedMac {
class OtherForms;
}
class QSqlError;

// The frame that every DatabaseManager operation runs in, in one place:
//
//     int DatabaseManager::someOperation(Command &command)
//     {
//         return DatabaseOperation::run(&command, QStringLiteral("Error in someOperation"),
//                                       [&](DatabaseOperation &op) -> int {
//             QSqlQuery query = op.query();      // 501 was returned before this
//             if (!op.exec(query, "SELECT ... WHERE X = :X", {{":X", value}}))
//                 return op.failStatement();     // 502 with the operation's text
//             ...
//             return 0;
//         });
//     }
//
// The object holds the connection's recursive lock from its construction to
// its destruction, so a query object declared after it is finished and
// destroyed while the lock is still held. A transaction begun through it and
// not committed is rolled back when it goes out of scope.
class DatabaseOperation
{
public:
    using Bindings = std::initializer_list<std::pair<const char *, QVariant>>;
    using BindingList = QList<std::pair<const char *, QVariant>>;

    // `command` (may be null) receives the error part of a failure; it is the
    // caller's Command for operations that take it by reference and the
    // operation's own copy for those that take it by copy. `failureText` is the
    // operation's text for 502.
    explicit DatabaseOperation(Command *command, QString failureText = QString());
    ~DatabaseOperation();

    DatabaseOperation(const DatabaseOperation &) = delete;
    DatabaseOperation &operator=(const DatabaseOperation &) = delete;

    // The prologue of every operation: takes the connection's lock, checks
    // that the connection is open and runs `work` with the operation, whose
    // result is the operation's. On a closed connection `work` does not run:
    // the error part (501) is in the Command and `closed` answers with the
    // code (the plain code unless given).
    template <typename Work> static int run(Command *command, QString failureText, Work &&work)
    {
        return run(command, std::move(failureText), std::forward<Work>(work),
                   [](int code) { return code; });
    }
    template <typename Work, typename Closed>
    static auto run(Command *command, QString failureText, Work &&work, Closed &&closed)
    {
        DatabaseOperation op(command, std::move(failureText));
        if (const int code = op.openCheck())
            return closed(code);
        return work(op);
    }
    // An operation that writes no error part.
    template <typename Work> static int run(std::nullptr_t, Work &&work)
    {
        return run(nullptr, QString(), std::forward<Work>(work));
    }

    // 0 when the connection is open; 501 with the connection failure text
    // (the cause when the file was refused at set-up) written into the
    // Command otherwise.
    int openCheck();

    // A query object on the calling thread's connection.
    QSqlQuery query();
    // The file's rows whose MAC address is in another form than the stored one.
    ComparedMac::OtherForms &otherMacForms();
    // The calling thread's connection (for a caller's QSqlQueryModel).
    QSqlDatabase connection() const { return m_database; }

    // Prepares `sql` (named placeholders), binds every value under its
    // placeholder's name and executes it. False when any step fails; the
    // driver's text goes to the debug output (it never holds bound values).
    bool exec(QSqlQuery &query, const QString &sql, const BindingList &values);
    bool exec(QSqlQuery &query, const QString &sql, Bindings values = {})
    {
        return exec(query, sql, BindingList(values));
    }
    bool exec(QSqlQuery &query, const char *sql, Bindings values = {})
    {
        return exec(query, QString::fromLatin1(sql), BindingList(values));
    }
    bool exec(QSqlQuery &query, const char *sql, const BindingList &values)
    {
        return exec(query, QString::fromLatin1(sql), values);
    }

    // Executes a statement that yields one number (a count) and reads column 0
    // of its first row as an integer, 0 when there is no row. -1 when the
    // statement fails.
    qint64 count(const char *sql, Bindings values = {});

    // Error exits: stamp an error part with `code` and `text`, write it into
    // the Command and return `code`.
    int fail(int code, const QString &text);
    // 502 with the operation's failure text; with the damaged-file text when
    // a statement met a damaged page, or with a text that says the database
    // is busy when a statement waited in vain for another program.
    int failStatement();
    // 451 "Invalid Arguments".
    int invalidArguments();

    // Starts a transaction, or a nested one (a savepoint) when this thread has
    // one open already. commit() makes it permanent; a transaction neither
    // committed nor rolled back is rolled back by the destructor.
    //
    // The outermost one begins IMMEDIATE, so that it waits (briefly) for
    // another program's write instead of failing when it first writes; every
    // read of the operation must be finished before it begins, since a read
    // left open would pin an old snapshot that cannot become a write.
    bool begin();
    bool commit();
    void rollback();

    // Error time, type 1 and module 4 (database) on an error part.
    static void stampError(ErrorInfo &error);
    // Writes a stamped error part with `code` and `text` into `command` (may
    // be null) and returns `code`; for failures found outside an operation.
    static int writeError(Command *command, int code, const QString &text);
    // The driver's error says another connection holds the lock.
    static bool isBusy(const QSqlError &error);
    // The driver's error says the file is damaged or is not a database (a
    // page the check at connection time did not read).
    static bool isDamaged(const QSqlError &error);

private:
    // Keeps what a failed statement's error says about the file.
    void noteFailure(const QSqlError &error);

    CreateConnection *m_connection;
    QMutexLocker<QRecursiveMutex> m_locker; // taken before, released after every handle

    QSqlDatabase m_database;
    Command *m_command;
    QString m_failureText;
    int m_savepoint = 0;    // depth of this operation's open savepoint, 0 = none
    bool m_busy = false;    // a statement failed because the file was locked
    bool m_damaged = false; // a statement failed on a damaged page
};
