#pragma once

#include <QList>
#include <QString>

// The packages of a firmware store folder (Firmware or Archive). A package
// named N is the file "N.ppm" with the folder "N" beside it that holds its
// unpacked content; it counts only when both the file and "N/Manifest.xml"
// exist.
namespace FirmwarePackages {

struct Package
{
    QString fileName; // "N.ppm"
    QString model;
    QString version;
    QString date; // the file's last change, local time "yyyy-MM-dd hh:mm:ss"
};

// The package file's name without its final ".ppm" (exactly so): the name of
// its unpacked folder.
QString baseName(const QString &fileName);

// True when `fileName` and the "Manifest.xml" of its unpacked folder exist in
// `folder`.
bool isComplete(const QString &folder, const QString &fileName);

// Model and version by the store's naming rules. The known model prefixes come
// first; otherwise the name is cut before the first "-"-separated piece that
// holds a "."; `archiveRule` examines the name without ".ppm" (the archive's
// listing) instead of the file name.
void modelAndVersion(const QString &fileName, bool archiveRule, QString *model, QString *version);

// The "packageVersion" of the "Manifest.xml" in an unpacked package folder;
// the empty text when there is none.
QString manifestVersion(const QString &packageFolder);
// The "packageVersion" of the package `packageName` in the firmware store (or
// its archive); the empty text when it cannot be read or the name is not a
// plain file name.
QString storedVersion(const QString &packageName, bool archived);

// Every complete package of `folder`, in the folder's listing order.
QList<Package> list(const QString &folder, bool archiveRule);

// The complete packages of Firmware for one model (name order, descending),
// with versions as offered for that model.
QList<Package> listForModel(const QString &model);

// model|version|date for each package, all joined with "|".
QString join(const QList<Package> &packages);

} // namespace FirmwarePackages
