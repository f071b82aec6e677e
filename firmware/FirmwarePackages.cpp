#include "firmware/FirmwarePackages.h"

#include "app/base/AppPaths.h"
#include "app/services/XmlValueReader.h"
#include "request/command/Command.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace FirmwarePackages {

namespace {
const QString kExtension = QStringLiteral(".ppm");
const QString kManifest = QStringLiteral("Manifest.xml");
const QString kDomePrefix = QStringLiteral("KSNX_DomeFW");
const QString kDomeModel = QStringLiteral("Kestrix-NX");

// Package files of a folder, in the folder's listing order. The match on the
// extension ignores case, as the store's file system did.
QFileInfoList packageFiles(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.ppm")}, QDir::Files, QDir::Unsorted);
}

QString modifiedText(const QFileInfo &file)
{
    return file.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
} // namespace

QString baseName(const QString &fileName)
{
    // Only the extension goes: "X.ppm.ppm" must not share "X.ppm"'s folder.
    return fileName.endsWith(kExtension, Qt::CaseSensitive) ? fileName.chopped(kExtension.size())
                                                            : fileName;
}

bool isComplete(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    return QFileInfo(dir.filePath(baseName(fileName) + QLatin1Char('/') + kManifest)).isFile() &&
           QFileInfo(dir.filePath(fileName)).isFile();
}

void modelAndVersion(const QString &fileName, bool archiveRule, QString *model, QString *version)
{
    const QString base = baseName(fileName);
    static const char *const knownModels[] = {"QN210", "QN4410", "KestrixMiniNX", "Kestrix-NX"};
    for (const char *known : knownModels) {
        const QString name = QLatin1String(known);
        // The model name ends where its separator is ("QN2100-…" is no QN210).
        if (fileName.startsWith(name + QLatin1Char('-'), Qt::CaseInsensitive) ||
            fileName.startsWith(name + QLatin1Char('_'), Qt::CaseInsensitive)) {
            *model = name;
            *version = base.mid(name.size() + 1);
            return;
        }
    }
    if (fileName.startsWith(kDomePrefix, Qt::CaseInsensitive)) {
        *model = kDomeModel;
        *version = base.mid(kDomePrefix.size() + 1);
        return;
    }

    const QString examined = archiveRule ? base : fileName;
    const QStringList pieces = examined.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    const auto versionPiece = std::find_if(pieces.begin(), pieces.end(), [](const QString &p) {
        return p.contains(QLatin1Char('.'));
    });
    if (versionPiece == pieces.end()) {
        model->clear();
        version->clear();
        return;
    }
    const int k = examined.indexOf(*versionPiece);
    *model = k == 0 ? examined : examined.left(k - 1);
    *version = examined.mid(k).remove(kExtension);
}

QString manifestVersion(const QString &packageFolder)
{
    QFile manifest(packageFolder + QLatin1Char('/') + kManifest);
    if (!QFileInfo(manifest.fileName()).isFile() || !manifest.open(QIODevice::ReadOnly))
        return QString();
    XmlValueReader reader;
    reader.setData(manifest.read(1 << 20));
    return reader.value(QStringLiteral("packageVersion")).trimmed();
}

QList<Package> list(const QString &folder, bool archiveRule)
{
    QList<Package> packages;
    for (const QFileInfo &file : packageFiles(folder)) {
        if (!isComplete(folder, file.fileName()))
            continue;
        Package package;
        package.fileName = file.fileName();
        package.date = modifiedText(file);
        modelAndVersion(package.fileName, archiveRule, &package.model, &package.version);
        packages.append(package);
    }
    return packages;
}

QList<Package> listForModel(const QString &requestedModel)
{
    const QString folder = AppPaths::firmwareFolder();
    // The model is matched as a plain prefix, never as a wildcard pattern.
    QFileInfoList files;
    for (const QFileInfo &file : packageFiles(folder)) {
        const QString name = file.fileName();
        if (name.startsWith(requestedModel, Qt::CaseInsensitive) ||
            (requestedModel == kDomeModel &&
             name.startsWith(QLatin1String("KSNX"), Qt::CaseInsensitive)))
            files.append(file);
    }
    std::sort(files.begin(), files.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() > b.fileName(); });

    QList<Package> packages;
    QString model = requestedModel;
    for (const QFileInfo &file : files) {
        if (!isComplete(folder, file.fileName()))
            continue;
        QString version = baseName(file.fileName());
        QString prefix;
        if (version.startsWith(QLatin1String("KSNX"), Qt::CaseSensitive)) {
            model = kDomeModel;
            prefix = kDomePrefix + QLatin1Char('_');
        } else {
            prefix = requestedModel +
                     (version.contains(QLatin1Char('.')) ? QLatin1Char('-') : QLatin1Char('_'));
        }
        const int before = version.size();
        version.remove(prefix, Qt::CaseSensitive);
        if (version.size() == before && !model.isEmpty())
            version.remove(model, Qt::CaseSensitive);
        // Another model whose name begins with the requested one.
        if (!version.isEmpty() && version.left(5).contains(QLatin1Char('-')))
            continue;
        packages.append({file.fileName(), model, version, modifiedText(file)});
    }
    return packages;
}

QString join(const QList<Package> &packages)
{
    QStringList fields;
    for (const Package &package : packages)
        fields << package.model << package.version << package.date;
    return FieldList::join(fields);
}

QString storedVersion(const QString &packageName, bool archived)
{
    const QString folder = archived ? AppPaths::archiveFolder() : AppPaths::firmwareFolder();
    const QString packageDir = AppPaths::plainFileIn(folder, packageName);
    if (packageDir.isEmpty())
        return QString();
    return manifestVersion(packageDir);
}

} // namespace FirmwarePackages
