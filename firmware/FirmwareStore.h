#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Adding and archiving packages of the firmware store, shared by the threads
// that do it (AddFirmwareThread, ExtractFileThread).
//
// A package file "N.ppm" is a 7z archive holding one entry "N", itself a 7z
// archive of the package's files, among them "Manifest.xml". Both runs of 7z
// work in a private folder of the store; the package and its unpacked folder
// "N" replace an earlier copy only when the new one is complete.
namespace FirmwareStore {

// Reports true when the work is to stop (checked between steps and while 7z
// runs; a running 7z is killed then).
using StopCheck = std::function<bool()>;

// How long one run of 7z may take before it is killed.
constexpr int UnpackTimeLimitMs = 5 * 60 * 1000;

// The store folder: the program's directory and the string table's
// "firmwareFolderPath" ("/Firmware/"), the folder the file server serves.
QString folder();

// Holds the store for one job (add, extract, archive): jobs run one at a time.
class JobLock
{
public:
    // Waits for the store; gives up when `stopped` reports true.
    explicit JobLock(const StopCheck &stopped);
    ~JobLock();
    bool isHeld() const { return held; }

private:
    bool held = false;
};

// Copies the package at `sourcePath` into the store and unpacks it. The
// empty text on success, else why the package was not added (a text of the
// string table); the store is then as it was.
QString addPackage(const QString &sourcePath, const StopCheck &stopped);

// Removes the private folders that adds left behind when the program was
// killed; only while no add can run (at start, the single instance held).
void removeStaleWork();

// The package of a model and a version text as the store names it:
// "<model>-<version>" when the version holds a ".", "KSNX_DomeFW_<version>"
// for Kestrix-NX versions without "_", else "<model>_<version>".
QString packageName(const QString &model, const QString &version);

// Moves the packages (model, version, model, version, ...; a last single entry
// is ignored) from Firmware to Archive. A package already archived with the
// same bytes leaves the store; one archived with other bytes stays in both.
void archivePackages(const QStringList &modelsAndVersions, const StopCheck &stopped);

// Runs 7z in `workFolder` with the arguments; true when it ended with code 0.
bool runSevenZip(const QString &workFolder, const QStringList &arguments, const StopCheck &stopped,
                 QString *error);

// "Firmware package "<name>" was not added: <reason>" from the string table.
QString refusalText(const QString &fileName, const QString &reason);

} // namespace FirmwareStore
