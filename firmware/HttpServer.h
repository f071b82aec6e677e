#pragma once

#include <QList>
#include <QMutex>
#include <QTcpServer>

class HttpServiceProvider;

// The listening socket of the firmware file server; lives in the server's
// thread. Each accepted connection is served by its own HttpServiceProvider
// thread.
class HttpServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 13007;

    HttpServer();
    // Aborts and awaits connections still served.
    ~HttpServer() override;

    // Listens on every IPv4 address of the workstation. False when the port
    // cannot be had; the server then answers nothing.
    bool startListening(quint16 port = DefaultPort);

    // Takes no more connections, aborts the ones being served and waits up to
    // `waitMs` for their threads to end. Safe from any thread.
    void stopAll(int waitMs = 5000);

    // Connections being served now.
    int activeCount() const;

public slots:
    void serviceFinished();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    // Guards `workers` and `accepting`: the stopping thread reads them while
    // the server's thread changes them.
    mutable QMutex lock;
    QList<HttpServiceProvider *> workers;
    bool accepting = true;
};
