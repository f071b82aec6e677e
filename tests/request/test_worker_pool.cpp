#include "request/command/DeviceRequestThread.h"
#include "request/command/EventNotifier.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// Holds workers until the test lets them go; keyed by the Command's arguments.
// Its own records are plain strings, so that no implicitly shared Qt data
// crosses threads in the bookkeeping.
class Gate
{
public:
    void release(const QString &key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        opened.insert(key.toStdString());
        wake.notify_all();
    }
    QStringList started() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList keys;
        for (const std::string &key : startOrder)
            keys << QString::fromStdString(key);
        return keys;
    }
    void markStarted(const std::string &key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        startOrder.push_back(key);
    }
    // Returns when the key is released, or when `stop` says so.
    void pass(const std::string &key, const std::function<bool()> &stop)
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!opened.count(key) && !stop())
            wake.wait_for(lock, 2ms);
    }

private:
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::set<std::string> opened;
    std::vector<std::string> startOrder;
};

// Stands in for an executor: waits at the gate, then leaves an outcome. A
// stubborn worker ignores its cancel flag, like a device call that hangs.
class GateWorker : public DeviceRequestThread
{
public:
    GateWorker(Gate *gate, bool stubborn) : gate(gate), stubborn(stubborn) {}
    // stopAllThreads deletes a worker as soon as QThread::wait() says its run
    // ended, an order ThreadSanitizer cannot see inside Qt. Taking the Command
    // first, as the processors do with a finished worker, orders the run before
    // this class is torn down (the base class's destructor does the same only
    // after this one has run).
    ~GateWorker() override { getCommand(); }

protected:
    void execute() override
    {
        const std::string key = command.arguments().toStdString();
        // A report on the way, as the refresh workers send for each device.
        emit notifyError(command);
        gate->markStarted(key);
        gate->pass(key, [this] { return !stubborn && command.isCancelled(); });
        command.setResult(QStringLiteral("done ") + QString::fromStdString(key));
    }

private:
    Gate *gate;
    bool stubborn;
};

// A processor as the program's processors are: queueFilled() runs the queue,
// a worker's finished() reports its outcome and frees its place.
class PoolProcessor : public EventNotifier
{
    Q_OBJECT

public:
    explicit PoolProcessor(Gate *gate, int limit) : gate(gate), limit(limit)
    {
        connect(this, &EventNotifier::queueFilled, this, &PoolProcessor::processQueue);
    }

    void connectWorker(QThread *worker) override
    {
        connect(worker, &QThread::finished, this, &PoolProcessor::threadFinished);
        // Passed on as it comes, as the database processor does.
        connect(static_cast<DeviceRequestThread *>(worker), &DeviceRequestThread::notifyError, this,
                &EventNotifier::notifyError);
        if (onConnect)
            onConnect(worker);
    }
    void disconnectWorker(QThread *worker) override
    {
        disconnect(worker, &QThread::finished, this, &PoolProcessor::threadFinished);
        disconnect(static_cast<DeviceRequestThread *>(worker), &DeviceRequestThread::notifyError,
                   this, &EventNotifier::notifyError);
    }

    QList<QThread *> workers() const
    {
        QMutexLocker lock(&queueMutex);
        return workerThreads;
    }

    void queue(const QString &key)
    {
        Command command;
        command.setArguments(key);
        addToQueue(command);
    }

    bool stubborn = false; // the workers made from now on ignore their cancel flag
    std::function<void(QThread *)> onConnect;

public slots:
    void processQueue() { EventNotifier::processQueue(limit); }
    void threadFinished()
    {
        DeviceRequestThread *worker = finishedWorker(sender());
        if (!worker)
            return;
        emit notifyEvent(worker->getCommand());
        removeFinishedThread(worker);
    }

protected:
    DeviceRequestThread *createWorker() override { return new GateWorker(gate, stubborn); }

private:
    Gate *gate;
    int limit;
};

// An executor that puts a fresh Command in the worker's hands, as executors
// that derive a request of their own do, then waits for the stop.
class ReplacingWorker : public DeviceRequestThread
{
public:
    std::atomic<bool> replaced{false};

protected:
    void execute() override
    {
        Command fresh;
        fresh.setArguments(QStringLiteral("fresh"));
        command = fresh;
        replaced = true;
        for (int i = 0; i < 2500 && !command.isCancelled(); ++i)
            msleep(2);
        command.setResult(command.isCancelled() ? QStringLiteral("stopped")
                                                : QStringLiteral("never stopped"));
    }
};

class TestWorkerPool : public QObject
{
    Q_OBJECT

private:
    static QStringList outcomes(const QSignalSpy &spy)
    {
        QStringList texts;
        for (const QList<QVariant> &arguments : spy)
            texts << arguments.at(0).value<Command>().result();
        return texts;
    }

private slots:
    void initTestCase() { registerCommandMetaType(); }

    void limitStartsOldestFirstAsWorkersFinish()
    {
        Gate gate;
        PoolProcessor pool(&gate, 20);
        QSignalSpy events(&pool, &EventNotifier::notifyEvent);
        for (int i = 0; i < 25; ++i)
            pool.queue(QString::number(i));
        emit pool.queueFilled();

        QCOMPARE(pool.runningCount(), 20);
        QCOMPARE(pool.queuedCount(), 5);
        QTRY_COMPARE(gate.started().size(), 20);

        // Each finished worker frees one place for the oldest waiting Command.
        const QStringList finishOrder{"7", "0", "19", "3", "12"};
        for (int i = 0; i < finishOrder.size(); ++i) {
            gate.release(finishOrder.at(i));
            QTRY_COMPARE(gate.started().size(), 21 + i);
            QCOMPARE(gate.started().last(), QString::number(20 + i));
            QCOMPARE(pool.runningCount(), 20);
            QCOMPARE(pool.queuedCount(), 4 - i);
        }
        for (int i = 0; i < 25; ++i)
            gate.release(QString::number(i));
        QTRY_COMPARE(events.size(), 25);
        QCOMPARE(pool.runningCount(), 0);
        QCOMPARE(pool.queuedCount(), 0);
        QCOMPARE(outcomes(events).mid(0, 5),
                 QStringList({"done 7", "done 0", "done 19", "done 3", "done 12"}));
    }

    void emptyQueueAndFullPoolStartNothing()
    {
        Gate gate;
        PoolProcessor pool(&gate, 2);
        pool.processQueue();
        QCOMPARE(pool.runningCount(), 0);

        pool.queue("a");
        pool.queue("b");
        pool.queue("c");
        pool.processQueue();
        pool.processQueue();
        QCOMPARE(pool.runningCount(), 2);
        QCOMPARE(pool.queuedCount(), 1);
        pool.stopAllThreads();
    }

    void limitBelowOneCountsAsOne()
    {
        for (int limit : {0, -5}) {
            Gate gate;
            PoolProcessor pool(&gate, limit);
            pool.queue("a");
            pool.queue("b");
            pool.processQueue();
            QCOMPARE(pool.runningCount(), 1);
            gate.release("a");
            QTRY_COMPARE(gate.started(), QStringList({"a", "b"}));
            gate.release("b");
            QTRY_COMPARE(pool.runningCount(), 0);
        }
    }

    void commandQueuedDuringARunWaitsForTheNextRun()
    {
        Gate gate;
        PoolProcessor pool(&gate, 10);
        bool queuedInside = false;
        pool.onConnect = [&](QThread *) {
            if (!queuedInside) {
                queuedInside = true;
                pool.queue("late");
            }
        };
        pool.queue("a");
        pool.queue("b");
        pool.processQueue();
        QCOMPARE(pool.runningCount(), 2);
        QCOMPARE(pool.queuedCount(), 1); // not counted in that run, though there is room

        gate.release("a"); // the finished worker runs the queue again
        QTRY_VERIFY(gate.started().contains("late"));
        gate.release("b");
        gate.release("late");
        QTRY_COMPARE(pool.runningCount(), 0);
    }

    void requestQueuedFromAnOutcomeSlotStarts()
    {
        Gate gate;
        PoolProcessor pool(&gate, 1);
        QSignalSpy events(&pool, &EventNotifier::notifyEvent);
        connect(&pool, &EventNotifier::notifyEvent, &pool, [&pool](Command command) {
            if (command.result() == "done first") {
                pool.queue("second");
                emit pool.queueFilled();
            }
        });
        pool.queue("first");
        pool.processQueue();
        gate.release("first");
        gate.release("second");
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(outcomes(events), QStringList({"done first", "done second"}));
        QTRY_COMPARE(pool.runningCount(), 0);
    }

    void stopCancelsRunningWorkersAndKeepsTheQueue()
    {
        Gate gate;
        PoolProcessor pool(&gate, 3);
        QSignalSpy events(&pool, &EventNotifier::notifyEvent);
        QSignalSpy errors(&pool, &EventNotifier::notifyError);
        for (int i = 0; i < 13; ++i)
            pool.queue(QString::number(i));
        pool.processQueue();
        // Their reports are still on their way to the processor when it stops.
        while (gate.started().size() < 3)
            QThread::msleep(2);

        QList<QPointer<QThread>> workers;
        for (QThread *worker : pool.workers())
            workers << worker;
        pool.stopAllThreads();

        QCOMPARE(pool.runningCount(), 0);
        QCOMPARE(pool.queuedCount(), 10);
        for (const QPointer<QThread> &worker : workers)
            QVERIFY(worker.isNull()); // waited for, then deleted

        QTest::qWait(100);
        QCOMPARE(events.size(), 0);
        QCOMPARE(errors.size(), 0);         // not even what they sent before they stopped
        QCOMPARE(gate.started().size(), 3); // nothing else started
    }

    void workerThatIgnoresCancelIsCutLooseAndDeletedWhenItEnds()
    {
        Gate gate;
        PoolProcessor pool(&gate, 2);
        pool.stubborn = true;
        pool.setStopWaitMs(50);
        QSignalSpy events(&pool, &EventNotifier::notifyEvent);
        pool.queue("hung");
        pool.processQueue();
        QTRY_COMPARE(gate.started().size(), 1);
        QPointer<QThread> worker = pool.workers().first();

        pool.stopAllThreads();
        QCOMPARE(pool.runningCount(), 0);
        QTest::qWait(50);
        QVERIFY(!worker.isNull()); // never deleted while it runs
        QVERIFY(worker->isRunning());

        gate.release("hung");
        QTRY_VERIFY(worker.isNull()); // deleted once it ended
        QCOMPARE(events.size(), 0);   // its outcome never reaches the window
    }

    void processorDestroyedWithRunningWorkersStopsThem()
    {
        Gate gate;
        QPointer<QThread> worker;
        {
            PoolProcessor pool(&gate, 1);
            pool.queue("a");
            pool.processQueue();
            QTRY_COMPARE(gate.started().size(), 1);
            worker = pool.workers().first();
        }
        QVERIFY(worker.isNull());
    }

    void cancelBeforeStartSkipsTheExecutor()
    {
        Gate gate;
        // The worker's own cancel, and a cancel through another copy of the
        // request while it waited.
        for (bool throughCopy : {false, true}) {
            Command command;
            command.setArguments("never");
            GateWorker worker(&gate, false);
            worker.setCommand(command);
            if (throughCopy)
                command.setCancelled(true);
            else
                worker.cancel();
            worker.start();
            QVERIFY(worker.wait(5000));
            QVERIFY(gate.started().isEmpty());
            QVERIFY(worker.getCommand().result().isEmpty());
        }
    }

    void unlistedWorkerIsIgnored()
    {
        Gate gate;
        PoolProcessor pool(&gate, 2);
        pool.queue("a");
        pool.processQueue();
        QPointer<QThread> stranger = new QThread;
        pool.removeFinishedThread(stranger);
        QVERIFY(!stranger.isNull());
        QCOMPARE(pool.runningCount(), 1);
        QCOMPARE(pool.finishedWorker(stranger), nullptr);
        delete stranger;
        gate.release("a");
        QTRY_COMPARE(pool.runningCount(), 0);
    }

    // Hung workers cost one wait together, not one wait each.
    void hungWorkersAreStoppedWithinOneBound()
    {
        Gate gate;
        PoolProcessor pool(&gate, 10);
        pool.stubborn = true;
        const int waitMs = 300;
        pool.setStopWaitMs(waitMs);
        QList<QPointer<QThread>> workers;
        for (int i = 0; i < 10; ++i)
            pool.queue(QString::number(i));
        pool.processQueue();
        QTRY_COMPARE(gate.started().size(), 10);
        for (QThread *worker : pool.workers())
            workers << worker;

        QElapsedTimer timer;
        timer.start();
        pool.stopAllThreads();
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(pool.runningCount(), 0);
        // One after another they would take ten waits.
        QVERIFY2(elapsed < 5 * waitMs, qPrintable(QString::number(elapsed)));

        for (int i = 0; i < 10; ++i)
            gate.release(QString::number(i));
        for (const QPointer<QThread> &worker : workers)
            QTRY_VERIFY(worker.isNull());
    }

    // A stop reaches the executor after it replaced the worker's Command.
    void cancelReachesAReplacedCommand()
    {
        Command request;
        request.setArguments(QStringLiteral("original"));
        ReplacingWorker worker;
        worker.setCommand(request);
        worker.start();
        QTRY_VERIFY(worker.replaced);
        worker.cancel();
        QVERIFY(worker.wait(2000));
        const Command outcome = worker.getCommand();
        QCOMPARE(outcome.arguments(), QStringLiteral("fresh"));
        QCOMPARE(outcome.result(), QStringLiteral("stopped"));
        QVERIFY(request.isCancelled()); // still the one request
    }
};

QTEST_GUILESS_MAIN(TestWorkerPool)
#include "test_worker_pool.moc"
