#pragma once

// A simulated device in a network namespace of its own, joined to the test's
// namespace by a veth pair: the test's side is this computer's interface
// facing the device, the device's side moves with the address it takes. For
// tests that move a device to an address that is not this computer's, or
// that need its MAC address in the neighbour table.

#include "support/PrivateMounts.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include <sys/mount.h>
#include <sys/stat.h>

class LinkedCamera
{
public:
    // Once per test process, in its main thread before other threads start:
    // a mount namespace of its own with its own /run/netns, so that the
    // named namespaces stay this test's. The empty text, or why not.
    static QString prepare()
    {
        const QString why = PrivateMounts::enter();
        if (!why.isEmpty())
            return why;
        ::mkdir("/run/netns", 0755);
        if (::mount("tmpfs", "/run/netns", "tmpfs", 0, "size=1m") != 0)
            return QStringLiteral("no /run/netns of our own");
        return QString();
    }

    ~LinkedCamera() { stop(); }

    // Namespace `name`; this computer's side `hostSide` with `hostAddress`
    // ("10.77.40.1/24"), the device's side "eth0" with `address`/`prefix`
    // and `mac`.
    bool start(const QString &name, const QString &hostSide, const QString &hostAddress,
               const QString &address, int prefix, const QString &mac, const QStringList &settings,
               QString *why, double timeScale = 10)
    {
        m_name = name;
        m_hostSide = hostSide;
        const QString device = address + QLatin1Char('/') + QString::number(prefix);
        // The host side lives in the router's namespace for startBehind().
        const QStringList at = m_router.isEmpty() ? QStringList() : QStringList{"-n", m_router};
        const QList<QStringList> steps{
            {"netns", "add", name},
            at + QStringList{"link", "add", hostSide, "type", "veth", "peer", "name", "eth0",
                             "netns", name},
            {"-n", name, "link", "set", "eth0", "address", mac},
            {"-n", name, "link", "set", "lo", "up"},
            {"-n", name, "link", "set", "eth0", "up"},
            {"-n", name, "addr", "add", device, "brd", "+", "dev", "eth0"},
            at + QStringList{"link", "set", hostSide, "up"},
            at + (m_bridge.isEmpty() ? QStringList{"addr", "add", hostAddress, "dev", hostSide}
                                     : QStringList{"link", "set", hostSide, "master", m_bridge}),
        };
        for (const QStringList &step : steps)
            if (!PrivateNetwork::ip(step, why))
                return false;
        camera.inNamespace(name, QStringLiteral("eth0"));
        return camera.start(address,
                            QStringList{QStringLiteral("mac=\"%1\"").arg(mac),
                                        QStringLiteral("prefix=%1").arg(prefix)} +
                                settings,
                            why, timeScale);
    }

    // A router namespace `router` between this computer and the device:
    // `uplink` ("10.77.60.1/24") on its side of a veth pair whose other end,
    // "ovxup0" in the test's namespace, has `hostAddress`; forwarding on, and,
    // with `translate`, the router's own address as the source of whatever
    // it passes to the device's link (nft masquerade), so that a device
    // without a gateway answers. The test's routes to the device's subnet
    // are the caller's.
    static bool makeRouter(const QString &router, const QString &uplink, const QString &hostAddress,
                           bool translate, QString *why)
    {
        QList<QStringList> steps{
            {"netns", "add", router},
            {"link", "add", "ovxup0", "type", "veth", "peer", "name", "up0", "netns", router},
            {"-n", router, "link", "set", "lo", "up"},
            {"-n", router, "link", "set", "up0", "up"},
            {"-n", router, "addr", "add", uplink, "dev", "up0"},
            {"link", "set", "ovxup0", "up"},
            {"addr", "add", hostAddress, "dev", "ovxup0"},
            {"netns", "exec", router, "sysctl", "-qw", "net.ipv4.ip_forward=1"},
        };
        if (translate)
            steps
                << QStringList{"netns", "exec", router, "nft", "add", "table", "ip", "ovx"}
                << QStringList{"netns", "exec", router, "nft",
                               "add chain ip ovx post { type nat hook postrouting priority 100 ; }"}
                << QStringList{"netns", "exec", router, "nft",
                               "add rule ip ovx post oifname != \"up0\" masquerade"};
        for (const QStringList &step : steps)
            if (!PrivateNetwork::ip(step, why))
                return false;
        return true;
    }
    static void removeRouter(const QString &router)
    {
        PrivateNetwork::ip({"link", "del", "ovxup0"});
        PrivateNetwork::ip({"netns", "del", router});
    }

    // As start(), behind `router` (makeRouter): the router's side of the
    // device's link is `routerSide` with `routerAddress`.
    bool startBehind(const QString &router, const QString &name, const QString &routerSide,
                     const QString &routerAddress, const QString &address, int prefix,
                     const QString &mac, const QStringList &settings, QString *why,
                     double timeScale = 10)
    {
        m_router = router;
        return start(name, routerSide, routerAddress, address, prefix, mac, settings, why,
                     timeScale);
    }

    // A bridge `name` of the test's namespace with this computer's address
    // `hostAddress` on it, for several devices on one link (startOnBridge).
    static bool makeBridge(const QString &name, const QString &hostAddress, QString *why)
    {
        return PrivateNetwork::ip({"link", "add", name, "type", "bridge"}, why) &&
               PrivateNetwork::ip({"link", "set", name, "up"}, why) &&
               PrivateNetwork::ip({"addr", "add", hostAddress, "dev", name}, why);
    }

    // As start(), with the test's side `hostSide` a port of `bridge`.
    bool startOnBridge(const QString &bridge, const QString &name, const QString &hostSide,
                       const QString &address, int prefix, const QString &mac,
                       const QStringList &settings, QString *why, double timeScale = 10)
    {
        m_bridge = bridge;
        return start(name, hostSide, QString(), address, prefix, mac, settings, why, timeScale);
    }

    // A command in the device's namespace ("ip netns exec").
    bool run(const QStringList &command, QString *why = nullptr) const
    {
        return PrivateNetwork::ip(QStringList{"netns", "exec", m_name} + command, why);
    }

    // Another host on the device's link, in namespace `name` of its own
    // (a macvlan beside the device's interface, with MAC address `mac`): at
    // `address` ("10.77.40.21/24"), answering echo requests or not. It
    // answers ARP either way.
    bool addNeighbour(const QString &name, const QString &address, const QString &mac,
                      bool answersEcho, QString *why = nullptr)
    {
        m_neighbours << name;
        const QList<QStringList> steps{
            {"netns", "add", name},
            {"-n", m_name, "link", "add", "nb0", "link", "eth0", "type", "macvlan", "mode",
             "bridge"},
            {"-n", m_name, "link", "set", "nb0", "address", mac},
            {"-n", m_name, "link", "set", "nb0", "netns", name},
            {"-n", name, "link", "set", "nb0", "up"},
            {"-n", name, "addr", "add", address, "dev", "nb0"},
            {"netns", "exec", name, "sysctl", "-qw",
             answersEcho ? "net.ipv4.icmp_echo_ignore_all=0" : "net.ipv4.icmp_echo_ignore_all=1"},
        };
        for (const QStringList &step : steps)
            if (!PrivateNetwork::ip(step, why))
                return false;
        return true;
    }

    void stop()
    {
        camera.stop();
        for (const QString &name : std::as_const(m_neighbours))
            PrivateNetwork::ip({"netns", "del", name});
        m_neighbours.clear();
        if (!m_name.isEmpty()) {
            PrivateNetwork::ip((m_router.isEmpty() ? QStringList() : QStringList{"-n", m_router}) +
                               QStringList{"link", "del", m_hostSide});
            PrivateNetwork::ip({"netns", "del", m_name});
            m_name.clear();
        }
    }

    SimulatedDevice camera;

private:
    QString m_name;
    QString m_hostSide;
    QString m_bridge;
    QString m_router;
    QStringList m_neighbours;
};
