#pragma once

#include "database/ComparedMac.h"

#include <QRecursiveMutex>
#include <QSqlDatabase>
#include <QString>

#include <memory>

class QThread;
struct ThreadConnections;

// The process-wide owner of the project database connection and of the
// recursive lock that serialises every statement of the process.
//
// Qt allows a connection to be used only by the thread that opened it, so the
// thread that creates the instance gets the main connection and every other
// thread that runs a statement gets its own connection to the same file, made
// on its first statement and removed when that thread ends. All of them are
// used only under mutex(): no two statements of the process ever run at once.
class CreateConnection
{
public:
    virtual ~CreateConnection();

    // The instance; created on first use. Takes no lock once it exists.
    static CreateConnection *instance();
    // Creates the instance when there is none; true in every case.
    static bool createInstance();
    // Closes and removes every connection and clears the instance pointer, so
    // that a later instance() opens the file again (tests move the program's
    // directory between runs). Nothing may use the database meanwhile.
    static void deleteInstance();

    // A handle of the calling thread's connection. Call it with mutex() held.
    QSqlDatabase database();

    QRecursiveMutex &mutex() { return m_mutex; }
    // The name of the main connection: a new UUID per instance.
    QString connectionName() const { return m_connectionName; }
    // The file the connections open.
    QString databasePath() const { return m_databasePath; }
    // Why the file was refused at set-up (it then stays closed), else empty.
    QString failure() const { return m_failure; }
    // The file's rows whose MAC address is in another form than the stored
    // one. Use it with mutex() held.
    ComparedMac::OtherForms &otherMacForms() { return m_otherMacForms; }

    // A write waits this long for another program's write to end; the
    // process-wide lock is held meanwhile, so it stays short.
    static constexpr int BusyTimeoutMs = 300;

private:
    CreateConnection();

    QSqlDatabase m_database;
    QString m_connectionName;
    QString m_databasePath;
    QString m_failure;
    QThread *m_ownerThread = nullptr;
    QRecursiveMutex m_mutex;
    ComparedMac::OtherForms m_otherMacForms;
    std::shared_ptr<ThreadConnections> m_threadConnections;
};
