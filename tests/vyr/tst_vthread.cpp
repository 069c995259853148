// Threads and cross-thread delivery: connection types decided per emission,
// queued calls into the receiver's thread, VThread (stack size, own event
// loop), the global pool, single-shot timers armed from pool threads, and
// objects destroyed while calls to them are pending.

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/velapsedtimer.h"
#include "vyr/core/vmutex.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vpointer.h"
#include "vyr/core/vthread.h"
#include "vyr/core/vthreadpool.h"
#include "vyr/core/vtimer.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <atomic>
#include <memory>
#include <string>

#include <pthread.h>

namespace {

class Emitter : public VObject
{
    V_OBJECT(Emitter, VObject)
public:
    void number(int n) V_SIGNAL_BODY(number, n) void text(const std::string &s)
        V_SIGNAL_BODY(text, s)

            private : V_META_BEGIN V_SIGNAL(number) V_SIGNAL(text) V_META_END
};

// Remembers on which thread its slot ran and what it got.
class Recorder : public VObject
{
    V_OBJECT(Recorder, VObject)
public:
    void onNumber(int n)
    {
        VMutexLocker lock(&mutex);
        numbers.append(n);
        threads.append(VThread::currentThread());
        senders.append(sender());
    }
    VList<int> takeNumbers()
    {
        VMutexLocker lock(&mutex);
        return numbers;
    }
    VThread *lastThread()
    {
        VMutexLocker lock(&mutex);
        return threads.isEmpty() ? nullptr : threads.last();
    }
    VMutex mutex;
    VList<int> numbers;
    VList<VThread *> threads;
    VList<VObject *> senders;
};

// Counts destructions of pool tasks.
class CountingTask : public VRunnable
{
public:
    CountingTask(std::atomic<int> *runs, std::atomic<int> *deletions)
        : runs(runs), deletions(deletions)
    {}
    ~CountingTask() override { deletions->fetch_add(1); }
    void run() override { runs->fetch_add(1); }
    std::atomic<int> *runs;
    std::atomic<int> *deletions;
};

// Runs events of the calling thread until cond holds or ms passed.
template<class Cond> bool processUntil(Cond cond, int ms)
{
    VElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > ms)
            return false;
        VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

} // namespace

class TestVThread : public VObject
{
    V_OBJECT(TestVThread, VObject)
public:
    void connectionTypesAcrossThreads_data();
    void connectionTypesAcrossThreads();
    void queuedOrderFromManyEmissions();
    void pendingCallsToDestroyedReceiver();
    void threadStackSizeAndState();
    void threadEventLoop();
    void quitBeforeThreadLoopStarts();
    void poolDeletesTasks();
    void poolFunctorsAndWait();
    void singleShotFromPoolThread_data();
    void singleShotFromPoolThread();
    void concurrentConnectAndEmit();
    void mutexes();

    V_META_BEGIN
    V_SLOT(connectionTypesAcrossThreads_data)
    V_SLOT(connectionTypesAcrossThreads)
    V_SLOT(queuedOrderFromManyEmissions)
    V_SLOT(pendingCallsToDestroyedReceiver)
    V_SLOT(threadStackSizeAndState)
    V_SLOT(threadEventLoop)
    V_SLOT(quitBeforeThreadLoopStarts)
    V_SLOT(poolDeletesTasks)
    V_SLOT(poolFunctorsAndWait)
    V_SLOT(singleShotFromPoolThread_data)
    V_SLOT(singleShotFromPoolThread)
    V_SLOT(concurrentConnectAndEmit)
    V_SLOT(mutexes)
    V_META_END
};

void TestVThread::connectionTypesAcrossThreads_data()
{
    VTest::addColumn<int>("type");
    VTest::addColumn<bool>("emitFromWorker");
    VTest::addColumn<bool>("runsInWorker");
    VTest::addColumn<bool>("ranBeforeProcessing");

    VTest::newRow("auto, other thread") << int(Vyr::AutoConnection) << true << false << false;
    VTest::newRow("auto, same thread") << int(Vyr::AutoConnection) << false << false << true;
    VTest::newRow("direct, other thread") << int(Vyr::DirectConnection) << true << true << true;
    VTest::newRow("queued, other thread") << int(Vyr::QueuedConnection) << true << false << false;
    VTest::newRow("queued, same thread") << int(Vyr::QueuedConnection) << false << false << false;
}

// Auto is decided at emission by the emitting thread; queued calls run in the
// receiver's thread when it processes events, after the emission returned.
void TestVThread::connectionTypesAcrossThreads()
{
    VFETCH(int, type);
    VFETCH(bool, emitFromWorker);
    VFETCH(bool, runsInWorker);
    VFETCH(bool, ranBeforeProcessing);

    Emitter emitter; // lives in the main thread; emitted from anywhere
    Recorder receiver;
    VObject::connect(&emitter, &Emitter::number, &receiver, &Recorder::onNumber,
                     Vyr::ConnectionType(type));
    VThread *workerThread = nullptr;
    std::unique_ptr<VThread> worker(VThread::create([&] {
        workerThread = VThread::currentThread();
        emitter.number(5);
    }));
    if (emitFromWorker) {
        worker->start();
        VVERIFY(worker->wait(5000));
    } else {
        emitter.number(5);
    }
    VCOMPARE(receiver.takeNumbers().size(), ranBeforeProcessing ? 1 : 0);
    VVERIFY(processUntil([&] { return receiver.takeNumbers().size() == 1; }, 2000));
    VThread *expected = runsInWorker ? workerThread : VThread::currentThread();
    VCOMPARE(receiver.lastThread(), expected);
    VCOMPARE(receiver.senders.last(), static_cast<VObject *>(&emitter));
}

// Queued calls from another thread arrive first in, first out.
void TestVThread::queuedOrderFromManyEmissions()
{
    Emitter emitter;
    Recorder receiver;
    VObject::connect(&emitter, &Emitter::number, &receiver, &Recorder::onNumber);
    std::unique_ptr<VThread> worker(VThread::create([&] {
        for (int i = 0; i < 200; ++i)
            emitter.number(i);
    }));
    worker->start();
    VVERIFY(worker->wait(5000));
    VVERIFY(processUntil([&] { return receiver.takeNumbers().size() == 200; }, 5000));
    VList<int> expected;
    for (int i = 0; i < 200; ++i)
        expected.append(i);
    VCOMPARE(receiver.takeNumbers(), expected);
}

// Calls queued from another thread to an object destroyed before they are
// delivered are dropped.
void TestVThread::pendingCallsToDestroyedReceiver()
{
    Emitter emitter;
    auto *receiver = new Recorder;
    std::atomic<int> calls{0};
    VObject::connect(&emitter, &Emitter::number, receiver, &Recorder::onNumber);
    VObject::connect(&emitter, &Emitter::number, receiver, [&] { calls.fetch_add(1); });
    std::unique_ptr<VThread> worker(VThread::create([&] {
        emitter.number(1);
        VMetaObject::invokeMethod(receiver, [&] { calls.fetch_add(1); });
    }));
    worker->start();
    VVERIFY(worker->wait(5000));
    delete receiver;
    VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, 30);
    VCOMPARE(calls.load(), 0);
    VVERIFY(!emitter.isSignalConnected(&Emitter::number));
}

void TestVThread::threadStackSizeAndState()
{
    size_t stack = 0;
    VThread *inside = nullptr;
    VThread *objectThread = nullptr;
    std::unique_ptr<VThread> t(VThread::create([&] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
        inside = VThread::currentThread();
        VObject local;
        objectThread = local.thread();
    }));
    t->setStackSize(1048576);
    VCOMPARE(t->stackSize(), 1048576u);
    VVERIFY(!t->isRunning());
    VVERIFY(!t->isFinished());
    t->start(VThread::InheritPriority);
    VVERIFY(t->wait());
    VVERIFY(t->isFinished());
    VVERIFY(!t->isRunning());
    VCOMPARE(stack, size_t(1048576));
    VCOMPARE(inside, t.get());
    VCOMPARE(objectThread, t.get());
    VVERIFY(VThread::currentThread() != t.get());
    VVERIFY(VThread::isMainThread());
}

// A thread's default work is its own event loop: calls and timers addressed
// to objects that live in it run there until quit() ends the loop.
void TestVThread::threadEventLoop()
{
    VThread thread;
    VSignalSpy started(&thread, &VThread::started);
    VSignalSpy finished(&thread, &VThread::finished);
    std::atomic<VObject *> inWorker{nullptr};
    // Without a context these run directly on the worker, first and last.
    VObject::connect(&thread, &VThread::started, [&] { inWorker.store(new VObject); });
    VObject::connect(&thread, &VThread::finished, [&] { delete inWorker.exchange(nullptr); });
    thread.start();
    VVERIFY(processUntil([&] { return inWorker.load() != nullptr; }, 2000));
    VObject *target = inWorker.load();
    VCOMPARE(target->thread(), &thread);

    std::atomic<VThread *> ranIn{nullptr};
    std::atomic<int> timerRuns{0};
    VVERIFY(VMetaObject::invokeMethod(target, [&] { ranIn.store(VThread::currentThread()); }));
    VTimer::singleShot(5, target, [&] { timerRuns.fetch_add(1); });
    VVERIFY(processUntil([&] { return ranIn.load() && timerRuns.load() == 1; }, 2000));
    VCOMPARE(ranIn.load(), &thread);

    thread.quit();
    VVERIFY(thread.wait(5000));
    VCOMPARE(started.count(), 1);
    VCOMPARE(finished.count(), 1);
    VVERIFY(inWorker.load() == nullptr);
}

// A quit that comes before the new thread reached its loop is not lost.
void TestVThread::quitBeforeThreadLoopStarts()
{
    for (int i = 0; i < 20; ++i) {
        VThread thread;
        thread.start();
        thread.quit();
        VVERIFY(thread.wait(5000));
    }
}

// The pool deletes auto-deleting tasks after they ran and keeps the others.
void TestVThread::poolDeletesTasks()
{
    std::atomic<int> runs{0}, deletions{0};
    VThreadPool *pool = VThreadPool::globalInstance();
    VVERIFY(pool == VThreadPool::globalInstance());
    VCOMPARE_GE(pool->maxThreadCount(), 1);
    for (int i = 0; i < 8; ++i)
        pool->start(new CountingTask(&runs, &deletions), 0);
    auto *kept = new CountingTask(&runs, &deletions);
    kept->setAutoDelete(false);
    pool->start(kept);
    VVERIFY(pool->waitForDone(5000));
    VCOMPARE(runs.load(), 9);
    VCOMPARE(deletions.load(), 8);
    delete kept;
}

void TestVThread::poolFunctorsAndWait()
{
    VThreadPool pool;
    pool.setMaxThreadCount(1);
    VMutex mutex;
    VList<int> order;
    std::atomic<bool> release{false};
    // The first task holds the only worker so that the rest queue up.
    pool.start([&] {
        while (!release.load())
            VThread::msleep(1);
    });
    VThread::msleep(20);
    pool.start(
        [&] {
            VMutexLocker l(&mutex);
            order.append(1);
        },
        0);
    pool.start(
        [&] {
            VMutexLocker l(&mutex);
            order.append(2);
        },
        5);
    pool.start(
        [&] {
            VMutexLocker l(&mutex);
            order.append(3);
        },
        0);
    VVERIFY(!pool.waitForDone(20));
    release.store(true);
    VVERIFY(pool.waitForDone(5000));
    VCOMPARE(order, (VList<int>{2, 1, 3}));
    VCOMPARE(pool.activeThreadCount(), 0);
}

void TestVThread::singleShotFromPoolThread_data()
{
    VTest::addColumn<bool>("destroyContext");
    VTest::newRow("context alive") << false;
    VTest::newRow("context destroyed first") << true;
}

// Armed from a pool thread (no event loop), the timer runs in the context's
// thread, or not at all when the context is destroyed first.
void TestVThread::singleShotFromPoolThread()
{
    VFETCH(bool, destroyContext);
    auto *context = new VObject;
    std::atomic<int> runs{0};
    std::atomic<bool> ranInMain{false};
    VThread *mainThread = VThread::currentThread();
    VThreadPool::globalInstance()->start([&] {
        VTimer::singleShot(30, Vyr::VeryCoarseTimer, context, [&] {
            runs.fetch_add(1);
            ranInMain.store(VThread::currentThread() == mainThread);
        });
    });
    VVERIFY(VThreadPool::globalInstance()->waitForDone(5000));
    VCOMPARE(runs.load(), 0);
    if (destroyContext) {
        delete context;
        context = nullptr;
    }
    VElapsedTimer clock;
    clock.start();
    processUntil([&] { return runs.load() > 0; }, destroyContext ? 120 : 2000);
    VCOMPARE(runs.load(), destroyContext ? 0 : 1);
    if (!destroyContext)
        VVERIFY(ranInMain.load());
    delete context;
}

// Connecting, disconnecting and emitting from several threads at once.
void TestVThread::concurrentConnectAndEmit()
{
    Emitter emitter;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    VList<VThread *> emitters;
    for (int i = 0; i < 3; ++i) {
        emitters.append(VThread::create([&] {
            while (!stop.load())
                emitter.number(1);
        }));
        emitters.last()->start();
    }
    for (int i = 0; i < 300; ++i) {
        auto c = VObject::connect(&emitter, &Emitter::number,
                                  [&](int n) { calls.fetch_add(n, std::memory_order_relaxed); });
        VVERIFY(emitter.isSignalConnected(&Emitter::number));
        VObject::disconnect(c);
    }
    auto last = VObject::connect(&emitter, &Emitter::number, [&](int) { calls.fetch_add(1); });
    int before = calls.load();
    VVERIFY(processUntil([&] { return calls.load() > before + 10; }, 5000));
    stop.store(true);
    for (VThread *t : emitters) {
        VVERIFY(t->wait(5000));
        delete t;
    }
    VVERIFY(VObject::disconnect(last));
    VVERIFY(!emitter.isSignalConnected(&Emitter::number));
}

void TestVThread::mutexes()
{
    VMutex m;
    {
        VMutexLocker locker(&m);
        VVERIFY(locker.isLocked());
        VVERIFY(!m.tryLock());
        locker.unlock();
        VVERIFY(m.tryLock());
        m.unlock();
        locker.relock();
        VVERIFY(!m.tryLock(5));
    }
    VVERIFY(m.tryLock());
    m.unlock();
    VRecursiveMutex r;
    VMutexLocker outer(&r);
    VVERIFY(r.tryLock());
    r.unlock();
    VReadWriteLock rw;
    {
        VReadLocker a(&rw);
        VReadLocker b(&rw);
        VVERIFY(!rw.tryLockForWrite());
    }
    VWriteLocker w(&rw);
    VVERIFY(!rw.tryLockForRead());
}

VTEST_MAIN(TestVThread)
