// The frame that every SOAP operation shares: time-outs, endpoints, the port
// rule, waits, the failure report, candidate probing and the last attempt.

#include "device/WebServiceRequestHandler.h"

#include "app/base/Timing.h"
#include "app/services/GeneralUtilities.h"
#include "device/ErrorTextLookup.h"
#include "device/soap/SoapCall.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/command/Enumerations.h"

namespace {
const char *const kFallbackPorts[] = {"80", "49152", "49153"};

// Results that end the fallback: the device answered, refused the login,
// failed, or the connection was made and then lost.
bool endsFallback(int result)
{
    return result == 0 || result == 401 || result == 500 || result == -1;
}
// The namespace of the service behind each path: its answers' elements.
QByteArray serviceNamespace(const char *path)
{
    const QByteArray p(path);
    if (p == WebServiceRequestHandler::ConfigurationPath)
        return "urn:schemas-orvane-com:service:OrvaneConfiguration:1";
    if (p == WebServiceRequestHandler::SoftwareUpdatePath)
        return "urn:schemas-orvane-com:service:SoftwareUpdate:1";
    if (p == WebServiceRequestHandler::OnvifPath)
        return "http://www.onvif.org/ver10/device/wsdl";
    return QByteArray();
}
} // namespace

void WebServiceRequestHandler::beginOperation()
{
    m_timeoutMs = GeneralUtilities::projectParameters().timeOutDuration();
}

QString WebServiceRequestHandler::storedPort(const Command &command)
{
    return QString::number(command.deviceRecord().connection().portNo());
}

QString WebServiceRequestHandler::endpoint(const QString &address, const QString &port,
                                           const char *path)
{
    return QStringLiteral("http://") + address + ':' + port + QLatin1String(path);
}

SoapCall::Settings WebServiceRequestHandler::callSettings(const Command &command, const char *path,
                                                          const QString &port,
                                                          const QString &address) const
{
    const DeviceRecord &record = command.deviceRecord();
    SoapCall::Settings settings;
    settings.endpoint = endpoint(address.isEmpty() ? record.deviceInfo().ipAddress() : address,
                                 port.isEmpty() ? storedPort(command) : port, path)
                            .toUtf8();
    settings.userName = record.credential().userName().toUtf8();
    settings.password = record.credential().userPassword().toUtf8();
    settings.timeoutSeconds = timeoutSeconds(m_timeoutMs);
    settings.serviceNamespace = serviceNamespace(path);
    // A copy shares the request's cancel flag and is safe to read from the
    // call watcher while this thread changes the Command.
    settings.cancelled = [token = command] { return token.isCancelled(); };
    return settings;
}

WebServiceRequestHandler::Outcome WebServiceRequestHandler::sendByPortRule(const Command &command,
                                                                           Fallback fallback,
                                                                           const Attempt &attempt)
{
    Outcome outcome;
    const QString stored = storedPort(command);
    auto cancelledAfter = [&](int result) {
        return result == SoapCall::Cancelled && command.isCancelled();
    };

    if (stored != QLatin1String("0")) {
        outcome.port = stored;
        outcome.result = attempt(stored);
        if (cancelledAfter(outcome.result)) {
            outcome.cancelled = true;
            return outcome;
        }
        if (outcome.result != 28 || fallback == Fallback::None)
            return outcome;
    } else {
        outcome.result = 28; // nothing sent: port 0 counts as no connection
        if (fallback == Fallback::None)
            return outcome;
    }

    for (const char *port : kFallbackPorts) {
        const QString text = QString::fromLatin1(port);
        if (text == stored)
            continue;
        if (fallback == Fallback::PortsWatchingCancel && command.isCancelled()) {
            outcome.cancelled = true;
            return outcome;
        }
        outcome.port = text;
        outcome.result = attempt(text);
        if (cancelledAfter(outcome.result)) {
            outcome.cancelled = true;
            return outcome;
        }
        if (endsFallback(outcome.result))
            break;
    }
    return outcome;
}

bool WebServiceRequestHandler::waitSeconds(const Command &command, int seconds)
{
    for (int i = 0; i < seconds && !command.isCancelled(); ++i)
        Timing::instance()->sleep(1000, [&] { return command.isCancelled(); });
    return !command.isCancelled();
}

bool WebServiceRequestHandler::reportFailure(Command *command, int result, int requestName)
{
    ErrorInfo error;
    error.setCode(result);
    error.setModuleTypeId(ModuleType::DeviceCommunication);
    error.setErrorDateTime(currentTimeStamp());
    error.setDescription(ErrorTextLookup().webServiceErrorText(result, requestName));
    command->setErrorInfo(error);
    setDeviceStatus(command, toDeviceStatus(result));
    return false;
}

bool WebServiceRequestHandler::reportArgumentFailure(Command *command)
{
    ErrorInfo error;
    error.setErrorDateTime(currentTimeStamp());
    error.setDescription(QStringLiteral("Invalid Arguments"));
    error.setCode(ErrorCode::InvalidArgument);
    error.setErrorTypeId(ErrorType::Discovery);
    error.setModuleTypeId(ModuleType::DeviceCommunication);
    command->setErrorInfo(error);
    setDeviceStatus(command, DeviceStatus::Error);
    return false;
}

bool WebServiceRequestHandler::reportSuccess(Command *command, const QString &result)
{
    command->setResult(result);
    setDeviceStatus(command, DeviceStatus::Online);
    return true;
}

bool WebServiceRequestHandler::finishRead(Command *command, const Outcome &outcome, int missing,
                                          const QString &value, int requestName)
{
    if (outcome.cancelled)
        return false;
    if (outcome.result != 0)
        return reportFailure(command, outcome.result, requestName);
    if (missing != 0)
        return reportFailure(command, missing, requestName);
    return reportSuccess(command, value);
}

void WebServiceRequestHandler::setDeviceStatus(Command *command, int status)
{
    DeviceRecord record = command->deviceRecord();
    record.setStatus(status);
    command->setDeviceRecord(record);
}

void WebServiceRequestHandler::setIpAddress(Command *command, const QString &address)
{
    DeviceRecord record = command->deviceRecord();
    DeviceInfo info = record.deviceInfo();
    info.setIpAddress(address);
    record.setDeviceInfo(info);
    command->setDeviceRecord(record);
}

void WebServiceRequestHandler::resetErrorInfo(Command *command)
{
    command->setErrorInfo(ErrorInfo());
}

QString WebServiceRequestHandler::probeCandidates(Command *command,
                                                  const std::function<bool(Command *)> &probe)
{
    const QString mac = command->deviceRecord().deviceInfo().macAddress();
    for (const QString &candidate : GeneralUtilities::getIPAddressesFromArpTable(mac)) {
        setIpAddress(command, candidate);
        resetErrorInfo(command);
        if (probe(command))
            return candidate;
    }
    return QString();
}

void WebServiceRequestHandler::pingSubnet(const QString &startingAddress)
{
    IcmpPing::pingBroadcast(startingAddress);
}

bool WebServiceRequestHandler::lastAttempt(Command *command, Command saved,
                                           const std::function<bool(Command *)> &probe)
{
    const bool answered = probe(&saved);
    *command = saved;
    return answered;
}
