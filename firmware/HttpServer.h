#pragma once

#include "firmware/ConnectionAdmission.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QTcpServer>

#include <atomic>
#include <memory>
#include <vector>

class HttpServiceProvider;
class SenderLoop;

// The listening socket of the firmware file server; lives in the server's
// thread, which accepts and admits connections, makes each admitted one's
// HttpServiceProvider and moves it to the least loaded of a few sender
// threads (SenderThreads), where it is started, serves the connection and is
// deleted. This thread never waits for a sender thread: however long a sender
// thread is busy, connections are still taken and admitted. Loopback and LAN
// copies of 50 files at once take more than one core; a thread per
// connection would let the LAN exhaust the process's threads.
//
// Any host on the LAN may connect, so connections are bounded, and no host
// that does not share a device's address can keep the devices being updated
// (UpdatedAddresses) from their files (a host behind their router shares
// their address and their share, and nothing here tells it from them):
// - at most MaxConnections at once (the process keeps descriptors for
//   everything else it does); while one is free, anyone gets it, however
//   many it holds (devices behind one router share an address);
// - each address being updated has a share (PerUpdateConnections for each of
//   its updates); its connections with a whole request head within the share,
//   and as many of its youngest without one as the share still awaits, are
//   never closed for a newcomer, and everything else it holds counts as a
//   plain host's;
// - when every slot is taken, chooseEvicted() picks the connection a newcomer
//   closes: a newcomer below its address's share closes its own address's
//   surplus or a plain host's connection whatever its age (a plain client
//   keeps its slot only while no device being updated needs it); any other
//   newcomer closes only a connection open for at least HeadGraceMs, outside
//   the shares, of an address holding at least two more than its own;
// - a newcomer that gets no slot is closed at once without a byte;
// - at most AcceptBatch connections are taken from the listening queue before
//   this thread returns to its event loop, so that what has ended is let go
//   however fast a host connects.
// Refusals, evictions, admitted connections and the outcomes of their requests
// are reported in bounded debug lines (AddressLines).
class HttpServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 13007;
    // Connections served at once: a socket each, and the file while it is
    // sent. Updates run on at most 50 devices at a time, each fetching one
    // file after the other.
    static constexpr int MaxConnections = 128;
    // The connections one update needs at once: the manifest and the package,
    // fetched side by side by a device that does so. A device that fetches
    // again after a failed fetch does so on a connection that has ended,
    // whose slot is free before the newcomer is admitted. With at most
    // FirmwareRequestProcessor::MaxWorkers updates running, the shares hold
    // at most 100 slots, and 28 remain that no share can hold.
    static constexpr int PerUpdateConnections = 2;
    // A connection younger than this (nominal, through Timing) is never closed
    // for a newcomer: a just-accepted one may not have been read yet.
    static constexpr int HeadGraceMs = 2000;
    // Refusals and evictions: at most one line per address, and at most
    // AdmissionReport::MaxLinesPerInterval lines, in this long (nominal).
    static constexpr int ReportIntervalMs = 60000;
    // Connections the kernel holds until this thread accepts them.
    static constexpr int ListenBacklog = 1024;
    // When a connection cannot be accepted (no descriptor left, say), the
    // server stops accepting for this long (nominal, through Timing) and then
    // tries again, rather than spinning on the waiting connection.
    static constexpr int AcceptPauseMs = 200;
    // Connections taken from the listening queue before this thread returns
    // to its event loop: a host that keeps the queue full would otherwise
    // keep it taking them, and the finished() of the connections that ended
    // (with their providers) would pile up unhandled.
    static constexpr int AcceptBatch = 64;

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
    // What the server has admitted so far. Safe from any thread.
    AdmissionCounts admissions() const
    {
        return {accepted.load(), refusals.load(), evictions.load()};
    }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    // The connections within the share of `address`: PerUpdateConnections
    // for each update counted there (UpdatedAddresses).
    static int shareOf(quint32 address);
    // Whether a new connection from `peer` gets a slot; `victim` gets the
    // connection whose slot it takes, if any.
    bool admit(quint32 peer, HttpServiceProvider **victim);
    void serviceFinished(HttpServiceProvider *worker);
    void abortAll();
    void acceptFailed(QAbstractSocket::SocketError error);
    // Ends a batch of accepts: the runtime takes no more connections until
    // endAcceptBatch() has run from the event loop.
    void pauseAcceptBatch();
    void endAcceptBatch();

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
    bool accepting = true;
    bool acceptPaused = false;
    // Connections taken since the event loop last ran endAcceptBatch().
    int acceptedInBatch = 0;
    std::atomic<qint64> accepted{0};
    std::atomic<qint64> refusals{0};
    std::atomic<qint64> evictions{0};
    AdmissionReport report{ReportIntervalMs};
    ConnectionReport connections{ReportIntervalMs};
    RequestReport requests{ReportIntervalMs};
};
