#include "device/soap/SoapCall.h"

#include "app/base/Timing.h"
#include "device/soap/SoapAnswerCheck.h"
#include "device/soap/SoapResult.h"

#include "stdsoap2.h"

#include <QMutex>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The program's one namespace table (SoapNamespaces.cpp).
extern SOAP_NMAC struct Namespace namespaces[];

namespace SoapCall {

namespace {

constexpr int WatchPeriodMs = 100;

// One call in progress: its cancel test, the end of its whole exchange and
// the socket the runtime holds.
struct ActiveCall
{
    std::function<bool()> cancelled;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    int socket = -1;
    bool shutDown = false;
    QByteArray received; // what the connection brought, for the namespace rules
};

// Shuts down the socket of every call whose cancel flag is set or whose
// whole exchange has lasted too long, so that a call blocked in a receive
// ends at once. Sockets are registered and closed under the same lock, so a
// descriptor that was closed (and may already be reused) is never touched.
// The thread runs only while calls are registered.
class CallWatcher
{
public:
    static CallWatcher &instance()
    {
        static CallWatcher watcher;
        return watcher;
    }

    ~CallWatcher()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
        lock.unlock();
        if (m_thread.joinable())
            m_thread.join();
    }

    void add(ActiveCall *call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        if (!m_running) {
            // The previous thread has left its loop; it only needs joining.
            if (m_thread.joinable())
                m_thread.join();
            m_running = true;
            m_thread = std::thread([this] { watch(); });
        }
    }

    void remove(ActiveCall *call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.erase(std::remove(m_calls.begin(), m_calls.end(), call), m_calls.end());
    }

    void setSocket(ActiveCall *call, int socket)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        call->socket = socket;
        call->shutDown = false;
    }

    // Closes `socket` and forgets it in one step under the lock.
    void closeSocket(ActiveCall *call, int socket)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (call && call->socket == socket)
            call->socket = -1;
        ::close(socket);
    }

private:
    CallWatcher() = default;

    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_calls.empty() && !m_stopping) {
            const auto now = std::chrono::steady_clock::now();
            for (ActiveCall *call : m_calls) {
                if (call->socket < 0 || call->shutDown)
                    continue;
                if (now >= call->deadline || (call->cancelled && call->cancelled())) {
                    ::shutdown(call->socket, SHUT_RDWR);
                    call->shutDown = true;
                }
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(WatchPeriodMs));
        }
        m_running = false;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<ActiveCall *> m_calls;
    std::thread m_thread;
    bool m_running = false;
    bool m_stopping = false;
};

std::function<void(const Record &)> theObserver;

int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return int(std::max<long long>(0, left.count()));
}

// The runtime's connect, made interruptible: a non-blocking connect that
// looks at the cancel flag every watch period until the connect time-out.
SOAP_SOCKET openConnection(struct soap *soap, const char *, const char *host, int port)
{
    auto *call = static_cast<ActiveCall *>(soap->user);
    soap->errnum = 0;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (::getaddrinfo(host, service.constData(), &hints, &found) != 0 || !found) {
        soap->error = SOAP_TCP_ERROR;
        return SOAP_INVALID_SOCKET;
    }
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, std::min<size_t>(sizeof address, found->ai_addrlen));
    ::freeaddrinfo(found);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        soap->errnum = errno;
        soap->error = SOAP_TCP_ERROR;
        return SOAP_INVALID_SOCKET;
    }
    auto fail = [&](int error) {
        soap->errnum = errno;
        ::close(fd);
        soap->error = error;
        return SOAP_INVALID_SOCKET;
    };

    // A negative time-out is in microseconds, a positive one in seconds.
    const long long timeoutUs = soap->connect_timeout < 0 ? -(long long)soap->connect_timeout
                                                          : soap->connect_timeout * 1000000LL;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::microseconds(timeoutUs > 0 ? timeoutUs : 3600000000LL);

    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS)
            return fail(SOAP_TCP_ERROR);
        for (;;) {
            if (call && call->cancelled && call->cancelled())
                return fail(SOAP_EOF);
            const int left = remainingMs(deadline);
            if (left == 0)
                return fail(SOAP_TCP_ERROR);
            pollfd waitFor{fd, POLLOUT, 0};
            const int ready = ::poll(&waitFor, 1, std::min(left, WatchPeriodMs));
            if (ready < 0 && errno != EINTR)
                return fail(SOAP_TCP_ERROR);
            if (ready > 0)
                break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            errno = error;
            return fail(SOAP_TCP_ERROR);
        }
    }
    // The runtime's own waits (select before every send and receive) work on
    // a blocking socket.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (call)
        CallWatcher::instance().setSocket(call, fd);
    return fd;
}

int keepReceived(struct soap *soap, const char *data, size_t length)
{
    auto *call = static_cast<ActiveCall *>(soap->user);
    if (call && call->received.size() + qsizetype(length) <= SoapAnswerCheck::MaxAnswerBytes)
        call->received.append(data, qsizetype(length));
    return SOAP_OK;
}

int closeConnection(struct soap *soap, SOAP_SOCKET socket)
{
    CallWatcher::instance().closeSocket(static_cast<ActiveCall *>(soap->user), socket);
    return SOAP_OK;
}

int scaledMicroseconds(int seconds)
{
    const long long us = (long long)Timing::ms(seconds * 1000) * 1000;
    return int(std::min<long long>(us, 2000000000LL));
}

// The runtime's own whole-transfer limit counts whole seconds only (a
// microsecond value is not honoured) and ends a transfer in the middle of
// the body with the HTTP status instead of a time-out. It stays a second
// behind the watcher's deadline, which ends the call first.
int runtimeTransferSeconds(int transferMicroseconds)
{
    return (transferMicroseconds + 999999) / 1000000 + 1;
}

} // namespace

void setObserver(std::function<void(const Record &)> observer)
{
    theObserver = std::move(observer);
}

int run(struct soap *context, const char *operation, const Settings &settings,
        const std::function<int()> &invoke)
{
    Record record;
    record.operation = QString::fromLatin1(operation);
    record.endpoint = QString::fromUtf8(settings.endpoint);
    record.connectTimeoutSeconds = record.receiveTimeoutSeconds = settings.timeoutSeconds;

    int result = SOAP_EOM;
    if (context) {
        soap_set_namespaces(context, namespaces);
        soap_set_mode(context, SOAP_C_UTFSTRING);
        // Members are matched by their local names whatever their prefix; the
        // namespaces that matter are checked on the answer afterwards.
        soap_set_imode(context, SOAP_XML_IGNORENS);
        context->socket_flags = MSG_NOSIGNAL;
        context->userid = settings.userName.constData();
        context->passwd = settings.password.constData();
        context->connect_timeout = -scaledMicroseconds(settings.timeoutSeconds);
        context->recv_timeout = context->connect_timeout;
        context->send_timeout = 0;
        // The receive time-out holds for each read; a device that trickles
        // its answer is bounded by the whole exchange, twice that time, so a
        // slow but steady answer still completes.
        const int transferMicroseconds = scaledMicroseconds(2 * settings.timeoutSeconds);
        context->transfer_timeout = runtimeTransferSeconds(transferMicroseconds);
        context->recv_maxlength = SoapAnswerCheck::MaxAnswerBytes;
        record.connectTimeoutMicroseconds = -context->connect_timeout;
        record.receiveTimeoutMicroseconds = -context->recv_timeout;
        record.transferTimeoutMicroseconds = transferMicroseconds;

        ActiveCall call;
        call.cancelled = settings.cancelled;
        call.deadline =
            std::chrono::steady_clock::now() + std::chrono::microseconds(transferMicroseconds);
        if (call.cancelled && call.cancelled()) {
            result = Cancelled;
        } else {
            context->user = &call;
            context->fopen = openConnection;
            context->fclosesocket = closeConnection;
            context->fpreparerecv = keepReceived;
            CallWatcher::instance().add(&call);
            result = SoapResult::adapt(context, invoke());
            // Past either limit the runtime reports an end of input or, for a
            // transfer it ended itself, the HTTP status.
            if (result != 0 && context->count > context->recv_maxlength)
                result = SoapResult::UnreadableAnswer;
            else if (result != 0 && call.deadline <= std::chrono::steady_clock::now())
                result = -1;
            if (result == 0 && !settings.serviceNamespace.isEmpty())
                result = SoapAnswerCheck::check(call.received, settings.serviceNamespace);
            // The runtime closes its socket at the end of every call; one
            // left open would be closed without the watcher's knowledge.
            if (soap_valid_socket(context->socket))
                soap_closesock(context);
            CallWatcher::instance().remove(&call);
            context->user = nullptr;
            if (result != 0 && call.cancelled && call.cancelled())
                result = Cancelled;
        }
    }
    record.result = result;
    record.cancelled = settings.cancelled && settings.cancelled();
    if (theObserver)
        theObserver(record);
    return result;
}

} // namespace SoapCall
