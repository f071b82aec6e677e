#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Refuses a second running instance of the program: a lock file beside the
// program's runtime data. The lock of a process that has died is taken over.
class SingleInstance
{
public:
    enum class State
    {
        First,          // this process holds the lock
        AlreadyRunning, // another live process holds it
        Failed,         // the lock file cannot be made (see errorText())
    };

    SingleInstance();
    ~SingleInstance();

    // Why the lock file could not be made.
    enum class Cause
    {
        None,
        ReadOnly, // the folder is read-only or may not be written
        DiskFull, // no space left on its disk
        Other,
    };

    State acquire(const QString &directory);
    void release();
    QString errorText() const { return error; }
    Cause failureCause() const { return cause; }
    QString lockFilePath() const { return lock ? lock->fileName() : QString(); }

    static QString lockFileName() { return QStringLiteral("Orvane_Vexa_SingleInstanceMutex.lock"); }

private:
    std::unique_ptr<QLockFile> lock;
    QString error;
    Cause cause = Cause::None;
};
