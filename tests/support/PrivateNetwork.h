#pragma once

// Gives the test process a network namespace of its own, so that interfaces
// and routes made for a test touch no other test and no real network.

#include <QString>
#include <QStringList>

namespace PrivateNetwork {

// Runs "ip" with an argument list; the reason for a failure goes to `why`.
bool ip(const QStringList &arguments, QString *why = nullptr);

// Must be called from the main thread before any other thread starts: the
// namespace belongs to the calling thread and the threads it starts later.
bool enter(QString *why);

// enter(), with every address of `subnet` ("10.77.0.0/24") routed into the
// loopback device, where it is dropped: silent to echo requests. Addresses
// made local later still answer.
bool enterWithSilentSubnet(const QString &subnet, QString *why);

// enter(), or enterWithSilentSubnet() when `silentSubnet` is given: why the
// namespace could not be made, empty once the process is inside it.
QString failureToEnter(const QString &silentSubnet = QString());

// On CI (CI=true) every test runs: a run that skipped the network tests must
// not pass.
bool onCi();

} // namespace PrivateNetwork

// In a Qt test function: skips for `reason` (a QString or text) when a
// network namespace or the lab is missing, fails instead on CI.
#define SKIP_WITHOUT_NETWORK(reason)                                                               \
    do {                                                                                           \
        if (PrivateNetwork::onCi())                                                                \
            QFAIL(qPrintable(QString(reason) + QStringLiteral(" (CI=true: not skipped)")));        \
        QSKIP(qPrintable(QString(reason)));                                                        \
    } while (false)

// The first line of a test that needs a network namespace of its own: enters
// one (the optional argument is a subnet to keep silent, as in
// enterWithSilentSubnet), or skips where it cannot (fails on CI).
#define ENTER_PRIVATE_NETWORK_OR_SKIP(...)                                                         \
    do {                                                                                           \
        const QString whyNot = PrivateNetwork::failureToEnter(__VA_ARGS__);                        \
        if (!whyNot.isEmpty())                                                                     \
            SKIP_WITHOUT_NETWORK(whyNot);                                                          \
    } while (false)
