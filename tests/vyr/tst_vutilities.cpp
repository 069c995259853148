// Small utilities: scope guard, deferred shared pointer, random generator,
// callable reference.

#include "vyr/core/vdeferredsharedpointer.h"
#include "vyr/core/vfunctionref.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vrandomgenerator.h"
#include "vyr/core/vscopeguard.h"
#include "vyr/test/vtest.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Document
{
    std::string text;
    int fills = 0;
};

using DocumentPointer = VDeferredSharedPointer<Document>;

// A factory that writes `text` and counts its runs.
VDeferredFactory<Document> writer(const std::string &text, int *runs)
{
    return VDeferredFactory<Document>([text, runs](const std::shared_ptr<Document> &doc) {
        ++*runs;
        ++doc->fills;
        doc->text = text;
    });
}

int twice(int x)
{
    return 2 * x;
}

// Calls f with 20 and 1 through a callable reference.
long applyTo20And1(VFunctionRef<long(int, int)> f)
{
    return f(20, 1);
}

} // namespace

class TestVUtilities : public VObject
{
    V_OBJECT(TestVUtilities, VObject)

public:
    void scopeGuard();
    void deferredLoadsOnce_data();
    void deferredLoadsOnce();
    void deferredSharedAndReplaced();
    void deferredNestedAccess();
    void deferredFirstAccessFromThreads();
    void deferredCrossThreadCycle();
    void deferredWeak();
    void randomBounded_data();
    void randomBounded();
    void randomSeededAndThreads();
    void functionRefForms();

    V_META_BEGIN
    V_SLOT(scopeGuard)
    V_SLOT(deferredLoadsOnce_data)
    V_SLOT(deferredLoadsOnce)
    V_SLOT(deferredSharedAndReplaced)
    V_SLOT(deferredNestedAccess)
    V_SLOT(deferredFirstAccessFromThreads)
    V_SLOT(deferredCrossThreadCycle)
    V_SLOT(deferredWeak)
    V_SLOT(randomBounded_data)
    V_SLOT(randomBounded)
    V_SLOT(randomSeededAndThreads)
    V_SLOT(functionRefForms)
    V_META_END
};

void TestVUtilities::scopeGuard()
{
    VList<std::string> log;
    {
        auto guard = vScopeGuard([&log] { log.append("ran"); });
        log.append("body");
    }
    VCOMPARE(log, VList<std::string>({"body", "ran"}));

    log.clear();
    {
        auto guard = vScopeGuard([&log] { log.append("ran"); });
        guard.dismiss();
    }
    VVERIFY(log.isEmpty());

    // A moved guard runs once, from its new owner.
    log.clear();
    {
        auto outer = [&log] {
            auto g = vScopeGuard([&log] { log.append("ran"); });
            return g;
        }();
        VVERIFY(log.isEmpty());
    }
    VCOMPARE(log, VList<std::string>({"ran"}));
}

// Each way of touching the handle that loads, and those that do not.
void TestVUtilities::deferredLoadsOnce_data()
{
    VTest::addColumn<int>("access");
    VTest::addColumn<bool>("loads");

    VTest::newRow("operator->") << 0 << true;
    VTest::newRow("operator*") << 1 << true;
    VTest::newRow("boolean test") << 2 << true;
    VTest::newRow("conversion to shared pointer") << 3 << true;
    VTest::newRow("comparison") << 4 << true;
    VTest::newRow("data()") << 5 << false;
    VTest::newRow("factory()") << 6 << false;
    VTest::newRow("copy") << 7 << false;
}

void TestVUtilities::deferredLoadsOnce()
{
    VFETCH(int, access);
    VFETCH(bool, loads);

    int runs = 0;
    const auto doc = std::make_shared<Document>();
    const DocumentPointer handle(doc, writer("filled", &runs));
    VVERIFY(handle.isPending());

    switch (access) {
    case 0:
        VCOMPARE(handle->text, std::string("filled"));
        break;
    case 1:
        VCOMPARE((*handle).fills, 1);
        break;
    case 2:
        VVERIFY(handle);
        break;
    case 3: {
        const std::shared_ptr<const Document> p = handle;
        VCOMPARE(p.get(), doc.get());
        break;
    }
    case 4:
        VVERIFY(handle == doc.get());
        break;
    case 5:
        VCOMPARE(handle.data().get(), doc.get());
        break;
    case 6:
        VVERIFY(handle.factory());
        break;
    case 7: {
        const DocumentPointer copy = handle;
        VVERIFY(copy.isPending());
        break;
    }
    }
    VCOMPARE(runs, loads ? 1 : 0);
    VCOMPARE(handle.isPending(), !loads);

    // Later accesses never fill again.
    VCOMPARE(handle->text, std::string("filled"));
    VCOMPARE(handle->fills, 1);
    VCOMPARE(runs, 1);
}

void TestVUtilities::deferredSharedAndReplaced()
{
    int firstRuns = 0, secondRuns = 0;
    const DocumentPointer original(std::make_shared<Document>(), writer("first", &firstRuns));
    const DocumentPointer copy = original;
    const VDeferredSharedPointer<const Document> constCopy = original;

    // Replacing the holder's content changes the fill for every copy.
    *original.factory() = writer("second", &secondRuns);
    VVERIFY(constCopy.isPending());
    VCOMPARE(constCopy->text, std::string("second"));
    VCOMPARE(secondRuns, 1);
    VCOMPARE(firstRuns, 0);
    VVERIFY(!original.isPending());
    VVERIFY(!copy.isPending());
    VCOMPARE(copy->text, std::string("second"));
    VVERIFY(copy == original);

    // Without a factory a handle is a plain shared pointer; a null one tests false.
    const DocumentPointer plain(std::make_shared<Document>());
    VVERIFY(!plain.isPending());
    VVERIFY(plain);
    const DocumentPointer empty;
    VVERIFY(!empty);
    VVERIFY(empty == nullptr);
}

// A fill that reaches its own handle sees the object as it stands.
void TestVUtilities::deferredNestedAccess()
{
    auto holder = std::make_shared<DocumentPointer>();
    int runs = 0;
    std::string seenInside;
    *holder = DocumentPointer(
        std::make_shared<Document>(),
        VDeferredFactory<Document>([&, holder](const std::shared_ptr<Document> &doc) {
            ++runs;
            doc->text = "partial";
            seenInside = (*holder)->text; // nested access: no second fill
            doc->text += "+done";
        }));
    VCOMPARE((*holder)->text, std::string("partial+done"));
    VCOMPARE(seenInside, std::string("partial"));
    VCOMPARE(runs, 1);
    *holder = DocumentPointer(); // break the cycle holder -> factory -> holder
}

// Several threads touch one pending handle for the first time together: the
// fill runs once and no thread sees the object before the fill is complete.
void TestVUtilities::deferredFirstAccessFromThreads()
{
    constexpr int threadCount = 4;
    for (int round = 0; round < 1000; ++round) {
        std::atomic<int> runs{0};
        const DocumentPointer handle(
            std::make_shared<Document>(),
            VDeferredFactory<Document>([&runs](const std::shared_ptr<Document> &doc) {
                ++runs;
                doc->text = "part";
                std::this_thread::yield();
                doc->text += "+rest";
                ++doc->fills;
            }));
        std::atomic<int> ready{0};
        std::atomic<int> incomplete{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                const DocumentPointer copy = handle;
                ++ready;
                while (ready.load() < threadCount) {
                }
                const Document *doc = (t % 2) ? copy.get() : &*copy;
                if (doc->text != "part+rest" || doc->fills != 1)
                    ++incomplete;
            });
        }
        for (auto &t : threads)
            t.join();
        VCOMPARE(runs.load(), 1);
        VCOMPARE(incomplete.load(), 0);
        VVERIFY(!handle.isPending());
    }
}

// Two fills on two threads reach each other's handle: neither waits for the
// other forever, and each object is filled exactly once.
void TestVUtilities::deferredCrossThreadCycle()
{
    for (int round = 0; round < 200; ++round) {
        auto first = std::make_shared<DocumentPointer>();
        auto second = std::make_shared<DocumentPointer>();
        std::atomic<int> inside{0};
        auto fillReaching = [&inside](std::shared_ptr<DocumentPointer> other, std::string text) {
            return VDeferredFactory<Document>(
                [&inside, other, text](const std::shared_ptr<Document> &doc) {
                    ++doc->fills;
                    ++inside;
                    // Both fills run before either reaches the other.
                    while (inside.load() < 2)
                        std::this_thread::yield();
                    doc->text = text + ":" + (*other)->text;
                });
        };
        *first = DocumentPointer(std::make_shared<Document>(), fillReaching(second, "a"));
        *second = DocumentPointer(std::make_shared<Document>(), fillReaching(first, "b"));
        const DocumentPointer a = *first, b = *second;
        std::thread other([b] { (void)b.get(); });
        (void)a.get();
        other.join();
        VCOMPARE(a.data()->fills, 1);
        VCOMPARE(b.data()->fills, 1);
        // One of the two read the other as it stood (empty), the other waited
        // or read it finished: both end with their own prefix.
        VVERIFY(a.data()->text.rfind("a:", 0) == 0);
        VVERIFY(b.data()->text.rfind("b:", 0) == 0);
        *first = DocumentPointer();
        *second = DocumentPointer();
    }
}

void TestVUtilities::deferredWeak()
{
    int runs = 0;
    VDeferredWeakPointer<const Document> weak;
    {
        const DocumentPointer strong(std::make_shared<Document>(), writer("filled", &runs));
        weak = VDeferredWeakPointer<const Document>(strong);
        VVERIFY(!weak.isNull());
        // The strong handle made from the weak one shares the holder: it loads.
        VCOMPARE(weak.toStrongRef()->text, std::string("filled"));
        VCOMPARE(runs, 1);
        VVERIFY(!strong.isPending());
    }
    VVERIFY(weak.isNull());
    VVERIFY(!weak.toStrongRef());
}

void TestVUtilities::randomBounded_data()
{
    VTest::addColumn<int>("lowest");
    VTest::addColumn<int>("highest");

    VTest::newRow("one value") << 0 << 1;
    VTest::newRow("two values") << 0 << 2;
    VTest::newRow("small") << 0 << 7;
    VTest::newRow("negative range") << -5 << 3;
    VTest::newRow("large") << 0 << 2000000000;
}

void TestVUtilities::randomBounded()
{
    VFETCH(int, lowest);
    VFETCH(int, highest);

    VRandomGenerator *g = VRandomGenerator::global();
    const int span = highest - lowest;
    std::vector<int> hits(size_t(std::min(span, 8)), 0);
    for (int i = 0; i < 4000; ++i) {
        const int v = lowest == 0 ? g->bounded(highest) : g->bounded(lowest, highest);
        VVERIFY2(v >= lowest && v < highest, std::to_string(v).c_str());
        if (span <= 8)
            ++hits[size_t(v - lowest)];
    }
    // Every value of a small range comes up (each has at least 1/8 of 4000 draws).
    for (size_t i = 0; span <= 8 && i < hits.size(); ++i)
        VVERIFY2(hits[i] > 200, std::to_string(i).c_str());
}

void TestVUtilities::randomSeededAndThreads()
{
    // Equal seeds repeat the sequence; other seeds do not.
    VRandomGenerator a(42), b(42), c(43);
    VList<vuint32> fromA, fromB, fromC;
    for (int i = 0; i < 16; ++i) {
        fromA.append(a.generate());
        fromB.append(b.generate());
        fromC.append(c.generate());
    }
    VCOMPARE(fromA, fromB);
    VVERIFY(fromA != fromC);
    VCOMPARE(VRandomGenerator(0).bounded(0), 0);
    VCOMPARE(VRandomGenerator(0).bounded(5, 5), 5);
    const double d = a.generateDouble();
    VVERIFY(d >= 0.0 && d < 1.0);

    // The global generator serves several threads at once.
    std::atomic<int> outOfRange{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&outOfRange] {
            for (int i = 0; i < 2000; ++i) {
                if (VRandomGenerator::global()->bounded(100) >= 100)
                    ++outOfRange;
                VRandomGenerator::global()->generate();
            }
        });
    }
    for (auto &t : threads)
        t.join();
    VCOMPARE(outOfRange.load(), 0);
}

void TestVUtilities::functionRefForms()
{
    // A function, a function pointer and a stateful lambda, called with
    // conversions of arguments and result.
    VCOMPARE(VFunctionRef<int(int)>(twice)(21), 42);
    int (*pointer)(int) = &twice;
    VCOMPARE(VFunctionRef<int(int)>(pointer)(4), 8);
    int calls = 0;
    auto counting = [&calls](int a, int b) {
        ++calls;
        return a * 10 + b;
    };
    VCOMPARE(applyTo20And1(counting), 201L);
    VCOMPARE(applyTo20And1(counting), 201L);
    VCOMPARE(calls, 2);
    // The reference calls the object it was made from, not a copy.
    std::string seen;
    auto append = [&seen](const std::string &piece) { seen += piece; };
    VFunctionRef<void(const std::string &)> sink(append);
    const VFunctionRef<void(const std::string &)> copy = sink;
    sink("a");
    copy("b");
    VCOMPARE(seen, std::string("ab"));
    // A void reference discards the callable's result.
    VFunctionRef<void(int)> discard(twice);
    discard(1);
}

int main(int argc, char **argv)
{
    TestVUtilities test;
    return VTest::vExec(&test, argc, argv);
}
