#pragma once

#include <QByteArray>
#include <QList>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>

// The SSDP search: sends the M-SEARCH for basic devices once through each local
// IPv4 address (in the calling GUI thread) and receives the unicast answers on
// its own thread. Failures of the socket work become error-log rows 404 to 408.
class UPnP : public QThread
{
    Q_OBJECT

public:
    static constexpr quint16 LocalPort = 20000;
    static constexpr quint16 SearchPort = 1900;
    static constexpr const char *SearchGroup = "239.255.255.250";
    static constexpr int MulticastTtl = 4;
    static constexpr int WaitMs = 2000;     // each readable or writable wait
    static constexpr int WritableWaits = 3; // before a send counts as failed (407)
    static constexpr int StopRoundMs = 100; // the stop waits at most
    static constexpr int StopRounds = 10;   // StopRounds x StopRoundMs
    static constexpr int ReceiveBufferSize = 2048;
    // What the kernel may queue for the socket while the receive thread is
    // held up (a loaded desktop, a slow debug output): a site of hundreds of
    // devices answers within the search's MX delay, each once per local
    // address. The kernel counts about 1 to 1.3 kB per queued answer and
    // doubles the value asked; its default (about 200 kB) holds some 170
    // answers, this some 6000. Without CAP_NET_ADMIN net.core.rmem_max caps it.
    static constexpr int SocketQueueBytes = 4 * 1024 * 1024;

    UPnP();
    ~UPnP() override;

    // The 121 bytes of the search request.
    static QByteArray searchRequest();

    // Sends a search and, when it went out, starts the receive thread. A start
    // while the previous search still receives ends that one first.
    void start();
    // Stops the receive thread cooperatively (the socket is shut down, which
    // wakes it) and closes the socket. When the thread is still running after
    // the stop rounds, stillRunning() answers true and the owner cuts it loose.
    void stop();
    void restart();
    bool stillRunning() const { return isRunning(); }

    // The object no longer counts as the one search object (it was replaced
    // after a stop that did not end its thread); it deletes itself later.
    void releaseInstance();

    int initSocket();
    int getLocalAddresses();
    int sendSearch();
    void closeSocket();

    // The addresses the last search went through (network byte order).
    QList<quint32> localAddresses() const { return m_localAddresses; }

signals:
    // One datagram as text, and the address it came from.
    void sendToDiscoveryHandler(QString upnpData, QString sender);

protected:
    void run() override;

private:
    static void writeErrorRow(int code);
    // Asks for SocketQueueBytes; a smaller grant is noted in the debug output.
    void enlargeSocketQueue(int fd) const;
    // Waits for the socket: true when it became ready within the wait.
    bool waitFor(short events, int *pollResult) const;

    std::atomic<int> m_socket{-1};
    std::atomic<bool> m_stop{false};
    QList<quint32> m_localAddresses;
    // Taken by start(), released when the receive loop ends (on its thread) or
    // when the start fails; any thread may release a semaphore.
    QSemaphore m_searchLock{1};
    bool m_countsAsInstance = false;
};
