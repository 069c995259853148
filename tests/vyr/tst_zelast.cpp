// Tests of the syntax tree library: locations, the engine and its pool, the
// default traversal and its depth limit, first/last locations of nodes.

#include "vyr/core/vdebug.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljsdiagnosticmessage.h"
#include "vyr/zel/vzeljsengine.h"

#include "vyr/core/vmappedblock.h"

#include <pthread.h>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace VZelJS;
using namespace VZelJS::AST;

namespace VZelJS {
// Locations in failure reports.
std::string toString(const SourceLocation &l)
{
    // Prints the fields in the order of the constructor arguments used in the rows below, so a
    // reported location can be compared with a row directly.
    return "(" + std::to_string(l.offset) + ", " + std::to_string(l.length) + ", " +
           std::to_string(l.startLine) + ", " + std::to_string(l.startColumn) + ")";
}
} // namespace VZelJS

namespace {

using Loc = SourceLocation;

// ---------------------------------------------------------------------------
// A visitor that writes the walk as text: every node as its label followed by
// its children in braces, e.g. "IfStatement{c ExpressionStatement{t}}".
// Identifiers and qualified-name parts print their name only.

class RecordingVisitor : public BaseVisitor
{
public:
    // The raw walk, in which leaves still carry "{}". open() looks at its last character to decide
    // on a separator, so the empty braces are removed only from the copy made in result().
    std::string text;
    int depthErrors = 0;
    // Counts the nodes that arrived in a visit() overload of a class other than the one their kind
    // names. walkOrder() expects it to stay 0.
    int wrongDispatch = 0;
    bool descendIntoUi = true;

    bool preVisit(Node *) override { return true; }
    void postVisit(Node *) override {}
    void throwRecursionDepthError() override { ++depthErrors; }

// Defines the visit and endVisit pair for one class. The overload's own name goes to open() as
// text, and returning true lets the walk enter the children. endVisit() adds the closing brace
// that matches the one written by open(), so the braces balance as long as the walk pairs the two
// calls.
#define RECORD_VISIT(Class)                                                                        \
    bool visit(Class *node) override                                                               \
    {                                                                                              \
        open(node, #Class);                                                                        \
        return true;                                                                               \
    }                                                                                              \
    void endVisit(Class *) override                                                                \
    {                                                                                              \
        text += '}';                                                                               \
    }
    // One pair is generated per class in the list, so a class added there is recorded without a
    // change here.
    VZELJS_AST_NODE_CLASSES(RECORD_VISIT)
#undef RECORD_VISIT

    // The text without empty braces of leaves.
    std::string result() const
    {
        std::string r = text;
        // Removes the braces of leaves, searching again from the start after each removal. For
        // example "IfStatement{c{} ExpressionStatement{t{}}}" becomes "IfStatement{c
        // ExpressionStatement{t}}". The braces left around t hold a label, so they are not removed
        // in turn.
        for (size_t at; (at = r.find("{}")) != std::string::npos;)
            r.erase(at, 2);
        return r;
    }

private:
    void open(Node *node, const char *className)
    {
        // className says which overload was called and the kind says what the node is. Comparing
        // them catches a dispatch to the wrong class, which the text alone would miss for
        // identifiers and qualified names because those print no class name.
        if (std::strcmp(className, kindName(node->kind)) != 0)
            ++wrongDispatch;
        // A space separates siblings. None is needed at the very start or right after an opening
        // brace, where the node is the first child. After "IfStatement{c{}" the last character is
        // a closing brace, so the next child gets its space.
        if (!text.empty() && text.back() != '{')
            text += ' ';
        if (auto *id = cast<IdentifierExpression>(node))
            text += id->name().toString().toStdString();
        else if (auto *q = cast<UiQualifiedId>(node))
            text += "q:" + q->name().toString().toStdString();
        else
            text += className;
        text += '{';
    }
};

// Builds nodes in a pool with the tokens the tests need.
struct Maker
{
    // Not owned. Nodes made here live in this pool, so it has to outlive the tree; the tests
    // declare it before the Maker and keep it until their comparisons are done.
    MemoryPool *pool;

    // The node keeps a view of the name, not a copy, as namesAndValues() confirms by address. The
    // callers pass string literals, which last for the whole run. Without a token argument the
    // identifier has an invalid location.
    IdentifierExpression *id(const char16_t *name, Loc token = Loc())
    {
        auto *node = new (pool) IdentifierExpression(VStringView(name));
        node->identifierToken = token;
        return node;
    }
    ExpressionStatement *stmt(ExpressionNode *expression)
    {
        return new (pool) ExpressionStatement(expression);
    }
    StatementList *list(std::initializer_list<Node *> items)
    {
        // Each step passes the newest element to the constructor of the next one, so l is the tail
        // while the list grows. finish() turns that tail into the node to hand on. An empty
        // initializer list gives null instead of a list.
        StatementList *l = nullptr;
        for (Node *item : items)
            l = l ? new (pool) StatementList(l, item) : new (pool) StatementList(item);
        return l ? l->finish() : nullptr;
    }
    // Grows the name like list() does, but needs at least one part, because finish() is called on
    // the last part without a check. The pool is passed a second time, as a constructor argument,
    // since a very long name takes room of its own from it.
    UiQualifiedId *qualified(std::initializer_list<const char16_t *> parts)
    {
        UiQualifiedId *q = nullptr;
        for (const char16_t *part : parts)
            q = q ? new (pool) UiQualifiedId(q, VStringView(part), pool)
                  : new (pool) UiQualifiedId(VStringView(part), pool);
        return q->finish();
    }
    PatternElement *binding(const char16_t *name, ExpressionNode *initializer = nullptr)
    {
        return new (pool) PatternElement(VStringView(name), nullptr, initializer);
    }
};

// Puts a new heap string's only pointer at `at` (not inlined, so that no
// copy of it stays in the caller's frame or registers).
[[gnu::noinline, maybe_unused]] void holdFromBlock(char *at)
{
    // A hundred characters do not fit inside the string object, so there are two heap blocks: the
    // object and its text. The leak check can reach the text only through the object, and the
    // object only through the pointer stored at `at`.
    auto *held = new std::string(100, 'x');
    std::memcpy(at, &held, sizeof held);
}

using TreeBuilder = Node *(*)(Maker &);

// Runs `function(argument)` on a thread with a stack of `stackSize` bytes.
bool runOnSmallStack(size_t stackSize, void *(*function)(void *), void *argument)
{
    // The attributes are needed only while the thread is created and are destroyed right after.
    // Joining before the return lets callers pass a pointer to their own locals and read the
    // results afterwards. When the thread cannot be started, the function has not run and false is
    // returned, which callers have to check before they trust any result.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, function, argument) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(thread, nullptr);
    return started;
}

// A left-nested chain a + a + ... with `operators` binary expressions; the
// leaves carry consecutive offsets, so the first leaf is at offset 0.
BinaryExpression *leftChain(Maker &m, int operators)
{
    ExpressionNode *left = m.id(u"a", Loc(0, 1, 1, 1));
    BinaryExpression *top = nullptr;
    for (int i = 1; i <= operators; ++i) {
        top = new (m.pool)
            BinaryExpression(left, BinaryOp::Add, m.id(u"a", Loc(2 * i, 1, 1, 2 * i + 1)));
        // Set after construction, when the left operand is already known: the operator can be
        // stored as a distance to the end of that operand. Here it directly follows the operand,
        // so no room past the node is needed, which plain pool allocation would not provide.
        top->setOperatorToken(Loc(2 * i - 1, 1, 1, 2 * i));
        left = top;
    }
    return top;
}

} // namespace

// The tests build their trees by hand through Maker and never run a parser, so the tokens in a
// node are just those the test sets. Tests with a _data slot run their body on one row at a time.
// Static functions named run... execute on a thread of their own and only fill in a struct, which
// the test then compares.
class TestZelAst : public VObject
{
    V_OBJECT(TestZelAst, VObject)

private:
    // -- Locations ----------------------------------------------------------

    void combine_data()
    {
        VTest::addColumn<Loc>("a");
        VTest::addColumn<Loc>("b");
        VTest::addColumn<Loc>("expected");
        // The ranges 2 to 5 and 10 to 12 give 2 to 12, so the length is 10 with the gap included.
        // Line and column come from the location that starts first, and the next row gives the
        // same result with the arguments exchanged.
        VTest::newRow("a before b") << Loc(2, 3, 1, 3) << Loc(10, 2, 2, 1) << Loc(2, 10, 1, 3);
        VTest::newRow("b before a") << Loc(10, 2, 2, 1) << Loc(2, 3, 1, 3) << Loc(2, 10, 1, 3);
        VTest::newRow("b inside a") << Loc(0, 20, 1, 1) << Loc(5, 2, 1, 6) << Loc(0, 20, 1, 1);
        // The ranges 4 to 10 and 8 to 13 overlap; the result runs to the larger end, 13, which
        // makes the length 9 and not the sum 11.
        VTest::newRow("overlap") << Loc(4, 6, 1, 5) << Loc(8, 5, 1, 9) << Loc(4, 9, 1, 5);
        // Neither starts earlier, so line and column are taken from the first argument, while the
        // end is still the larger of the two: 7 + 4 = 11, hence length 4.
        VTest::newRow("equal offsets: first wins")
            << Loc(7, 1, 3, 2) << Loc(7, 4, 9, 9) << Loc(7, 4, 3, 2);
        VTest::newRow("a invalid") << Loc() << Loc(5, 2, 1, 6) << Loc(5, 2, 1, 6);
        VTest::newRow("b invalid") << Loc(5, 2, 1, 6) << Loc() << Loc(5, 2, 1, 6);
        VTest::newRow("both invalid") << Loc() << Loc() << Loc();
        // A plain minimum of the offsets would choose 0 here. An all-zero location means no
        // location, so the other one has to come back unchanged.
        VTest::newRow("invalid at offset 0 never wins")
            << Loc(0, 0, 0, 0) << Loc(3, 1, 1, 4) << Loc(3, 1, 1, 4);
        // Length 0 alone does not make a location invalid, as its offset and line are set. It
        // counts as the point 12, so the range 3 to 7 is extended to 3 to 12 with length 9.
        VTest::newRow("zero-length insertion point")
            << Loc(12, 0, 2, 5) << Loc(3, 4, 1, 4) << Loc(3, 9, 1, 4);
    }
    void combine()
    {
        VFETCH(Loc, a);
        VFETCH(Loc, b);
        VFETCH(Loc, expected);
        // The qualification is needed: inside this class the plain name would find the test slot
        // itself.
        VCOMPARE(VZelJS::combine(a, b), expected);
    }

    void rowAndColumnFrom_data()
    {
        VTest::addColumn<VString>("text");
        VTest::addColumn<int>("offset");
        VTest::addColumn<Loc>("hint");
        VTest::addColumn<int>("line");
        VTest::addColumn<int>("column");
        // Sixteen-bit units by offset: a 0, b 1, LF 2, c 3, d 4, CR 5, LF 6, e 7, f 8, CR 9, g 10,
        // h 11. The four lines start at 0, 3, 7 and 10. The three kinds of line end are all
        // present, and CR LF has to count as one.
        const VString text = VString::fromUtf16(u"ab\ncd\r\nef\rgh", 12);
        VTest::newRow("start") << text << 0 << Loc() << 1 << 1;
        VTest::newRow("first line") << text << 2 << Loc() << 1 << 3;
        VTest::newRow("after LF") << text << 3 << Loc() << 2 << 1;
        VTest::newRow("CR LF counts once") << text << 7 << Loc() << 3 << 1;
        VTest::newRow("lone CR") << text << 10 << Loc() << 4 << 1;
        VTest::newRow("last character") << text << 11 << Loc() << 4 << 2;
        VTest::newRow("past the end") << text << 40 << Loc() << 4 << 3;
        VTest::newRow("tab is one column") << VString("\t\tx") << 2 << Loc() << 1 << 3;
        // Columns count UTF-16 units. The character outside the basic plane takes units 0 and 1,
        // so x at offset 2 is in column 3.
        VTest::newRow("surrogate pair is two columns")
            << VString::fromUtf16(u"\U0001F600x", 3) << 2 << Loc() << 1 << 3;
        // The hint is trusted: counting continues from its line and column.
        VTest::newRow("valid hint") << text << 10 << Loc(3, 0, 20, 4) << 22 << 1;
        VTest::newRow("hint at offset") << text << 4 << Loc(4, 0, 7, 7) << 7 << 7;
        VTest::newRow("hint after offset is ignored") << text << 4 << Loc(8, 0, 20, 4) << 2 << 2;
        VTest::newRow("invalid hint") << text << 8 << Loc() << 3 << 2;
        // A chunk line end: the closing backtick after it is at column 1.
        VTest::newRow("after chunk line end")
            << VString("x = `a ${b}\n`") << 12 << Loc(4, 1, 1, 5) << 2 << 1;
    }
    void rowAndColumnFrom()
    {
        VFETCH(VString, text);
        VFETCH(int, offset);
        VFETCH(Loc, hint);
        VFETCH(int, line);
        VFETCH(int, column);
        const Loc result = SourceLocation::rowAndColumnFrom(text, vuint32(offset), hint);
        // The result is a point: its length is 0 and its offset is the one asked for, whatever the
        // hint said.
        VCOMPARE(result, Loc(vuint32(offset), 0, vuint32(line), vuint32(column)));
    }

    void validity_data()
    {
        VTest::addColumn<Loc>("location");
        VTest::addColumn<bool>("valid");
        VTest::addColumn<int>("end");
        // A location is invalid only when all four fields are zero; the rows after this one set a
        // single field each and are valid. The end is offset plus length, so line and column do
        // not affect it.
        VTest::newRow("all zero") << Loc() << false << 0;
        VTest::newRow("offset") << Loc(3, 0, 0, 0) << true << 3;
        VTest::newRow("length") << Loc(0, 2, 0, 0) << true << 2;
        VTest::newRow("line") << Loc(0, 0, 1, 0) << true << 0;
        VTest::newRow("column") << Loc(0, 0, 0, 1) << true << 0;
        VTest::newRow("token") << Loc(10, 4, 2, 3) << true << 14;
    }
    void validity()
    {
        VFETCH(Loc, location);
        VFETCH(bool, valid);
        VFETCH(int, end);
        VCOMPARE(location.isValid(), valid);
        VCOMPARE(location.begin(), location.offset);
        VCOMPARE(location.end(), vuint32(end));
    }

    // == compares all four fields and the hash agrees with it, so sets of
    // locations tell apart locations that differ in any field.
    void equalityAndHash()
    {
        const Loc base(10, 4, 2, 3);
        // Each variant differs from base in exactly one field. A comparison or a lookup that
        // ignored a field would merge one of them with base and leave fewer than five entries.
        const Loc variants[] = {Loc(11, 4, 2, 3), Loc(10, 5, 2, 3), Loc(10, 4, 3, 3),
                                Loc(10, 4, 2, 4)};
        VSet<Loc> set;
        set.insert(base);
        for (const Loc &other : variants) {
            VVERIFY(other != base);
            set.insert(other);
        }
        VCOMPARE(set.size(), vsizetype(5));
        // Equal locations built separately must hash alike under the same seed, or the set could
        // store both.
        VCOMPARE(vHash(Loc(10, 4, 2, 3), 7), vHash(base, 7));
        set.insert(Loc(10, 4, 2, 3));
        VCOMPARE(set.size(), vsizetype(5));
        VVERIFY(set.contains(Loc(10, 4, 3, 3)));
        // Lines and columns of this value occur in the set, but in different entries, so finding
        // it would mean that the fields are compared loosely.
        VVERIFY(!set.contains(Loc(10, 4, 3, 4)));
    }

    // The debug stream writes the four fields and keeps its own spacing.
    void debugOutput()
    {
        VString text;
        // The stream is a temporary that ends with this statement, so the text is complete on the
        // next line. The commas inside the parentheses carry one space each, and the space between
        // the location and 7 shows that automatic spacing is back on after the location.
        VDebug(&text) << Loc(10, 4, 2, 3) << 7;
        VCOMPARE(text, VString("SourceLocation(10, 4, 2, 3) 7 "));
    }

    // -- Engine and pool ----------------------------------------------------

    void poolAllocations()
    {
        MemoryPool pool;
        struct Block
        {
            unsigned char *p;
            size_t size;
        };
        // Remembers each allocation, because overlap can only be checked once later allocations
        // have had their chance to overwrite earlier ones.
        std::vector<Block> blocks;
        // Sizes around the block limits, with every alignment.
        const size_t sizes[] = {1,
                                3,
                                8,
                                24,
                                200,
                                MemoryPool::BlockSize / 4,
                                MemoryPool::BlockSize / 4 + 1,
                                MemoryPool::BlockSize - 8,
                                3 * MemoryPool::BlockSize,
                                5,
                                16};
        const size_t alignments[] = {1, 2, 4, 8, 16};
        unsigned char fill = 1;
        for (int round = 0; round < 40; ++round) {
            for (size_t size : sizes) {
                // The index moves by one from round to round, so each size meets each of the five
                // alignments within five rounds. Size 3 in round 0 uses index 3, which is
                // alignment 8, and index 4 with alignment 16 in round 1.
                const size_t alignment = alignments[(round + size) % 5];
                auto *p = static_cast<unsigned char *>(pool.allocate(size, alignment));
                VVERIFY(p != nullptr);
                VCOMPARE(reinterpret_cast<std::uintptr_t>(p) % alignment, std::uintptr_t(0));
                // Writes over the full size, so room shorter than asked for also shows up as
                // damage to a neighbour.
                std::memset(p, fill, size);
                blocks.push_back({p, size});
                // The byte wraps from 255 to 0, as there are 40 * 11 = 440 allocations. Blocks
                // that share a value are 256 allocations apart, so allocations made shortly after
                // one another still differ.
                ++fill;
            }
        }
        // Nothing overlapped: every block still holds its own byte.
        fill = 1;
        // Replays the same sequence of fill values from 1, wrapping at the same places, so no
        // expected byte has to be stored with the block.
        for (const Block &b : blocks) {
            for (size_t i = 0; i < b.size; ++i) {
                if (b.p[i] != fill)
                    VFAIL("a pool allocation overlaps another one");
            }
            ++fill;
        }
        // Reserved bytes include what padding and unfinished blocks leave unused, so they can
        // exceed the allocated ones but not fall below them.
        VVERIFY(pool.bytesAllocated() <= pool.bytesReserved());
    }

    // What a pool with reserved room did, on a thread of its own (whose
    // cache of freed blocks starts empty).
    struct RoomRun
    {
        // The starting values are chosen to fail the comparisons in poolReservedRoom(): counts
        // expected to be 0 start at 1 and flags expected to be true start as false. A run that
        // leaves a field unset is noticed.
        size_t roomSize = 0;
        size_t takenAtFirst = 1;
        size_t takenAtEnd = 0;
        bool firstInRoom = false;
        bool blocksInRoom = false;
        bool bytesKept = false;
        size_t roomWithCache = 1;
    };

    static void *runReservedRoom(void *argument)
    {
        auto *run = static_cast<RoomRun *>(argument);
        constexpr size_t asked = 5 * 1024 * 1024;
        {
            // Lives in an inner block on purpose. Its destruction at the end of the block hands
            // its blocks to this thread's cache, which has to happen before the second pool below
            // asks for room.
            MemoryPool pool;
            const auto [room, size] = pool.reserve(asked);
            run->roomSize = size;
            // The start is compared with piece addresses later. It can be null when no room was
            // given, in which case inRoom() answers false instead of comparing against nothing.
            auto *begin = static_cast<unsigned char *>(room);
            // Another thread faults the room in while this one fills it.
            std::thread populate([room = room, size = size] { vPopulateWritable(room, size); });
            std::vector<unsigned char *> pieces;
            constexpr size_t piece = 1000;
            // Read before the first allocation: reserving room must not count as taking it.
            run->takenAtFirst = pool.roomTaken();
            // 5 MiB is 5242880 bytes, so this makes 5242 whole pieces of 1000.
            for (size_t i = 0; i < asked / piece; ++i) {
                auto *p = static_cast<unsigned char *>(pool.allocate(piece, 8));
                // Each piece gets its own index modulo 251. Neighbours differ, and the pattern
                // does not line up with powers of two, so a piece replaced by zeros or by another
                // piece's data is likely to show.
                std::memset(p, int(i % 251), piece);
                pieces.push_back(p);
            }
            run->takenAtEnd = pool.roomTaken();
            // The other thread still works on the room, so it has to finish before the contents
            // are checked and before the pool is destroyed. A thread object that is still joinable
            // at the end of its scope would also end the program.
            populate.join();
            // The whole piece has to fit, so its end is tested against the end of the room and not
            // just its first byte.
            const auto inRoom = [begin, size = size](unsigned char *p) {
                return begin && p >= begin && p + piece <= begin + size;
            };
            run->firstInRoom = inRoom(pieces.front());
            run->blocksInRoom = true;
            run->bytesKept = true;
            // Checks each byte of each piece, since populating the pages at the same time must not
            // change what was already written there.
            for (size_t i = 0; i < pieces.size(); ++i) {
                run->blocksInRoom = run->blocksInRoom && inRoom(pieces[i]);
                for (size_t k = 0; k < piece; ++k)
                    run->bytesKept = run->bytesKept && pieces[i][k] == (unsigned char)(i % 251);
            }
        }
        // The blocks of that pool are cached for the next one: it needs no
        // room of its own for as much again.
        MemoryPool next;
        // The second member is the size reserved. It is expected to be 0, because the cached
        // blocks already cover the amount asked for.
        run->roomWithCache = next.reserve(asked).second;
        return nullptr;
    }

    void poolReservedRoom()
    {
        RoomRun run;
        // The thread only records; the comparisons are made here once it has been joined, which is
        // also why the struct can be a local. The stack of 1 << 20 bytes is 1 MiB. A new thread
        // matters because the cache belongs to the thread, and blocks freed by earlier tests would
        // change the amounts reserved.
        VVERIFY(runOnSmallStack(1 << 20, &TestZelAst::runReservedRoom, &run));
        // Whole large blocks, enough for what was asked.
        VCOMPARE(run.roomSize, 3 * MemoryPool::LargeBlockSize);
        // Taken block by block: all three for 5 MiB of pieces.
        VCOMPARE(run.takenAtFirst, size_t(0));
        VCOMPARE(run.takenAtEnd, 3 * MemoryPool::LargeBlockSize);
        VVERIFY(run.firstInRoom);
        VVERIFY(run.blocksInRoom);
        VVERIFY(run.bytesKept);
        VCOMPARE(run.roomWithCache, size_t(0));
    }

    // What a cleared pool did, on a thread of its own (whose cache of freed
    // blocks starts empty).
    struct ClearRun
    {
        // As in RoomRun, the starting values are wrong answers, so that a clear() without effect
        // or a run that stops early cannot pass.
        size_t allocatedAfter = 1;
        size_t reservedAfter = 1;
        size_t takenAfter = 1;
        size_t roomWithCache = 1;
        bool refilled = false;
    };

    static void *runClearedPool(void *argument)
    {
        auto *run = static_cast<ClearRun *>(argument);
        constexpr size_t filled = 6 * 1024 * 1024; // past the large-block threshold
        MemoryPool pool;
        // Room reserved and partly taken: the rest goes back with the blocks.
        pool.reserve(filled + 2 * MemoryPool::LargeBlockSize);
        // Rounds up: 6 MiB is 6291456 bytes, so 6292 pieces of 1000 are written. Touching the
        // memory makes sure the pool works with blocks in real use at the moment it is cleared.
        for (size_t done = 0; done < filled; done += 1000)
            std::memset(pool.allocate(1000, 8), 1, 1000);
        // The pieces above must not be used after this call. Their pointers were not kept, and the
        // counters read next have to be zero at once, not only when the pool is destroyed.
        pool.clear();
        run->allocatedAfter = pool.bytesAllocated();
        run->reservedAfter = pool.bytesReserved();
        run->takenAfter = pool.roomTaken();
        {
            // The blocks went to this thread's cache: another pool needs no
            // room of its own for as much again.
            MemoryPool next;
            // next goes out of scope right after this, so it is gone before the cleared pool
            // allocates again.
            run->roomWithCache = next.reserve(filled).second;
        }
        // The cleared pool is filled again like a new one (and then
        // destroyed as usual).
        auto *p = static_cast<unsigned char *>(pool.allocate(64, 8));
        std::memset(p, 7, 64);
        // The count is exactly 64, so it restarted from zero and the 8-byte alignment added
        // nothing at the start of a block. The last byte is read back to show that the new room is
        // usable.
        run->refilled = p[63] == 7 && pool.bytesAllocated() == 64;
        return nullptr;
    }

    // A pool cleared gives all its blocks back at once, the room it reserved
    // too, and is empty afterwards; its blocks serve the thread's next pool.
    void poolCleared()
    {
        ClearRun run;
        VVERIFY(runOnSmallStack(1 << 20, &TestZelAst::runClearedPool, &run));
        VCOMPARE(run.allocatedAfter, size_t(0));
        VCOMPARE(run.reservedAfter, size_t(0));
        VCOMPARE(run.takenAfter, size_t(0));
        VCOMPARE(run.roomWithCache, size_t(0));
        VVERIFY(run.refilled);
    }

    // What releasing a pool's unused tail did, on a thread of its own.
    struct TailRun
    {
        // The one input, set by the caller before the thread starts; the other fields are results.
        // residentAfter starts as true, the answer for a tail that was not given back.
        size_t filled = 0;
        bool residentBefore = false;
        bool residentAfter = true;
        bool contentKept = false;
        bool allocatedSame = false;
        bool refilled = false;
    };

    static bool pageResident(const void *address)
    {
        // mincore() takes an address on a page boundary, so the address is rounded down to a
        // multiple of 4096. It writes one byte for the single page, of which only the lowest bit
        // tells whether the page is in memory. A failed call is reported as not resident.
        const auto page = reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t(4095);
        unsigned char state = 0;
        return ::mincore(reinterpret_cast<void *>(page), 4096, &state) == 0 && (state & 1);
    }

    static void *runTailRelease(void *argument)
    {
        auto *run = static_cast<TailRun *>(argument);
        MemoryPool pool;
        unsigned char *last = nullptr;
        // filled has to be above zero, since the address of the last piece is the base for
        // everything below. 100000 bytes give 100 pieces, and 6 MiB give 6292.
        for (size_t done = 0; done < run->filled; done += 1000) {
            last = static_cast<unsigned char *>(pool.allocate(1000, 8));
            std::memset(last, 1, 1000);
        }
        // The page after the next one past the last allocation lies in the
        // tail of the current block (blocks are far larger than that); it
        // is faulted in as a huge page would have it.
        unsigned char *tail = last + 1000 + 2 * 4096;
        vPopulateWritable(tail, 4096);
        run->residentBefore = pageResident(tail);
        // Taken before the release, as giving pages back must not change what counts as allocated.
        const size_t allocated = pool.bytesAllocated();
        pool.releaseUnusedTail();
        run->residentAfter = pageResident(tail);
        run->allocatedSame = pool.bytesAllocated() == allocated;
        // Looks at both ends of the last piece. Its final bytes are the ones closest to the
        // released range, and a release that rounded its start down would zero them.
        run->contentKept = last[0] == 1 && last[999] == 1;
        // The pool goes on allocating in the released pages.
        bool refilled = true;
        // Sixteen pieces make 16000 bytes, more than the 12288 bytes from the end of the last
        // piece to the end of the tested page. Allocation therefore runs through pages that were
        // given back, provided it continues in the same block.
        for (int i = 0; i < 16; ++i) {
            auto *p = static_cast<unsigned char *>(pool.allocate(1000, 8));
            std::memset(p, 9, 1000);
            refilled = refilled && p[0] == 9 && p[999] == 9;
        }
        // The old neighbour is checked again, so new pieces must not have started inside it.
        run->refilled = refilled && last[999] == 1;
        return nullptr;
    }

    // Only a large block's tail goes back to the system; an ordinary
    // block, taken from the heap, keeps its pages.
    void poolTailReleased_data()
    {
        VTest::addColumn<size_t>("filled");
        VTest::addColumn<bool>("released");

        // Both rows fault the tail page in first. Only for the large block is it expected to be
        // gone after the release; 100000 bytes stay below the size at which the pool changes to
        // large blocks.
        VTest::newRow("ordinary block") << size_t(100 * 1000) << false;
        VTest::newRow("large block") << size_t(6 * 1024 * 1024) << true;
    }

    void poolTailReleased()
    {
        VFETCH(size_t, filled);
        VFETCH(bool, released);
        TailRun run;
        run.filled = filled;
        VVERIFY(runOnSmallStack(1 << 20, &TestZelAst::runTailRelease, &run));
        // Checked first, because a page that was never in memory would make the released row pass
        // without any release.
        VVERIFY(run.residentBefore);
        VCOMPARE(run.residentAfter, !released);
        VVERIFY(run.allocatedSame);
        VVERIFY(run.contentKept);
        VVERIFY(run.refilled);
    }

    // Heap objects held only from a mapped block (a pool's nodes pointing at
    // the heap) are still reachable for the sanitizer build's leak check.
    void heapHeldFromMappedBlocks()
    {
#if defined(__SANITIZE_ADDRESS__)
        // Runs with a single block and with three mapped together. The three are later unmapped
        // one at a time, so each has to be known to the leak check by itself. Each holds its
        // pointer in its middle, away from the block's start.
        constexpr size_t size = 2 * 1024 * 1024;
        for (const size_t count : {size_t(1), size_t(3)}) {
            void *blocks = vMapAlignedBlocks(size, count);
            VVERIFY(blocks);
            for (size_t i = 0; i < count; ++i)
                holdFromBlock(static_cast<char *>(blocks) + i * size + size / 2);
            // The recoverable form returns a non-zero value when it finds leaks instead of ending
            // the process, so the test can report the failure. At this point the strings are
            // reachable only through the mapped blocks.
            VCOMPARE(__lsan_do_recoverable_leak_check(), 0);
            for (size_t i = 0; i < count; ++i) {
                char *at = static_cast<char *>(blocks) + i * size + size / 2;
                std::string *held = nullptr;
                // Reads the pointer back as bytes, in the way it was stored.
                std::memcpy(&held, at, sizeof held);
                VCOMPARE(*held, std::string(100, 'x'));
                // Freed before the block goes away, so the string is not left without an owner.
                // The contents were compared first, as nothing may read them afterwards.
                delete held;
                vUnmapAlignedBlock(static_cast<char *>(blocks) + i * size, size);
            }
        }
#else
        VSKIP("the leak check runs in sanitizer builds only");
#endif
    }

    void engineStrings()
    {
        Engine engine;
        // Declared outside the inner block so that it outlives the source string. The view has to
        // stay readable through the engine's own copy.
        VStringView kept;
        {
            VString source("cooked \u00e9 text");
            kept = engine.newStringRef(source);
            VVERIFY(kept.utf16() != source.utf16()); // a copy, not a view of the source
            // Changes the source after the copy was made, and the string is destroyed at the end
            // of the block. If the view shared its storage, the comparison below would see an X or
            // freed memory.
            source[0] = VChar(u'X');
        }
        VCOMPARE(kept.toString(), VString("cooked \u00e9 text"));
        // An empty string gives an empty view that is not null, so callers can tell an empty text
        // from an absent one.
        const VStringView empty = engine.newStringRef(VString(""));
        VVERIFY(!empty.isNull());
        VVERIFY(empty.isEmpty());

        engine.setCode(VString("let a = 1; // c"));
        const VStringView code = engine.code();
        VCOMPARE(code.toString(), VString("let a = 1; // c"));
        VCOMPARE(engine.midRef(4, 1).toString(), VString("a"));
        // The text has 15 units and c is the last, at offset 14. The length of 100 is cut to the
        // one unit that is left.
        VCOMPARE(engine.midRef(14, 100).toString(), VString("c"));
        engine.setCode(VString("other"));
        // Views into the first text stay valid after a second setCode.
        VCOMPARE(code.toString(), VString("let a = 1; // c"));
    }

    void engineCommentsAndDirectives()
    {
        Engine engine;
        VVERIFY(engine.comments().isEmpty());
        // Both overloads append to the same list: four numbers here, a whole location on the next
        // line. The order of the calls is kept.
        engine.addComment(2, 39, 1, 3);
        engine.addComment(Loc(128, 21, 6, 3));
        VCOMPARE(engine.comments().size(), vsizetype(2));
        VCOMPARE(engine.comments().at(0), Loc(2, 39, 1, 3));
        VCOMPARE(engine.comments().at(1), Loc(128, 21, 6, 3));

        // Without a receiver of its own, directives go to one that ignores them.
        Directives *ignoring = engine.directives();
        VVERIFY(ignoring != nullptr);
        // Has to be harmless with no receiver set; the engine can be used without checking
        // directives() for null.
        ignoring->pragmaLibrary();
        struct Collector : Directives
        {
            int pragmas = 0;
            void pragmaLibrary() override { ++pragmas; }
        } collector;
        // The engine is given a plain pointer to a local, so the collector has to stay alive as
        // long as it is set.
        engine.setDirectives(&collector);
        engine.directives()->pragmaLibrary();
        VCOMPARE(collector.pragmas, 1);
        // Null does not leave the engine without a receiver: it returns to the same ignoring
        // object as before, which the next line compares by address.
        engine.setDirectives(nullptr);
        VCOMPARE(engine.directives(), ignoring);
    }

    void diagnosticLevels()
    {
        const DiagnosticMessage error(VtCriticalMsg, Loc(1, 2, 1, 2),
                                      VString("Expected token `:'"));
        const DiagnosticMessage warning(VtWarningMsg, Loc(), VString("w"));
        // The levels exclude each other: a critical message is an error and not a warning, and a
        // warning the reverse.
        VVERIFY(error.isError() && !error.isWarning());
        VVERIFY(warning.isWarning() && !warning.isError());
        // Pins the numeric value of the default level, so reordering the message types would be
        // noticed here.
        VCOMPARE(int(DiagnosticMessage().type), 2);
    }

    // -- Kinds --------------------------------------------------------------

    void kinds()
    {
        // Every class has its own kind, named after it, in visitor order.
        int expected = 1;
// Compares the number and the name of one kind and moves expected on by one. Numbers start at 1,
// so 0 belongs to no class. A class inserted in the middle of the list shifts the numbers of all
// that follow, and the enumeration has to shift with it.
#define CHECK_KIND(Class)                                                                          \
    VCOMPARE(int(Node::Kind_##Class), expected++);                                                 \
    VCOMPARE(std::string(kindName(Node::Kind_##Class)), std::string(#Class));
        VZELJS_AST_NODE_CLASSES(CHECK_KIND)
#undef CHECK_KIND
        VCOMPARE(expected - 1, NodeClassCount);
        // Written out as a literal, so adding or removing a node class makes this line fail until
        // the number is changed knowingly.
        VCOMPARE(NodeClassCount, 116);
        VCOMPARE(std::string(kindName(Node::Kind_UiProgram)), std::string("UiProgram"));
        VCOMPARE(std::string(kindName(Node::Kind_TypeAnnotation)), std::string("TypeAnnotation"));

        MemoryPool pool;
        // Held as a plain Node pointer, so the casts below have only the kind to go by and not the
        // static type.
        Node *fn = new (&pool) FunctionDeclaration(VStringView(u"f"), nullptr, nullptr);
        VCOMPARE(int(fn->kind), int(Node::Kind_FunctionDeclaration));
        VVERIFY(cast<FunctionExpression>(fn) != nullptr); // a declaration is a function expression
        Node *property = new (&pool) PatternProperty(nullptr);
        VVERIFY(cast<PatternElement>(property) != nullptr);
        VCOMPARE(int(property->kind), int(Node::Kind_PatternProperty));
        Node *cls = new (&pool) ClassDeclaration(VStringView(u"C"), nullptr, nullptr);
        VVERIFY(cls->asClassDefinition() != nullptr);
        VVERIFY(new (&pool) NumericLiteral(4) != nullptr);
        VCOMPARE(int((new (&pool) NumericLiteral(4))->kind), int(Node::Kind_NumericLiteral));
    }

    // The most numerous nodes of documents: the kind (4 bytes, then the
    // room a small field takes), views 16, pointers 8, locations 16, the
    // whole rounded to 8; no table of virtual functions.
    void nodeFootprint_data()
    {
        VTest::addColumn<size_t>("size");
        VTest::addColumn<size_t>("expected");

        // The 40 bytes are 8 for the kind with the small fields beside it, 8 each for the name's
        // address and the next part, and 16 for the identifier's location. A further field that
        // does not fit beside the kind raises the size by at least 8.
        VTest::newRow("UiQualifiedId: the dot and the name's length beside the kind")
            << sizeof(UiQualifiedId) << size_t(8 + 8 + 8 + 16);
        VTest::newRow("UiObjectMemberList") << sizeof(UiObjectMemberList) << size_t(8 + 2 * 8);
        // There is no room for an annotation list or a colon in these 24 bytes. Annotations are
        // added by making a copy behind the list, and an unusual colon goes past the node, as
        // annotatedMember() and scriptBindingColon() check.
        VTest::newRow("UiScriptBinding: annotations in front, the colon beside the kind")
            << sizeof(UiScriptBinding) << size_t(8 + 2 * 8);
        VTest::newRow("UiObjectDefinition: annotations in front of the member")
            << sizeof(UiObjectDefinition) << size_t(8 + 2 * 8);
        VTest::newRow("UiObjectInitializer")
            << sizeof(UiObjectInitializer) << size_t(8 + 8 + 2 * 16);
        VTest::newRow("ExpressionStatement: the semicolon beside the kind")
            << sizeof(ExpressionStatement) << size_t(8 + 8);
        VTest::newRow("ReturnStatement: the semicolon beside the kind")
            << sizeof(ReturnStatement) << size_t(8 + 8 + 16);
        VTest::newRow("IdentifierExpression: the name's length beside the kind")
            << sizeof(IdentifierExpression) << size_t(8 + 8 + 16);
        // Of the eight tokens, one takes 16 bytes and the other seven take 8 each. With the kind,
        // a view and three pointers the sum is 8 + 16 + 24 + 16 + 56 = 120 bytes, where eight full
        // locations alone would take 128.
        VTest::newRow("FunctionExpression: the first token in full, the others in 8 bytes")
            << sizeof(FunctionExpression) << size_t(8 + 16 + 3 * 8 + 16 + 7 * 8);
        // A declaration adds no field of its own; it differs from the expression in its kind
        // alone, so the two sizes have to stay equal.
        VTest::newRow("FunctionDeclaration")
            << sizeof(FunctionDeclaration) << sizeof(FunctionExpression);
        VTest::newRow("StringLiteral: the value's length beside the kind")
            << sizeof(StringLiteral) << size_t(8 + 8 + 16);
        VTest::newRow("NumericLiteral: the flag beside the kind")
            << sizeof(NumericLiteral) << size_t(8 + 8 + 16);
        VTest::newRow("BinaryExpression: the operator and its token beside the kind")
            << sizeof(BinaryExpression) << size_t(8 + 2 * 8);
        VTest::newRow("FieldMemberExpression: the flag beside the kind")
            << sizeof(FieldMemberExpression) << size_t(8 + 8 + 16 + 2 * 16);
    }

    void nodeFootprint()
    {
        VFETCH(size_t, size);
        VFETCH(size_t, expected);
        VCOMPARE(size, expected);
    }

    // A part's dot is kept as its distance to the identifier when it stands
    // on the identifier's line before it as one character; any other dot
    // is kept past the node, in the room sizeFor asks for. Either way it
    // reads back as it was set, and a node allocated right after the part
    // does not overwrite it.
    void qualifiedIdDot_data()
    {
        VTest::addColumn<Loc>("identifier");
        VTest::addColumn<Loc>("dot");
        VTest::addColumn<bool>("pastNode");

        VTest::newRow("absent") << Loc(5, 1, 1, 6) << Loc() << false;
        VTest::newRow("right before") << Loc(6, 1, 1, 7) << Loc(5, 1, 1, 6) << false;
        // The identifier starts 4 units after the dot both by offset, 9 against 5, and by column,
        // 10 against 6. Because the two distances agree, one number is enough to restore the dot.
        VTest::newRow("spaces between") << Loc(9, 2, 1, 10) << Loc(5, 1, 1, 6) << false;
        VTest::newRow("line and column zero") << Loc(1, 1, 0, 1) << Loc(0, 1, 0, 0) << false;
        VTest::newRow("on the line before") << Loc(10, 1, 2, 3) << Loc(5, 1, 1, 6) << true;
        VTest::newRow("two characters") << Loc(7, 1, 1, 8) << Loc(5, 2, 1, 6) << true;
        // By offset the dot is 4 before the identifier, but its column 6 is larger than the
        // identifier's 4. One distance could not restore both values, so the location is kept in
        // full.
        VTest::newRow("columns disagree") << Loc(9, 1, 1, 4) << Loc(5, 1, 1, 6) << true;
        // Going back 4 columns from column 2 would pass the start of the line, so the short form
        // is refused although the line is the same.
        VTest::newRow("distance past the column") << Loc(9, 1, 1, 2) << Loc(5, 1, 1, 1) << true;
        VTest::newRow("after the identifier") << Loc(5, 1, 1, 6) << Loc(6, 1, 1, 7) << true;
        // Distance 0 is not used for a dot at the identifier's own offset, so this one is stored
        // in full.
        VTest::newRow("at the identifier") << Loc(5, 0, 1, 6) << Loc(5, 1, 1, 6) << true;
        // The distance is 65539 - 5 = 65534, the largest that is kept in the node. The next row
        // has 65535, which already goes past the node, so the limit is one below the full 16-bit
        // range.
        VTest::newRow("farthest") << Loc(65539, 1, 1, 65540) << Loc(5, 1, 1, 6) << false;
        VTest::newRow("too far") << Loc(65540, 1, 1, 65541) << Loc(5, 1, 1, 6) << true;
    }

    // An identifier's name and a string's value read back as they were
    // given, the same text at the same address, also when set again.
    void namesAndValues_data()
    {
        VTest::addColumn<int>("length");
        VTest::newRow("empty") << 0;
        VTest::newRow("one unit") << 1;
        // More than 65535, so a length cut to 16 bits would read back as 70000 - 65536 = 4464.
        VTest::newRow("past 16 bits") << 70000;
    }

    void namesAndValues()
    {
        VFETCH(int, length);
        // One unit longer than the view, so that even the empty view points at a real character
        // and its address can be compared. The string has to outlive the nodes, which refer to it.
        const std::u16string text(size_t(length) + 1, u'v');
        const VStringView view(text.data(), length);
        MemoryPool pool;
        auto *id = new (&pool) IdentifierExpression(view);
        auto *string = new (&pool) StringLiteral(view);
        // Compares addresses and not just text: the node must point into the caller's string
        // without copying it.
        VVERIFY(id->name().utf16() == text.data());
        VCOMPARE(id->name().size(), vsizetype(length));
        VVERIFY(string->value().utf16() == text.data());
        VCOMPARE(string->value().size(), vsizetype(length));
        // Replaces both with shorter texts. A length left over from the first setting would make
        // the comparisons below fail.
        id->setName(VStringView(u"xy"));
        string->setValue(VStringView(u"xyz"));
        VVERIFY(id->name() == VStringView(u"xy"));
        VVERIFY(string->value() == VStringView(u"xyz"));
        // A null view stays null and is not turned into an empty one. The node is built without a
        // pool, as a temporary.
        VVERIFY(IdentifierExpression(VStringView()).name().utf16() == nullptr);
    }

    // A part's name reads back as it was given: its length beside the
    // kind up to 65,534 code units, a longer name whole in room of its own.
    void qualifiedIdName_data()
    {
        VTest::addColumn<int>("length");
        VTest::addColumn<int>("roomTaken"); // bytes the name takes from the pool

        VTest::newRow("empty") << 0 << 0;
        VTest::newRow("one unit") << 1 << 0;
        // 65534 is the longest length stored beside the kind. At 65535 the name needs room of its
        // own for a whole view, and far longer names need no more than that, since the text itself
        // is not copied.
        VTest::newRow("longest kept beside the kind") << 65534 << 0;
        VTest::newRow("kept aside") << 65535 << int(sizeof(VStringView));
        VTest::newRow("far longer") << 200000 << int(sizeof(VStringView));
    }

    void qualifiedIdName()
    {
        VFETCH(int, length);
        VFETCH(int, roomTaken);
        const std::u16string text(size_t(length) + 1, u'n');
        const VStringView name(text.data(), length);
        MemoryPool pool;
        auto *first = new (&pool) UiQualifiedId(VStringView(u"a"), &pool);
        // Taken after the first part exists, so the difference below belongs to the second part
        // alone.
        const size_t before = pool.bytesAllocated();
        // The room is allocated by hand and the node built in it, so the amount asked for the node
        // is known exactly. What the count shows beyond it was taken by the constructor for a long
        // name.
        auto *part = ::new (pool.allocate(sizeof(UiQualifiedId), alignof(UiQualifiedId)))
            UiQualifiedId(first, name, &pool);
        VCOMPARE(pool.bytesAllocated() - before, sizeof(UiQualifiedId) + size_t(roomTaken));
        VVERIFY(part->name().utf16() == text.data());
        VCOMPARE(part->name().size(), vsizetype(length));
        VVERIFY(first->name() == VStringView(u"a"));
        // Goes from the given name to a short one and then back. For the longer rows this changes
        // from the form kept aside to the one beside the kind and back again, and neither change
        // may leave an old length behind.
        part->setName(VStringView(u"bc"), &pool);
        VVERIFY(part->name() == VStringView(u"bc"));
        part->setName(name, &pool);
        VCOMPARE(part->name().size(), vsizetype(length));
        VVERIFY(part->finish() == first);
    }

    void qualifiedIdDot()
    {
        VFETCH(Loc, identifier);
        VFETCH(Loc, dot);
        VFETCH(bool, pastNode);
        // The size has to be asked for before the node exists, and with the same two locations
        // that are set afterwards. Storing a dot that needs the extra room in a node allocated
        // without it would write over the neighbour.
        const size_t size = UiQualifiedId::sizeFor(identifier, dot);
        VCOMPARE(size, sizeof(UiQualifiedId) + (pastNode ? sizeof(SourceLocation) : 0));

        MemoryPool pool;
        UiQualifiedId *first = new (&pool) UiQualifiedId(VStringView(u"a"), &pool);
        first->identifierToken = Loc(0, 1, 1, 1);
        auto *part = ::new (pool.allocate(size, alignof(UiQualifiedId)))
            UiQualifiedId(first, VStringView(u"b"), &pool);
        // The identifier is set first, because setDotToken() decides by it whether the dot can be
        // kept as a distance. Changing the order would measure the dot against an empty location.
        part->identifierToken = identifier;
        part->setDotToken(dot);
        // The next allocation starts where the part's room ends.
        std::memset(pool.allocate(2 * sizeof(SourceLocation), 4), 0xff, 2 * sizeof(SourceLocation));
        // Read only after the neighbouring room has been filled with 0xff, so a dot stored outside
        // the part's own room would come back damaged.
        VCOMPARE(part->dotToken(), dot);
        VCOMPARE(part->identifierToken, identifier);
        VCOMPARE(first->dotToken(), Loc());
        VVERIFY(part->finish() == first);
        // Finishing from the last part returns the first and leaves a chain that ends in null,
        // which code that follows next relies on.
        VVERIFY(first->next == part && part->next == nullptr);
        VCOMPARE(part->lastSourceLocation(), identifier.isValid() ? identifier : dot);
    }

    // A binding's colon is kept as its distance to the end of the name's
    // last part when it stands on that part's line after it as one
    // character; any other colon is kept past the node, in the room sizeFor
    // asks for. Either way it reads back as it was set.
    void scriptBindingColon_data()
    {
        VTest::addColumn<Loc>("lastPart");
        VTest::addColumn<Loc>("colon");
        VTest::addColumn<bool>("pastNode");

        VTest::newRow("absent") << Loc(4, 1, 1, 5) << Loc() << false;
        // The last part covers 2 to 5 and ends at column 6, which is exactly where the colon
        // stands: distance 0. Distances are measured from the end of the name, so a long name does
        // not use up the range.
        VTest::newRow("right after") << Loc(2, 3, 1, 3) << Loc(5, 1, 1, 6) << false;
        VTest::newRow("spaces between") << Loc(2, 3, 1, 3) << Loc(9, 1, 1, 10) << false;
        VTest::newRow("on the next line") << Loc(2, 3, 1, 3) << Loc(6, 1, 2, 1) << true;
        VTest::newRow("two characters") << Loc(2, 3, 1, 3) << Loc(5, 2, 1, 6) << true;
        // The offset gives distance 0 but the column gives 9 - 6 = 3, so a single distance could
        // not restore both.
        VTest::newRow("columns disagree") << Loc(2, 3, 1, 3) << Loc(5, 1, 1, 9) << true;
        VTest::newRow("inside the name") << Loc(2, 3, 1, 3) << Loc(3, 1, 1, 4) << true;
        VTest::newRow("before the name") << Loc(2, 3, 1, 3) << Loc(0, 1, 1, 1) << true;
        // The distance is 70005 - 5 = 70000, beyond what the node can hold. The row below has
        // 65538 - 5 = 65533 and still fits.
        VTest::newRow("far after") << Loc(2, 3, 1, 3) << Loc(70005, 1, 1, 70006) << true;
        VTest::newRow("just near enough") << Loc(2, 3, 1, 3) << Loc(65538, 1, 1, 65539) << false;
    }

    void scriptBindingColon()
    {
        VFETCH(Loc, lastPart);
        VFETCH(Loc, colon);
        VFETCH(bool, pastNode);
        MemoryPool pool;
        Maker m{&pool};
        UiQualifiedId *name = m.qualified({u"a", u"b"});
        name->identifierToken = Loc(0, 1, 1, 1);
        // The row's location goes to the second part, b, while a stays at offset 0. Measuring from
        // the first part by mistake would start at offset 1 and give another distance.
        name->next->identifierToken = lastPart;
        const size_t size = UiScriptBinding::sizeFor(name, colon);
        VCOMPARE(size, sizeof(UiScriptBinding) + (pastNode ? sizeof(SourceLocation) : 0));
        auto *binding = ::new (pool.allocate(size, alignof(UiScriptBinding)))
            UiScriptBinding(name, m.stmt(m.id(u"v")));
        binding->setColonToken(colon);
        std::memset(pool.allocate(2 * sizeof(SourceLocation), 4), 0xff, 2 * sizeof(SourceLocation));
        VCOMPARE(binding->colonToken(), colon);
        // The node has to report the same extra room that sizeFor() asked for, since code that
        // copies a node needs to know how much follows it.
        VCOMPARE(binding->roomPastNode(), pastNode ? sizeof(SourceLocation) : size_t(0));
        // The statement v has no token here, so the binding cannot end with its value. The end
        // falls back to the colon, and without a colon to the last part of the name.
        VCOMPARE(binding->lastSourceLocation(), colon.isValid() ? colon : lastPart);
    }

    // A statement's semicolon is kept as its distance to the end of the
    // expression (a return without one: of its keyword) when it stands on
    // that line after it as one character; any other semicolon is kept past
    // the node, in the room sizeFor asks for. Either way it reads back as it
    // was set, and a node allocated right after does not overwrite it.
    void statementSemicolon_data()
    {
        VTest::addColumn<int>("statement"); // 0 expression, 1 return x, 2 bare return
        VTest::addColumn<Loc>("semicolon");
        VTest::addColumn<bool>("pastNode");

        // The expression "x" is Loc(7, 2, 1, 8) (ends at 9, column 10); the
        // return keyword Loc(0, 6, 1, 1) (ends at 6, column 7).
        for (int statement = 0; statement < 3; ++statement) {
            // Picks what the semicolon is measured from: the keyword for a bare return, otherwise
            // the expression x. The rows are written relative to that end, so the same cases apply
            // to all three statements.
            const bool bare = statement == 2;
            const vuint32 end = bare ? 6 : 9;
            const vuint32 column = bare ? 7 : 10;
            const std::string name = std::to_string(statement) + ": ";
            auto row = [&](const char *what, Loc semicolon, bool pastNode) {
                VTest::newRow((name + what).c_str()) << statement << semicolon << pastNode;
            };
            row("absent", Loc(), false);
            row("right after", Loc(end, 1, 1, column), false);
            row("spaces between", Loc(end + 3, 1, 1, column + 3), false);
            // A distance of four billion still fits in 32 bits, whose limit is 4294967295. The
            // semicolon has a wider range than the dot and the colon, which stop near 65535.
            row("far along the line", Loc(end + 4000000000u, 1, 1, column + 4000000000u), false);
            row("on the next line", Loc(end + 1, 1, 2, 1), true);
            // Offset and column both advance by one, so they agree with each other. Only the line
            // tells this case apart from the short form, which shows that it is compared too.
            row("on the next line, same column", Loc(end + 1, 1, 2, column + 1), true);
            row("two characters", Loc(end, 2, 1, column), true);
            // The short form stands for exactly one character, so a semicolon of length 0, like
            // one of length 2, has to be kept in full.
            row("empty", Loc(end, 0, 1, column), true);
            row("columns disagree", Loc(end, 1, 1, column + 1), true);
            // Starts before the end it is measured from. As an unsigned distance, -1 would become
            // a huge number, so this has to be refused and not stored.
            row("inside what it follows", Loc(end - 1, 1, 1, column - 1), true);
            row("before the statement", Loc(0, 1, 1, 1), true);
        }
    }

    void statementSemicolon()
    {
        VFETCH(int, statement);
        VFETCH(Loc, semicolon);
        VFETCH(bool, pastNode);
        MemoryPool pool;
        Maker m{&pool};
        const Loc returnToken(0, 6, 1, 1);
        const Loc x(7, 2, 1, 8);
        // Null makes the bare return, for which the keyword is the only thing left to measure
        // from.
        ExpressionNode *expression = statement == 2 ? nullptr : m.id(u"x", x);
        Node *node;
        SourceLocation read;
        size_t room;
        if (statement == 0) {
            const size_t size = ExpressionStatement::sizeFor(expression, semicolon);
            VCOMPARE(size, sizeof(ExpressionStatement) + (pastNode ? sizeof(SourceLocation) : 0));
            auto *s = ::new (pool.allocate(size, alignof(ExpressionStatement)))
                ExpressionStatement(expression);
            s->setSemicolonToken(semicolon);
            node = s;
            // Fills the 32 bytes after the statement with 0xff before the semicolon is read. If
            // sizeFor() asked for too little, the stored location would be overwritten here.
            std::memset(pool.allocate(2 * sizeof(SourceLocation), 4), 0xff,
                        2 * sizeof(SourceLocation));
            read = s->semicolonToken();
            room = s->roomPastNode();
        } else {
            const size_t size = ReturnStatement::sizeFor(expression, returnToken, semicolon);
            VCOMPARE(size, sizeof(ReturnStatement) + (pastNode ? sizeof(SourceLocation) : 0));
            auto *s =
                ::new (pool.allocate(size, alignof(ReturnStatement))) ReturnStatement(expression);
            // Has to come before the semicolon: in a bare return the distance starts at the end of
            // this token.
            s->returnToken = returnToken;
            s->setSemicolonToken(semicolon);
            node = s;
            std::memset(pool.allocate(2 * sizeof(SourceLocation), 4), 0xff,
                        2 * sizeof(SourceLocation));
            read = s->semicolonToken();
            room = s->roomPastNode();
        }
        VCOMPARE(read, semicolon);
        VCOMPARE(room, pastNode ? sizeof(SourceLocation) : size_t(0));
        // Without a semicolon the statement ends with the expression, or with the keyword when
        // there is no expression.
        const Loc end = statement == 2 ? returnToken : x;
        VCOMPARE(node->lastSourceLocation(), semicolon.isValid() ? semicolon : end);
        VCOMPARE(node->firstSourceLocation(), statement == 0 ? x : returnToken);
    }

    // A binary operator is kept as its distance to the end of the left
    // operand and its length when it stands on that line after it, near
    // and short enough; any other operator is kept past the node, in the
    // room sizeFor asks for. Either way it reads back as it was set, and a
    // node allocated right after does not overwrite it.
    void binaryOperator_data()
    {
        VTest::addColumn<bool>("withLeft");
        VTest::addColumn<Loc>("op");
        VTest::addColumn<bool>("pastNode");

        // The left operand is Loc(4, 2, 1, 5): it ends at 6, column 7.
        VTest::newRow("absent") << true << Loc() << false;
        VTest::newRow("right after") << true << Loc(6, 1, 1, 7) << false;
        VTest::newRow("spaces between, three long") << true << Loc(8, 3, 1, 9) << false;
        // The distance from the end of the left operand is exactly 65535, the full range of 16
        // bits, and the next row is one beyond it.
        VTest::newRow("farthest") << true << Loc(6 + 65535, 1, 1, 7 + 65535) << false;
        VTest::newRow("too far") << true << Loc(6 + 65536, 1, 1, 7 + 65536) << true;
        // Length 254 is the longest kept in the node, while 255 goes past it. The length is stored
        // along with the distance because operators, unlike dots and semicolons, are not all one
        // character long.
        VTest::newRow("longest") << true << Loc(7, 254, 1, 8) << false;
        VTest::newRow("too long") << true << Loc(7, 255, 1, 8) << true;
        VTest::newRow("empty") << true << Loc(7, 0, 1, 8) << true;
        VTest::newRow("on the next line") << true << Loc(7, 1, 2, 8) << true;
        VTest::newRow("columns disagree") << true << Loc(7, 1, 1, 9) << true;
        VTest::newRow("inside the left operand") << true << Loc(5, 1, 1, 6) << true;
        // There is no operand end to measure from, so even an ordinary location needs the extra
        // room.
        VTest::newRow("without a left operand") << false << Loc(7, 1, 1, 8) << true;
    }

    void binaryOperator()
    {
        VFETCH(bool, withLeft);
        VFETCH(Loc, op);
        VFETCH(bool, pastNode);
        MemoryPool pool;
        Maker m{&pool};
        ExpressionNode *left = withLeft ? m.id(u"a", Loc(4, 2, 1, 5)) : nullptr;
        // Placed far away from the operator, so that it cannot be mistaken for the start of the
        // expression when the left operand is missing.
        ExpressionNode *right = m.id(u"b", Loc(70000, 1, 1, 70001));
        const size_t size = BinaryExpression::sizeFor(left, op);
        VCOMPARE(size, sizeof(BinaryExpression) + (pastNode ? sizeof(SourceLocation) : 0));
        auto *e = ::new (pool.allocate(size, alignof(BinaryExpression)))
            BinaryExpression(left, BinaryOp::InstanceOf, right);
        e->setOperatorToken(op);
        std::memset(pool.allocate(2 * sizeof(SourceLocation), 4), 0xff, 2 * sizeof(SourceLocation));
        VCOMPARE(e->operatorToken(), op);
        VCOMPARE(e->roomPastNode(), pastNode ? sizeof(SourceLocation) : size_t(0));
        // The operator's code lies beside the kind together with the short form of its token, so
        // setting the token must not have changed it.
        VCOMPARE(int(e->op), int(BinaryOp::InstanceOf));
        // The start is the left operand if there is one, then the operator, then the right
        // operand. In the row without a left operand that makes it the operator at offset 7.
        VCOMPARE(e->firstSourceLocation(),
                 withLeft ? Loc(4, 2, 1, 5) : (op.isValid() ? op : Loc(70000, 1, 1, 70001)));
    }

    // A function keeps its first token in full and the others against it:
    // on its line, or on a later one at a small column and length, in 8
    // bytes; any other token in room of its own from the pool. Every
    // token reads back as it was set, also after the first one moves.
    void functionTokens_data()
    {
        VTest::addColumn<std::vector<Loc>>("tokens"); // async, function, *, name, ( ) { }
        VTest::addColumn<int>("aside");               // tokens kept in room of their own
        VTest::addColumn<bool>("setFirstAgain");
        VTest::addColumn<Loc>("firstMovesTo");

        const Loc none;
        const Loc fn(10, 8, 2, 5);
        auto head = [&](Loc rbrace) {
            return std::vector<Loc>{none,
                                    fn,
                                    none,
                                    Loc(19, 1, 2, 14),
                                    Loc(20, 1, 2, 15),
                                    Loc(21, 1, 2, 16),
                                    Loc(23, 1, 2, 18),
                                    rbrace};
        };
        VTest::newRow("absent") << std::vector<Loc>(8) << 0 << false << none;
        VTest::newRow("one line") << head(Loc(25, 1, 2, 20)) << 0 << false << none;
        VTest::newRow("every token")
            << std::vector<Loc>{Loc(0, 5, 1, 1),   Loc(6, 8, 1, 7),   Loc(14, 1, 1, 15),
                                Loc(16, 3, 1, 17), Loc(19, 1, 1, 20), Loc(20, 1, 1, 21),
                                Loc(22, 1, 1, 23), Loc(24, 1, 1, 25)}
            << 0 << false << none;
        VTest::newRow("method: the name first") << std::vector<Loc>{none,
                                                                    none,
                                                                    none,
                                                                    Loc(4, 3, 1, 5),
                                                                    Loc(7, 1, 1, 8),
                                                                    Loc(8, 1, 1, 9),
                                                                    Loc(10, 1, 1, 11),
                                                                    Loc(30, 1, 3, 3)}
                                                << 0 << false << none;
        VTest::newRow("arrow: parentheses only")
            << std::vector<Loc>{none, none, none, none, Loc(4, 1, 1, 5), Loc(5, 1, 1, 6),
                                none, none}
            << 0 << false << none;
        // By offset the brace is 4000000000 - 10 after the keyword, and by column 4000000000 - 5 -
        // 5, which is the same. A token on the first token's line needs only that one distance, so
        // it can be this far away.
        VTest::newRow("far along the line")
            << head(Loc(4000000000u, 1, 2, 4000000000u - 5)) << 0 << false << none;
        VTest::newRow("long name on the line")
            << std::vector<Loc>{none, fn, none, Loc(19, 70000, 2, 14), none, none, none, none} << 0
            << false << none;
        // On a later line the column is stored itself, up to 4095, which takes 12 bits. Together
        // with the other limits tested below, 6 bits for the length, 14 for the lines and 30 for
        // the distance, this makes 62 bits and fits in the 8 bytes.
        VTest::newRow("later line, largest column")
            << head(Loc(9000, 1, 7, 4095)) << 0 << false << none;
        VTest::newRow("later line, column too large")
            << head(Loc(9000, 1, 7, 4096)) << 1 << false << none;
        // Length 63 fits in 6 bits; 64 in the next row sends the token to room of its own.
        VTest::newRow("later line, longest") << head(Loc(9000, 63, 7, 1)) << 0 << false << none;
        VTest::newRow("later line, too long") << head(Loc(9000, 64, 7, 1)) << 1 << false << none;
        VTest::newRow("most lines later")
            << head(Loc(900000, 1, 2 + 16383, 1)) << 0 << false << none;
        VTest::newRow("too many lines later")
            << head(Loc(900000, 1, 2 + 16384, 1)) << 1 << false << none;
        // The distance from offset 10 is 2^30 - 1, the last that fits in 30 bits. One more, in the
        // next row, does not.
        VTest::newRow("farthest on a later line")
            << head(Loc(10 + (1u << 30) - 1, 1, 3, 1)) << 0 << false << none;
        VTest::newRow("too far on a later line")
            << head(Loc(10 + (1u << 30), 1, 3, 1)) << 1 << false << none;
        // The distances disagree, 15 by offset and 25 by column, so the form for one line cannot
        // be used. The token still fits the other form, with zero lines in between and column 30
        // stored directly. With column 5000 in the next row that form fails as well.
        VTest::newRow("same line, columns disagree")
            << head(Loc(25, 1, 2, 30)) << 0 << false << none;
        VTest::newRow("same line, columns disagree, large")
            << head(Loc(25, 1, 2, 5000)) << 1 << false << none;
        VTest::newRow("before the first token") << head(Loc(5, 1, 2, 1)) << 1 << false << none;
        VTest::newRow("on an earlier line") << head(Loc(30, 1, 1, 30)) << 1 << false << none;
        VTest::newRow("empty token") << head(Loc(25, 0, 2, 20)) << 0 << false << none;
        // The keyword moves from 10 to 12, so the stored distances of the name, the parentheses
        // and the braces all have to be worked out anew. They stay after the first token and need
        // no extra room.
        VTest::newRow("the first token moves")
            << head(Loc(40, 1, 4, 1)) << 0 << true << Loc(12, 8, 2, 7);
        // With the keyword at offset 30, the name, both parentheses and the opening brace at 19 to
        // 23 now lie before it. These four move to room of their own, while the closing brace at
        // 40 stays in its 8 bytes.
        VTest::newRow("the first token moves after the others")
            << head(Loc(40, 1, 4, 1)) << 4 << true << Loc(30, 8, 3, 1);
        VTest::newRow("the first token set again in its place")
            << head(Loc(40, 1, 4, 1)) << 0 << true << fn;
        // When the keyword is removed, the name becomes the first token present and has to be kept
        // in full. The others are measured against it from then on and still read back unchanged.
        VTest::newRow("the first token goes") << head(Loc(40, 1, 4, 1)) << 0 << true << none;
    }

    void functionTokens()
    {
        VFETCH(std::vector<Loc>, tokens);
        VFETCH(int, aside);
        VFETCH(bool, setFirstAgain);
        VFETCH(Loc, firstMovesTo);
        MemoryPool pool;
        auto *function = new (&pool) FunctionExpression(VStringView(u"f"), nullptr, nullptr);
        // Counted after the node is allocated, so the difference measures only the tokens that
        // were kept aside.
        const size_t before = pool.bytesAllocated();
        using Token = FunctionExpression::Token;
        // Sets all eight slots in the order of the Token values, absent ones included. The order
        // of the row's vector, the order of the read list below and that of the enumeration have
        // to match.
        for (int i = 0; i < FunctionExpression::TokenCount; ++i)
            function->setToken(Token(i), tokens[size_t(i)], &pool);
        std::vector<Loc> expected = tokens;
        if (setFirstAgain) {
            function->setToken(Token::Function, firstMovesTo, &pool);
            expected[1] = firstMovesTo;
        }
        // Each token aside costs one full location. The equality also rules out room taken for a
        // token that would have fitted in its 8 bytes.
        VCOMPARE(pool.bytesAllocated() - before, size_t(aside) * sizeof(SourceLocation));
        const std::vector<Loc> read{function->asyncToken(),  function->functionToken(),
                                    function->starToken(),   function->identifierToken(),
                                    function->lparenToken(), function->rparenToken(),
                                    function->lbraceToken(), function->rbraceToken()};
        VCOMPARE(read, expected);
        // First means first in token order, not the smallest offset. In the row where the keyword
        // moves to offset 30, the keyword is still expected although the name stands at 19.
        Loc first;
        for (const Loc &token : expected) {
            if (token.isValid() && !first.isValid())
                first = token;
        }
        VCOMPARE(function->firstSourceLocation(), first);
    }

    // An annotated member is a copy of the member behind its list: every
    // field as in the member, the list found through the copy, the member
    // itself unannotated; a node allocated right after the copy does not
    // overwrite it. A member without annotations is kept as it is.
    void annotatedMember_data()
    {
        // Rows are builders and not finished nodes, because a node needs the pool that the test
        // body creates. The unary plus turns each lambda without captures into the plain function
        // pointer that TreeBuilder is.
        VTest::addColumn<TreeBuilder>("build");

        VTest::newRow("object definition") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool)
                UiObjectDefinition(m.qualified({u"A"}), new (m.pool) UiObjectInitializer(nullptr));
        });
        VTest::newRow("script binding") << TreeBuilder(+[](Maker &m) -> Node * {
            UiQualifiedId *name = m.qualified({u"a"});
            name->identifierToken = Loc(0, 1, 1, 1);
            auto *b = new (m.pool) UiScriptBinding(name, m.stmt(m.id(u"b")));
            b->setColonToken(Loc(1, 1, 1, 2));
            return b;
        });
        VTest::newRow("script binding, colon past the node")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   UiQualifiedId *name = m.qualified({u"a"});
                   name->identifierToken = Loc(0, 1, 1, 1);
                   const Loc colon(2, 1, 2, 1);
                   auto *b = ::new (m.pool->allocate(UiScriptBinding::sizeFor(name, colon),
                                                     alignof(UiScriptBinding)))
                       UiScriptBinding(name, m.stmt(m.id(u"b")));
                   b->setColonToken(colon);
                   return b;
               });
        VTest::newRow("object binding") << TreeBuilder(+[](Maker &m) -> Node * {
            auto *b = new (m.pool) UiObjectBinding(m.qualified({u"a"}), m.qualified({u"B"}),
                                                   new (m.pool) UiObjectInitializer(nullptr));
            // Sets fields beyond those the constructor takes, so that the copy is tested on later
            // fields too. The rows for arrays, public members and required properties do the same
            // with a token.
            b->hasOnToken = true;
            b->colonToken = Loc(2, 2, 1, 3);
            return b;
        });
        VTest::newRow("array binding") << TreeBuilder(+[](Maker &m) -> Node * {
            auto *b = new (m.pool) UiArrayBinding(m.qualified({u"a"}), nullptr);
            b->rbracketToken = Loc(9, 1, 2, 1);
            return b;
        });
        VTest::newRow("public member") << TreeBuilder(+[](Maker &m) -> Node * {
            auto *p = new (m.pool)
                UiPublicMember(m.qualified({u"int"}), VStringView(u"p"), m.stmt(m.id(u"v")));
            p->rparenToken = Loc(40, 1, 3, 4);
            return p;
        });
        VTest::newRow("source element") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool) UiSourceElement(
                new (m.pool) FunctionDeclaration(VStringView(u"f"), nullptr, nullptr));
        });
        VTest::newRow("required") << TreeBuilder(+[](Maker &m) -> Node * {
            auto *r = new (m.pool) UiRequired(VStringView(u"r"));
            r->semicolonToken = Loc(5, 1, 1, 6);
            return r;
        });
        VTest::newRow("enumeration") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool) UiEnumDeclaration(
                VStringView(u"E"), (new (m.pool) UiEnumMemberList(VStringView(u"A"), 0))->finish());
        });
        VTest::newRow("inline component") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool) UiInlineComponent(
                VStringView(u"C"),
                new (m.pool) UiObjectDefinition(m.qualified({u"A"}),
                                                new (m.pool) UiObjectInitializer(nullptr)));
        });
    }

    void annotatedMember()
    {
        VFETCH(TreeBuilder, build);
        MemoryPool pool;
        Maker m{&pool};
        UiObjectMember *member = build(m)->uiObjectMemberCast();
        VVERIFY(member != nullptr);
        VVERIFY(member->annotations() == nullptr);
        // With no list there is nothing to put in front, so the same pointer comes back and no
        // copy is made.
        VVERIFY(UiObjectMember::annotate(&pool, member, nullptr) == member);

        auto *list = (new (&pool) UiAnnotationList(new (&pool) UiAnnotation(
                          m.qualified({u"Anno"}), new (&pool) UiObjectInitializer(nullptr))))
                         ->finish();
        // Only the returned pointer carries the annotations. A caller has to put it into the tree
        // in place of the member, which stays unannotated.
        UiObjectMember *annotated = UiObjectMember::annotate(&pool, member, list);
        // Overwrites the 64 bytes after the copy without any alignment gap, so that room counted
        // too small for it shows up in the comparisons below.
        std::memset(pool.allocate(64, 1), 0xff, 64);
        VVERIFY(annotated != member);
        VCOMPARE(int(annotated->kind), int(member->kind));
        VVERIFY(annotated->annotations() == list);
        VVERIFY(member->annotations() == nullptr);
        VCOMPARE(annotated->firstSourceLocation(), member->firstSourceLocation());
        // For the script bindings this covers the colon as well: their value has no location, so
        // the binding ends at its colon, even when that is stored past the node.
        VCOMPARE(annotated->lastSourceLocation(), member->lastSourceLocation());
        // Every field past the kind and the flag is the member's.
        size_t size = 0;
        // The static type is only UiObjectMember, so the size of the real class is looked up by
        // kind, with one case generated per node class. An unknown kind leaves 0 and fails the
        // check below.
        switch (member->kind) {
#define SIZE_OF(Class)                                                                             \
    case Node::Kind_##Class:                                                                       \
        size = sizeof(Class);                                                                      \
        break;
            VZELJS_AST_NODE_CLASSES(SIZE_OF)
#undef SIZE_OF
        default:
            break;
        }
        VVERIFY(size > 8);
        // Skips the first 8 bytes, where the kind stands and where the copy's flag differs. Equal
        // bytes after that mean equal pointers, so the copy shares its children with the member
        // and does not duplicate them.
        VCOMPARE(std::memcmp(reinterpret_cast<const char *>(annotated) + 8,
                             reinterpret_cast<const char *>(member) + 8, size - 8),
                 0);
    }

    // A node is found as each base class its class derives from, and as no
    // other, by cast<T> and by the cast functions alike.
    void baseClassCasts_data()
    {
        // The expected text lists the base classes found, in the order of the add() calls in the
        // test, separated by spaces. A node with none of them has an empty text, such as a
        // qualified id.
        VTest::addColumn<TreeBuilder>("build");
        VTest::addColumn<std::string>("expected");

        VTest::newRow("identifier") << TreeBuilder(+[](Maker &m) -> Node * { return m.id(u"a"); })
                                    << std::string("expression");
        VTest::newRow("object pattern")
            << TreeBuilder(+[](Maker &m) -> Node * { return new (m.pool) ObjectPattern(nullptr); })
            << std::string("expression pattern");
        // Found as an expression too, since a function declaration derives from the function
        // expression.
        VTest::newRow("function declaration") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool) FunctionDeclaration(VStringView(u"f"), nullptr, nullptr);
        }) << std::string("expression function");
        VTest::newRow("class expression") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool) ClassExpression(VStringView(u"C"), nullptr, nullptr);
        }) << std::string("expression class");
        VTest::newRow("expression statement")
            << TreeBuilder(+[](Maker &m) -> Node * { return m.stmt(m.id(u"a")); })
            << std::string("statement");
        VTest::newRow("pattern element")
            << TreeBuilder(+[](Maker &m) -> Node * { return m.binding(u"a"); })
            << std::string("element");
        VTest::newRow("pattern property") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool) PatternProperty(nullptr);
        }) << std::string("element");
        VTest::newRow("computed property name") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool) ComputedPropertyName(m.id(u"a"));
        }) << std::string("name");
        VTest::newRow("script binding") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool) UiScriptBinding(m.qualified({u"a"}), m.stmt(m.id(u"b")));
        }) << std::string("member");
        VTest::newRow("qualified id") << TreeBuilder(+[](Maker &m) -> Node * {
            return m.qualified({u"a", u"b"});
        }) << std::string("");
        VTest::newRow("statement list")
            << TreeBuilder(+[](Maker &m) -> Node * { return m.list({m.stmt(m.id(u"a"))}); })
            << std::string("");
    }

    void baseClassCasts()
    {
        VFETCH(TreeBuilder, build);
        VFETCH(std::string, expected);
        MemoryPool pool;
        Maker maker{&pool};
        Node *node = build(maker);
        std::string found;
        // Puts a space before a name unless it is the first, so "expression" and "function" give
        // "expression function".
        const auto add = [&found](bool present, const char *name) {
            if (present)
                found += found.empty() ? name : std::string(" ") + name;
        };
        add(cast<ExpressionNode>(node) != nullptr, "expression");
        add(cast<Statement>(node) != nullptr, "statement");
        add(cast<Pattern>(node) != nullptr, "pattern");
        add(cast<PatternElement>(node) != nullptr, "element");
        add(cast<PropertyName>(node) != nullptr, "name");
        add(cast<UiObjectMember>(node) != nullptr, "member");
        add(cast<FunctionExpression>(node) != nullptr, "function");
        add(cast<ClassExpression>(node) != nullptr, "class");
        VCOMPARE(found, expected);
        VVERIFY(cast<Node>(node) == node);
        // Both sides are brought to Node pointers before comparing. When the node is not of that
        // class, both have to be null.
        VCOMPARE(static_cast<Node *>(node->expressionCast()),
                 static_cast<Node *>(cast<ExpressionNode>(node)));
        VCOMPARE(static_cast<Node *>(node->statementCast()),
                 static_cast<Node *>(cast<Statement>(node)));
        VCOMPARE(static_cast<Node *>(node->patternCast()),
                 static_cast<Node *>(cast<Pattern>(node)));
        VCOMPARE(static_cast<Node *>(node->uiObjectMemberCast()),
                 static_cast<Node *>(cast<UiObjectMember>(node)));
        VCOMPARE(static_cast<Node *>(node->asFunctionDefinition()),
                 static_cast<Node *>(cast<FunctionExpression>(node)));
        VCOMPARE(static_cast<Node *>(node->asClassDefinition()),
                 static_cast<Node *>(cast<ClassExpression>(node)));
        // A node of a kind that names no class here (one of those other
        // tools use) is none of them and has no location.
        IdentifierExpression other(VStringView(u"x"));
        // Gives the node a valid token on purpose. The absent location expected below then shows
        // that the changed kind decides and that the token is not read through the node's real
        // class.
        other.identifierToken = Loc(1, 1, 1, 2);
        other.kind = Node::Kind_ElementList;
        Node *otherNode = &other;
        VVERIFY(cast<ExpressionNode>(otherNode) == nullptr);
        VVERIFY(otherNode->expressionCast() == nullptr);
        VCOMPARE(otherNode->firstSourceLocation(), SourceLocation());
    }

    // The name's text comes from the class of its kind.
    void propertyNameText()
    {
        MemoryPool pool;
        const PropertyName *names[] = {
            new (&pool) IdentifierPropertyName(VStringView(u"width")),
            new (&pool) StringLiteralPropertyName(VStringView(u"a b")),
            new (&pool) NumericLiteralPropertyName(2.5),
            new (&pool) ComputedPropertyName(nullptr),
        };
        // One call on the base type has to reach four implementations by kind. The number is
        // spelled in its short form, "2.5", and a computed name has no text of its own, so it
        // gives an empty string.
        VCOMPARE(names[0]->asString(), VString::fromUtf8("width"));
        VCOMPARE(names[1]->asString(), VString::fromUtf8("a b"));
        VCOMPARE(names[2]->asString(), VString::fromUtf8("2.5"));
        VCOMPARE(names[3]->asString(), VString());
    }

    // -- Traversal ----------------------------------------------------------

    void walkOrder_data()
    {
        // The expected texts leave out the empty braces of leaves. Names of bindings are not
        // printed, only their class, so a PatternElement shows its initializer but not the name it
        // binds.
        VTest::addColumn<TreeBuilder>("build");
        VTest::addColumn<std::string>("expected");

        VTest::newRow("if: condition, then, else") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool) IfStatement(m.id(u"c"), m.stmt(m.id(u"t")), m.stmt(m.id(u"e")));
        }) << std::string("IfStatement{c ExpressionStatement{t} ExpressionStatement{e}}");
        VTest::newRow("for: declarations, condition, update, body")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   // The first binding has an initializer and the second has none, which gives
                   // "PatternElement{z} PatternElement". finish() is called on the newer of the
                   // two list nodes, and the walk still starts with i.
                   auto *decl = new (m.pool) VariableDeclarationList(m.binding(u"i", m.id(u"z")));
                   decl = new (m.pool) VariableDeclarationList(decl, m.binding(u"j"));
                   return new (m.pool)
                       ForStatement(decl->finish(), m.id(u"c"), m.id(u"u"), m.stmt(m.id(u"b")));
               })
            << std::string(
                   "ForStatement{VariableDeclarationList{PatternElement{z} PatternElement} c u "
                   "ExpressionStatement{b}}");
        VTest::newRow("for-in: lhs, iterated, body") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool) ForEachStatement(m.binding(u"k"), m.id(u"o"), m.stmt(m.id(u"b")));
        }) << std::string("ForEachStatement{PatternElement o ExpressionStatement{b}}");
        VTest::newRow("while and do-while")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *w = new (m.pool) WhileStatement(m.id(u"c1"), m.stmt(m.id(u"b1")));
                   // The constructor takes the body before the condition, and the walk goes the
                   // same way, in the order of the source: b2 and then c2.
                   auto *d = new (m.pool) DoWhileStatement(m.stmt(m.id(u"b2")), m.id(u"c2"));
                   return m.list({w, d});
               })
            << std::string("StatementList{WhileStatement{c1 ExpressionStatement{b1}} "
                           "DoWhileStatement{ExpressionStatement{b2} c2}}");
        VTest::newRow("switch: clauses, default, more clauses")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *before = new (m.pool) CaseClauses(
                       new (m.pool) CaseClause(m.id(u"v1"), m.list({m.stmt(m.id(u"s1"))})));
                   before = new (m.pool)
                       CaseClauses(before, new (m.pool) CaseClause(m.id(u"v2"), nullptr));
                   auto *after =
                       new (m.pool) CaseClauses(new (m.pool) CaseClause(m.id(u"v3"), nullptr));
                   // Clauses before and after the default are separate lists. Keeping them apart
                   // lets the walk meet the default clause at its place in the source and not at
                   // the end.
                   auto *block = new (m.pool) CaseBlock(
                       before->finish(), new (m.pool) DefaultClause(m.list({m.stmt(m.id(u"s2"))})),
                       after->finish());
                   return new (m.pool) SwitchStatement(m.id(u"x"), block);
               })
            << std::string("SwitchStatement{x CaseBlock{CaseClauses{CaseClause{v1 StatementList{"
                           "ExpressionStatement{s1}}} CaseClause{v2}} DefaultClause{StatementList{"
                           "ExpressionStatement{s2}}} CaseClauses{CaseClause{v3}}}}");
        VTest::newRow("try: block, catch parameter and block, finally")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *tryBlock = new (m.pool) Block(m.list({m.stmt(m.id(u"a"))}));
                   auto *c = new (m.pool) Catch(m.binding(u"e"), new (m.pool) Block(nullptr));
                   auto *f = new (m.pool) Finally(new (m.pool) Block(nullptr));
                   return new (m.pool) TryStatement(tryBlock, c, f);
               })
            << std::string("TryStatement{Block{StatementList{ExpressionStatement{a}}} "
                           "Catch{PatternElement Block} Finally{Block}}");
        VTest::newRow("call, new with arguments, index")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *args = new (m.pool) ArgumentList(m.id(u"x"));
                   args = new (m.pool) ArgumentList(args, m.id(u"y"), true);
                   auto *call = new (m.pool) CallExpression(m.id(u"f"), args->finish());
                   auto *nw = new (m.pool) NewMemberExpression(
                       m.id(u"C"), (new (m.pool) ArgumentList(m.id(u"z")))->finish());
                   auto *index = new (m.pool) ArrayMemberExpression(m.id(u"arr"), m.id(u"i"));
                   return new (m.pool)
                       CommaExpression(new (m.pool) CommaExpression(call, nw), index);
               })
            << std::string("CommaExpression{CommaExpression{CallExpression{f ArgumentList{x y}} "
                           "NewMemberExpression{C ArgumentList{z}}} ArrayMemberExpression{arr i}}");
        VTest::newRow("binary, conditional, unary")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *bin =
                       new (m.pool) BinaryExpression(m.id(u"l"), BinaryOp::Assign, m.id(u"r"));
                   auto *neg = new (m.pool) NotExpression(m.id(u"n"));
                   return new (m.pool) ConditionalExpression(
                       bin, neg, new (m.pool) PostIncrementExpression(m.id(u"p")));
               })
            << std::string("ConditionalExpression{BinaryExpression{l r} NotExpression{n} "
                           "PostIncrementExpression{p}}");
        VTest::newRow("tagged template: tag, chunks; substitutions not walked")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *head = new (m.pool)
                       TemplateLiteral(VStringView(u"a"), VStringView(u"a"), m.id(u"s1"));
                   auto *middle = new (m.pool)
                       TemplateLiteral(VStringView(u"b"), VStringView(u"b"), m.id(u"s2"));
                   auto *tail =
                       new (m.pool) TemplateLiteral(VStringView(u"c"), VStringView(u"c"), nullptr);
                   // Chunks are linked by hand through next. The walk shows each following chunk
                   // nested in the previous one, not as a sibling, and the substitutions s1 and s2
                   // do not appear in the expected text.
                   head->next = middle;
                   middle->next = tail;
                   return new (m.pool) TaggedTemplate(m.id(u"tag"), head);
               })
            << std::string("TaggedTemplate{tag TemplateLiteral{TemplateLiteral{TemplateLiteral}}}");
        VTest::newRow("function: parameters, return type, body")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *params = new (m.pool) FormalParameterList(m.binding(u"p", m.id(u"d")));
                   params = new (m.pool) FormalParameterList(params, m.binding(u"q"));
                   auto *type = new (m.pool) TypeAnnotation(
                       new (m.pool) Type(m.qualified({u"list"}), m.qualified({u"a", u"B"})));
                   // The constructor takes the body before the return type, but the walk visits
                   // the type first, as it is written first. The type argument a.B shows as q:a
                   // because only its first part is printed.
                   return new (m.pool) FunctionDeclaration(VStringView(u"f"), params->finish(),
                                                           m.list({m.stmt(m.id(u"x"))}), type);
               })
            << std::string(
                   "FunctionDeclaration{FormalParameterList{PatternElement{d} PatternElement} "
                   "TypeAnnotation{Type{q:list q:a}} StatementList{ExpressionStatement{x}}}");
        VTest::newRow("patterns: property name first; elision chain not walked")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *inner = new (m.pool) ObjectPattern(nullptr, Pattern::Binding);
                   auto *prop = new (m.pool) PatternProperty(
                       new (m.pool) IdentifierPropertyName(VStringView(u"k")), inner, m.id(u"def"));
                   // The expected order is property name, target pattern, type annotation and then
                   // the default value def, although the annotation is set only after
                   // construction.
                   prop->typeAnnotation =
                       new (m.pool) TypeAnnotation(new (m.pool) Type(m.qualified({u"T"})));
                   auto *props = new (m.pool) PatternPropertyList(prop);
                   auto *holes = new (m.pool) Elision();
                   // Two holes are chained here, yet a single Elision is expected: the walk visits
                   // the head of the chain and does not follow it.
                   holes = new (m.pool) Elision(holes);
                   auto *elements = new (m.pool)
                       PatternElementList(holes->finish(), new (m.pool) PatternElement(m.id(u"v")));
                   elements = new (m.pool)
                       PatternElementList(elements, (new (m.pool) Elision())->finish(), nullptr);
                   auto *array = new (m.pool) ArrayPattern(elements->finish());
                   return new (m.pool)
                       CommaExpression(new (m.pool) ObjectPattern(props->finish()), array);
               })
            << std::string("CommaExpression{ObjectPattern{PatternPropertyList{PatternProperty{"
                           "IdentifierPropertyName ObjectPattern TypeAnnotation{Type{q:T}} def}}} "
                           "ArrayPattern{PatternElementList{Elision PatternElement{v} Elision}}}");
        VTest::newRow("class: heritage, elements")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *method = new (m.pool) PatternProperty(
                       new (m.pool) IdentifierPropertyName(VStringView(u"m")),
                       new (m.pool) FunctionExpression(VStringView(u"m"), nullptr, nullptr),
                       PatternElement::Method);
                   auto *elements = new (m.pool) ClassElementList(method, true);
                   return new (m.pool)
                       ClassExpression(VStringView(u"C"), m.id(u"Base"), elements->finish());
               })
            << std::string("ClassExpression{Base ClassElementList{PatternProperty{"
                           "IdentifierPropertyName FunctionExpression}}}");
        VTest::newRow("module: import and export parts")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *specs =
                       new (m.pool) ImportsList(new (m.pool) ImportSpecifier(VStringView(u"a")));
                   auto *clause = new (m.pool) ImportClause(
                       VStringView(u"d"), nullptr, new (m.pool) NamedImports(specs->finish()));
                   auto *imp = new (m.pool)
                       ImportDeclaration(clause, new (m.pool) FromClause(VStringView(u"m")));
                   auto *exports =
                       new (m.pool) ExportsList(new (m.pool) ExportSpecifier(VStringView(u"a")));
                   auto *exp =
                       new (m.pool) ExportDeclaration(new (m.pool) ExportClause(exports->finish()),
                                                      new (m.pool) FromClause(VStringView(u"n")));
                   // An export whose only child is an expression: the walk has to cope with the
                   // missing clause and source and shows just v.
                   auto *def = new (m.pool) ExportDeclaration(true, m.id(u"v"));
                   return new (m.pool) ESModule(m.list({imp, exp, def}));
               })
            << std::string("ESModule{StatementList{ImportDeclaration{ImportClause{NamedImports{"
                           "ImportsList{ImportSpecifier}}} FromClause} ExportDeclaration{"
                           "ExportClause{ExportsList{ExportSpecifier}} FromClause} "
                           "ExportDeclaration{v}}}");
        // Declarative nodes: annotations, member types, parameters, versions,
        // later qualified-name parts and later enum members are not walked.
        VTest::newRow("document: header and members")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *import = new (m.pool) UiImport(m.qualified({u"Vyr", u"Quick"}));
                   import->version = new (m.pool) UiVersionSpecifier(2, 15);
                   auto *pragma = new (m.pool)
                       UiPragma(VStringView(u"Singleton"),
                                (new (m.pool) UiPragmaValueList(VStringView(u"v")))->finish());
                   auto *headers = new (m.pool) UiHeaderItemList(import);
                   headers = new (m.pool) UiHeaderItemList(headers, pragma);

                   auto *annotation = new (m.pool) UiAnnotation(
                       m.qualified({u"Anno"}), new (m.pool) UiObjectInitializer(nullptr));
                   auto *prop = new (m.pool) UiPublicMember(m.qualified({u"int"}),
                                                            VStringView(u"p"), m.stmt(m.id(u"v1")));
                   // annotate() returns a new node, so the variable is replaced by it. The
                   // original stays valid in the pool but is not part of the tree, and putting it
                   // into the list would lose the annotation.
                   prop = static_cast<UiPublicMember *>(UiObjectMember::annotate(
                       m.pool, prop, (new (m.pool) UiAnnotationList(annotation))->finish()));
                   auto *signal = new (m.pool)
                       UiPublicMember(nullptr, VStringView(u"s"), UiPublicMember::Signal);
                   signal->parameters = new (m.pool)
                       UiParameterList(new (m.pool) Type(m.qualified({u"int"})), VStringView(u"a"));
                   auto *script = new (m.pool)
                       UiScriptBinding(m.qualified({u"anchors", u"fill"}), m.stmt(m.id(u"parent")));
                   script = static_cast<UiScriptBinding *>(UiObjectMember::annotate(
                       m.pool, script, (new (m.pool) UiAnnotationList(annotation))->finish()));
                   auto *enumMembers = new (m.pool) UiEnumMemberList(VStringView(u"A"), 0);
                   enumMembers = new (m.pool) UiEnumMemberList(enumMembers, VStringView(u"B"), 1);
                   auto *enumeration =
                       new (m.pool) UiEnumDeclaration(VStringView(u"E"), enumMembers->finish());
                   auto *onBinding =
                       new (m.pool) UiObjectBinding(m.qualified({u"x"}), m.qualified({u"Behavior"}),
                                                    new (m.pool) UiObjectInitializer(nullptr));
                   // With this flag the type is walked before the name, q:Behavior and then q:x,
                   // as in the source where the type comes first. The binding in the next row
                   // lacks it and shows the name first.
                   onBinding->hasOnToken = true;
                   auto *element = new (m.pool) UiSourceElement(
                       new (m.pool) FunctionDeclaration(VStringView(u"f"), nullptr, nullptr));

                   auto *members = new (m.pool) UiObjectMemberList(prop);
                   // Appends the remaining members in the order written here, which is the order
                   // the expected text shows them in.
                   for (UiObjectMember *member : std::initializer_list<UiObjectMember *>{
                            signal, script, enumeration, onBinding, element,
                            new (m.pool) UiRequired(VStringView(u"r"))})
                       members = new (m.pool) UiObjectMemberList(members, member);
                   auto *root = new (m.pool) UiObjectDefinition(
                       m.qualified({u"Item"}), new (m.pool) UiObjectInitializer(members->finish()));
                   return new (m.pool) UiProgram(headers->finish(),
                                                 (new (m.pool) UiObjectMemberList(root))->finish());
               })
            << std::string(
                   "UiProgram{UiHeaderItemList{UiImport{q:Vyr} UiPragma{UiPragmaValueList}} "
                   "UiObjectMemberList{UiObjectDefinition{q:Item UiObjectInitializer{"
                   "UiObjectMemberList{UiPublicMember{ExpressionStatement{v1}} UiPublicMember "
                   "UiScriptBinding{q:anchors ExpressionStatement{parent}} "
                   "UiEnumDeclaration{UiEnumMemberList} UiObjectBinding{q:Behavior q:x "
                   "UiObjectInitializer} UiSourceElement{FunctionDeclaration} UiRequired}}}}}");
        VTest::newRow("document: array binding, inline component, object binding")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *a = new (m.pool) UiObjectDefinition(
                       m.qualified({u"A"}), new (m.pool) UiObjectInitializer(nullptr));
                   // A definition without an initializer is walked as its name alone,
                   // "UiObjectDefinition{q:B}".
                   auto *b = new (m.pool) UiObjectDefinition(m.qualified({u"B"}), nullptr);
                   auto *array = new (m.pool) UiArrayMemberList(a);
                   array = new (m.pool) UiArrayMemberList(array, b);
                   auto *arrayBinding =
                       new (m.pool) UiArrayBinding(m.qualified({u"states"}), array->finish());
                   auto *component = new (m.pool) UiInlineComponent(
                       VStringView(u"C"),
                       new (m.pool) UiObjectDefinition(m.qualified({u"Base"}), nullptr));
                   auto *binding = new (m.pool)
                       UiObjectBinding(m.qualified({u"font"}), m.qualified({u"Font"}), nullptr);
                   auto *members = new (m.pool) UiObjectMemberList(arrayBinding);
                   members = new (m.pool) UiObjectMemberList(members, component);
                   members = new (m.pool) UiObjectMemberList(members, binding);
                   return members->finish();
               })
            << std::string(
                   "UiObjectMemberList{UiArrayBinding{q:states UiArrayMemberList{"
                   "UiObjectDefinition{q:A UiObjectInitializer} UiObjectDefinition{q:B}}} "
                   "UiInlineComponent{UiObjectDefinition{q:Base}} UiObjectBinding{q:font q:Font}}");
    }
    void walkOrder()
    {
        VFETCH(TreeBuilder, build);
        VFETCH(std::string, expected);
        MemoryPool pool;
        Maker maker{&pool};
        Node *root = build(maker);
        RecordingVisitor visitor;
        root->accept(&visitor);
        VCOMPARE(visitor.result(), expected);
        // The text can be right even if identifiers were sent to a wrong overload, so the dispatch
        // is checked separately.
        VCOMPARE(visitor.wrongDispatch, 0);
        VCOMPARE(visitor.depthErrors, 0);
        // Each level entered has to be left again, or a visitor used twice would reach the depth
        // limit too early.
        VCOMPARE(int(visitor.recursionDepth()), 0);
    }

    // preVisit false skips the node's visit, children and endVisit but not
    // postVisit; visit false skips the children only.
    void visitProtocol()
    {
        // Logs each callback with the node's kind. The using-declarations bring back the other
        // visit and endVisit overloads, which the ones declared here would otherwise hide.
        struct Protocol : Visitor
        {
            std::string log;
            bool preVisit(Node *node) override
            {
                log += std::string("pre:") + kindName(node->kind) + ' ';
                // Refuses the NotExpression, so its child c must not show up in the log. Its
                // postVisit has to come all the same, which keeps counters balanced that go up in
                // preVisit and down in postVisit.
                return node->kind != Kind_NotExpression;
            }
            void postVisit(Node *node) override
            {
                log += std::string("post:") + kindName(node->kind) + ' ';
            }
            bool visit(BinaryExpression *) override
            {
                log += "visit:Binary ";
                // Keeps the walk out of a and b, so "visit:Id" is missing from the expected log,
                // while endVisit for the binary expression still follows.
                return false;
            }
            void endVisit(BinaryExpression *) override { log += "end:Binary "; }
            bool visit(IdentifierExpression *) override
            {
                log += "visit:Id ";
                return true;
            }
            using Visitor::endVisit;
            using Visitor::visit;
            void throwRecursionDepthError() override {}
        };
        MemoryPool pool;
        Maker m{&pool};
        auto *binary = new (&pool) BinaryExpression(m.id(u"a"), BinaryOp::Add, m.id(u"b"));
        auto *root = new (&pool) CommaExpression(binary, new (&pool) NotExpression(m.id(u"c")));
        Protocol v;
        root->accept(&v);
        VCOMPARE(v.log,
                 std::string("pre:CommaExpression pre:BinaryExpression visit:Binary end:Binary "
                             "post:BinaryExpression pre:NotExpression post:NotExpression "
                             "post:CommaExpression "));
        // The static form accepts a null node.
        Node::accept(nullptr, &v);
    }

    // JSVisitor does not enter declarative nodes (their endVisit still runs)
    // and enters every JavaScript node.
    void jsVisitorSkipsDeclarativeNodes()
    {
        // Counts identifiers to see whether the walk got inside, and program ends to see that the
        // skipped node was still closed.
        struct Counter : JSVisitor
        {
            int identifiers = 0;
            int programEnds = 0;
            bool visit(IdentifierExpression *) override
            {
                ++identifiers;
                return true;
            }
            void endVisit(UiProgram *) override { ++programEnds; }
            using JSVisitor::endVisit;
            using JSVisitor::visit;
            void throwRecursionDepthError() override {}
        };
        MemoryPool pool;
        Maker m{&pool};
        // The identifier a lies below the binding's statement. It is a JavaScript node, but the
        // walk does not reach it because the declarative program above it is not entered.
        auto *binding = new (&pool) UiScriptBinding(m.qualified({u"x"}), m.stmt(m.id(u"a")));
        auto *program =
            new (&pool) UiProgram(nullptr, (new (&pool) UiObjectMemberList(binding))->finish());
        Counter onDocument;
        program->accept(&onDocument);
        VCOMPARE(onDocument.identifiers, 0);
        VCOMPARE(onDocument.programEnds, 1);

        // A fresh visitor for the same kind of expression below a script's Program, where both
        // identifiers have to be found.
        Counter onScript;
        auto *script = new (&pool) Program(
            m.list({m.stmt(new (&pool) BinaryExpression(m.id(u"a"), BinaryOp::Add, m.id(u"b")))}));
        script->accept(&onScript);
        VCOMPARE(onScript.identifiers, 2);
    }

    // The walk enters at most 4095 nested levels; the node that would be the
    // 4096th is replaced by one throwRecursionDepthError, nothing below it is
    // visited, and the walk goes on with the following siblings.
    void depthLimit_data()
    {
        VTest::addColumn<int>("operators");
        VTest::addColumn<int>("startDepth");
        VTest::addColumn<int>("errors");
        VTest::addColumn<int>("deepest");
        // A chain of n binary expressions under a comma expression root is
        // n + 2 levels deep at its leaves. Past the limit, the deepest binary
        // expression entered reports each of its two children.
        VTest::newRow("4095 levels") << 4093 << 0 << 0 << 4095;
        // The root is level 1 and the 4094 binary expressions fill levels 2 to 4095. Both leaves
        // of the innermost one would be on level 4096, so two errors are reported.
        VTest::newRow("4096 levels") << 4094 << 0 << 2 << 4095;
        // Much deeper trees give no more errors. The right leaves of the entered expressions lie
        // within the limit, so only the two children of the one on level 4095 are refused.
        VTest::newRow("far deeper") << 20000 << 0 << 2 << 4095;
        // The tree has 100 + 2 = 102 levels, and 3994 + 102 = 4096 is one too many. In the next
        // row 3993 + 102 = 4095 just fits.
        VTest::newRow("start depth counts") << 100 << 3994 << 2 << 4095;
        VTest::newRow("start depth below limit") << 100 << 3993 << 0 << 4095;
        VTest::newRow("shallow") << 10 << 0 << 0 << 12;
    }
    void depthLimit()
    {
        VFETCH(int, operators);
        VFETCH(int, startDepth);
        VFETCH(int, errors);
        VFETCH(int, deepest);
        struct Depth : Visitor
        {
            using Visitor::Visitor;
            int errors = 0;
            int deepest = 0;
            int identifiersAfterError = 0;
            int unbalanced = 0;
            bool preVisit(Node *) override
            {
                // Read inside preVisit, so the depth already includes the node being entered and
                // the depth the visitor started with.
                deepest = std::max(deepest, int(recursionDepth()));
                // Goes up here and down in postVisit. Zero at the end means that each node entered
                // was left, also on the path that ran into the limit.
                ++unbalanced;
                return true;
            }
            void postVisit(Node *) override { --unbalanced; }
            bool visit(IdentifierExpression *id) override
            {
                // Counts the sibling only if an error was reported before it, which proves that
                // the walk goes on after the limit was met.
                if (errors && id->name() == VStringView(u"sibling"))
                    ++identifiersAfterError;
                return true;
            }
            using Visitor::visit;
            void throwRecursionDepthError() override { ++errors; }
        };
        MemoryPool pool;
        Maker m{&pool};
        // The chain is the left child and is walked first, so its errors have happened by the time
        // the sibling on the right is reached.
        auto *root = new (&pool) CommaExpression(leftChain(m, operators), m.id(u"sibling"));
        Depth visitor(static_cast<vuint16>(startDepth));
        root->accept(&visitor);
        VCOMPARE(visitor.errors, errors);
        VCOMPARE(visitor.deepest, deepest);
        VCOMPARE(visitor.identifiersAfterError, errors ? 1 : 0);
        VCOMPARE(visitor.unbalanced, 0);
        // The walk has to return the depth to its starting value, which is not 0 in every row.
        VCOMPARE(int(visitor.recursionDepth()), startDepth);
    }

    // A walk of 4095 levels fits on a 1 MiB stack.
    void depthLimitOnSmallStack()
    {
        struct Job
        {
            Node *root;
            // Starts at -1, a value no walk can give, so a thread that never ran the function is
            // not taken for a walk without errors.
            int errors = -1;
            int visited = 0;
        };
        struct Walker : Visitor
        {
            int errors = 0;
            int visited = 0;
            bool preVisit(Node *) override
            {
                ++visited;
                return true;
            }
            void throwRecursionDepthError() override { ++errors; }
        };
        MemoryPool pool;
        Maker m{&pool};
        Job job{leftChain(m, 10000)};
        const bool ran = runOnSmallStack(
            1024 * 1024,
            +[](void *p) -> void * {
                // The lambda captures nothing, as a thread function must be a plain function
                // pointer; tree and results travel through the Job. It stays valid because
                // runOnSmallStack() joins before it returns.
                auto *j = static_cast<Job *>(p);
                Walker w;
                j->root->accept(&w);
                j->errors = w.errors;
                j->visited = w.visited;
                return nullptr;
            },
            &job);
        // If the thread could not be started, the counts below would mean nothing, so this is
        // checked first.
        VVERIFY(ran);
        VCOMPARE(job.errors, 2);
        // Levels 1..4094 are binary expressions, each with its right leaf
        // beside the next level (the leaf of level 4094 is level 4095).
        VCOMPARE(job.visited, 4095 + 4094);
    }

    // -- First and last locations --------------------------------------------

    void sourceLocations_data()
    {
        // Both ends are worked out from the tokens set in each row. Nodes without a token report
        // no location, so a row sets only what the result depends on.
        VTest::addColumn<TreeBuilder>("build");
        VTest::addColumn<Loc>("first");
        VTest::addColumn<Loc>("last");

        VTest::newRow("statement without semicolon ends at its expression")
            << TreeBuilder(+[](Maker &m) -> Node * { return m.stmt(m.id(u"x", Loc(4, 2, 1, 5))); })
            << Loc(4, 2, 1, 5) << Loc(4, 2, 1, 5);
        VTest::newRow("statement with semicolon") << TreeBuilder(+[](Maker &m) -> Node * {
            auto *s = m.stmt(m.id(u"x", Loc(4, 2, 1, 5)));
            s->setSemicolonToken(Loc(6, 1, 1, 7));
            return s;
        }) << Loc(4, 2, 1, 5) << Loc(6, 1, 1, 7);
        VTest::newRow("if ends with its else branch") << TreeBuilder(+[](Maker &m) -> Node * {
            auto *s = new (m.pool)
                IfStatement(m.id(u"c", Loc(4, 1, 1, 5)), m.stmt(m.id(u"t", Loc(7, 1, 1, 8))),
                            m.stmt(m.id(u"e", Loc(14, 1, 1, 15))));
            // The statement starts at its own keyword and not at the condition. Its end comes from
            // the else branch, which itself ends at its expression because it has no semicolon.
            s->ifToken = Loc(0, 2, 1, 1);
            s->elseToken = Loc(9, 4, 1, 10);
            return s;
        }) << Loc(0, 2, 1, 1) << Loc(14, 1, 1, 15);
        VTest::newRow("concise arrow: parameter to body expression")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   // The return statement gets no keyword and no semicolon, and the function no
                   // tokens at all. The start can then only come from the parameter at offset 0
                   // and the end only from the operand b at offset 9.
                   auto *ret = new (m.pool) ReturnStatement(new (m.pool) BinaryExpression(
                       m.id(u"a", Loc(5, 1, 1, 6)), BinaryOp::Add, m.id(u"b", Loc(9, 1, 1, 10))));
                   auto *params = new (m.pool)
                       FormalParameterList(new (m.pool) PatternElement(VStringView(u"a"), nullptr));
                   params->element->identifierToken = Loc(0, 1, 1, 1);
                   auto *f = new (m.pool) FunctionExpression(VStringView(), params, m.list({ret}));
                   f->isArrowFunction = true;
                   return f;
               })
            << Loc(0, 1, 1, 1) << Loc(9, 1, 1, 10);
        VTest::newRow("function: keyword to closing brace") << TreeBuilder(+[](Maker &m) -> Node * {
            auto *f = new (m.pool) FunctionExpression(
                VStringView(u"f"), nullptr, m.list({m.stmt(m.id(u"x", Loc(14, 1, 1, 15)))}));
            f->setFunctionToken(Loc(2, 8, 1, 3), m.pool);
            f->setLparenToken(Loc(11, 1, 1, 12), m.pool);
            f->setRbraceToken(Loc(16, 1, 1, 17), m.pool);
            return f;
        }) << Loc(2, 8, 1, 3) << Loc(16, 1, 1, 17);
        VTest::newRow("qualified name spans its parts") << TreeBuilder(+[](Maker &m) -> Node * {
            UiQualifiedId *q = m.qualified({u"a", u"b", u"c"});
            q->identifierToken = Loc(0, 1, 1, 1);
            q->next->identifierToken = Loc(2, 1, 1, 3);
            // The start is taken from the first part and the end from the last one, found by
            // following next. No dots are set, so the result does not depend on them.
            q->next->next->identifierToken = Loc(4, 1, 1, 5);
            return q;
        }) << Loc(0, 1, 1, 1) << Loc(4, 1, 1, 5);
        VTest::newRow("on-binding starts at the type") << TreeBuilder(+[](Maker &m) -> Node * {
            auto *type = m.qualified({u"Behavior"});
            type->identifierToken = Loc(10, 8, 2, 5);
            auto *name = m.qualified({u"x"});
            name->identifierToken = Loc(22, 1, 2, 17);
            auto *init = new (m.pool) UiObjectInitializer(nullptr);
            init->lbraceToken = Loc(24, 1, 2, 19);
            init->rbraceToken = Loc(25, 1, 2, 20);
            // The name is passed first, but it stands after the type in the source, at 22 against
            // 10. The flag set below makes the binding start at the type, and it ends with the
            // closing brace at 25.
            auto *b = new (m.pool) UiObjectBinding(name, type, init);
            b->hasOnToken = true;
            return b;
        }) << Loc(10, 8, 2, 5) << Loc(25, 1, 2, 20);
        VTest::newRow("property keywords in any order") << TreeBuilder(+[](Maker &m) -> Node * {
            auto *p = new (m.pool) UiPublicMember(m.qualified({u"int"}), VStringView(u"p"));
            // The keywords are deliberately not in a fixed order: default is at 9, readonly at 0
            // and property at 17. The start has to be the smallest offset and not the first field
            // that is set.
            p->defaultToken = Loc(9, 7, 1, 10);
            p->readonlyToken = Loc(0, 8, 1, 1);
            p->propertyToken = Loc(17, 8, 1, 18);
            p->identifierToken = Loc(30, 1, 1, 31);
            return p;
        }) << Loc(0, 8, 1, 1) << Loc(30, 1, 1, 31);
        VTest::newRow("template literal: first chunk to last chunk")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   auto *head = new (m.pool) TemplateLiteral(VStringView(u"a"), VStringView(u"a"),
                                                             m.id(u"x", Loc(5, 1, 1, 6)));
                   head->literalToken = Loc(0, 4, 1, 1);
                   auto *tail = new (m.pool)
                       TemplateLiteral(VStringView(u"\n"), VStringView(u"\n"), nullptr);
                   tail->literalToken = Loc(6, 3, 1, 7);
                   // The last chunk is reached only through this link. Without it the literal
                   // would end with its head.
                   head->next = tail;
                   return head;
               })
            << Loc(0, 4, 1, 1) << Loc(6, 3, 1, 7);
        VTest::newRow("empty document is absent") << TreeBuilder(+[](Maker &m) -> Node * {
            return new (m.pool) UiProgram(nullptr, nullptr);
        }) << Loc() << Loc();
        VTest::newRow("type: name to closing angle") << TreeBuilder(+[](Maker &m) -> Node * {
            auto *name = m.qualified({u"list"});
            name->identifierToken = Loc(3, 4, 1, 4);
            auto *arg = m.qualified({u"date"});
            arg->identifierToken = Loc(8, 4, 1, 9);
            auto *t = new (m.pool) Type(name, arg);
            t->rAngleToken = Loc(12, 1, 1, 13);
            return t;
        }) << Loc(3, 4, 1, 4) << Loc(12, 1, 1, 13);
        // Chains far deeper than any recursion could follow.
        VTest::newRow("left-nested chain of 200000 operators")
            << TreeBuilder(+[](Maker &m) -> Node * { return leftChain(m, 200000); })
            << Loc(0, 1, 1, 1) << Loc(400000, 1, 1, 400001);
        VTest::newRow("right-nested assignments and prefixes")
            << TreeBuilder(+[](Maker &m) -> Node * {
                   // The innermost operand is the only one with a location on the right side, so
                   // finding the end means following the whole chain down to it.
                   ExpressionNode *right = m.id(u"z", Loc(999999, 1, 1, 1000000));
                   // Each round adds a prefix and an assignment around the result so far, which
                   // makes 200000 nested nodes after 100000 rounds.
                   for (int i = 0; i < 100000; ++i) {
                       right = new (m.pool) NotExpression(right);
                       right = new (m.pool) BinaryExpression(m.id(u"a"), BinaryOp::Assign, right);
                   }
                   auto *top = static_cast<BinaryExpression *>(right);
                   // Only the outermost left operand gets a token, since the start has to be found
                   // there without looking further down.
                   static_cast<IdentifierExpression *>(top->left)->identifierToken =
                       Loc(0, 1, 1, 1);
                   return top;
               })
            << Loc(0, 1, 1, 1) << Loc(999999, 1, 1, 1000000);
        VTest::newRow("member chain of 200000 accesses") << TreeBuilder(+[](Maker &m) -> Node * {
            ExpressionNode *e = m.id(u"o", Loc(0, 1, 1, 1));
            for (int i = 1; i <= 200000; ++i) {
                // Odd steps add a member access and even steps a call, so the way to the start
                // passes through both kinds. Step 200000 is even: the outermost node is a call,
                // and its closing parenthesis at 2 * 200000 is the end expected below.
                if (i % 2) {
                    auto *f = new (m.pool) FieldMemberExpression(e, VStringView(u"f"));
                    f->identifierToken = Loc(2 * i, 1, 1, 2 * i + 1);
                    e = f;
                } else {
                    auto *c = new (m.pool) CallExpression(e, nullptr);
                    c->rparenToken = Loc(2 * i, 1, 1, 2 * i + 1);
                    e = c;
                }
            }
            return e;
        }) << Loc(0, 1, 1, 1) << Loc(400000, 1, 1, 400001);
    }
    void sourceLocations()
    {
        VFETCH(TreeBuilder, build);
        VFETCH(Loc, first);
        VFETCH(Loc, last);
        MemoryPool pool;
        Maker maker{&pool};
        Node *node = build(maker);
        // The deep rows also check that the functions go along the chain without using stack for
        // each level, or this call would run out of it.
        VCOMPARE(node->firstSourceLocation(), first);
        VCOMPARE(node->lastSourceLocation(), last);
    }

    void typeToString()
    {
        MemoryPool pool;
        Maker m{&pool};
        VCOMPARE(Type(m.qualified({u"Q", u"W", u"E"})).toString(), VString("Q.W.E"));
        // The parts of the argument are joined by a dot as well, and the angle brackets appear
        // only when there is an argument.
        VCOMPARE(Type(m.qualified({u"list"}), m.qualified({u"a", u"Date"})).toString(),
                 VString("list<a.Date>"));
        VCOMPARE(VString(spell(BinaryOp::InplaceURightShift)), VString(">>>="));
        // The combined operator assigns and the plain one of the same name does not, so the check
        // has to tell the two apart.
        VVERIFY(isAssignment(BinaryOp::InplaceCoalesce));
        VVERIFY(!isAssignment(BinaryOp::Coalesce));
    }

    // Lists the test slots and their _data partners. The helpers that run on threads and
    // pageResident() are left out, as they are not tests; a new test has to be added here.
    V_SLOTS_BEGIN
    V_SLOT(combine_data)
    V_SLOT(combine)
    V_SLOT(rowAndColumnFrom_data)
    V_SLOT(rowAndColumnFrom)
    V_SLOT(validity_data)
    V_SLOT(validity)
    V_SLOT(equalityAndHash)
    V_SLOT(debugOutput)
    V_SLOT(poolAllocations)
    V_SLOT(poolReservedRoom)
    V_SLOT(poolCleared)
    V_SLOT(poolTailReleased_data)
    V_SLOT(poolTailReleased)
    V_SLOT(heapHeldFromMappedBlocks)
    V_SLOT(engineStrings)
    V_SLOT(engineCommentsAndDirectives)
    V_SLOT(diagnosticLevels)
    V_SLOT(kinds)
    V_SLOT(nodeFootprint_data)
    V_SLOT(nodeFootprint)
    V_SLOT(qualifiedIdDot_data)
    V_SLOT(qualifiedIdDot)
    V_SLOT(qualifiedIdName_data)
    V_SLOT(qualifiedIdName)
    V_SLOT(namesAndValues_data)
    V_SLOT(namesAndValues)
    V_SLOT(annotatedMember_data)
    V_SLOT(annotatedMember)
    V_SLOT(scriptBindingColon_data)
    V_SLOT(scriptBindingColon)
    V_SLOT(statementSemicolon_data)
    V_SLOT(statementSemicolon)
    V_SLOT(functionTokens_data)
    V_SLOT(functionTokens)
    V_SLOT(binaryOperator_data)
    V_SLOT(binaryOperator)
    V_SLOT(baseClassCasts_data)
    V_SLOT(baseClassCasts)
    V_SLOT(propertyNameText)
    V_SLOT(walkOrder_data)
    V_SLOT(walkOrder)
    V_SLOT(visitProtocol)
    V_SLOT(jsVisitorSkipsDeclarativeNodes)
    V_SLOT(depthLimit_data)
    V_SLOT(depthLimit)
    V_SLOT(depthLimitOnSmallStack)
    V_SLOT(sourceLocations_data)
    V_SLOT(sourceLocations)
    V_SLOT(typeToString)
    V_SLOTS_END
};

VTEST_MAIN(TestZelAst)
