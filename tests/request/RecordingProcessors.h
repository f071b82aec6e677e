#pragma once

// Recording stand-ins for the six processors: each call is written to a shared
// log as "<processor>:<command id>", the Command's result is set to the
// processor's name, and a fixed answer is returned.

#include "request/ProcessorFactory.h"
#include "request/command/ProcessorInterfaces.h"

#include <QStringList>

struct CallLog
{
    QStringList calls;       // "DB:49", "App:exportActivity", ...
    QList<Command> commands; // the Command each processRequest call saw
    QStringList lifecycle;   // "new App", ..., "delete App"
    QStringList refreshes;   // device ids that reached handleRefresh
    QSqlQueryModel *lastModel = nullptr;
    QString lastFileName;
    int lastRowCount = -1;

    QStringList processorsCalled() const; // calls without the command ids
};

// The answers of the stand-ins; the database one can be changed per test.
namespace Answer {
constexpr int App = 11;
constexpr int Refresh = 12;
constexpr int Config = 13;
constexpr int Discovery = 14;
constexpr int Database = 15;
constexpr int Firmware = 16;
constexpr int DatabaseErrorCode = 70; // left in the Command's error part
constexpr int GetData = 21;
constexpr int ActivityReport = 22;
constexpr int ErrorReport = 23;
constexpr int ExportActivity = 24;
constexpr int ExportError = 25;
} // namespace Answer

struct RecordingOptions
{
    int databaseAnswer = Answer::Database;
};

ProcessorFactory recordingFactory(CallLog *log, RecordingOptions *options = nullptr);
