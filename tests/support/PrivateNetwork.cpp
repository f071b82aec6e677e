/*
 * Moves the process into a network namespace of its own with loopback up, optionally routing a
 * subnet into loopback, by running the ip tool and keeping the reason a step failed.
 */
#include "PrivateNetwork.h"

#include <QProcess>

#include <sched.h>

namespace PrivateNetwork {

bool ip(const QStringList &arguments, QString *why)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    // A run that fails to start, takes over 10 s, crashes or exits non-zero counts as failed, with
    // its standard error kept as the reason.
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

bool enter(QString *why)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("cannot make a private network namespace (needs root)");
        return false;
    }
    // A new network namespace starts with loopback down, so 127.0.0.x would be unreachable without
    // this.
    return ip({"link", "set", "lo", "up"}, why);
}

bool enterWithSilentSubnet(const QString &subnet, QString *why)
{
    // The route is added only once the namespace exists, and the first failing step leaves its
    // reason in why.
    return enter(why) && ip({"route", "add", subnet, "dev", "lo"}, why);
}

QString failureToEnter(const QString &silentSubnet)
{
    QString why;
    const bool entered =
        silentSubnet.isEmpty() ? enter(&why) : enterWithSilentSubnet(silentSubnet, &why);
    return entered ? QString() : why;
}

bool onCi()
{
    const QByteArray ci = qgetenv("CI");
    // Only "true" in any case or "1" count; an unset or other value means not on CI.
    return ci.compare("true", Qt::CaseInsensitive) == 0 || ci == "1";
}

} // namespace PrivateNetwork
