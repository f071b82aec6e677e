#pragma once

// Read-only folders and full disks that only this test sees. The calling
// thread moves into a mount namespace of its own (threads it starts later
// share it), with propagation turned off, so nothing it mounts shows on the
// machine. Root writes through file modes, so a read-only folder has to be a
// read-only mount, and a full disk is a small one of the test's own. Needs
// root, as the tests run in CI.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace PrivateMounts {

inline QByteArray native(const QString &folder)
{
    return QFile::encodeName(folder);
}

// The empty text when the thread has its own mount namespace, else why not.
inline QString enter()
{
    if (::geteuid() != 0)
        return QStringLiteral("mounts need root");
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("no mount namespace of our own: ") + qt_error_string(errno);
    return QString();
}

// `folder` (an existing one) becomes read-only, its files kept.
inline bool mountReadOnly(const QString &folder)
{
    const QByteArray path = native(folder);
    const char *at = path.constData();
    return ::mount(at, at, nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, at, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// An empty small disk over `folder`; fill() takes its last byte.
inline bool mountSmallDisk(const QString &folder)
{
    const QByteArray path = native(folder);
    return ::mount("ovexa-test", path.constData(), "tmpfs", 0, "size=256k") == 0;
}

// Writes a file "filler" in `folder` until the disk refuses another byte.
inline bool fill(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) > 0) {
    }
    return filler.error() == QFileDevice::ResourceError;
}

inline bool unmount(const QString &folder)
{
    return ::umount2(native(folder).constData(), MNT_DETACH) == 0;
}

// `folder` (made when missing) on a small empty disk of its own while this
// lives; fill() then leaves no free byte. Call enter() first.
class SmallDisk
{
public:
    explicit SmallDisk(QString folder) : folder(std::move(folder))
    {
        mounted = QDir().mkpath(this->folder) && mountSmallDisk(this->folder);
    }
    ~SmallDisk()
    {
        if (mounted)
            unmount(folder);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return mounted; }
    bool fill() const { return mounted && PrivateMounts::fill(folder); }
    // The names in the folder but the filler's.
    QStringList entries() const
    {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

private:
    QString folder;
    bool mounted = false;
};

} // namespace PrivateMounts
