#pragma once

#include <QStringList>
#include <QThread>

// Adds firmware packages to the firmware store or moves them to its archive,
// on its own thread. Made with no parent by the application processor, which
// deletes it after finished(). Store jobs run one at a time
// (FirmwareStore::JobLock).
//
// Mode AddFirmwareFiles (70): each entry of the list is the path of a package
// file ("<name>.ppm"), copied into the store and unpacked there
// (FirmwareStore::addPackage). singleFileAdded() follows each package added
// completely; packageRefused() names each one that was not, with the reason.
//
// Mode ArchiveFirmware (11): the list holds model and version pairs; each
// package is moved with its unpacked folder to the folder Archive
// (FirmwareStore::archivePackages).
//
// requestInterruption() stops the work at once, killing a running 7z.
class AddFirmwareThread : public QThread
{
    Q_OBJECT

public:
    AddFirmwareThread();
    ~AddFirmwareThread() override;

    void setFileList(const QStringList &list);
    QStringList fileList() const { return m_fileList; }
    // The command id of the work: 11 or 70. Set before start().
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }

signals:
    void singleFileAdded();
    // `reason` is the full text for the user and the error log.
    void packageRefused(QString fileName, QString reason);

protected:
    void run() override;

private:
    QStringList m_fileList;
    int m_mode = 0;
};
