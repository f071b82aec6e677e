#include "discovery/UPnP.h"

#include "app/base/TableText.h"
#include "app/base/Timing.h"
#include "database/DatabaseController.h"
#include "request/command/Command.h"
#include "request/command/Enumerations.h"

#include <QDebug>
#include <QNetworkInterface>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<bool> instanceExists{false};

// Releases the search lock however the receive loop ends.
class SearchLockRelease
{
public:
    explicit SearchLockRelease(QSemaphore &lock) : m_lock(lock) {}
    ~SearchLockRelease() { m_lock.release(); }
    SearchLockRelease(const SearchLockRelease &) = delete;
    SearchLockRelease &operator=(const SearchLockRelease &) = delete;

private:
    QSemaphore &m_lock;
};

sockaddr_in ipv4(quint32 networkOrder, quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = networkOrder;
    address.sin_port = htons(port);
    return address;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

UPnP::UPnP() : QThread(nullptr)
{
    bool expected = false;
    if (instanceExists.compare_exchange_strong(expected, true)) {
        m_countsAsInstance = true;
        registerCommandMetaType();
    } else {
        qDebug() << "Internal error: UPnP must be a singleton class";
    }
}

UPnP::~UPnP()
{
    // Deleted only once the receive thread has ended (see waitOrRelease in
    // request/command/ThreadStop.h).
    wait();
    const int fd = m_socket.exchange(-1);
    if (fd != -1)
        ::close(fd);
    if (m_countsAsInstance)
        instanceExists.store(false);
}

void UPnP::releaseInstance()
{
    if (m_countsAsInstance) {
        m_countsAsInstance = false;
        instanceExists.store(false);
    }
}

QByteArray UPnP::searchRequest()
{
    return QByteArrayLiteral("M-SEARCH * HTTP/1.1\r\n"
                             "MX: 3\r\n"
                             "HOST: 239.255.255.250:1900\r\n"
                             "MAN: \"ssdp:discover\"\r\n"
                             "ST: urn:schemas-upnp-org:device:Basic:1\r\n"
                             "\r\n");
}

void UPnP::writeErrorRow(int code)
{
    Command row;
    row.setError(code, ModuleType::Discovery,
                 tableText(TextSection::ControllerModule, "DiscoveryFailed"), ErrorType::Discovery);
    DatabaseController().insertErrorLog(row);
}

void UPnP::start()
{
    // Waiting for a receive loop that only a stop ends would hang the GUI
    // thread for good.
    if (isRunning())
        stop();
    // Free unless a stopped loop is still ending; its owner replaces this
    // object then, so a bounded wait is enough.
    if (!m_searchLock.tryAcquire(1, Timing::ms(StopRounds * StopRoundMs))) {
        logWithTimestamp(QStringLiteral("UPnP search still running; no new search sent"));
        return;
    }
    m_stop.store(false);
    m_localAddresses.clear();
    // A loop that ended by itself (after row 408) leaves its socket open.
    closeSocket();
    if (initSocket() != 1 || getLocalAddresses() != 1 || sendSearch() != 1) {
        m_searchLock.release();
        return;
    }
    QThread::start(QThread::InheritPriority);
}

void UPnP::stop()
{
    m_stop.store(true);
    const int fd = m_socket.load();
    qDebug().noquote() << QStringLiteral("Close socket reading data from devices %1").arg(fd);
    if (fd != -1)
        ::shutdown(fd, SHUT_RDWR); // wakes a receive loop waiting on it
    for (int round = 0; round < StopRounds && isRunning(); ++round)
        QThread::wait(Timing::ms(StopRoundMs));
    if (isRunning()) {
        logWithTimestamp(QStringLiteral("UPnP receive thread did not stop"));
        return; // the owner releases this object; its socket goes with it
    }
    closeSocket();
    m_localAddresses.clear();
}

void UPnP::restart()
{
    stop();
    start();
}

int UPnP::initSocket()
{
    if (m_stop.load())
        return -1;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    qDebug().noquote() << QStringLiteral("UPnP::initSocket(): UDP socket is created: %1").arg(fd);
    if (fd < 0) {
        writeErrorRow(ErrorCode::DiscoverySocketFailed);
        return -1;
    }
    m_socket.store(fd);
    enlargeSocketQueue(fd);
    const sockaddr_in any = ipv4(htonl(INADDR_ANY), LocalPort);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0) {
        writeErrorRow(ErrorCode::DiscoveryBindFailed);
        closeSocket();
        return -1;
    }
    const int ttl = MulticastTtl;
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
        writeErrorRow(ErrorCode::DiscoveryOptionFailed);
        closeSocket();
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        closeSocket();
        return -1;
    }
    return 1;
}

void UPnP::enlargeSocketQueue(int fd) const
{
    // With CAP_NET_ADMIN the system's cap (net.core.rmem_max) does not apply;
    // without it the kernel grants at most that cap. Either way the socket
    // works: a smaller queue is no reason to give up the search.
    const int wanted = SocketQueueBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    int granted = 0;
    socklen_t length = sizeof granted;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0 || granted < wanted)
        qDebug().noquote() << QStringLiteral("UPnP receive queue is %1 bytes of %2 asked; "
                                             "raise net.core.rmem_max for large sites")
                                  .arg(granted)
                                  .arg(wanted);
}

int UPnP::getLocalAddresses()
{
    // The host name resolves to 127.0.1.1 on Debian; the interfaces that can
    // carry the multicast search are what counts.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &nic : interfaces) {
        const auto flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::CanMulticast))
            continue;
        const auto entries = nic.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                m_localAddresses.append(htonl(entry.ip().toIPv4Address()));
        }
    }
    return 1;
}

bool UPnP::waitFor(short events, int *pollResult) const
{
    pollfd fd{m_socket.load(), events, 0};
    *pollResult = ::poll(&fd, 1, Timing::ms(WaitMs));
    return *pollResult > 0 && (fd.revents & events);
}

int UPnP::sendSearch()
{
    const QByteArray request = searchRequest();
    qDebug().noquote() << "M-SEARCH msg: " << QString::fromLatin1(request);
    const sockaddr_in group = ipv4(inet_addr(SearchGroup), SearchPort);
    for (const quint32 local : std::as_const(m_localAddresses)) {
        if (m_stop.load())
            return -1;
        const int fd = m_socket.load();
        in_addr interfaceAddress{};
        interfaceAddress.s_addr = local;
        if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddress,
                         sizeof interfaceAddress) != 0)
            continue;
        int waits = 0;
        for (;;) {
            int pollResult = 0;
            bool writable = false;
            while (!writable && waits < WritableWaits) {
                ++waits;
                writable = waitFor(POLLOUT, &pollResult);
            }
            const ssize_t sent =
                writable ? ::sendto(fd, request.constData(), size_t(request.size()), 0,
                                    reinterpret_cast<const sockaddr *>(&group), sizeof group)
                         : -1;
            const int error = writable ? errno : ETIMEDOUT;
            if (sent < 0 && error == EINTR && waits < WritableWaits)
                continue;
            if (sent < 0 || sent < request.size()) {
                writeErrorRow(ErrorCode::DiscoverySendFailed);
                qDebug().noquote() << QStringLiteral("%1. Error happens in sending SSDP request "
                                                     "because %2, socket = %3")
                                          .arg(sent < 0 ? 1 : 2)
                                          .arg(systemError(error))
                                          .arg(fd);
                return -1;
            }
            break;
        }
    }
    return 1;
}

void UPnP::closeSocket()
{
    const int fd = m_socket.exchange(-1);
    if (fd == -1)
        return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

void UPnP::run()
{
    SearchLockRelease release(m_searchLock);
    const int fd = m_socket.load();
    if (fd == -1 || m_stop.load())
        return;
    QByteArray buffer(ReceiveBufferSize, '\0');
    qDebug() << "UPnP::run() starts to run...";
    // After a datagram the next one is read without a wait: a burst of answers
    // is taken off the socket as fast as it can be, and only an empty queue
    // (EAGAIN) sends the loop back to poll.
    bool mayHoldMore = false;
    while (!m_stop.load()) {
        if (!mayHoldMore) {
            pollfd ready{fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, Timing::ms(WaitMs));
            if (polled == 0)
                continue;
            if (polled < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (m_stop.load())
                break;
            if (!(ready.revents & POLLIN)) {
                qDebug() << "9. Continue from UPnP::run() because incoming data is not ready";
                continue;
            }
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(fd, buffer.data(), size_t(buffer.size()), 0,
                                       reinterpret_cast<sockaddr *>(&from), &fromLength);
        const int error = errno;
        // A stop shuts the socket down, which ends a receive with 0 or an
        // error: that is no receive failure.
        if (got <= 0 && m_stop.load())
            break;
        if (got == 0) {
            qDebug() << "4. Return from UPnP::run() because no data in the buffer";
            writeErrorRow(ErrorCode::DiscoveryReceiveFailed);
            break;
        }
        if (got < 0) {
            mayHoldMore = false;
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
                continue;
            qDebug().noquote() << "6. Return from UPnP::run() because error happens, errno = "
                               << error;
            writeErrorRow(ErrorCode::DiscoveryReceiveFailed);
            break;
        }
        mayHoldMore = true;
        // No room left for the terminating NUL: the datagram was cut short.
        if (got >= ReceiveBufferSize)
            continue;
        const int length = int(qstrnlen(buffer.constData(), size_t(got)));
        const QString text = QString::fromLatin1(buffer.constData(), length);
        char senderText[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, senderText, sizeof senderText);
        logWithTimestamp(QStringLiteral("*** UPnP: ") + text);
        emit sendToDiscoveryHandler(text, QString::fromLatin1(senderText));
    }
}
