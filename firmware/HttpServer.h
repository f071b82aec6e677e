#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>

#include <memory>
#include <vector>

class HttpServiceProvider;
class SenderLoop;

// The listening socket of the firmware file server; lives in the server's
// thread, which accepts and admits connections and hands each admitted one to
// the least loaded of a few sender threads (SenderThreads), where its
// HttpServiceProvider is created, serves it and is deleted. Loopback and LAN
// copies of 50 files at once take more than one core; a thread per
// connection would let the LAN exhaust the process's threads.
//
// Any host on the LAN may connect, so connections are bounded, and no one host
// can keep the devices being updated from fetching their files:
// - at most MaxConnections at once (the process keeps descriptors for
//   everything else it does);
// - once BusyConnections are open, a host that holds PerHostConnections gets
//   no more (devices behind one router share an address, and still fetch
//   side by side while there is room);
// - when every slot is taken, a new connection from a host within its share
//   takes the slot of the oldest connection that has sent nothing at all,
//   else of the oldest whose request is still incomplete;
// a connection that gets no slot is closed at once without a byte.
class HttpServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 13007;
    // Connections served at once: a socket each, and the file while it is
    // sent. Updates run on at most 50 devices at a time, each fetching one
    // file after the other.
    static constexpr int MaxConnections = 128;
    // From this many open connections on, each host is held to its share.
    static constexpr int BusyConnections = 64;
    // A host's share of a busy server.
    static constexpr int PerHostConnections = 8;
    // A host that reaches its share is reported at most once in this long
    // (nominal, through Timing).
    static constexpr int HostReportIntervalMs = 60000;
    // When a connection cannot be accepted (no descriptor left, say), the
    // server stops accepting for this long (nominal, through Timing) and then
    // tries again, rather than spinning on the waiting connection.
    static constexpr int AcceptPauseMs = 200;

    // Sender threads: the machine's cores, at least 2 and at most 4.
    static int senderThreads();

    // Starts the sender threads.
    HttpServer();
    // Closes the connections still served and joins the sender threads.
    ~HttpServer() override;

    // Listens on every IPv4 address of the workstation. False when the port
    // cannot be had; the server then answers nothing.
    bool startListening(quint16 port = DefaultPort);

    // Takes no more connections and closes the ones being served; from
    // another thread it waits up to `waitMs` for every one of them to be
    // closed. Safe from any thread.
    void stopAll(int waitMs = 5000);

    // Connections open now (those being closed included).
    int activeCount() const;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    // Whether a new connection from `peer` gets a slot; `victim` gets the
    // connection whose slot it takes, if any.
    bool admit(quint32 peer, HttpServiceProvider **victim);
    HttpServiceProvider *oldestUnfinishedRequest() const;
    void reportHostAtShare(quint32 peer, int held);
    void serviceFinished(HttpServiceProvider *worker);
    void abortAll();
    void acceptFailed(QAbstractSocket::SocketError error);

    // Guards `workers`, `closing` and `accepting`: the stopping thread reads
    // them while the server's thread changes them.
    mutable QMutex lock;
    // The connections holding a slot.
    QList<HttpServiceProvider *> workers;
    // Connections told to close (evicted, or stopped) whose finished() has
    // not come yet; they hold no slot. A provider is deleted (in its own
    // thread) only once its finished() has come, so these stay valid.
    QList<HttpServiceProvider *> closing;
    // The sender thread of each open connection, and how many each serves
    // (server's thread only).
    QHash<HttpServiceProvider *, int> loopOf;
    std::vector<int> loopLoad;
    std::vector<std::unique_ptr<SenderLoop>> loops;
    // Released by a sender thread once it has made the provider it was handed
    // (one at a time; a member, so that the releasing thread never touches a
    // semaphore that is gone).
    QSemaphore providerMade;
    bool accepting = true;
    // Reported once per spell, not once per connection.
    bool full = false;
    bool acceptPaused = false;
    // When each host was last reported at its share (server's thread only).
    QHash<quint32, QElapsedTimer> reportedHosts;
};
