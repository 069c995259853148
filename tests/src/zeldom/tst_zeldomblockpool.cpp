// The pool behind the file-location tree's nodes: every piece is found to
// belong to its pool from its address alone, pieces never overlap, and the
// pool lives until the last piece cut from it is given back.

#include "zeldom/vzeldomblockpool.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <sys/mman.h>

using namespace VZelJS::Dom;

namespace {

// A piece as cut: where it starts and how long it is.
struct Piece
{
    char *begin;
    std::size_t size;
};

} // namespace

class TestZelDomBlockPool : public VObject
{
    V_OBJECT(TestZelDomBlockPool, VObject)

private:
    void piecesKnowTheirPool_data();
    void piecesKnowTheirPool();
    void sharedObjectsKeepThePool();
    void cuttingGuardsNest();
    void unusedTailReleased_data();
    void unusedTailReleased();

    V_META_BEGIN
    V_SLOT(piecesKnowTheirPool_data)
    V_SLOT(piecesKnowTheirPool)
    V_SLOT(sharedObjectsKeepThePool)
    V_SLOT(cuttingGuardsNest)
    V_SLOT(unusedTailReleased_data)
    V_SLOT(unusedTailReleased)
    V_META_END
};

void TestZelDomBlockPool::piecesKnowTheirPool_data()
{
    // The sizes cut in turn (repeated `count` times) and their alignment.
    VTest::addColumn<VList<int>>("sizes");
    VTest::addColumn<int>("count");
    VTest::addColumn<int>("align");

    VTest::newRow("one small piece") << VList<int>({8}) << 1 << 8;
    VTest::newRow("node-sized pieces over many pages") << VList<int>({152}) << 3000 << 8;
    // Past a megabyte the pool takes mapped blocks of two megabytes.
    VTest::newRow("node-sized pieces into mapped blocks") << VList<int>({152}) << 20000 << 8;
    VTest::newRow("sizes that do not divide a page") << VList<int>({24, 168, 40, 1000}) << 500 << 8;
    VTest::newRow("pieces that fill a page exactly")
        << VList<int>({int(BlockPool::pageSize) / 2 - 16}) << 40 << 16;
    VTest::newRow("pieces larger than a page, among small ones")
        << VList<int>({100, 5000, 100, 70000, 100}) << 30 << 16;
    VTest::newRow("a large piece first") << VList<int>({9000, 16}) << 3 << 8;
}

void TestZelDomBlockPool::piecesKnowTheirPool()
{
    VFETCH(VList<int>, sizes);
    VFETCH(int, count);
    VFETCH(int, align);
    BlockPool *pool = BlockPool::create();
    BlockPool *other = BlockPool::create();
    std::vector<Piece> pieces;
    for (int i = 0; i < count; ++i) {
        for (const int size : sizes) {
            auto *p = static_cast<char *>(pool->allocate(std::size_t(size), std::size_t(align)));
            VVERIFY(p);
            VCOMPARE(reinterpret_cast<std::uintptr_t>(p) % std::uintptr_t(align),
                     std::uintptr_t(0));
            // Pieces of another pool cut in between take nothing of this one's.
            VCOMPARE(BlockPool::owning(other->allocate(16, 8)), other);
            std::memset(p, 0xAB, std::size_t(size));
            pieces.push_back({p, std::size_t(size)});
        }
    }
    // Every piece, and every byte of a piece within its first page, names
    // its pool: writing the pieces overwrote no page's record of it.
    for (const Piece &piece : pieces) {
        VCOMPARE(BlockPool::owning(piece.begin), pool);
        const std::size_t inFirstPage = std::min(
            piece.size, BlockPool::pageSize -
                            (reinterpret_cast<std::uintptr_t>(piece.begin) % BlockPool::pageSize));
        VCOMPARE(BlockPool::owning(piece.begin + inFirstPage - 1), pool);
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece &a, const Piece &b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < pieces.size(); ++i)
        VVERIFY(pieces[i - 1].begin + pieces[i - 1].size <= pieces[i].begin);
    // Pieces that fit a page never reach over the start of one.
    for (const Piece &piece : pieces) {
        if (piece.size + 32 > BlockPool::pageSize)
            continue;
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(piece.begin);
        VCOMPARE(first / BlockPool::pageSize, (first + piece.size - 1) / BlockPool::pageSize);
    }
    pool->deref();
    other->deref();
}

void TestZelDomBlockPool::sharedObjectsKeepThePool()
{
    // Objects made in a pool by std::allocate_shared hold it: dropping the
    // creator's reference and all but one object leaves that object intact,
    // whichever dies last.
    struct Payload
    {
        std::vector<int> values;
        int marker;
    };
    BlockPool *pool = BlockPool::create();
    std::vector<std::shared_ptr<Payload>> objects;
    {
        const BlockPool::Cutting cutting(pool);
        for (int i = 0; i < 2000; ++i)
            objects.push_back(std::allocate_shared<Payload>(BlockPoolAllocator<Payload>(),
                                                            Payload{std::vector<int>(3, i), i}));
    }
    pool->deref();
    for (const std::shared_ptr<Payload> &o : objects)
        VCOMPARE(BlockPool::owning(o.get()), pool);
    std::shared_ptr<Payload> kept = objects[1234];
    std::weak_ptr<Payload> watched = objects[17];
    objects.clear();
    VVERIFY(watched.expired());
    VCOMPARE(kept->marker, 1234);
    VCOMPARE(kept->values, std::vector<int>(3, 1234));
    VCOMPARE(BlockPool::owning(kept.get()), pool);
}

void TestZelDomBlockPool::cuttingGuardsNest()
{
    BlockPool *outer = BlockPool::create();
    BlockPool *inner = BlockPool::create();
    VCOMPARE(BlockPool::cutting(), static_cast<BlockPool *>(nullptr));
    std::shared_ptr<int> a, b, c;
    {
        const BlockPool::Cutting first(outer);
        a = std::allocate_shared<int>(BlockPoolAllocator<int>(), 1);
        {
            const BlockPool::Cutting second(inner);
            VCOMPARE(BlockPool::cutting(), inner);
            b = std::allocate_shared<int>(BlockPoolAllocator<int>(), 2);
        }
        VCOMPARE(BlockPool::cutting(), outer);
        c = std::allocate_shared<int>(BlockPoolAllocator<int>(), 3);
    }
    VCOMPARE(BlockPool::cutting(), static_cast<BlockPool *>(nullptr));
    outer->deref();
    inner->deref();
    VCOMPARE(BlockPool::owning(a.get()), outer);
    VCOMPARE(BlockPool::owning(b.get()), inner);
    VCOMPARE(BlockPool::owning(c.get()), outer);
    VCOMPARE(*a + *b + *c, 6);
}

namespace {

bool pageResident(const void *address)
{
    const auto page = reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t(4095);
    unsigned char state = 0;
    return ::mincore(reinterpret_cast<void *>(page), 4096, &state) == 0 && (state & 1);
}

} // namespace

// The pages after the page being cut go back to the system when the block
// being cut is a mapped one (a large tree's), not when it came from the
// heap; what was cut stays, and cutting goes on into the released pages.
void TestZelDomBlockPool::unusedTailReleased_data()
{
    VTest::addColumn<int>("filled");
    VTest::addColumn<bool>("released");

    // Blocks from the heap up to a little over 1 MiB, mapped ones after.
    VTest::newRow("heap block") << 100 * 1000 << false;
    VTest::newRow("mapped block") << 1600 * 1000 << true;
    VTest::newRow("second mapped block") << 3600 * 1000 << true;
}

void TestZelDomBlockPool::unusedTailReleased()
{
    VFETCH(int, filled);
    VFETCH(bool, released);
    constexpr std::size_t pieceSize = 200;
    BlockPool *pool = BlockPool::create();
    std::vector<unsigned char *> pieces;
    for (int done = 0; done < filled; done += int(pieceSize)) {
        auto *p = static_cast<unsigned char *>(pool->allocate(pieceSize, 8));
        std::memset(p, int(pieces.size() % 251), pieceSize);
        pieces.push_back(p);
    }
    const std::size_t tail = pool->tailBytes();
    VVERIFY2(tail > BlockPool::pageSize, "the fill leaves no pages after the one being cut");
    // The first page after the one being cut, and the block's last page,
    // made resident as a large page would have them.
    const auto cutPage =
        reinterpret_cast<std::uintptr_t>(pieces.back()) & ~std::uintptr_t(BlockPool::pageSize - 1);
    auto *nextPage = reinterpret_cast<volatile unsigned char *>(cutPage + BlockPool::pageSize);
    volatile unsigned char *lastPage = nextPage + tail - BlockPool::pageSize;
    *nextPage = 0;
    *lastPage = 0;
    VVERIFY(pageResident(const_cast<unsigned char *>(nextPage)));
    VVERIFY(pageResident(const_cast<unsigned char *>(lastPage)));

    pool->releaseUnusedTail();
    VCOMPARE(pageResident(const_cast<unsigned char *>(nextPage)), !released);
    VCOMPARE(pageResident(const_cast<unsigned char *>(lastPage)), !released);
    VCOMPARE(pool->tailBytes(), tail);
    // The page being cut keeps what it holds.
    VVERIFY(pageResident(pieces.back()));

    // Cutting goes on over the released pages and past the block.
    const std::size_t before = pieces.size();
    for (std::size_t done = 0; done < tail + 2 * BlockPool::pageSize; done += pieceSize) {
        auto *p = static_cast<unsigned char *>(pool->allocate(pieceSize, 8));
        VCOMPARE(BlockPool::owning(p), pool);
        std::memset(p, int(pieces.size() % 251), pieceSize);
        pieces.push_back(p);
    }
    VVERIFY(pieces.size() > before);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        VCOMPARE(BlockPool::owning(pieces[i]), pool);
        VCOMPARE(int(pieces[i][0]), int(i % 251));
        VCOMPARE(int(pieces[i][pieceSize - 1]), int(i % 251));
    }
    pool->deref();
}

VTEST_MAIN(TestZelDomBlockPool)
