#include "app/SingleInstance.h"

#include <QDir>
#include <QStorageInfo>

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::State SingleInstance::acquire(const QString &directory)
{
    cause = Cause::None;
    error.clear();
    lock = std::make_unique<QLockFile>(QDir(directory).filePath(lockFileName()));
    // Never stale by age: a long session keeps its lock. A lock whose process
    // is gone is still recognised and taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return State::First;
    switch (lock->error()) {
    case QLockFile::LockFailedError:
        return State::AlreadyRunning;
    case QLockFile::PermissionError:
        cause = Cause::ReadOnly;
        error = QStringLiteral("no permission to create %1").arg(lock->fileName());
        break;
    default: {
        // The lock file tells no more than that it failed; a disk without a
        // free block says why.
        const QStorageInfo disk(directory);
        const bool full = disk.isValid() && disk.bytesAvailable() < qMax(disk.blockSize(), 1);
        cause = full ? Cause::DiskFull : Cause::Other;
        error = QStringLiteral("%1 could not be created%2")
                    .arg(lock->fileName(),
                         full ? QStringLiteral(": no space left on the disk") : QString());
        break;
    }
    }
    return State::Failed;
}

void SingleInstance::release()
{
    if (lock)
        lock->unlock();
    lock.reset();
}
