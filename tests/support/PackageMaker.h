#pragma once

// Firmware packages made with the real 7z, as the devices' makers ship them:
// "<name>.ppm" is a 7z archive holding one entry "<name>", itself a 7z archive
// of the package's files.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

namespace PackageMaker {

inline bool sevenZip(const QString &workFolder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(workFolder);
    process.start(QStringLiteral("7z"), arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

inline bool writeFiles(const QString &folder, const QMap<QString, QByteArray> &files)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

inline QByteArray manifest(const QString &version)
{
    return "<?xml version=\"1.0\"?><manifest><packageVersion>" + version.toUtf8() +
           "</packageVersion></manifest>";
}

// Writes the package `file` whose inner archive is called `innerName` and holds
// `files`; `outerExtras` are further entries beside the inner archive.
inline bool makeFile(const QString &file, const QString &innerName,
                     const QMap<QString, QByteArray> &files,
                     const QMap<QString, QByteArray> &outerExtras = {})
{
    QTemporaryDir work;
    const QString content = work.filePath(QStringLiteral("content"));
    const QString outer = work.filePath(QStringLiteral("outer"));
    QDir().mkpath(content);
    QDir().mkpath(outer);
    if (!writeFiles(content, files) || !writeFiles(outer, outerExtras))
        return false;
    QStringList names = QDir(content).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (!sevenZip(content, QStringList{"a", "-t7z", "-bd", "--", outer + "/inner.7z"} + names) ||
        !QFile::rename(outer + "/inner.7z", outer + QLatin1Char('/') + innerName))
        return false;
    QFile::remove(file);
    QDir().mkpath(QFileInfo(file).absolutePath());
    names = QDir(outer).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    return sevenZip(
        outer, QStringList{"a", "-t7z", "-bd", "--", QFileInfo(file).absoluteFilePath()} + names);
}

// A good package "<folder>/<name>.ppm" with its manifest and one image file.
inline bool make(const QString &folder, const QString &name, const QString &version,
                 const QByteArray &image = QByteArray(4096, 'x'))
{
    return makeFile(folder + QLatin1Char('/') + name + QStringLiteral(".ppm"), name,
                    {{QStringLiteral("Manifest.xml"), manifest(version)},
                     {QStringLiteral("image.bin"), image}});
}

} // namespace PackageMaker
