#include "RecordingProcessors.h"

#include "request/CommandId.h"
#include "request/Controller.h"
#include "request/RequestProcessor.h"
#include "request/UnavailableProcessors.h"

#include <QSqlQueryModel>
#include <QTest>

#include <map>
#include <memory>

namespace {
// Where each command id goes: the processors called, in order, and what the
// router returns. Ids from 0 to 80 that are not listed reach no processor and
// return 0.
struct Route
{
    QStringList calls;
    int result;
};

const std::map<int, Route> &routes()
{
    using namespace Answer;
    const QStringList app{"App"}, db{"DB"}, cfg{"Cfg"}, dis{"Dis"}, ref{"Ref"};
    static const std::map<int, Route> table{
        {1, {{"App", "DB", "Ref", "Dis", "Fw"}, 0}},
        {2, {{"DB", "App", "Ref", "Cfg", "Dis", "Fw"}, 0}},
        {3, {{"DB", "App", "Ref", "Dis"}, 0}},
        {5, {app, App}},
        {6, {app, App}},
        {7, {app, App}},
        {8, {app, App}},
        {9, {db, Database}},
        {10, {db, Database}},
        {11, {app, App}},
        {12, {app, App}},
        {13, {{"DB", "Ref"}, 0}},
        {14, {db, Database}},
        {15, {app, App}},
        {16, {db, Database}},
        {17, {db, Database}},
        {18, {db, Database}},
        {19, {db, Database}},
        {20, {db, Database}},
        {21, {db, Database}},
        {22, {db, Database}},
        {23, {db, Database}},
        {24, {cfg, Config}},
        {25, {db, Database}},
        {26, {db, Database}},
        {27, {cfg, Config}},
        {28, {db, Database}},
        {29, {db, Database}},
        {32, {db, Database}},
        {33, {db, Database}},
        {34, {db, Database}},
        {35, {db, Database}},
        {36, {dis, Discovery}},
        {38, {db, Database}},
        {39, {cfg, Config}},
        {40, {{"Fw"}, Answer::Firmware}},
        {41, {cfg, Config}},
        {42, {cfg, Config}},
        {46, {db, Database}},
        {47, {ref, Refresh}},
        {48, {db, Database}},
        {49, {db, Database}},
        {50, {db, Database}},
        {51, {db, Database}},
        {52, {db, Database}},
        {53, {db, Database}},
        {54, {db, Database}},
        {55, {db, Database}},
        {57, {cfg, Config}},
        {58, {db, Database}},
        {59, {db, Database}},
        {60, {db, Database}},
        {61, {db, Database}},
        {63, {db, Database}},
        {64, {cfg, Config}},
        {70, {app, App}},
        {71, {db, Database}},
        {72, {dis, Discovery}},
        {73, {dis, Discovery}},
    };
    return table;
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
            const auto found = routes().find(id);
            const Route route = found != routes().end() ? found->second : Route{{}, 0};
            QTest::addRow("%d", id) << id << Answer::Database << route.calls << route.result;
        }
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
        // Saving the settings reaches discovery after the database succeeded:
        // a missing discovery processor must not turn that into a failure.
        // The same holds for the fan-outs, whose Command the others share.
        for (int id : {1, 2, 3, 13, 49}) {
            CallLog log;
            RecordingOptions options{0};
            ProcessorFactory factory = recordingFactory(&log, &options);
            factory.refresh = [] { return new UnavailableRefreshProcessor; };
            factory.configuration = [] { return new UnavailableRefreshSource("configuration"); };
            factory.discovery = [] { return new UnavailableRefreshSource("discovery"); };
            factory.firmware = [] { return new UnavailableProcessor("firmware"); };
            RequestProcessor processor(factory);
            Command command = commandWithId(id);
            QCOMPARE(processor.processRequest(command), 0);
            QCOMPARE(command.errorInfo().code(), Answer::DatabaseErrorCode); // the database's
        }
        // A request that only a missing processor serves is still refused.
        UnavailableRefreshSource discovery("discovery");
        Command manual = commandWithId(CommandId::AddManualDevice);
        QCOMPARE(discovery.processRequest(manual), Unavailable::Code);
    }
};

QTEST_GUILESS_MAIN(TestRequestRouting)
#include "test_request_routing.moc"
