#pragma once

// Gives the test process a network namespace of its own, so that interfaces
// and routes made for a test touch no other test and no real network.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <sched.h>

namespace PrivateNetwork {

// Runs "ip" with an argument list; the reason for a failure goes to `why`.
inline bool ip(const QStringList &arguments, QString *why = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (why)
            *why = QStringLiteral("ip %1: %2")
                       .arg(arguments.join(' '),
                            QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

// Must be called from the main thread before any other thread starts: the
// namespace belongs to the calling thread and the threads it starts later.
inline bool enter(QString *why)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("cannot make a private network namespace (needs root)");
        return false;
    }
    return ip({"link", "set", "lo", "up"}, why);
}

// enter(), with every address of `subnet` ("10.77.0.0/24") routed into the
// loopback device, where it is dropped: silent to echo requests. Addresses
// made local later still answer.
inline bool enterWithSilentSubnet(const QString &subnet, QString *why)
{
    return enter(why) && ip({"route", "add", subnet, "dev", "lo"}, why);
}

// On CI (CI=true) every test runs: a run that skipped the network tests must
// not pass.
inline bool onCi()
{
    const QByteArray ci = qgetenv("CI");
    return ci.compare("true", Qt::CaseInsensitive) == 0 || ci == "1";
}

} // namespace PrivateNetwork

// In a Qt test function: skips for `reason` (a QString or text) when a
// network namespace or the lab is missing, fails instead on CI.
#define SKIP_WITHOUT_NETWORK(reason)                                                               \
    do {                                                                                           \
        if (PrivateNetwork::onCi())                                                                \
            QFAIL(qPrintable(QString(reason) + QStringLiteral(" (CI=true: not skipped)")));        \
        QSKIP(qPrintable(QString(reason)));                                                        \
    } while (false)
