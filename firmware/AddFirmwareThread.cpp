#include "firmware/AddFirmwareThread.h"

#include "firmware/FirmwareStore.h"
#include "request/command/Command.h"
#include "request/command/CommandId.h"

#include <QFileInfo>

AddFirmwareThread::AddFirmwareThread() = default;

AddFirmwareThread::~AddFirmwareThread()
{
    // The owner waits for the run to end before deleting; this is the last
    // guard against destroying a running thread.
    requestInterruption();
    wait();
}

void AddFirmwareThread::setFileList(const QStringList &list)
{
    m_fileList = list;
}

void AddFirmwareThread::run()
{
    if (m_mode != CommandId::AddFirmwareFiles && m_mode != CommandId::ArchiveFirmware) {
        logWithTimestamp(
            QStringLiteral("Firmware thread started with unknown mode %1").arg(m_mode));
        return;
    }
    const FirmwareStore::StopCheck stopped = [this] { return isInterruptionRequested(); };
    const FirmwareStore::JobLock job(stopped);
    if (!job.isHeld())
        return;
    if (m_mode == CommandId::ArchiveFirmware) {
        FirmwareStore::archivePackages(m_fileList, stopped);
        return;
    }
    for (const QString &path : std::as_const(m_fileList)) {
        if (isInterruptionRequested())
            return;
        const QString reason = FirmwareStore::addPackage(path, stopped);
        if (reason.isEmpty())
            emit singleFileAdded();
        else if (!isInterruptionRequested())
            emit packageRefused(QFileInfo(path).fileName(),
                                FirmwareStore::refusalText(QFileInfo(path).fileName(), reason));
    }
}
