#pragma once

#include <QStringList>
#include <QThread>

// Adds firmware packages to the firmware store or moves them to its archive,
// on its own thread. Made with no parent by the application processor, which
// deletes it after finished().
//
// Mode AddFirmwareFiles (70): each entry of the list is the path of a package
// file ("<name>.ppm"); it is copied into the folder Firmware and unpacked
// there into the folder "<name>" with 7z. singleFileAdded() follows each
// package that was added completely.
//
// Mode ArchiveFirmware (11): the list holds model and version pairs; every
// package of Firmware that lists as that model and version is moved, with its
// unpacked folder, to the folder Archive. A last entry without its partner is
// ignored.
//
// Failures are written to the debug output only; a package that could not be
// unpacked is removed again, so the store never lists a half-made package.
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

    // How long one run of 7z may take before it is killed.
    static constexpr int UnpackTimeLimitMs = 5 * 60 * 1000;

    // Unpacks `archive` into `folder` (created by 7z) with the 7z program. True
    // when 7z ended normally with exit code 0 within the time limit.
    static bool unpack(const QString &archive, const QString &folder, QString *error = nullptr);

signals:
    void singleFileAdded();

protected:
    void run() override;

private:
    void addPackages();
    void archivePackages();
    bool addPackage(const QString &sourcePath);

    QStringList m_fileList;
    int m_mode = 0;
};
