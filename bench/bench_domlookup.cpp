// Name lookup in a document whose root object derives, document by
// document, through a deep prototype chain and whose file imports many
// modules: a lookup of a name declared at the end of the chain, of a name
// declared nowhere (every scope and prototype walked), and a prototype walk
// alone. Rates are lookups (or walks) per second.

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomimports.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vstring.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace VZelJS::Dom;

namespace {

VString docName(int i)
{
    return VString(u"/bench/D") + VString::number(i) + VString(u".zel");
}

Path rootOf(const VString &file)
{
    return Path::fromRoot(PathRoot::Top)
        .withField(u"zelFileWithPath")
        .withKey(file)
        .withField(u"currentItem")
        .withField(u"components")
        .withKey(VString())
        .withIndex(0)
        .withField(u"objects")
        .withIndex(0);
}

// `depth` documents; the root object of document i derives from that of
// document i + 1 and binds "b<i>"; the last one defines "deepest". Document
// 0 imports `imports` modules (none of them loaded: each costs a probe).
struct ChainEnv
{
    ChainEnv(int depth, int imports)
    {
        env = std::make_shared<DomEnvironment>(
            VList<VString>(), DomEnvironment::Option::SingleThreaded, DomCreationOption::Plain);
        for (int i = 0; i < depth; ++i) {
            ZelObject o;
            o.setName(VString(u"T") + VString::number(i));
            if (i + 1 < depth)
                o.addPrototypePath(rootOf(docName(i + 1)));
            o.addBinding(Binding(VString(u"b") + VString::number(i), VString(u"1")),
                         AddOption::KeepExisting);
            if (i + 1 == depth) {
                PropertyDefinition p;
                p.name = VString(u"deepest");
                p.typeName = VString(u"int");
                o.addPropertyDef(p, AddOption::KeepExisting);
            }
            ZelComponent c(VString(u"T") + VString::number(i));
            c.addObject(o);
            auto file = std::make_shared<ZelFile>(docName(i));
            file->addComponent(c, AddOption::KeepExisting);
            if (i == 0) {
                for (int k = 0; k < imports; ++k) {
                    Import imp;
                    imp.uri = ZelUri::fromString(VString(u"Bench.Module") + VString::number(k));
                    imp.version = Version(1, 0);
                    file->addImport(imp);
                }
            }
            env->addZelFile(file, AddOption::Overwrite);
        }
        root = DomItem(env).path(rootOf(docName(0)));
        setDefaultErrorHandler(&silentError);
    }

    std::shared_ptr<DomEnvironment> env;
    DomItem root;
};

void BM_LookupAtChainEnd(benchmark::State &state)
{
    ChainEnv e(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        DomItem found = e.root.lookupFirst(VString(u"deepest"), LookupType::Property);
        benchmark::DoNotOptimize(found);
        if (!found)
            state.SkipWithError("the name was not found");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LookupMissingName(benchmark::State &state)
{
    ChainEnv e(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        VList<DomItem> found = e.root.lookup(VString(u"nowhere"));
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PrototypeWalk(benchmark::State &state)
{
    ChainEnv e(int(state.range(0)), 0);
    for (auto _ : state) {
        int n = 0;
        e.root.visitPrototypeChain([&n](const DomItem &) {
            ++n;
            return true;
        });
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_LookupAtChainEnd)->Args({10, 50})->Args({100, 50})->Args({100, 500});
BENCHMARK(BM_LookupMissingName)->Args({10, 50})->Args({100, 50})->Args({100, 500});
BENCHMARK(BM_PrototypeWalk)->Arg(10)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
