#include "app/base/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

namespace {
QMutex pathMutex;
QString overrideDirectory;
} // namespace

QString AppPaths::directory()
{
    {
        QMutexLocker locker(&pathMutex);
        if (!overrideDirectory.isEmpty())
            return overrideDirectory;
    }
    if (QCoreApplication::instance())
        return QDir::fromNativeSeparators(QCoreApplication::applicationDirPath());
    return QDir::currentPath();
}

void AppPaths::setDirectory(const QString &directory)
{
    QString cleaned;
    if (!directory.isEmpty())
        cleaned = QDir::cleanPath(QDir(directory).absolutePath());
    QMutexLocker locker(&pathMutex);
    overrideDirectory = cleaned;
}

QString AppPaths::inDirectory(const char *name)
{
    return directory() + QLatin1Char('/') + QLatin1String(name);
}

QString AppPaths::database()
{
    return inDirectory("orvanevexa.db");
}
QString AppPaths::stringTable()
{
    return inDirectory("Ovexa.xml");
}
QString AppPaths::settingsFile()
{
    return inDirectory("Ovexa.ini");
}
QString AppPaths::helpFile()
{
    return inDirectory("VexaHelp.html");
}
QString AppPaths::firmwareFolder()
{
    return inDirectory("Firmware");
}
QString AppPaths::archiveFolder()
{
    return inDirectory("Archive");
}
QString AppPaths::scriptsFolder()
{
    return inDirectory("Scripts");
}
QString AppPaths::templateFolder()
{
    return inDirectory("Template");
}
QString AppPaths::videoFolder()
{
    return inDirectory("videofile");
}

QStringList AppPaths::folders()
{
    return {firmwareFolder(), archiveFolder(), scriptsFolder(), templateFolder(), videoFolder()};
}

QString AppPaths::plainFileIn(const QString &folder, const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return QString();
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    if (QFileInfo(path).absolutePath() != base)
        return QString();
    // A link inside the folder must not lead out of it.
    const QFileInfo info(path);
    if (info.exists()) {
        const QString realBase = QFileInfo(base).canonicalFilePath();
        if (QFileInfo(info.canonicalFilePath()).absolutePath() != realBase)
            return QString();
    }
    return path;
}
