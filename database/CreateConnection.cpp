#include "database/CreateConnection.h"

#include "app/base/AppPaths.h"
#include "database/DatabaseBuilder.h"
#include "database/DatabaseOperation.h"
#include "request/command/Enumerations.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QThreadStorage>
#include <QUrl>
#include <QUuid>

#include <atomic>

namespace {
std::atomic<CreateConnection *> connectionInstance{nullptr};
QMutex instanceMutex; // creation and deletion only

// Opens a connection named `name` on the file at `path`; up to three
// attempts. The file must exist already: the program never creates the
// database, so "mode=rw" keeps SQLite from making an empty file and a missing
// database is a closed connection (501), not a file without tables.
QSqlDatabase openConnection(const QString &name, const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(QStringLiteral("mode=rw"));
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1")
                             .arg(CreateConnection::BusyTimeoutMs));
    for (int attempt = 0; attempt < 3 && !db.isOpen(); ++attempt)
        db.open();
    return db;
}

// A damaged, foreign or read-only file otherwise shows up later as unrelated
// statement failures, so it is tried once here: it must be of our schema, its
// users must read and a write transaction must begin. The empty text when it
// passes, else the cause for the user; the driver's own text is logged once.
QString checkFile(QSqlDatabase &db, const QString &path)
{
    const auto refuse = [&](const char *cause, const QString &detail) {
        qWarning().noquote() << "Database:" << path << "refused:" << cause << "-" << detail;
        return QString::fromLatin1(cause);
    };
    if (!db.isOpen())
        return refuse(ErrorText::DatabaseNotOpen, db.lastError().text());
    // SQLite takes an empty file for a database without tables; it is one
    // that lost its contents, not another program's.
    if (QFileInfo(path).size() == 0)
        return refuse(ErrorText::DatabaseEmpty, QStringLiteral("0 bytes"));
    if (!QFileInfo(path).isWritable())
        return refuse(ErrorText::DatabaseReadOnly, QStringLiteral("no write access"));
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return refuse(ErrorText::DatabaseDamaged, query.lastError().text());
    if (query.value(0).toInt() != DatabaseBuilder::SchemaVersion)
        return refuse(ErrorText::DatabaseForeign,
                      QStringLiteral("user_version %1").arg(query.value(0).toInt()));
    query.finish();
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM ProjectUsers")) || !query.next())
        return refuse(ErrorText::DatabaseDamaged, query.lastError().text());
    query.finish();
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        // Another program writing just now says nothing about the file.
        if (DatabaseOperation::isBusy(query.lastError()))
            return QString();
        return refuse(ErrorText::DatabaseReadOnly, query.lastError().text());
    }
    query.exec(QStringLiteral("ROLLBACK"));
    return QString();
}

// Removing a connection destroys its driver, which closes it. It may run in
// another thread than the connection's own, so no handle is fetched first.
void dropConnection(const QString &name)
{
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
}
} // namespace

// The connections of the threads other than the owner thread. Its own mutex is
// a leaf lock: nothing else is taken while it is held.
struct ThreadConnections
{
    QMutex mutex;
    bool alive = true;
    QHash<QThread *, QString> names;
    int count = 0;
};

namespace {
// Lives in the thread storage of a thread other than the owner thread and
// removes that thread's connection when the thread ends.
struct ThreadConnectionGuard
{
    std::weak_ptr<ThreadConnections> registry;
    QThread *thread = nullptr;
    QString name;

    ~ThreadConnectionGuard()
    {
        const std::shared_ptr<ThreadConnections> connections = registry.lock();
        if (!connections)
            return;
        QMutexLocker locker(&connections->mutex);
        // A deleted instance removed its connections already.
        if (!connections->alive)
            return;
        if (connections->names.value(thread) == name)
            connections->names.remove(thread);
        dropConnection(name);
    }
};

QThreadStorage<ThreadConnectionGuard *> &threadGuards()
{
    static QThreadStorage<ThreadConnectionGuard *> guards;
    return guards;
}
} // namespace

CreateConnection::CreateConnection() : m_threadConnections(std::make_shared<ThreadConnections>()) {}

CreateConnection *CreateConnection::instance()
{
    CreateConnection *connection = connectionInstance.load(std::memory_order_acquire);
    if (connection)
        return connection;
    createInstance();
    return connectionInstance.load(std::memory_order_acquire);
}

bool CreateConnection::createInstance()
{
    QMutexLocker locker(&instanceMutex);
    if (connectionInstance.load(std::memory_order_acquire))
        return true;

    auto *connection = new CreateConnection;
    connection->m_connectionName = QUuid::createUuid().toString(QUuid::WithoutBraces);
    connection->m_databasePath = AppPaths::database();
    connection->m_ownerThread = QThread::currentThread();
    qDebug().noquote() << "DB Path : " + connection->m_databasePath;
    connection->m_database =
        openConnection(connection->m_connectionName, connection->m_databasePath);
    connection->m_failure = checkFile(connection->m_database, connection->m_databasePath);
    if (!connection->m_failure.isEmpty())
        connection->m_database.close();
    // Whether the connection opened is not reported here: every operation
    // checks it and answers 501 while it is closed.
    connectionInstance.store(connection, std::memory_order_release);
    return true;
}

void CreateConnection::deleteInstance()
{
    QMutexLocker locker(&instanceMutex);
    delete connectionInstance.exchange(nullptr);
}

CreateConnection::~CreateConnection()
{
    QMutexLocker locker(&m_mutex);
    m_database.close();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);

    QMutexLocker registryLocker(&m_threadConnections->mutex);
    for (const QString &name : std::as_const(m_threadConnections->names))
        dropConnection(name);
    m_threadConnections->names.clear();
    m_threadConnections->alive = false;
}

QSqlDatabase CreateConnection::database()
{
    QMutexLocker locker(&m_mutex);
    QThread *thread = QThread::currentThread();
    if (thread == m_ownerThread)
        return m_database;
    if (!m_failure.isEmpty())
        return QSqlDatabase(); // never open: the file was refused

    QString name;
    {
        QMutexLocker registryLocker(&m_threadConnections->mutex);
        name = m_threadConnections->names.value(thread);
        if (name.isEmpty()) {
            name = m_connectionName + QStringLiteral("-") +
                   QString::number(++m_threadConnections->count);
            m_threadConnections->names.insert(thread, name);
        } else {
            return QSqlDatabase::database(name, false);
        }
    }
    QSqlDatabase db = openConnection(name, m_databasePath);
    auto *guard = new ThreadConnectionGuard;
    guard->registry = m_threadConnections;
    guard->thread = thread;
    guard->name = name;
    // Replaces (and deletes) the guard an earlier instance left in this thread.
    threadGuards().setLocalData(guard);
    return db;
}
