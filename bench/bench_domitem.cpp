// DOM items over a large generated mock tree: a recursive tree visit (every
// item built, with its path), the same walk written directly over the
// sub-item visit (the baseline: no path bookkeeping, no canonical-child test),
// a visit that only looks at the components (no sub-item built), and the
// JSON-like dump of the whole tree into a sink that only counts characters.
// Rates are items per second (and bytes per second for the dump).

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommock.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vstring.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace VZelJS::Dom;

namespace {

// An object with two values and, above the last level, `fanout` children.
MockObject makeObject(const Path &path, int depth, int fanout, int &counter)
{
    VMap<VString, MockObject> children;
    if (depth > 0) {
        for (int i = 0; i < fanout; ++i) {
            const VString name = VString(u"c") + VString::number(i);
            children.insert(name, makeObject(path.withField(name), depth - 1, fanout, counter));
        }
    }
    const int id = counter++;
    VMap<VString, VCborValue> values;
    values.insert(VString(u"id"), VCborValue(id));
    values.insert(VString(u"name"), VCborValue(VString(u"object ") + VString::number(id)));
    return MockObject(path, children, values);
}

// A mock owner at "$env.bench" whose object "root" heads a tree of the given
// depth and fanout, beside a list and a multimap of leaf objects.
struct BenchTree
{
    BenchTree(int depth, int fanout)
    {
        int counter = 0;
        VMap<VString, MockObject> objects;
        objects.insert(VString(u"root"),
                       makeObject(Path::fromField(u"root"), depth, fanout, counter));
        VList<MockObject> list;
        VMultiMap<VString, MockObject> multi;
        for (int i = 0; i < fanout; ++i) {
            list.append(makeObject(Path::fromField(u"list").withIndex(i), 0, 0, counter));
            multi.insert(VString(u"k") + VString::number(i % 4),
                         makeObject(Path::fromField(u"multi").withKey(VString(u"k") +
                                                                      VString::number(i % 4)),
                                    0, 0, counter));
        }
        owner = std::make_shared<MockOwner>(
            Path::fromRoot(PathRoot::Env).withField(u"bench"), 0, objects,
            VMap<VString, VCborValue>(), VMap<VString, VMap<VString, MockObject>>(),
            VMap<VString, VMultiMap<VString, MockObject>>{{VString(u"multi"), multi}},
            VMap<VString, VList<MockObject>>{{VString(u"list"), list}});
        item = DomItem().copy(owner);
    }

    std::shared_ptr<MockOwner> owner;
    DomItem item;
};

const BenchTree &tree(int fanout)
{
    // depth 3: fanout^3 leaves; the trees are built once per size.
    static const BenchTree small(3, 8);
    static const BenchTree large(3, 16);
    return fanout <= 8 ? small : large;
}

vint64 recurse(const DomItem &item)
{
    vint64 n = 1;
    item.iterateDirectSubpaths([&n](const PathEls::PathComponent &, DomItemMaker make) {
        n += recurse(make());
        return true;
    });
    return n;
}

vint64 countComponents(const DomItem &item)
{
    vint64 n = 0;
    item.iterateDirectSubpaths([&n](const PathEls::PathComponent &, DomItemMaker) {
        ++n;
        return true;
    });
    return n;
}

void directRecursion(benchmark::State &state)
{
    const DomItem &root = tree(int(state.range(0))).item;
    vint64 items = 0;
    for (auto _ : state) {
        items = recurse(root);
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = double(items);
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(directRecursion)->Arg(8)->Arg(16);

void visitTreeRecursive(benchmark::State &state)
{
    const DomItem &root = tree(int(state.range(0))).item;
    vint64 items = 0;
    for (auto _ : state) {
        items = 0;
        root.visitTree(Path(), [&items](const Path &, const DomItem &, bool) {
            ++items;
            return true;
        });
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = double(items);
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(visitTreeRecursive)->Arg(8)->Arg(16);

// Only the components of the root object's children: no sub-item is built.
void componentsOnly(benchmark::State &state)
{
    const DomItem root = tree(int(state.range(0))).item.field(u"root");
    vint64 items = 0;
    for (auto _ : state) {
        items = countComponents(root);
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(componentsOnly)->Arg(8)->Arg(16);

void dumpTree(benchmark::State &state)
{
    const DomItem &root = tree(int(state.range(0))).item;
    const vint64 items = recurse(root);
    vint64 chars = 0;
    for (auto _ : state) {
        chars = 0;
        root.dump([&chars](VStringView piece) { chars += piece.size(); });
        benchmark::DoNotOptimize(chars);
    }
    state.counters["items"] = double(items);
    state.SetItemsProcessed(state.iterations() * items);
    state.SetBytesProcessed(state.iterations() * chars * vint64(sizeof(char16_t)));
}
BENCHMARK(dumpTree)->Arg(8)->Arg(16);

} // namespace

BENCHMARK_MAIN();
