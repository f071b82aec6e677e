#include "firmware/FirmwareStore.h"

#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "firmware/FirmwareFileMover.h"
#include "firmware/FirmwarePackages.h"
#include "request/command/Command.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace FirmwareStore {

namespace {
QMutex storeMutex;

bool isStopped(const StopCheck &stopped)
{
    return stopped && stopped();
}

// Characters that 7z or a shell would read as a pattern, and the quote that
// the old command line could not carry.
bool hasPatternCharacter(const QString &name)
{
    for (const QChar c : name)
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') ||
            c == QLatin1Char(']') || c == QLatin1Char('"') || c.unicode() < 0x20)
            return true;
    return false;
}

bool existsAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The private folder of one add: hidden, in the store, ".add-" and six
// letters or digits.
const QString workTemplate = QStringLiteral("/.add-XXXXXX");

bool isWorkFolderName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.add-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}
} // namespace

QString folder()
{
    const QString configured =
        tableText(TextSection::manageDeviceTabPaneWidget, "firmwareFolderPath");
    const QString path = QDir::cleanPath(AppPaths::directory() + configured);
    // The file server and the manifest reader know only the Firmware folder.
    if (path != QDir::cleanPath(AppPaths::firmwareFolder())) {
        if (!configured.isEmpty())
            logWithTimestamp(QStringLiteral("firmwareFolderPath \"%1\" is not the Firmware "
                                            "folder; the Firmware folder is used")
                                 .arg(configured));
        return AppPaths::firmwareFolder();
    }
    return path;
}

JobLock::JobLock(const StopCheck &stopped)
{
    while (!(held = storeMutex.tryLock(50)))
        if (isStopped(stopped))
            return;
}

JobLock::~JobLock()
{
    if (held)
        storeMutex.unlock();
}

bool runSevenZip(const QString &workFolder, const QStringList &arguments, const StopCheck &stopped,
                 QString *error)
{
    QProcess sevenZip;
    // 7z ends with this program: killed, the program would leave it writing
    // hundreds of megabytes into a folder nobody removes.
    const pid_t program = ::getpid();
    sevenZip.setChildProcessModifier([program] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Gone already before the line above.
        if (::getppid() != program)
            ::_exit(1);
    });
    sevenZip.setWorkingDirectory(workFolder);
    sevenZip.setProcessChannelMode(QProcess::MergedChannels);
    sevenZip.start(QStringLiteral("7z"), arguments);
    if (!sevenZip.waitForStarted(30000)) {
        *error = QStringLiteral("7z did not start: ") + sevenZip.errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (!sevenZip.waitForFinished(50)) {
        if (isStopped(stopped) || clock.elapsed() > UnpackTimeLimitMs) {
            sevenZip.kill();
            sevenZip.waitForFinished(5000);
            *error = isStopped(stopped)
                         ? QStringLiteral("stopped")
                         : QStringLiteral("7z took longer than %1 ms").arg(UnpackTimeLimitMs);
            return false;
        }
    }
    if (sevenZip.exitStatus() != QProcess::NormalExit || sevenZip.exitCode() != 0) {
        *error = QStringLiteral("7z ended with code %1: %2")
                     .arg(sevenZip.exitCode())
                     .arg(QString::fromLocal8Bit(sevenZip.readAll()).trimmed().right(400));
        return false;
    }
    return true;
}

QString refusalText(const QString &fileName, const QString &reason)
{
    return tableText(TextSection::IDS_String, "FirmwarePackageNotAdded").arg(fileName, reason);
}

QString addPackage(const QString &sourcePath, const StopCheck &stopped)
{
    const QFileInfo source(sourcePath);
    const QString fileName = source.fileName();
    if (!source.isFile())
        return tableText(TextSection::IDS_String, "FirmwarePackageMissing");
    const QString base =
        fileName.endsWith(QLatin1String(".ppm")) ? fileName.left(fileName.size() - 4) : QString();
    // A folder "X.ppm" would be the file of the package "X".
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')) ||
        base.endsWith(QLatin1String(".ppm"), Qt::CaseInsensitive) || hasPatternCharacter(fileName))
        return tableText(TextSection::IDS_String, "FirmwarePackageBadName");
    const QString store = folder();
    const QString target = AppPaths::plainFileIn(store, fileName);
    const QString unpacked = AppPaths::plainFileIn(store, base);
    if (target.isEmpty() || unpacked.isEmpty())
        return tableText(TextSection::IDS_String, "FirmwarePackageBadName");
    if (!QDir().mkpath(store))
        return tableText(TextSection::IDS_String, "FirmwarePackageStoreFailed");

    // A private, hidden folder of the store (so the final renames stay on one
    // file system); 7z sees only fixed short names inside it.
    QTemporaryDir work(store + workTemplate);
    if (!work.isValid())
        return tableText(TextSection::IDS_String, "FirmwarePackageStoreFailed");
    const QString package = work.filePath(QStringLiteral("package.ppm"));
    if (!QFile::copy(source.absoluteFilePath(), package))
        return tableText(TextSection::IDS_String, "FirmwarePackageStoreFailed");

    QString error;
    const auto failed = [&](const TextKey &text) {
        logWithTimestamp(QStringLiteral("Firmware package \"%1\" not added: %2")
                             .arg(sourcePath, error.isEmpty() ? QLatin1String(text.key) : error));
        return error == QLatin1String("stopped")
                   ? tableText(TextSection::IDS_String, "FirmwarePackageStopped")
                   : tableText(text);
    };
    // Unpacks an archive of the private folder into a folder beside it.
    const auto extract = [&](const QString &archive, const QString &into) {
        return runSevenZip(work.path(),
                           {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"),
                            QStringLiteral("-o") + into, QStringLiteral("--"), archive},
                           stopped, &error);
    };
    if (!extract(QStringLiteral("package.ppm"), QStringLiteral("outer")))
        return failed({TextSection::IDS_String, "FirmwarePackageNotArchive"});
    const QFileInfoList entries =
        QDir(work.filePath(QStringLiteral("outer")))
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.size() != 1 || entries[0].fileName() != base || !entries[0].isFile() ||
        entries[0].isSymLink())
        return failed({TextSection::IDS_String, "FirmwarePackageWrongContent"});
    if (!QFile::rename(entries[0].absoluteFilePath(), work.filePath(QStringLiteral("inner.7z"))))
        return failed({TextSection::IDS_String, "FirmwarePackageStoreFailed"});
    if (!extract(QStringLiteral("inner.7z"), QStringLiteral("content")))
        return failed({TextSection::IDS_String, "FirmwarePackageNotArchive"});
    const QString content = work.filePath(QStringLiteral("content"));
    if (FirmwarePackages::manifestVersion(content).isEmpty())
        return failed({TextSection::IDS_String, "FirmwarePackageNoManifest"});
    if (isStopped(stopped)) {
        error = QStringLiteral("stopped");
        return failed({TextSection::IDS_String, "FirmwarePackageStopped"});
    }

    // Replace an earlier copy only now: set it aside, put the new one in place,
    // and bring the old one back when that fails.
    const QString oldFile = work.filePath(QStringLiteral("old.ppm"));
    const QString oldFolder = work.filePath(QStringLiteral("old"));
    QDir renamer;
    const bool movedOldFile = existsAt(target) && renamer.rename(target, oldFile);
    const bool movedOldFolder = existsAt(unpacked) && renamer.rename(unpacked, oldFolder);
    bool placedFile = false;
    const bool ok = !existsAt(target) && !existsAt(unpacked) &&
                    (placedFile = renamer.rename(package, target)) &&
                    renamer.rename(content, unpacked);
    if (!ok) {
        if (placedFile)
            QFile::remove(target);
        if (movedOldFolder)
            renamer.rename(oldFolder, unpacked);
        if (movedOldFile)
            renamer.rename(oldFile, target);
        error.clear();
        return failed({TextSection::IDS_String, "FirmwarePackageStoreFailed"});
    }
    return QString();
}

void removeStaleWork()
{
    const QFileInfoList entries =
        QDir(folder()).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !isWorkFolderName(entry.fileName()))
            continue;
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            logWithTimestamp(QStringLiteral("Removed %1, left by an add that did not end")
                                 .arg(entry.fileName()));
        else
            logWithTimestamp(QStringLiteral("%1 cannot be removed").arg(entry.absoluteFilePath()));
    }
}

QString packageName(const QString &model, const QString &version)
{
    if (version.contains(QLatin1Char('.')))
        return model + QLatin1Char('-') + version;
    if (model == QLatin1String("Kestrix-NX"))
        return version.contains(QLatin1Char('_')) ? model + QLatin1Char('_') + version
                                                  : QStringLiteral("KSNX_DomeFW_") + version;
    return model + QLatin1Char('_') + version;
}

void archivePackages(const QStringList &modelsAndVersions, const StopCheck &stopped)
{
    FirmwareFileMover mover;
    mover.sourceFolder = AppPaths::firmwareFolder() + QLatin1Char('/');
    mover.targetFolder = AppPaths::archiveFolder() + QLatin1Char('/');
    if (!QDir().mkpath(mover.targetFolder)) {
        logWithTimestamp(QStringLiteral("The archive folder cannot be made"));
        return;
    }
    for (int i = 0; i + 1 < modelsAndVersions.size(); i += 2) {
        if (isStopped(stopped))
            return;
        const QString name = packageName(modelsAndVersions[i], modelsAndVersions[i + 1]);
        const QString fileName = name + QStringLiteral(".ppm");
        if (AppPaths::plainFileIn(mover.sourceFolder, fileName).isEmpty() ||
            AppPaths::plainFileIn(mover.sourceFolder, name).isEmpty()) {
            logWithTimestamp(QStringLiteral("\"%1\" is no package name; not archived").arg(name));
            continue;
        }
        // The folder follows its file, so a refused file keeps its package whole.
        if (mover.moveEntries({fileName}))
            mover.moveEntries({name});
        else
            logWithTimestamp(QStringLiteral("Firmware package \"%1\" not archived").arg(name));
    }
}

} // namespace FirmwareStore
