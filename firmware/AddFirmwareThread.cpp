#include "firmware/AddFirmwareThread.h"

#include "app/AppPaths.h"
#include "firmware/FirmwarePackages.h"
#include "request/Command.h"
#include "request/CommandId.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

namespace {
// Removes a package's file and unpacked folder from `folder`; true when
// neither is left.
bool removePackage(const QString &folder, const QString &fileName)
{
    const QString file = AppPaths::plainFileIn(folder, fileName);
    const QString unpacked = AppPaths::plainFileIn(folder, FirmwarePackages::baseName(fileName));
    if (file.isEmpty() || unpacked.isEmpty())
        return false;
    if (QFileInfo::exists(file) && !QFile::remove(file))
        return false;
    if (QFileInfo(unpacked).isDir() && !QDir(unpacked).removeRecursively())
        return false;
    return true;
}
} // namespace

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
    if (m_mode == CommandId::AddFirmwareFiles)
        addPackages();
    else if (m_mode == CommandId::ArchiveFirmware)
        archivePackages();
    else
        logWithTimestamp(
            QStringLiteral("Firmware thread started with unknown mode %1").arg(m_mode));
}

bool AddFirmwareThread::unpack(const QString &archive, const QString &folder, QString *error)
{
    QProcess sevenZip;
    sevenZip.setProcessChannelMode(QProcess::MergedChannels);
    // "--" ends the switches, so no file name is ever read as one.
    sevenZip.start(QStringLiteral("7z"),
                   {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"),
                    QStringLiteral("-o") + folder, QStringLiteral("--"), archive});
    QString failure;
    if (!sevenZip.waitForStarted(30000)) {
        failure = QStringLiteral("7z did not start: ") + sevenZip.errorString();
    } else if (!sevenZip.waitForFinished(UnpackTimeLimitMs)) {
        sevenZip.kill();
        sevenZip.waitForFinished(5000);
        failure =
            QStringLiteral("7z took longer than %1 ms and was stopped").arg(UnpackTimeLimitMs);
    } else if (sevenZip.exitStatus() != QProcess::NormalExit || sevenZip.exitCode() != 0) {
        failure = QStringLiteral("7z ended with code %1: %2")
                      .arg(sevenZip.exitCode())
                      .arg(QString::fromLocal8Bit(sevenZip.readAll()).trimmed().right(400));
    }
    if (error)
        *error = failure;
    return failure.isEmpty();
}

void AddFirmwareThread::addPackages()
{
    for (const QString &path : std::as_const(m_fileList)) {
        if (isInterruptionRequested())
            return;
        if (addPackage(path))
            emit singleFileAdded();
    }
}

bool AddFirmwareThread::addPackage(const QString &sourcePath)
{
    const QString folder = AppPaths::firmwareFolder();
    const QFileInfo source(sourcePath);
    const QString fileName = source.fileName();
    const QString base = FirmwarePackages::baseName(fileName);
    const QString target = AppPaths::plainFileIn(folder, fileName);
    const QString unpacked = AppPaths::plainFileIn(folder, base);
    const auto refuse = [&](const QString &why) {
        logWithTimestamp(
            QStringLiteral("Firmware package \"%1\" not added: %2").arg(sourcePath, why));
        return false;
    };
    if (!source.isFile())
        return refuse(QStringLiteral("no such file"));
    if (!fileName.endsWith(QLatin1String(".ppm")) || base.isEmpty() || target.isEmpty() ||
        unpacked.isEmpty())
        return refuse(QStringLiteral("not a package file name"));
    if (fileName.contains(QLatin1Char('*')) || fileName.contains(QLatin1Char('?')))
        return refuse(QStringLiteral("a package name may not hold \"*\" or \"?\""));
    // Its folder would take the name of the package file "<base>".
    if (base.endsWith(QLatin1String(".ppm"), Qt::CaseInsensitive))
        return refuse(QStringLiteral("a package name may not end in \".ppm\" twice"));
    if (!QDir().mkpath(folder))
        return refuse(QStringLiteral("the firmware folder cannot be made"));
    if (QFileInfo(target) == source)
        return refuse(QStringLiteral("the file is in the firmware store already"));
    // The package is copied and unpacked under a short hidden name first (the
    // listings skip it), so that one that fails leaves an earlier copy of the
    // same name as it was, and 7z never sees the package's own name.
    const QString stagedName =
        QStringLiteral(".adding-%1.ppm")
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    const QString staged = AppPaths::plainFileIn(folder, stagedName);
    const QString stagedUnpacked =
        AppPaths::plainFileIn(folder, FirmwarePackages::baseName(stagedName));
    if (staged.isEmpty() || stagedUnpacked.isEmpty() || !removePackage(folder, stagedName))
        return refuse(QStringLiteral("the firmware store cannot take it"));
    if (!QFile::copy(source.absoluteFilePath(), staged)) {
        removePackage(folder, stagedName);
        return refuse(QStringLiteral("the file cannot be copied into the firmware store"));
    }
    QString error;
    if (!unpack(staged, stagedUnpacked, &error) ||
        !FirmwarePackages::isComplete(folder, stagedName)) {
        removePackage(folder, stagedName);
        return refuse(error.isEmpty() ? QStringLiteral("the package holds no Manifest.xml")
                                      : error);
    }
    // A package added again replaces the earlier copy.
    if (!removePackage(folder, fileName)) {
        removePackage(folder, stagedName);
        return refuse(QStringLiteral("the earlier copy cannot be removed"));
    }
    if (!QFile::rename(staged, target) || !QDir().rename(stagedUnpacked, unpacked)) {
        removePackage(folder, stagedName);
        removePackage(folder, fileName);
        return refuse(QStringLiteral("the package cannot be put in place"));
    }
    return true;
}

void AddFirmwareThread::archivePackages()
{
    const QString from = AppPaths::firmwareFolder();
    const QString to = AppPaths::archiveFolder();
    if (!QDir().mkpath(to)) {
        logWithTimestamp(QStringLiteral("The archive folder cannot be made"));
        return;
    }
    // Pairs of model and version; an odd last entry has no partner.
    for (int i = 0; i + 1 < m_fileList.size(); i += 2) {
        if (isInterruptionRequested())
            return;
        const QString &model = m_fileList[i];
        const QString &version = m_fileList[i + 1];
        for (const FirmwarePackages::Package &package : FirmwarePackages::list(from, false)) {
            if (package.model != model || package.version != version)
                continue;
            const QString base = FirmwarePackages::baseName(package.fileName);
            const QString fileFrom = AppPaths::plainFileIn(from, package.fileName);
            const QString fileTo = AppPaths::plainFileIn(to, package.fileName);
            bool moved = removePackage(to, package.fileName) && QFile::rename(fileFrom, fileTo);
            if (moved && !QDir().rename(AppPaths::plainFileIn(from, base),
                                        AppPaths::plainFileIn(to, base))) {
                // Keep the package whole where it was.
                QFile::rename(fileTo, fileFrom);
                moved = false;
            }
            if (!moved)
                logWithTimestamp(
                    QStringLiteral("Firmware package \"%1\" not archived").arg(package.fileName));
        }
    }
}
