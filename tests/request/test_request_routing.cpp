#include "RecordingProcessors.h"

#include "request/Controller.h"
#include "request/RequestProcessor.h"
#include "request/UnavailableProcessors.h"
#include "request/command/CommandId.h"
#include "request/command/Routing.h"

#include <QSqlQueryModel>
#include <QTest>

#include <map>
#include <memory>

namespace {
// Where each command id goes, read from the routing table: the processors
// called, in order, by the names the recording processors log, and what the
// router returns. Ids from 0 to 80 that the table does not route reach no
// processor and return 0.
struct Route
{
    QStringList calls;
    int result;
};

Route expectedRoute(int id)
{
    const Routing::Route &route = Routing::route(id);
    if (route.kind != CommandId::Kind::Dispatched)
        return {{}, 0};
    static const std::map<Routing::Processor, std::pair<QString, int>> names{
        {Routing::Processor::App, {"App", Answer::App}},
        {Routing::Processor::Refresh, {"Ref", Answer::Refresh}},
        {Routing::Processor::Configuration, {"Cfg", Answer::Config}},
        {Routing::Processor::Discovery, {"Dis", Answer::Discovery}},
        {Routing::Processor::Database, {"DB", Answer::Database}},
        {Routing::Processor::Firmware, {"Fw", Answer::Firmware}},
    };
    Route expected{{}, 0};
    for (Routing::Processor p : route.processors)
        expected.calls << names.at(p).first;
    // The recording processors never answer 0: the first one's refusal stops
    // the rest (the rows of 49 below show both outcomes).
    if (route.answer == Routing::Answer::FirstDecides)
        expected.calls = expected.calls.mid(0, 1);
    if (route.answer != Routing::Answer::Zero)
        expected.result = names.at(route.processors.front()).second;
    return expected;
}

Command commandWithId(int id)
{
    Command command;
    command.setCommandId(id);
    command.setArguments(QStringLiteral("a|b"));
    return command;
}

Command deviceCommand(int deviceId)
{
    Command command;
    command.setDeviceId(deviceId);
    return command;
}
} // namespace

class TestRequestRouting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerCommandMetaType(); }

    void routesEveryId_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("databaseAnswer");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("result");

        for (int id = 0; id <= 80; ++id) {
            const Route route = expectedRoute(id);
            QTest::addRow("%d", id) << id << Answer::Database << route.calls << route.result;
        }
        // A few routes as they must be, whatever the table says.
        QTest::addRow("1 InitApp")
            << 1 << Answer::Database << QStringList{"App", "DB", "Ref", "Dis", "Fw"} << 0;
        QTest::addRow("2 CloseApplication")
            << 2 << Answer::Database << QStringList{"DB", "App", "Ref", "Cfg", "Dis", "Fw"} << 0;
        QTest::addRow("13 RefreshDevice")
            << 13 << Answer::Database << QStringList{"DB", "Ref"} << 0;
        QTest::addRow("15 GetFreeIPList")
            << 15 << Answer::Database << QStringList{"App"} << Answer::App;
        QTest::addRow("24 SetDHCPMode")
            << 24 << Answer::Database << QStringList{"Cfg"} << Answer::Config;
        QTest::addRow("47 UpdateJPEGThumbnail")
            << 47 << Answer::Database << QStringList{"Ref"} << Answer::Refresh;
        QTest::addRow("73 AddManualDeviceWithLogin")
            << 73 << Answer::Database << QStringList{"Dis"} << Answer::Discovery;
        // SetProjectParameters reaches discovery only when the database part
        // succeeded, and returns the database's result either way.
        QTest::addRow("49 database succeeds") << 49 << 0 << QStringList{"DB", "Dis"} << 0;
        QTest::addRow("49 database fails") << 49 << 502 << QStringList{"DB"} << 502;
    }

    void routesEveryId()
    {
        QFETCH(int, id);
        QFETCH(int, databaseAnswer);
        QFETCH(QStringList, calls);
        QFETCH(int, result);

        CallLog log;
        RecordingOptions options{databaseAnswer};
        RequestProcessor processor(recordingFactory(&log, &options));
        Command command = commandWithId(id);

        QCOMPARE(processor.processRequest(command), result);
        QCOMPARE(log.processorsCalled(), calls);
        // Every processor saw the caller's Command, and what the last one wrote
        // reached the caller.
        for (const Command &seen : log.commands) {
            QCOMPARE(seen.commandId(), id);
            QCOMPARE(seen.arguments(), QStringLiteral("a|b"));
        }
        QCOMPARE(command.result(), calls.isEmpty() ? QString() : calls.last());
    }

    void refreshLinksFollowInitAndClose()
    {
        CallLog log;
        RequestProcessor processor(recordingFactory(&log));
        auto *database = qobject_cast<RefreshSource *>(processor.getDatabaseRequestProcessor());
        auto *config = qobject_cast<RefreshSource *>(processor.getDeviceConfigProcessor());
        auto *discovery = qobject_cast<RefreshSource *>(processor.getDiscoveryProcessor());
        QVERIFY(database && config && discovery);
        const auto emitAll = [&] {
            log.refreshes.clear();
            emit database->notifyRefresh(deviceCommand(1));
            emit config->notifyRefresh(deviceCommand(2));
            emit discovery->notifyRefresh(deviceCommand(3));
            return log.refreshes;
        };

        // Before InitApp only the database processor's requests arrive.
        QCOMPARE(emitAll(), QStringList({"1"}));

        Command init = commandWithId(CommandId::InitApp);
        processor.processRequest(init);
        QCOMPARE(emitAll(), QStringList({"1", "2", "3"}));
        processor.processRequest(init); // a second InitApp does not double them
        QCOMPARE(emitAll(), QStringList({"1", "2", "3"}));

        Command close = commandWithId(CommandId::CloseApplication);
        processor.processRequest(close);
        QCOMPARE(emitAll(), QStringList({"1"}));
    }

    void processorsAreBuiltInOrderAndDestroyedInReverse()
    {
        CallLog log;
        std::make_unique<RequestProcessor>(recordingFactory(&log)).reset();
        QCOMPARE(log.lifecycle, QStringList({"new App", "new Ref", "new Cfg", "new Dis", "new DB",
                                             "new Fw", "delete Fw", "delete DB", "delete Dis",
                                             "delete Cfg", "delete Ref", "delete App"}));
    }

    void directEntriesBypassTheRouting()
    {
        CallLog log;
        Controller controller(recordingFactory(&log));
        QSqlQueryModel model;

        QList<Command> devices;
        QCOMPARE(controller.getData(devices), Answer::GetData);
        QCOMPARE(devices.size(), 1);
        QCOMPARE(controller.getActivityReport(&model, "2024-01-01", "2024-01-31", "cam"),
                 Answer::ActivityReport);
        QCOMPARE(log.lastModel, &model);
        log.lastModel = nullptr;
        QCOMPARE(controller.getErrorReport(&model, "2024-02-01", "2024-02-02", ""),
                 Answer::ErrorReport);
        QCOMPARE(log.lastModel, &model);

        QCOMPARE(log.calls, QStringList({"DB:getData", "DB:activityReport", "DB:errorReport"}));
        QCOMPARE(log.commands.at(0).commandId(), int(CommandId::GetData));
        QCOMPARE(log.commands.at(0).arguments(), QString());
        QCOMPARE(log.commands.at(1).commandId(), int(CommandId::GetActivityReport));
        QCOMPARE(log.commands.at(1).arguments(), QStringLiteral("2024-01-01|2024-01-31|cam"));
        QCOMPARE(log.commands.at(2).commandId(), int(CommandId::GetErrorReport));
        QCOMPARE(log.commands.at(2).arguments(), QStringLiteral("2024-02-01|2024-02-02|"));

        log.calls.clear();
        QCOMPARE(
            controller.exportActivityReport("/tmp/a.csv", {ActivityRecord(), ActivityRecord()}),
            Answer::ExportActivity);
        QCOMPARE(log.lastFileName, QStringLiteral("/tmp/a.csv"));
        QCOMPARE(log.lastRowCount, 2);
        QCOMPARE(controller.exportErrorReport("/tmp/e.csv", {ErrorRecord()}), Answer::ExportError);
        QCOMPARE(log.lastFileName, QStringLiteral("/tmp/e.csv"));
        QCOMPARE(log.lastRowCount, 1);
        QCOMPARE(log.calls, QStringList({"App:exportActivity", "App:exportError"}));
    }

    void controllerHandsOutEachProcessor()
    {
        CallLog log;
        Controller controller(recordingFactory(&log));
        QVERIFY(qobject_cast<RequestProcessor *>(controller.getRequestProcessor()));
        QVERIFY(qobject_cast<AppProcessorInterface *>(controller.getAppRequestProcessor()));
        QVERIFY(qobject_cast<RefreshTarget *>(controller.getDeviceRefreshProcessor()));
        QVERIFY(
            qobject_cast<DatabaseProcessorInterface *>(controller.getDatabaseRequestProcessor()));
        const QList<QObject *> all{
            controller.getAppRequestProcessor(),      controller.getDeviceRefreshProcessor(),
            controller.getDeviceConfigProcessor(),    controller.getDiscoveryProcessor(),
            controller.getDatabaseRequestProcessor(), controller.getFirmwareRequestProcessor()};
        for (QObject *processor : all)
            QCOMPARE(all.count(processor), 1);
    }

    void standInsRefuseClearly()
    {
        // What the program's own set uses for a processor it does not have yet.
        UnavailableProcessor firmware(QStringLiteral("firmware"));
        Command command = commandWithId(CommandId::UpdateFirmware);
        QCOMPARE(firmware.processRequest(command), Unavailable::Code);
        QCOMPARE(command.errorInfo().code(), Unavailable::Code);
        QVERIFY(command.errorInfo().description().contains(QStringLiteral("firmware")));
    }

    void standInsLeaveSharedRequestsToTheOthers()
    {
        // The fan-outs reach the firmware processor after the database
        // answered: a missing one must not turn that into a failure.
        for (int id : {1, 2, 3, 13, 49}) {
            CallLog log;
            RecordingOptions options{0};
            ProcessorFactory factory = recordingFactory(&log, &options);
            factory.firmware = [] { return new UnavailableProcessor("firmware"); };
            RequestProcessor processor(factory);
            Command command = commandWithId(id);
            QCOMPARE(processor.processRequest(command), 0);
            QCOMPARE(command.errorInfo().code(), Answer::DatabaseErrorCode); // the database's
        }
    }
};

QTEST_GUILESS_MAIN(TestRequestRouting)
#include "test_request_routing.moc"
