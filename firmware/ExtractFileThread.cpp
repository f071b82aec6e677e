#include "firmware/ExtractFileThread.h"

#include "firmware/FirmwareStore.h"

#include <QFileInfo>

ExtractFileThread::ExtractFileThread(QObject *parent) : QThread(parent) {}

ExtractFileThread::~ExtractFileThread()
{
    disconnect();
    requestInterruption();
    wait();
}

void ExtractFileThread::setFileList(const QStringList &list)
{
    m_fileList = list;
}

void ExtractFileThread::run()
{
    const FirmwareStore::StopCheck stopped = [this] { return isInterruptionRequested(); };
    const FirmwareStore::JobLock job(stopped);
    if (!job.isHeld())
        return;
    for (const QString &path : std::as_const(m_fileList)) {
        if (isInterruptionRequested())
            return;
        const QString reason = FirmwareStore::addPackage(path, stopped);
        if (!reason.isEmpty())
            m_refusals << FirmwareStore::refusalText(QFileInfo(path).fileName(), reason);
    }
}
