#include "firmware/FirmwareFileMover.h"

#include "request/command/Command.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

bool FirmwareFileMover::moveEntries(const QStringList &names)
{
    bool allMoved = true;
    for (const QString &name : names) {
        const QFileInfo source(sourceFolder + name);
        if (source.isDir() && !source.isSymLink())
            allMoved = moveFolderContents(name) && allMoved;
        else if (source.exists() || source.isSymLink())
            allMoved = moveFile(name) && allMoved;
    }
    return allMoved;
}

bool FirmwareFileMover::moveFile(const QString &name)
{
    const QString source = sourceFolder + name;
    const QString target = targetFolder + name;
    if (!QFileInfo::exists(source) && !QFileInfo(source).isSymLink())
        return true;
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        if (sameContent(source, target))
            return QFile::remove(source);
        logWithTimestamp(QStringLiteral("\"%1\" not moved: \"%2\" exists with other content")
                             .arg(source, target));
        return false;
    }
    // A rename, or a copy and a delete across file systems.
    if (QFile::rename(source, target))
        return true;
    logWithTimestamp(QStringLiteral("\"%1\" cannot be moved to \"%2\"").arg(source, target));
    return false;
}

bool FirmwareFileMover::moveFolder(const QString &name)
{
    const QString source = sourceFolder + name;
    const QString target = targetFolder + name;
    if (!QFileInfo(source).isDir())
        return true;
    if (!QFileInfo::exists(target) && !QDir().mkpath(target))
        return false;
    if (!QFileInfo(target).isDir() || QFileInfo(target).isSymLink()) {
        logWithTimestamp(
            QStringLiteral("\"%1\" not moved: \"%2\" is no folder").arg(source, target));
        return false;
    }
    bool allMoved = true;
    const QDir folder(source);
    const auto hidden = QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Dirs | QDir::NoSymLinks | hidden))
        allMoved = moveFolder(name + QLatin1Char('/') + entry.fileName()) && allMoved;
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | hidden))
        allMoved = moveFile(name + QLatin1Char('/') + entry.fileName()) && allMoved;
    // Links to folders are moved as the links they are.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Dirs | hidden))
        if (entry.isSymLink())
            allMoved = moveFile(name + QLatin1Char('/') + entry.fileName()) && allMoved;
    QDir().rmdir(source); // stays when something was left in it
    return allMoved;
}

bool FirmwareFileMover::moveFolderContents(const QString &name)
{
    return moveFolder(name);
}

bool FirmwareFileMover::removeFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    return QDir(path).removeRecursively();
}

bool FirmwareFileMover::sameContent(const QString &first, const QString &second)
{
    QFile a(first), b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    QCryptographicHash ha(QCryptographicHash::Sha256), hb(QCryptographicHash::Sha256);
    return ha.addData(&a) && hb.addData(&b) && ha.result() == hb.result();
}
