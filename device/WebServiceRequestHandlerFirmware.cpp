// The firmware update call: the device is told where to fetch the package,
// then polled until it answers with the package's version.

#include "device/WebServiceRequestHandler.h"

#include "app/services/GeneralUtilities.h"
#include "device/soap/SoapCall.h"
#include "request/command/Enumerations.h"

#include "soapSoftwareUpdateProxy.h"

#include <QDebug>

#include <memory>

namespace {
// The request buffers of the model name and the two URLs.
constexpr int UpdateBufferSize = 1024;
// Minutes the device waits before it tries a failed fetch again.
constexpr int BackoffInterval = 60;

QString comparableVersion(const QString &version)
{
    const QString trimmed = version.trimmed();
    const QString normalized = GeneralUtilities::normalizeFirmwareVersion(trimmed);
    return normalized.isEmpty() ? trimmed : normalized;
}
} // namespace

bool WebServiceRequestHandler::sameFirmwareVersion(const QString &expected, const QString &reported)
{
    return comparableVersion(expected) == comparableVersion(reported);
}

bool WebServiceRequestHandler::processFirmwareUpdate(Command *command)
{
    beginOperation();
    const QStringList parts = command->arguments().split('|', Qt::KeepEmptyParts);
    if (parts.size() < 3 || parts[2].trimmed().isEmpty())
        return reportArgumentFailure(command);
    const QByteArray updateUrl = parts[0].toUtf8();
    const QByteArray manifestUrl = parts[1].toUtf8();
    const QString expected = parts[2];
    const QByteArray modelName = command->deviceRecord().deviceInfo().modelName().toUtf8();
    for (const QByteArray *text : {&updateUrl, &manifestUrl, &modelName})
        if (text->size() >= UpdateBufferSize)
            return reportArgumentFailure(command);
    const QString startingAddress = command->deviceRecord().deviceInfo().ipAddress();

    qDebug().noquote() << "###\nfirmware update: " + parts[0] + "\nmanifest:" + parts[1];
    {
        auto proxy = std::make_unique<SoftwareUpdate>();
        auto request = std::make_unique<_ns2__Update>();
        QByteArray model = modelName, manifest = manifestUrl, update = updateUrl;
        request->modelName = model.data();
        request->manifestURL = manifest.data();
        request->updateURL = update.data();
        request->backoffInterval = BackoffInterval;
        auto response = std::make_unique<_ns2__UpdateResponse>();
        const Outcome outcome = sendByPortRule(*command, Fallback::Ports, [&](const QString &port) {
            return SoapCall::call(*proxy, &SoftwareUpdate::__ns2__Update, "Update", request.get(),
                                  response.get(), callSettings(*command, SoftwareUpdatePath, port));
        });
        if (outcome.cancelled)
            return false;
        if (outcome.result != 0)
            return reportFailure(command, outcome.result, UpdateFirmwareRequest);
    }

    if (!waitSeconds(*command, 420))
        return false;
    const Command saved = *command;
    // A device that came back on other firmware (the fetch failed, or it
    // declined the package) has not been updated.
    auto probe = [&](Command *c) {
        return getFirmwareVersion(c) && sameFirmwareVersion(expected, c->result());
    };
    bool answered = probe(command);
    for (int more = 0; !answered && more < 8; ++more) {
        if (!waitSeconds(*command, 30))
            return false;
        resetErrorInfo(command);
        answered = probe(command);
    }
    if (!answered) {
        pingSubnet(startingAddress);
        const QString found = probeCandidates(command, probe);
        if (!found.isEmpty()) {
            answered = true;
            command->setResult(command->result() + '|' + found);
        } else {
            if (!waitSeconds(*command, 30))
                return false;
            answered = lastAttempt(command, saved, [&](Command *c) {
                if (!getFirmwareVersion(c))
                    return false;
                if (sameFirmwareVersion(expected, c->result()))
                    return true;
                const QString reported = c->result();
                reportFailure(c, FirmwareVersionMismatch, UpdateFirmwareRequest);
                ErrorInfo error = c->errorInfo();
                error.setDescription(error.description().arg(expected, reported));
                c->setErrorInfo(error);
                return false;
            });
        }
    }
    if (!answered)
        return false;
    setDeviceStatus(command, DeviceStatus::Online);
    return true;
}
