#pragma once

#include "firmware/ConnectionAdmission.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>

class HttpServer;

// The firmware file server: one thread for the life of the process that owns
// the listening HttpServer and runs its event loop (the server's sender
// threads, which it starts, serve the connections). The devices fetch
// packages and manifests of the firmware store from it over HTTP.
class FirmwareUpgradeServer : public QThread
{
    Q_OBJECT

public:
    // The one instance, created on first use.
    static FirmwareUpgradeServer *instance();
    // Deletes the instance (stopping it first); true when there was one.
    static bool deleteInstance();

    // The port the one instance listens on; 0 when there is none or it does
    // not listen. Creates nothing.
    static quint16 listeningPort();

    ~FirmwareUpgradeServer() override;

    // The port to listen on (13007; tests choose their own, 0 for any free
    // one). Set before startServer().
    void setPort(quint16 port) { listenPort = port; }
    // The port listened on while the server runs, else 0.
    quint16 port() const { return boundPort.load(); }

    // Starts the server's thread; returns once it listens (or failed to).
    void startServer();
    // Takes no more connections, aborts open ones and ends the thread; returns
    // within a few seconds even when a client stalls.
    void stopServer();

    // True while the server listens.
    bool isListening() const { return boundPort.load() != 0; }
    // Connections being served now (0 when the server does not run).
    int connectionCount();
    // Connections taken, refused and closed to make room since the server
    // started (none when it does not run).
    AdmissionCounts admissions();

protected:
    void run() override;

private:
    FirmwareUpgradeServer() = default;

    QMutex serverLock; // guards `server` between the server thread and stopServer()
    HttpServer *server = nullptr;
    quint16 listenPort = 13007;
    std::atomic<quint16> boundPort{0};
    QSemaphore ready; // released by the thread once it listens (or failed to)
};
