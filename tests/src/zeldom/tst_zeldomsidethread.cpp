// Work split in pieces over side threads: every piece runs once, the first
// on the calling thread, and all have run when the call returns.

#include "zeldom/vzeldomsidethread.h"

#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace VZelJS::Dom;

class TestZelDomSideThread : public VObject
{
    V_OBJECT(TestZelDomSideThread, VObject)

private:
    void pieces_data();
    void pieces();

    V_META_BEGIN
    V_SLOT(pieces_data)
    V_SLOT(pieces)
    V_META_END
};

void TestZelDomSideThread::pieces_data()
{
    VTest::addColumn<int>("count");

    VTest::newRow("none") << 0;
    VTest::newRow("one, in line only") << 1;
    VTest::newRow("two") << 2;
    VTest::newRow("many") << 9;
}

void TestZelDomSideThread::pieces()
{
    VFETCH(int, count);
    // One slot more than pieces: a piece past the count would be seen.
    const size_t slots = size_t(count) + 1;
    const std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[slots]);
    for (size_t k = 0; k < slots; ++k)
        runs[k] = 0;
    std::vector<std::thread::id> ranOn(slots);
    const std::thread::id caller = std::this_thread::get_id();

    runInPieces(size_t(count), [&runs, &ranOn](size_t k) {
        ranOn[k] = std::this_thread::get_id();
        // A piece that takes a while: the call still returns after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(k == 0 ? 0 : 5));
        ++runs[k];
    });

    for (size_t k = 0; k < size_t(count); ++k)
        VCOMPARE(runs[k].load(), 1);
    VCOMPARE(runs[size_t(count)].load(), 0);
    if (count > 0)
        VVERIFY(ranOn[0] == caller);
}

VTEST_MAIN(TestZelDomSideThread)
