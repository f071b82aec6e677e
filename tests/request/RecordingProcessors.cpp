#include "RecordingProcessors.h"

QStringList CallLog::processorsCalled() const
{
    QStringList names;
    for (const QString &call : calls)
        names << call.section(QLatin1Char(':'), 0, 0);
    return names;
}

namespace {
class Recorder
{
public:
    Recorder(CallLog *log, QString name) : log(log), name(std::move(name))
    {
        log->lifecycle << QStringLiteral("new ") + this->name;
    }
    ~Recorder() { log->lifecycle << QStringLiteral("delete ") + name; }

    int record(Command &command, int answer, int errorCode = 0)
    {
        log->calls << name + QLatin1Char(':') + QString::number(command.commandId());
        log->commands << command;
        command.setResult(name);
        if (errorCode) {
            ErrorInfo error = command.errorInfo();
            error.setCode(errorCode);
            command.setErrorInfo(error);
        }
        return answer;
    }
    void note(const QString &what, const Command &command)
    {
        log->calls << name + QLatin1Char(':') + what;
        log->commands << command;
    }

    CallLog *log;
    QString name;
};

class RecordingSource : public RefreshSource
{
public:
    RecordingSource(CallLog *log, const QString &name, int answer)
        : recorder(log, name), answer(answer)
    {
    }
    int processRequest(Command &command) override { return recorder.record(command, answer); }

private:
    Recorder recorder;
    int answer;
};

class RecordingFirmware : public BackendProcessor
{
public:
    explicit RecordingFirmware(CallLog *log) : recorder(log, QStringLiteral("Fw")) {}
    int processRequest(Command &command) override
    {
        return recorder.record(command, Answer::Firmware);
    }

private:
    Recorder recorder;
};

class RecordingRefresh : public RefreshTarget
{
public:
    explicit RecordingRefresh(CallLog *log) : recorder(log, QStringLiteral("Ref")) {}
    int processRequest(Command &command) override
    {
        return recorder.record(command, Answer::Refresh);
    }
    void handleRefresh(Command command) override
    {
        recorder.log->refreshes << QString::number(command.deviceId());
    }

private:
    Recorder recorder;
};

class RecordingApp : public AppProcessorInterface
{
public:
    explicit RecordingApp(CallLog *log) : recorder(log, QStringLiteral("App")) {}
    int processRequest(Command &command) override { return recorder.record(command, Answer::App); }
    int exportActivityReport(QString fileName, QList<ActivityRecord> rows) override
    {
        recorder.note(QStringLiteral("exportActivity"), Command());
        recorder.log->lastFileName = fileName;
        recorder.log->lastRowCount = rows.size();
        return Answer::ExportActivity;
    }
    int exportErrorReport(QString fileName, QList<ErrorRecord> rows) override
    {
        recorder.note(QStringLiteral("exportError"), Command());
        recorder.log->lastFileName = fileName;
        recorder.log->lastRowCount = rows.size();
        return Answer::ExportError;
    }

private:
    Recorder recorder;
};

class RecordingDatabase : public DatabaseProcessorInterface
{
public:
    RecordingDatabase(CallLog *log, RecordingOptions *options)
        : recorder(log, QStringLiteral("DB")), options(options)
    {
    }
    int processRequest(Command &command) override
    {
        const int answer = options ? options->databaseAnswer : Answer::Database;
        return recorder.record(command, answer, Answer::DatabaseErrorCode);
    }
    int getData(QList<Command> &devices, Command command) override
    {
        recorder.note(QStringLiteral("getData"), command);
        Command device;
        device.setDeviceId(9);
        devices << device;
        return Answer::GetData;
    }
    int getActivityReport(QSqlQueryModel *model, Command command) override
    {
        recorder.note(QStringLiteral("activityReport"), command);
        recorder.log->lastModel = model;
        return Answer::ActivityReport;
    }
    int getErrorReport(QSqlQueryModel *model, Command command) override
    {
        recorder.note(QStringLiteral("errorReport"), command);
        recorder.log->lastModel = model;
        return Answer::ErrorReport;
    }

private:
    Recorder recorder;
    RecordingOptions *options;
};
} // namespace

ProcessorFactory recordingFactory(CallLog *log, RecordingOptions *options)
{
    ProcessorFactory f;
    f.app = [log] { return new RecordingApp(log); };
    f.refresh = [log] { return new RecordingRefresh(log); };
    f.configuration = [log] { return new RecordingSource(log, "Cfg", Answer::Config); };
    f.discovery = [log] { return new RecordingSource(log, "Dis", Answer::Discovery); };
    f.database = [log, options] { return new RecordingDatabase(log, options); };
    f.firmware = [log] { return new RecordingFirmware(log); };
    return f;
}
