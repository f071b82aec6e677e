#pragma once

#include "request/command/ProcessorInterfaces.h"

#include <QList>
#include <QPointer>

class AddFirmwareThread;
class PromisedAddresses;

// The requests that touch neither a device nor the database: Lua templates,
// the firmware store's package lists, archiving and adding packages (on an
// AddFirmwareThread), the free-address sweep and the CSV export of the two
// reports. Everything but the package threads runs in the calling thread.
class AppRequestProcessor : public AppProcessorInterface
{
    Q_OBJECT

public:
    AppRequestProcessor();
    // Waits for package threads still running (see stopPackageThreads).
    ~AppRequestProcessor() override;

    // 5, 6, 7, 8, 11, 12, 15 and 70; every other id does nothing. Always 0.
    int processRequest(Command &command) override;

    // 0, or the file error code when the CSV file cannot be written (nothing
    // is left behind then, and an existing file stays as it was).
    int exportActivityReport(QString fileName, QList<ActivityRecord> rows) override;
    int exportErrorReport(QString fileName, QList<ErrorRecord> rows) override;

    QString getTemplates();
    QString getTemplateContent(const QString &names);
    QString getFirmwareFileList();
    QString getFirmwareFileForDevice(const QString &modelName);
    QString getArchiveFirmware();
    void archiveFirmware(const QString &list);
    void addFirmwareFiles(const QString &paths);

    // One CSV field: quoted (with inner quotes doubled) when it holds a comma,
    // a quote or a line break; a text that starts with "=", "+", "-", "@", a
    // tab or a carriage return gets a leading apostrophe unless it is a plain
    // number.
    static QString csvField(const QString &text);
    // Writes the lines (each a list of fields) through a save file.
    static int writeCsv(const QString &fileName, const QList<QStringList> &lines);

    // The addresses promised to moves (PromisedAddresses: those still queued
    // or running, and those kept for devices that accepted them); the
    // free-address sweep offers none of them. Null (as made) counts none.
    void setPromisedAddresses(const PromisedAddresses *record) { promised = record; }

    // Package threads that have not finished yet.
    int runningPackageThreads() const { return packageThreads.size(); }

public slots:
    void threadFinished();
    void singleFileAdded();
    // A package of command 70 was not added: one error-log row with the
    // reason, then notifyErrorLog().
    void packageRefused(QString fileName, QString reason);

private:
    void startPackageThread(const QStringList &list, int mode);
    void stopPackageThreads();

    QList<QPointer<AddFirmwareThread>> packageThreads;
    const PromisedAddresses *promised = nullptr;
};
