// Built into ThreadSanitizer builds only (OVEXA_SANITIZE=thread).
//
// Debian's Qt is not built with ThreadSanitizer. QMutex locks and unlocks in
// Qt's headers, which tell ThreadSanitizer about it, but the lock primitives
// whose work is done inside the library are invisible to it: a QRecursiveMutex,
// a QSemaphore, and QWaitCondition::wait() releasing and retaking a QMutex. Every
// access the program guards with them would be reported as a race, or the
// retaken QMutex as locked twice. These definitions stand in for Qt's exported
// functions when the program calls them (the program's own definition of a
// symbol comes first), tell ThreadSanitizer what the call does to the lock, and
// call Qt's function. Qt's calls inside its own library are not affected.

#include <QMutex>
#include <QRecursiveMutex>
#include <QSemaphore>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {
// Qt's definition of a function that this file stands in for.
template <typename Function> Function qtFunction(const char *symbol)
{
    void *address = dlsym(RTLD_NEXT, symbol);
    if (!address) {
        std::fprintf(stderr, "ThreadSanitizer support: %s not found in Qt\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Function>(address);
}

void releaseForWait(QMutex *mutex)
{
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
}

void retakeAfterWait(QMutex *mutex)
{
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
}
} // namespace

bool QRecursiveMutex::tryLock(int timeout) noexcept
{
    static const auto qt =
        qtFunction<bool (*)(QRecursiveMutex *, int)>("_ZN15QRecursiveMutex7tryLockEi");
    unsigned flags = __tsan_mutex_write_reentrant;
    if (timeout >= 0)
        flags |= __tsan_mutex_try_lock;
    __tsan_mutex_pre_lock(this, flags);
    const bool locked = qt(this, timeout);
    if (!locked)
        flags |= __tsan_mutex_try_lock_failed;
    __tsan_mutex_post_lock(this, flags, 0);
    return locked;
}

void QRecursiveMutex::unlock() noexcept
{
    static const auto qt = qtFunction<void (*)(QRecursiveMutex *)>("_ZN15QRecursiveMutex6unlockEv");
    __tsan_mutex_pre_unlock(this, 0);
    qt(this);
    __tsan_mutex_post_unlock(this, 0);
}

bool QWaitCondition::wait(QMutex *lockedMutex, QDeadlineTimer deadline)
{
    static const auto qt = qtFunction<bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    releaseForWait(lockedMutex);
    const bool woken = qt(this, lockedMutex, deadline);
    retakeAfterWait(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex *lockedMutex, unsigned long time)
{
    static const auto qt = qtFunction<bool (*)(QWaitCondition *, QMutex *, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    releaseForWait(lockedMutex);
    const bool woken = qt(this, lockedMutex, time);
    retakeAfterWait(lockedMutex);
    return woken;
}

void QSemaphore::acquire(int n)
{
    static const auto qt = qtFunction<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7acquireEi");
    qt(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto qt = qtFunction<bool (*)(QSemaphore *, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool acquired = qt(this, n);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto qt =
        qtFunction<bool (*)(QSemaphore *, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool acquired = qt(this, n, timeout);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

void QSemaphore::release(int n)
{
    static const auto qt = qtFunction<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    qt(this, n);
}
