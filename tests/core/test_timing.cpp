// The process-wide timing object as threads use it while tests replace it.

#include "app/base/Timing.h"

#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace {

// A timing object that tells when it is called and ended, and that can keep a
// caller inside milliseconds() until released, as a server's thread is while
// the test that installed the object returns.
class WatchedTiming : public Timing
{
public:
    explicit WatchedTiming(std::atomic<bool> *ended) : m_ended(ended) {}
    ~WatchedTiming() override { *m_ended = true; }

    int milliseconds(int nominalMs) const override
    {
        entered.set_value();
        release.wait();
        // Read after the wait: a member of an ended object would be gone.
        return m_ended->load() ? -1 : nominalMs * m_factor;
    }

    mutable std::promise<void> entered;
    std::shared_future<void> release;

private:
    std::atomic<bool> *m_ended;
    int m_factor = 2;
};

} // namespace

class TestTiming : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Timing::setInstance(nullptr); }

    void defaultAndScaledLengths()
    {
        QCOMPARE(Timing::ms(30000), 30000);
        Timing::setInstance(std::make_shared<ScaledTiming>(0.01));
        QCOMPARE(Timing::ms(30000), 300);
        QCOMPARE(Timing::ms(10), 1); // never below 1 ms for a positive length
        QCOMPARE(Timing::ms(0), 0);
        Timing::setInstance(nullptr);
        QCOMPARE(Timing::ms(30000), 30000);
    }

    // A thread inside a call through the installed object while the test puts
    // the default back and lets go of its own pointer: the object ends only
    // after the call, and the next call has the default.
    void replacedWhileAThreadCallsIt()
    {
        std::atomic<bool> ended{false};
        std::promise<void> release;
        auto timing = std::make_shared<WatchedTiming>(&ended);
        timing->release = release.get_future().share();
        std::future<void> entered = timing->entered.get_future();
        Timing::setInstance(timing);

        std::future<int> lengths = std::async(std::launch::async, [] { return Timing::ms(1000); });
        entered.wait();
        Timing::setInstance(nullptr);
        timing.reset();
        QVERIFY(!ended);
        release.set_value();
        QCOMPARE(lengths.get(), 2000);
        QVERIFY(ended);
        QCOMPARE(Timing::ms(1000), 1000);
    }
};

QTEST_GUILESS_MAIN(TestTiming)
#include "test_timing.moc"
