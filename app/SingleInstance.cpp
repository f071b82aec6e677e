#include "app/SingleInstance.h"

#include <QDir>

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::State SingleInstance::acquire(const QString &directory)
{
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
        error = QStringLiteral("no permission to create %1").arg(lock->fileName());
        break;
    default:
        error = QStringLiteral("%1 could not be created").arg(lock->fileName());
        break;
    }
    return State::Failed;
}

void SingleInstance::release()
{
    if (lock)
        lock->unlock();
    lock.reset();
}
