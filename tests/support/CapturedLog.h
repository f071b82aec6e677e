/*
 * Keeps the text of every Qt message in a list shared by all instances while one lives, then
 * passes each on to the handler installed before. Construction empties the list and installs the
 * handler; destruction puts the previous one back.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>

// The debug output while it lives, from every thread, passed on to the
// handler that was installed before.
class CapturedLog
{
public:
    CapturedLog()
    {
        QMutexLocker guard(&mutex);
        lines.clear();
        previous = qInstallMessageHandler(keep);
    }
    ~CapturedLog() { qInstallMessageHandler(previous); }
    QStringList taken() const
    {
        QMutexLocker guard(&mutex);
        return lines;
    }
    bool contains(const QString &part) const
    {
        // Searches a copy taken under the lock, so messages from other threads can still be added
        // meanwhile.
        const QStringList all = taken();
        return std::any_of(all.begin(), all.end(),
                           [&](const QString &line) { return line.contains(part); });
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        {
            QMutexLocker guard(&mutex);
            lines << text;
        }
        // Called after the lock is released, so a handler that logs again does not block on the
        // same mutex.
        previous(type, context, text);
    }
    static inline QMutex mutex;
    static inline QStringList lines;
    static inline QtMessageHandler previous = nullptr;
};
