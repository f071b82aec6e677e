#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct soap;

// One SOAP request on a proxy's runtime context: the endpoint, the
// credentials, the time-outs (through Timing), the limits of the answer
// (SoapAnswerCheck::MaxAnswerBytes and a whole-exchange time) and a cancel
// that interrupts a call blocked in connect or receive. Only the SOAP request
// handler uses it.
namespace SoapCall {

struct Settings
{
    QByteArray endpoint;
    // Sent as UTF-8 Basic authorization, also when both are empty.
    QByteArray userName;
    QByteArray password;
    // Connect and receive time-out, whole nominal seconds; scaled by Timing
    // and set on the context in microseconds. The whole exchange may last
    // twice as long.
    int timeoutSeconds = 12;
    // The namespace of the answer's element; empty: not checked.
    QByteArray serviceNamespace;
    // Read from the call's thread and from the watcher; must be thread-safe.
    std::function<bool()> cancelled;
};

// What a test sees of every call.
struct Record
{
    QString operation; // "GetLocation", "GetNetworkInterfaces", ...
    QString endpoint;
    int connectTimeoutSeconds = 0; // nominal
    int receiveTimeoutSeconds = 0;
    int connectTimeoutMicroseconds = 0; // as set on the context (scaled)
    int receiveTimeoutMicroseconds = 0;
    int transferTimeoutMicroseconds = 0; // the whole exchange (scaled)
    int result = 0;                      // after the result adapter
    bool cancelled = false;
};

// The result of a call ended by the cancel flag, before or while it ran.
constexpr int Cancelled = -1;

// Runs `invoke` (one proxy operation) on `context` with `settings`. The
// result is the adapted result code (SoapResult::adapt); a call whose cancel
// flag is set before it starts sends nothing.
int run(struct soap *context, const char *operation, const Settings &settings,
        const std::function<int()> &invoke);

template <typename Proxy, typename Request, typename Response>
int call(Proxy &proxy, int (Proxy::*operation)(Request *, Response *), const char *name,
         Request *request, Response *response, const Settings &settings)
{
    return run(proxy.soap, name, settings, [&] {
        proxy.soap_endpoint_url = settings.endpoint.constData();
        return (proxy.*operation)(request, response);
    });
}

// Tests: sees every call after it ended. Set it before calls start.
void setObserver(std::function<void(const Record &)> observer);

} // namespace SoapCall
