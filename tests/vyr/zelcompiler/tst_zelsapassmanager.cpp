// The static-analysis pass interface: type lookups of element passes, the
// walk of analyze(), and the descriptive names of register contents.

#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljsregistercontent.h"
#include "vyr/zelcompiler/vzelsapassmanager.h"
#include "zelcompilerdocument.h"

using namespace Vyr::StringLiterals;

namespace {

// Tests the pass manager from three sides: the lookups a pass makes by module and name, the order
// in which analyze() hands elements to the registered passes, and the descriptive names of
// register contents. The lookups run on a visitor and resolver without a document, the walk on a
// document from buildDocument(), the names on a content pool alone. The recording passes of the
// walk write to one shared log, so the order of its entries is the order of the calls.
VString importsDir()
{
    return VString::fromUtf8(VYR_IMPORTS_SOURCE_DIR);
}

// Records the elements it runs on; skips those whose name is `skipped`.
class RecordingPass : public VZelSA::ElementPass
{
public:
    // The log is borrowed and written by run(), so it must exist whenever analyze() is called. Two
    // passes may share a log; the tag tells their entries apart.
    RecordingPass(VZelSA::PassManager *manager, VStringList *log, const VString &tag,
                  const VString &skipped = VString())
        : ElementPass(manager), m_log(log), m_tag(tag), m_skipped(skipped)
    {}
    // Judges by the name the element was declared with, its base type, and holds back this pass
    // only.
    bool shouldRun(const VZelSA::Element &element) override
    {
        return element.scope()->baseTypeName() != m_skipped;
    }
    void run(const VZelSA::Element &element) override
    {
        const auto scope = element.scope();
        *m_log << m_tag + u':' + scope->baseTypeName() + u'@' +
                      VString::number(scope->sourceLocation().startLine);
    }

private:
    VStringList *m_log;
    VString m_tag;
    VString m_skipped;
};

// Does nothing when run; it exists because the type lookups are called on a pass.
class LookupPass : public VZelSA::ElementPass
{
public:
    using ElementPass::ElementPass;
    void run(const VZelSA::Element &) override {}
};

} // namespace

class TestVZelSAPassManager : public VObject
{
    V_OBJECT(TestVZelSAPassManager, VObject)

public:
    void typeLookups_data();
    void typeLookups();
    void analyzeWalksObjectsInOrder();
    void descriptiveNames();

    V_META_BEGIN
    V_SLOT(typeLookups_data)
    V_SLOT(typeLookups)
    V_SLOT(analyzeWalksObjectsInOrder)
    V_SLOT(descriptiveNames)
    V_META_END
};

// The first column chooses the function to call. Builtin rows leave the module empty, since that
// lookup takes only a name.
void TestVZelSAPassManager::typeLookups_data()
{
    VTest::addColumn<VString>("lookup");
    VTest::addColumn<VString>("module");
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("expected"); // the internal name; empty: null

    VTest::newRow("type") << u"type"_s << u"VyrBrisk"_s << u"Rectangle"_s << u"VBriskRectangle"_s;
    VTest::newRow("type of no module") << u"type"_s << u"NoSuchModule"_s << u"Item"_s << VString();
    VTest::newRow("no such type") << u"type"_s << u"VyrBrisk"_s << u"Nope"_s << VString();
    VTest::newRow("attached of ListView")
        << u"attached"_s << u"VyrBrisk"_s << u"ListView"_s << u"VBriskListViewAttached"_s;
    VTest::newRow("attached of Keys")
        << u"attached"_s << u"VyrBrisk"_s << u"Keys"_s << u"VBriskKeysAttached"_s;
    VTest::newRow("no attached type")
        << u"attached"_s << u"VyrBrisk"_s << u"Rectangle"_s << VString();
    VTest::newRow("builtin by exported name")
        << u"builtin"_s << VString() << u"bool"_s << u"bool"_s;
    VTest::newRow("builtin by internal name")
        << u"builtin"_s << VString() << u"VString"_s << u"VString"_s;
    VTest::newRow("builtin function")
        << u"builtin"_s << VString() << u"function"_s << u"VJSValue"_s;
    // For a JavaScript global the result is the type of the global object's member, so the
    // internal name differs from the name asked for: Array gives ArrayConstructor.
    VTest::newRow("JavaScript global Array")
        << u"builtin"_s << VString() << u"Array"_s << u"ArrayConstructor"_s;
    VTest::newRow("JavaScript global Number")
        << u"builtin"_s << VString() << u"Number"_s << u"NumberConstructor"_s;
    VTest::newRow("JavaScript global Vyr")
        << u"builtin"_s << VString() << u"Vyr"_s << u"VyrObject"_s;
    VTest::newRow("no builtin") << u"builtin"_s << VString() << u"foobar"_s << VString();
}

void TestVZelSAPassManager::typeLookups()
{
    VFETCH(VString, lookup);
    VFETCH(VString, module);
    VFETCH(VString, name);
    VFETCH(VString, expected);

    VZelJSImporter importer({importsDir()}, nullptr, 1);
    VZelJSLogger logger;
    logger.setSilent(true);
    // No syntax tree is walked and the resolver's init() is not called, so the lookups get no help
    // from the imports of a document.
    VZelJSImportVisitor visitor(VZelJSScope::create(), &importer, &logger);
    VZelJSTypeResolver resolver(&importer);
    // The caller owns the manager, which is given only the addresses of the visitor and resolver;
    // both are declared earlier and so are destroyed after it.
    std::unique_ptr<VZelSA::PassManager> manager(
        VZelSA::PassManagerPrivate::createPassManager(&visitor, &resolver));
    LookupPass pass(manager.get());

    // Whatever is neither "type" nor "attached" goes to the builtin lookup, which ignores the
    // module column.
    const VZelSA::Element element = lookup == u"type"_s       ? pass.resolveType(module, name)
                                    : lookup == u"attached"_s ? pass.resolveAttached(module, name)
                                                              : pass.resolveBuiltinType(name);
    // A failed lookup has to show in both ways: a null element that also has an empty name.
    VCOMPARE(element.isNull(), expected.isEmpty());
    VCOMPARE(element.name(), expected);
}

// Passes run in registration order on each object and property block, in
// document pre-order; shouldRun() filters; JavaScript scopes are no elements.
void TestVZelSAPassManager::analyzeWalksObjectsInOrder()
{
    VZelJSImporter importer({importsDir()}, nullptr);
    const auto built = buildDocument(&importer,
                                     u"import VyrBrisk 2.15\n"
                                     "Item {\n"
                                     "    function f() { let a = 1; return a }\n"
                                     "    Rectangle {\n"
                                     "        Text { font.bold: true }\n"
                                     "    }\n"
                                     "    Item { x: 1 }\n"
                                     "}\n"_s,
                                     u"/nowhere/Walk.zel"_s);
    std::unique_ptr<VZelSA::PassManager> manager(
        VZelSA::PassManagerPrivate::createPassManager(built->visitor.get(), built->resolver.get()));
    VStringList log;
    // The manager takes ownership of the passes, while each pass keeps a plain pointer back to it.
    manager->registerElementPass(std::make_unique<RecordingPass>(manager.get(), &log, u"a"_s));
    manager->registerElementPass(
        std::make_unique<RecordingPass>(manager.get(), &log, u"b"_s, u"Rectangle"_s));
    VCOMPARE(manager->elementPasses().size(), 2);
    manager->analyze(VZelSA::Element(built->root()));

    const VStringList expected{u"a:Item@2"_s,  u"b:Item@2"_s, u"a:Rectangle@4"_s,
                               u"a:Text@5"_s,  u"b:Text@5"_s, u"a:VFont@5"_s,
                               u"b:VFont@5"_s, u"a:Item@7"_s, u"b:Item@7"_s};
    VCOMPARE(log, expected);

    // Cleared first, so that an empty log afterwards proves the null element started no walk.
    log.clear();
    manager->analyze(VZelSA::Element());
    VVERIFY(log.isEmpty());
}

void TestVZelSAPassManager::descriptiveNames()
{
    VZelJSRegisterContentPool pool;
    // The same text later stands for a missing holder at the front of a property's name.
    VCOMPARE(VZelJSRegisterContent().descriptiveName(), u"(invalid type)"_s);

    auto stored = VZelJSScope::create();
    stored->setInternalName(u"bar"_s);
    VZelJSMetaProperty foo;
    foo.setPropertyName(u"foo"_s);
    // Only the name of the type is set, with no type behind it, and that is enough for the
    // description.
    foo.setTypeName(u"baz"_s);
    // The last argument is the holder; an invalid one gives the prefix "(invalid type)::".
    const VZelJSRegisterContent property =
        pool.createProperty(foo, -1, -1, VZelJSRegisterContent::Property, VZelJSRegisterContent());
    VCOMPARE(property.descriptiveName(), u"(invalid type)::foo with type baz"_s);
    const VZelJSRegisterContent inBar = pool.storedIn(property, stored);
    VCOMPARE(inBar.descriptiveName(), u"(invalid type)::foo with type baz (stored as bar)"_s);
    // storedIn makes a new content; the first stays as it was.
    VCOMPARE(property.descriptiveName(), u"(invalid type)::foo with type baz"_s);

    // A property read from a property: the holder's name comes first.
    VZelJSMetaProperty inner;
    inner.setPropertyName(u"width"_s);
    inner.setTypeName(u"double"_s);
    // The holder here is the stored content, so its whole description, the storage note included,
    // becomes the prefix.
    const VZelJSRegisterContent chained =
        pool.createProperty(inner, 0, 1, VZelJSRegisterContent::Property, inBar);
    VCOMPARE(chained.descriptiveName(),
             u"(invalid type)::foo with type baz (stored as bar)::width with type double"_s);
    VCOMPARE(chained.scope().descriptiveName(), inBar.descriptiveName());
    // The two indices come back in the order they were passed: base lookup 0, then result lookup
    // 1.
    VCOMPARE(chained.baseLookupIndex(), 0);
    VCOMPARE(chained.resultLookupIndex(), 1);

    // A long chain of holders ends without recursion.
    VZelJSRegisterContent deep;
    // Each content becomes the holder of the next, starting from an invalid one, so the last has
    // 100000 levels above it.
    for (int i = 0; i < 100000; ++i)
        deep = pool.createProperty(inner, -1, -1, VZelJSRegisterContent::Property, deep);
    // Checks only the tail, where the property made last stands, since holders come first.
    VVERIFY(deep.descriptiveName().endsWith(u"::width with type double"_s));
}

VTEST_MAIN(TestVZelSAPassManager)
