// Events and the per-thread dispatcher on one thread: queued calls, posted
// events, timers, nested loops, time-limited processing, descriptor watches,
// the application object and signal spies.

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vcoreevent.h"
#include "vyr/core/velapsedtimer.h"
#include "vyr/core/veventloop.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vpointer.h"
#include "vyr/core/vsocketnotifier.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vtimer.h"
#include "vyr/gui/vguiapplication.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <string>

#include <unistd.h>

using Log = VList<std::string>;

namespace {

// Gives the tests two signals to emit. The second takes a const reference to std::string, which
// lets signalSpy check how such a parameter is spelled in a signature.
class Source : public VObject
{
    V_OBJECT(Source, VObject)
public:
    void textChanged(const VString &text)
        V_SIGNAL_BODY(textChanged, text) void pair(int a, const std::string &b)
            V_SIGNAL_BODY(pair, a, b)

                private : V_META_BEGIN V_SIGNAL(textChanged) V_SIGNAL(pair) V_META_END
};

// Records custom events in arrival order.
class Sink : public VObject
{
    // The sink borrows the log and writes to it on delivery, so the Log must outlive it. The tests
    // declare the Log before the Sink for that reason.
    V_OBJECT(Sink, VObject)
public:
    explicit Sink(Log *log) : out(log) {}
    // Custom types are logged by their distance from VEvent::User, so User + 3 becomes "event 3",
    // and true reports them as handled. Lower types go on to VObject::event(), whose answer
    // sendEvent() passes back to its caller.
    bool event(VEvent *e) override
    {
        if (e->type() >= VEvent::User) {
            out->append("event " + std::to_string(int(e->type()) - VEvent::User));
            return true;
        }
        return VObject::event(e);
    }
    void onText(const VString &t) { out->append("text " + t.toStdString()); }
    Log *out;
};

// Posts itself a new event from every event: an endless supply of work.
class Repeater : public VObject
{
    V_OBJECT(Repeater, VObject)
public:
    // Posts the successor before returning, so one more event is pending after each delivery.
    // Processing can therefore end only by its time limit, and the last event is still queued at
    // that point.
    bool event(VEvent *e) override
    {
        if (e->type() == VEvent::User) {
            ++count;
            VCoreApplication::postEvent(this, new VEvent(VEvent::User));
            return true;
        }
        return VObject::event(e);
    }
    // Number of deliveries so far. processEventsTimeLimit reads it to see that reposted events
    // were delivered too.
    int count = 0;
};

} // namespace

// Tests share no state: objects, logs and loops are locals of the test that uses them. A method
// ending in _data fills a table, and the method of the same name without the ending reads one row
// of it through VFETCH. A new test has to be added both as a declaration and as a V_SLOT entry.
class TestEventLoop : public VObject
{
    V_OBJECT(TestEventLoop, VObject)
public:
    void queuedCallRunsLaterWithCopies();
    void postedEventOrder();
    void sendEventIsSynchronous();
    void pendingWorkOfDestroyedReceiver();
    void invokeMethodTypes_data();
    void invokeMethodTypes();
    void singleShotTimer();
    void repeatingTimer();
    void timerStopAndRestart();
    void singleShotWithDestroyedContext();
    void nestedLoops();
    void quitBeforeExecIsIgnored();
    void processEventsTimeLimit_data();
    void processEventsTimeLimit();
    void descriptorWatch();
    void applicationObject();
    void signalSpy();
    void signalSpyWait();

    V_META_BEGIN
    V_SLOT(queuedCallRunsLaterWithCopies)
    V_SLOT(postedEventOrder)
    V_SLOT(sendEventIsSynchronous)
    V_SLOT(pendingWorkOfDestroyedReceiver)
    V_SLOT(invokeMethodTypes_data)
    V_SLOT(invokeMethodTypes)
    V_SLOT(singleShotTimer)
    V_SLOT(repeatingTimer)
    V_SLOT(timerStopAndRestart)
    V_SLOT(singleShotWithDestroyedContext)
    V_SLOT(nestedLoops)
    V_SLOT(quitBeforeExecIsIgnored)
    V_SLOT(processEventsTimeLimit_data)
    V_SLOT(processEventsTimeLimit)
    V_SLOT(descriptorWatch)
    V_SLOT(applicationObject)
    V_SLOT(signalSpy)
    V_SLOT(signalSpyWait)
    V_META_END
};

// A queued call runs after the emission returned, on the next event
// processing, with the arguments as they were at emission.
void TestEventLoop::queuedCallRunsLaterWithCopies()
{
    Log log;
    Source s;
    Sink sink(&log);
    // The connection type must be named here. Sender and receiver are on the same thread, where
    // the automatic type calls at once, as invokeMethodTypes checks.
    VObject::connect(&s, &Source::textChanged, &sink, &Sink::onText, Vyr::QueuedConnection);
    VObject::connect(
        &s, &Source::pair, &sink,
        [&](int a, const std::string &b) { log.append(std::to_string(a) + b); },
        Vyr::QueuedConnection);
    VString text("first");
    std::string word = "one";
    s.textChanged(text);
    s.pair(1, word);
    // Changes both variables between emission and delivery. Had the queue kept references to them,
    // the log would read "text changed" and "1changed".
    text = VString("changed");
    word = "changed";
    VCOMPARE(log, Log{});
    VCoreApplication::processEvents();
    // Calls queued by two different signals run in the order of emission.
    VCOMPARE(log, (Log{"text first", "1one"}));
}

void TestEventLoop::postedEventOrder()
{
    Log log;
    Sink sink(&log);
    VCoreApplication::postEvent(&sink, new VEvent(VEvent::User + 1));
    VCoreApplication::postEvent(&sink, new VEvent(VEvent::User + 2));
    // The priority of 5 moves this event ahead of the two already waiting with the default
    // priority. Events of equal priority keep their posting order, which gives 3, 1, 2, 4.
    VCoreApplication::postEvent(&sink, new VEvent(VEvent::User + 3), 5);
    VCoreApplication::postEvent(&sink, new VEvent(VEvent::User + 4));
    VVERIFY(VCoreApplication::hasPendingEvents());
    VCoreApplication::processEvents();
    VCOMPARE(log, (Log{"event 3", "event 1", "event 2", "event 4"}));
    VVERIFY(!VCoreApplication::hasPendingEvents());
}

void TestEventLoop::sendEventIsSynchronous()
{
    Log log;
    Sink sink(&log);
    // Leave lies below VEvent::User, so the sink hands it to VObject::event(), which does not
    // handle it. That makes sendEvent() return false and adds nothing to the log. Both events can
    // live on the stack because delivery is over when sendEvent() returns.
    VEvent leave(VEvent::Leave);
    VVERIFY(!VCoreApplication::sendEvent(&sink, &leave));
    VEvent user(VEvent::User + 7);
    VVERIFY(VCoreApplication::sendEvent(&sink, &user));
    VCOMPARE(log, (Log{"event 7"}));
}

// Queued calls, posted events and timers of a destroyed object never run.
void TestEventLoop::pendingWorkOfDestroyedReceiver()
{
    Log log;
    Source s;
    auto *sink = new Sink(&log);
    VObject::connect(&s, &Source::textChanged, sink, &Sink::onText, Vyr::QueuedConnection);
    s.textChanged(VString("lost"));
    VCoreApplication::postEvent(sink, new VEvent(VEvent::User));
    VMetaObject::invokeMethod(
        sink, [&] { log.append("invoked"); }, Vyr::QueuedConnection);
    // With an interval of 0 the timer is due at once, so it would fire in the processing below if
    // the deletion had not cancelled it.
    VTimer::singleShot(0, sink, [&] { log.append("timer"); });
    delete sink;
    // The log and the source are still alive here, so a call that slipped through would be
    // recorded and fail the comparison.
    VCoreApplication::processEvents(VEventLoop::AllEvents, 20);
    VCOMPARE(log, Log{});
}

void TestEventLoop::invokeMethodTypes_data()
{
    VTest::addColumn<int>("type");
    VTest::addColumn<bool>("ranAtOnce");
    // The context object belongs to the thread that makes the call, and in that case the automatic
    // type acts like the direct one.
    VTest::newRow("auto, same thread") << int(Vyr::AutoConnection) << true;
    VTest::newRow("direct") << int(Vyr::DirectConnection) << true;
    VTest::newRow("queued") << int(Vyr::QueuedConnection) << false;
}

void TestEventLoop::invokeMethodTypes()
{
    VFETCH(int, type);
    VFETCH(bool, ranAtOnce);
    VObject context;
    int runs = 0;
    VVERIFY(VMetaObject::invokeMethod(
        &context, [&] { ++runs; }, Vyr::ConnectionType(type)));
    // This check tells an immediate call from a queued one. The check after event processing then
    // shows that the queued call did run, and that a direct call was not repeated.
    VCOMPARE(runs, ranAtOnce ? 1 : 0);
    VCoreApplication::processEvents();
    VCOMPARE(runs, 1);
    // Without a context object the call is refused and reported by the return value.
    VVERIFY(!VMetaObject::invokeMethod(nullptr, [&] { ++runs; }));
}

// A single-shot timer fires once, never before its interval.
void TestEventLoop::singleShotTimer()
{
    VTimer timer;
    timer.setSingleShot(true);
    int fired = 0;
    VElapsedTimer clock;
    vint64 firedAt = -1;
    VObject::connect(&timer, &VTimer::timeout, [&] {
        ++fired;
        firedAt = clock.elapsed();
    });
    // The clock starts before the timer, so the time it measures cannot be shorter than the
    // timer's own. Swapping the two lines could yield a reading just under 40.
    clock.start();
    timer.start(40);
    VVERIFY(timer.isActive());
    // The 150 ms leave room for timeouts at 40, 80 and 120 ms, so a timer that wrongly repeated
    // would be counted more than once.
    VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, 150);
    VCOMPARE(fired, 1);
    VCOMPARE_GE(firedAt, vint64(40));
    VVERIFY(!timer.isActive());
}

void TestEventLoop::repeatingTimer()
{
    VObject owner;
    auto *timer = new VTimer(&owner);
    VSignalSpy spy(timer, &VTimer::timeout);
    timer->setInterval(10);
    timer->start();
    VElapsedTimer clock;
    clock.start();
    // Ends after three timeouts or after about two seconds, so a dead timer makes the test fail
    // instead of hang. One pass may deliver several timeouts, since 50 ms hold up to five
    // intervals, and the count can end above 3.
    while (spy.count() < 3 && clock.elapsed() < 2000)
        VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, 50);
    // Repeats, and never sooner than one interval per timeout.
    VCOMPARE_GE(spy.count(), 3);
    // The bound grows with the timeouts counted: three need at least 30 ms, five at least 50 ms.
    VCOMPARE_GE(clock.elapsed(), vint64(10 * spy.count()));
    VVERIFY(timer->isActive());
}

void TestEventLoop::timerStopAndRestart()
{
    VTimer timer;
    int fired = 0;
    VObject::connect(&timer, &VTimer::timeout, [&] { ++fired; });
    timer.start(10);
    // No events are processed between start and stop, so the timeout cannot have been delivered
    // before the timer is stopped.
    timer.stop();
    // -1 marks a timer that is not running, as distinct from 0 for one that is due.
    VCOMPARE(timer.remainingTime(), -1);
    // Waits four times the old interval, long enough for a timeout that survived stop() to show
    // up.
    VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, 40);
    VCOMPARE(fired, 0);
    timer.setSingleShot(true);
    timer.start(1000);
    VCOMPARE_LE(timer.remainingTime(), 1000);
    // The lower bound leaves half a second for a slow machine between start() and this line, and
    // still rules out the old interval of 10.
    VCOMPARE_GT(timer.remainingTime(), 500);
}

// A pending single-shot call is dropped with its context.
void TestEventLoop::singleShotWithDestroyedContext()
{
    Log log;
    auto *context = new VObject;
    VObject survivor;
    VTimer::singleShot(10, context, [&] { log.append("dropped"); });
    // Has the same interval as the call that is dropped. Its arrival shows that the wait was long
    // enough for both.
    VTimer::singleShot(10, &survivor, [&] { log.append("kept"); });
    delete context;
    VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, 60);
    VCOMPARE(log, (Log{"kept"}));
}

// A loop started inside a handler runs inside the running loop; quit ends only
// its own loop, and the outer one goes on delivering afterwards.
void TestEventLoop::nestedLoops()
{
    Log log;
    VEventLoop outer;
    VObject ctx;
    // The delays fix the order. At 5 ms the inner loop starts, about 1 ms later a timer is
    // delivered in it, and after 20 ms it quits. The outer timer at 60 ms comes well after that.
    // Were it due earlier, it would fire inside the inner loop and change the log.
    VTimer::singleShot(5, &ctx, [&] {
        log.append("inner starts");
        VEventLoop inner;
        // Capturing inner by reference works because exec() below does not return before this
        // handler calls quit(), so the loop object still exists when the timer fires.
        VTimer::singleShot(20, &ctx, [&] {
            log.append("inner timer");
            inner.quit();
        });
        // Set up after the 20 ms timer but due before it, so it is delivered while the inner loop
        // is running.
        VTimer::singleShot(1, &ctx, [&] { log.append("delivered inside"); });
        VVERIFY(outer.isRunning());
        int code = inner.exec();
        // The inner loop was ended by quit(), which gives the code 0. The outer one returns the 3
        // passed to exit(), so the two codes cannot be mixed up.
        log.append("inner returned " + std::to_string(code));
    });
    VTimer::singleShot(60, &ctx, [&] {
        log.append("outer timer");
        outer.exit(3);
    });
    int code = outer.exec();
    VCOMPARE(code, 3);
    VVERIFY(!outer.isRunning());
    VCOMPARE(log, (Log{"inner starts", "delivered inside", "inner timer", "inner returned 0",
                       "outer timer"}));
}

void TestEventLoop::quitBeforeExecIsIgnored()
{
    VEventLoop loop;
    loop.quit();
    VObject ctx;
    bool reached = false;
    // Ends the loop with 1 because quit() would give 0. Had the early quit() been remembered,
    // exec() would have returned without running this handler, and reached would still be false.
    VTimer::singleShot(10, &ctx, [&] {
        reached = true;
        loop.exit(1);
    });
    VCOMPARE(loop.exec(), 1);
    VVERIFY(reached);
}

void TestEventLoop::processEventsTimeLimit_data()
{
    // The limit is passed to processEvents(), and the minimum and maximum bracket the time it may
    // take. The maximum of 1000 ms is generous towards slow machines, yet below the idle row's
    // limit of 2000, so waiting out that limit fails.
    VTest::addColumn<bool>("busy");
    VTest::addColumn<bool>("wait");
    VTest::addColumn<int>("limitMs");
    VTest::addColumn<int>("minMs");
    VTest::addColumn<int>("maxMs");
    // An endless supply of events is cut off at the limit.
    VTest::newRow("busy") << true << false << 50 << 50 << 1000;
    // Nothing pending: returns long before the limit.
    VTest::newRow("idle") << false << false << 2000 << 0 << 1000;
    // Waiting for more events: blocks for the whole time.
    VTest::newRow("idle, waiting") << false << true << 50 << 50 << 1000;
}

void TestEventLoop::processEventsTimeLimit()
{
    VFETCH(bool, busy);
    VFETCH(bool, wait);
    VFETCH(int, limitMs);
    VFETCH(int, minMs);
    VFETCH(int, maxMs);
    Repeater r;
    if (busy)
        VCoreApplication::postEvent(&r, new VEvent(VEvent::User));
    VElapsedTimer clock;
    clock.start();
    VCoreApplication::processEvents(wait ? VEventLoop::WaitForMoreEvents : VEventLoop::AllEvents,
                                    limitMs);
    vint64 spent = clock.elapsed();
    VCOMPARE_GE(spent, vint64(minMs));
    VCOMPARE_LE(spent, vint64(maxMs));
    // Delivering just the event posted beforehand would leave the count at 1. A count above 10
    // shows that events posted during processing are delivered in the same call.
    if (busy)
        VCOMPARE_GT(r.count, 10);
    // In the busy row the last delivery left one more event posted for r, which is about to go out
    // of scope.
    VCoreApplication::removePostedEvents(&r);
}

// A descriptor watch reports readiness through the dispatcher.
void TestEventLoop::descriptorWatch()
{
    int fds[2];
    VVERIFY(::pipe(fds) == 0);
    std::string received;
    {
        // The notifier lives in an inner block so that it is destroyed before the descriptor it
        // watches is closed.
        VSocketNotifier notifier(fds[0], VSocketNotifier::Read);
        // The handler has to read the bytes, because a pipe stays readable as long as it holds
        // data.
        VObject::connect(&notifier, &VSocketNotifier::activated, &notifier, [&](int fd) {
            char buffer[16];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, size_t(n));
        });
        VCoreApplication::processEvents(VEventLoop::AllEvents, 10);
        VCOMPARE(received, std::string());
        VVERIFY(::write(fds[1], "ab", 2) == 2);
        VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, 30);
        VCOMPARE(received, std::string("ab"));
        // Disabled, it reports nothing.
        notifier.setEnabled(false);
        VVERIFY(::write(fds[1], "c", 1) == 1);
        VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, 30);
        VCOMPARE(received, std::string("ab"));
        // The "c" written while the watch was off is still in the pipe. Enabling the watch reports
        // it without a further write.
        notifier.setEnabled(true);
        VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, 30);
        VCOMPARE(received, std::string("abc"));
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

void TestEventLoop::applicationObject()
{
    // The test creates the application object itself, so none may exist before the block, and none
    // may be left after it.
    VVERIFY(!VCoreApplication::instance());
    char name[] = "tst_eventloop";
    char option[] = "-x";
    // Laid out as main() receives it: writable strings and a closing null pointer that argc does
    // not count.
    char *argv[] = {name, option, nullptr};
    int argc = 2;
    {
        VGuiApplication app(argc, argv);
        VCOMPARE(VCoreApplication::instance(), static_cast<VCoreApplication *>(&app));
        VCOMPARE(VGuiApplication::instance(), &app);
        // The option is not one the application takes for itself, so the count and the argument
        // list stay as given.
        VCOMPARE(argc, 2);
        VCOMPARE(VCoreApplication::arguments(),
                 (VStringList{VString("tst_eventloop"), VString("-x")}));
        VVERIFY(VCoreApplication::applicationFilePath().endsWith(VString("/tst_eventloop")));
        VCOMPARE(VCoreApplication::applicationDirPath() + VString("/tst_eventloop"),
                 VCoreApplication::applicationFilePath());

        VVERIFY(!VCoreApplication::testAttribute(Vyr::Use96DpiAttribute));
        VCoreApplication::setAttribute(Vyr::Use96DpiAttribute);
        VVERIFY(VCoreApplication::testAttribute(Vyr::Use96DpiAttribute));
        VVERIFY(!VCoreApplication::testAttribute(Vyr::NoNativeMenuWindowsAttribute));
        // Switches the attribute back off so that the changed setting does not reach later tests.
        VCoreApplication::setAttribute(Vyr::Use96DpiAttribute, false);

        // The call is queued before exec() starts and runs inside it. The code given to exit() is
        // what exec() returns.
        VTimer::singleShot(5, &app, [] { VCoreApplication::exit(4); });
        VCOMPARE(VCoreApplication::exec(), 4);
    }
    VVERIFY(!VCoreApplication::instance());
}

void TestEventLoop::signalSpy()
{
    Source s;
    VSignalSpy byMember(&s, &Source::pair);
    VSignalSpy byText(&s, "pair(int,std::string)");
    // The signature is accepted with const, reference and spaces, although signal() reports the
    // normalised spelling, in which "const std::string &" is plain "std::string".
    VSignalSpy constRef(&s, "textChanged(const VString &)");
    VVERIFY(byMember.isValid());
    VVERIFY(byText.isValid());
    VVERIFY(constRef.isValid());
    VCOMPARE(std::string(byMember.signal()), std::string("pair(int,std::string)"));
    // The expected warning has to be announced before the constructor below prints it.
    VTest::ignoreMessage(VtWarningMsg, "VSignalSpy: no such signal: Source::missing()");
    VSignalSpy missing(&s, "missing()");
    VVERIFY(!missing.isValid());

    s.pair(1, "a");
    s.pair(2, "b");
    VCOMPARE(byMember.count(), 2);
    VCOMPARE(byText.size(), 2);
    VCOMPARE(constRef.count(), 0);
    // The first index is the emission and the second the argument, both from 0. So (1, 0) is the 2
    // of the second call, and (0, 1) the "a" of the first.
    VCOMPARE(byMember.value<int>(1, 0), 2);
    VCOMPARE(byText.value<std::string>(0, 1), std::string("a"));
    // Removes the oldest emission from this spy and returns its two arguments, which leaves one
    // recorded.
    VCOMPARE(byMember.takeFirst().size(), size_t(2));
    VCOMPARE(byMember.count(), 1);
    s.textChanged(VString("t"));
    VCOMPARE(constRef.value<VString>(0, 0), VString("t"));
}

void TestEventLoop::signalSpyWait()
{
    Source s;
    VSignalSpy spy(&s, &Source::textChanged);
    // The signal is emitted from a timer, so it can arrive only while wait() is processing events.
    VTimer::singleShot(10, &s, [&] { s.textChanged(VString("late")); });
    VVERIFY(spy.wait(1000));
    VCOMPARE(spy.count(), 1);
    // Nothing emits any more, so this times out. The emission already recorded does not count for
    // a new wait.
    VVERIFY(!spy.wait(20));
}

VTEST_MAIN(TestEventLoop)
