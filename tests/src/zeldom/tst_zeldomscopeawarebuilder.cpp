// Documents built with semantic analysis: the scopes the scope-aware builder
// attaches to components, objects, property definitions, signals and
// methods are those the import visitor builds for the same document on its
// own; a subtree too deep to walk is reported as under the plain build; the
// environment's type reader fills a document on the importer's demand.

#include "zeldom/vzeldomastcreator.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomscopeawarebuilder.h"
#include "zeldom/vzeldomscriptelements.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljsscope.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include "zeldomdocmessages.h"

#include <latch>
#include <memory>
#include <thread>
#include <vector>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// A folder that does not exist: the document's own folder brings no types.
const VString docPath = u"/nonexistent-scope-builder-test/doc/Main.zel"_s;

struct Doc
{
    std::shared_ptr<DomEnvironment> env;
    std::shared_ptr<ZelFile> file;
    DomItem item;

    const ZelComponent &component() const
    {
        return *valueFromMultimap(std::as_const(*file).components(), VString(), 0);
    }
    const ZelObject &root() const { return component().objects().first(); }
    VStringList messages() const { return ZelDomTest::documentMessages(env, file); }
};

Doc build(const VString &code, DomCreationOption option,
          const VList<VString> &loadPaths = VList<VString>(), const VString &path = docPath)
{
    Doc d;
    d.env = std::make_shared<DomEnvironment>(
        loadPaths, DomEnvironment::Option::SingleThreaded | DomEnvironment::Option::NoDependencies,
        option);
    d.file = std::make_shared<ZelFile>(path, code);
    d.env->addZelFile(d.file, AddOption::Overwrite);
    d.item = DomItem(d.env).copy(d.file);
    d.env->populateFromZelFile(MutableDomItem(d.item));
    return d;
}

// A scope and the scopes around it, each as type, base type name and start
// offset: two scopes built for the same node of the same document by two
// walks describe alike.
VString describe(const VZelJSScope *scope)
{
    if (!scope)
        return u"<none>"_s;
    VStringList parts;
    for (VZelJSScope::ConstPtr s = scope->parentScope(); scope;) {
        parts.prepend(VString::number(int(scope->scopeType())) + u':' + scope->baseTypeName() +
                      u'@' + VString::number(scope->sourceLocation().offset));
        scope = s.get();
        s = s ? VZelJSScope::ConstPtr(s->parentScope()) : nullptr;
    }
    return parts.join(u" / "_s);
}

VString describe(const SemanticScope &scope)
{
    return describe(scope.data().get());
}

// The n-th child of `scope` of that type.
VZelJSScope::Ptr childOf(const VZelJSScope::Ptr &scope, VZelJSScope::ScopeType type, int n = 0)
{
    if (!scope)
        return nullptr;
    for (const VZelJSScope::Ptr &c : scope->childScopes()) {
        if (c->scopeType() == type && n-- == 0)
            return c;
    }
    return nullptr;
}

VZelJSScope::Ptr functionNamed(const VZelJSScope::Ptr &scope, const VString &name)
{
    for (const VZelJSScope::Ptr &c : scope->childScopes()) {
        if (c->scopeType() == VZelJSScope::JSFunctionScope && c->internalName() == name)
            return c;
    }
    return nullptr;
}

// The scopes of the document as the import visitor builds them alone.
VZelJSScope::Ptr scopesAlone(const ZelFile &file)
{
    auto importer = std::make_shared<VZelJSImporter>(VStringList(), nullptr, 7);
    VZelJSLogger logger;
    logger.setFilePath(file.canonicalFilePath());
    logger.setSilent(true);
    auto target = VZelJSScope::create();
    VZelJSImportVisitor visitor(target, importer.get(), &logger);
    AST::Node::accept(file.ast(), &visitor);
    return target;
}

const char16_t *const scopesDoc = u"Item {\n"
                                  u"    property int count: 1 + 2\n"
                                  u"    property var plain\n"
                                  u"    signal moved(int x)\n"
                                  u"    function f(a) { if (a) { let b = a } return a }\n"
                                  u"    Rectangle {\n"
                                  u"        Text { function g() { return 1 } }\n"
                                  u"        Text {}\n"
                                  u"    }\n"
                                  u"    Rectangle {}\n"
                                  u"}";

} // namespace

class TestZelDomScopeAwareBuilder : public VObject
{
    V_OBJECT(TestZelDomScopeAwareBuilder, VObject)

private:
    void scopesAsImportVisitorBuildsThem();
    void scriptElementScopes();
    void scopeHandleInPlace();
    void domAsPlainBuild();
    void depthLimit_data();
    void depthLimit();
    void typeResolverOnlyWithSemantics();
    void environmentFromItem();
    void typeReader();
    void typeReaderOnSeveralThreads();
    void typeReaderUnknownFile();
    void sharedAnalysis();
    void commitRetargetsReader();
    void commitKeepsReaderOfDocumentWithErrors();

    V_META_BEGIN
    V_SLOT(scopesAsImportVisitorBuildsThem)
    V_SLOT(scriptElementScopes)
    V_SLOT(scopeHandleInPlace)
    V_SLOT(domAsPlainBuild)
    V_SLOT(depthLimit_data)
    V_SLOT(depthLimit)
    V_SLOT(typeResolverOnlyWithSemantics)
    V_SLOT(environmentFromItem)
    V_SLOT(typeReader)
    V_SLOT(typeReaderOnSeveralThreads)
    V_SLOT(typeReaderUnknownFile)
    V_SLOT(sharedAnalysis)
    V_SLOT(commitRetargetsReader)
    V_SLOT(commitKeepsReaderOfDocumentWithErrors)
    V_META_END
};

void TestZelDomScopeAwareBuilder::scopesAsImportVisitorBuildsThem()
{
    const Doc d = build(VString(scopesDoc), DomCreationOption::WithSemantics);
    VVERIFY(d.file->isValid());
    const VZelJSScope::Ptr alone = scopesAlone(*d.file);
    const VZelJSScope::Ptr rect = childOf(alone, VZelJSScope::ZELScope, 0);
    const VZelJSScope::Ptr text = childOf(rect, VZelJSScope::ZELScope, 0);
    VVERIFY(rect && text && childOf(alone, VZelJSScope::ZELScope, 1));

    // The pair fills the scope the importer hands out for the document.
    const ZelObject &root = d.root();
    VVERIFY(root.semanticScope().data());
    VCOMPARE(root.semanticScope().data().get(), d.file->semanticScopeHandle().data().get());

    struct Row
    {
        const char *what;
        SemanticScope got;
        VZelJSScope::Ptr expected;
    };
    const ZelObject &r1 = root.children().at(0);
    const Row rows[] = {
        // The component and its root object: the document's scope.
        {"component", d.component().semanticScope(), alone},
        {"root object", root.semanticScope(), alone},
        // Properties and signals: the object that declares them, with or
        // without an initial value.
        {"property with value", root.propertyDefs().constFind(u"count"_s)->semanticScope, alone},
        {"property", root.propertyDefs().constFind(u"plain"_s)->semanticScope, alone},
        {"signal", root.methods().constFind(u"moved"_s)->semanticScope, alone},
        // A method: its function scope, not the block inside it.
        {"method", root.methods().constFind(u"f"_s)->semanticScope, functionNamed(alone, u"f"_s)},
        // Child objects: their own scopes, at any depth and after siblings.
        {"child", r1.semanticScope(), rect},
        {"grandchild", r1.children().at(0).semanticScope(), text},
        {"second grandchild", r1.children().at(1).semanticScope(),
         childOf(rect, VZelJSScope::ZELScope, 1)},
        {"second child", root.children().at(1).semanticScope(),
         childOf(alone, VZelJSScope::ZELScope, 1)},
        {"method of a grandchild", r1.children().at(0).methods().constFind(u"g"_s)->semanticScope,
         functionNamed(text, u"g"_s)},
    };
    for (const Row &row : rows) {
        VVERIFY2(row.expected, row.what);
        VCOMPARE(describe(row.got), describe(row.expected.get()));
    }
    // Every described scope is distinct where the rules say so.
    VVERIFY(describe(r1.semanticScope()) != describe(root.semanticScope()));
}

// The handle an item's scope is read through in place: the element's own
// handle for the kinds that keep one, null for the others, and for every
// item of a document the scope semanticScope() gives.
void TestZelDomScopeAwareBuilder::scopeHandleInPlace()
{
    const Doc d = build(VString(scopesDoc), DomCreationOption::WithSemantics);
    VVERIFY(d.file->isValid());
    const DomItem component = d.item.field(u"components").key(VString()).index(0);
    const DomItem root = component.field(u"objects").index(0);
    const DomItem count = root.field(u"propertyDefs").key(u"count"_s).index(0);
    const DomItem f = root.field(u"methods").key(u"f"_s).index(0);
    const DomItem body = f.field(u"body").field(u"scriptElement");
    const DomItem binding = root.field(u"bindings").key(u"count"_s).index(0);

    const ZelObject &rootObject = d.root();
    const MethodInfo *method = f.as<MethodInfo>();
    const PropertyDefinition *definition = count.as<PropertyDefinition>();
    VVERIFY(method && definition && body);
    const ScriptElement *block = method->body->scriptElement().base().get();
    VVERIFY(block && block->semanticScopeHandle());
    struct Row
    {
        const char *what;
        const DomItem &item;
        const SemanticScope *expected;
    };
    const Row rows[] = {
        {"component", component, &d.component().semanticScope()},
        {"root object", root, &rootObject.semanticScope()},
        {"child object", component.field(u"objects").index(0).field(u"children").index(0),
         &rootObject.children().at(0).semanticScope()},
        {"property definition", count, &definition->semanticScope},
        {"method", f, &method->semanticScope},
        {"script element with a scope", body, block->semanticScopeHandle()},
        {"binding", binding, nullptr},
        {"file", d.item, nullptr},
    };
    for (const Row &row : rows) {
        VVERIFY2(row.item, row.what);
        VVERIFY2(row.item.semanticScopeHandle() == row.expected, row.what);
    }

    // Over every item: null exactly where semanticScope() is an empty
    // handle, else the same scope.
    int withHandle = 0;
    int without = 0;
    int differing = 0;
    d.item.visitTree(d.item.canonicalPath(), [&](const Path &, const DomItem &item, bool) {
        const SemanticScope *handle = item.semanticScopeHandle();
        const SemanticScope copy = item.semanticScope();
        if (!handle) {
            ++without;
            differing += copy.data() || copy.factory() ? 1 : 0;
        } else {
            ++withHandle;
            differing += handle->get() == copy.get() ? 0 : 1;
        }
        return true;
    });
    VCOMPARE(differing, 0);
    VVERIFY(withHandle >= 8);
    VVERIFY(without > withHandle);
}

void TestZelDomScopeAwareBuilder::scriptElementScopes()
{
    // Blocks and statement lists get the lexical scope they open; names
    // used inside a binding's function scope get none from the builder.
    const Doc d = build(u"Item {\n"
                        u"    x: { let a = 1; if (a) { return a } return 2 }\n"
                        u"    y: a\n"
                        u"}"_s,
                        DomCreationOption::WithSemantics);
    const VZelJSScope::Ptr alone = scopesAlone(*d.file);
    const VZelJSScope::Ptr xFunction = childOf(alone, VZelJSScope::JSFunctionScope, 0);
    const VZelJSScope::Ptr outer = childOf(xFunction, VZelJSScope::JSLexicalScope, 0);
    const VZelJSScope::Ptr inner = childOf(outer, VZelJSScope::JSLexicalScope, 0);
    VVERIFY(inner);

    const ZelObject &root = d.root();
    const ScriptElementVariant x =
        root.bindings().constFind(u"x"_s)->scriptExpressionValue()->scriptElement();
    const auto block = x.as<ScriptElements::BlockStatement>();
    VVERIFY(block);
    VCOMPARE(describe(block->semanticScope()), describe(outer.get()));
    VCOMPARE(describe(block->statements().semanticScope()), describe(outer.get()));
    VCOMPARE(block->statements().entries().size(), vsizetype(3));

    const auto ifStatement = block->statements().entries().at(1).as<ScriptElements::IfStatement>();
    VVERIFY(ifStatement);
    const auto thenBlock = ifStatement->consequence.as<ScriptElements::BlockStatement>();
    VVERIFY(thenBlock);
    VCOMPARE(describe(thenBlock->semanticScope()), describe(inner.get()));
    VVERIFY(!ifStatement->semanticScope().data());
    VVERIFY(!ifStatement->condition.base()->semanticScope().data());

    const ScriptElementVariant y =
        root.bindings().constFind(u"y"_s)->scriptExpressionValue()->scriptElement();
    VVERIFY(y.as<ScriptElements::IdentifierExpression>());
    VVERIFY(!y.base()->semanticScope().data());
}

void TestZelDomScopeAwareBuilder::domAsPlainBuild()
{
    // The pair builds the same document elements as the plain builder.
    const Doc plain = build(VString(scopesDoc), DomCreationOption::PlainNoComments);
    const Doc semantic = build(VString(scopesDoc), DomCreationOption::WithSemantics);
    const ZelObject &p = plain.root();
    const ZelObject &s = semantic.root();
    VCOMPARE(s.name(), p.name());
    VCOMPARE(s.propertyDefs().keys(), p.propertyDefs().keys());
    VCOMPARE(s.methods().keys(), p.methods().keys());
    VCOMPARE(s.bindings().keys(), p.bindings().keys());
    VCOMPARE(s.children().size(), p.children().size());
    VCOMPARE(s.children().at(0).children().size(), vsizetype(2));
    // The plain build attaches no scope.
    VVERIFY(!p.semanticScope().data());
}

void TestZelDomScopeAwareBuilder::depthLimit_data()
{
    VTest::addColumn<VString>("code");
    const int deep = 5000;
    VString sum = u"Item {\n    a: 1\n    b: 1"_s;
    for (int i = 1; i < deep; ++i)
        sum += u" + 1"_s;
    sum += u"\n    c: 3\n}"_s;
    VTest::newRow("binding expression") << sum;
    VString fn = u"Item {\n    a: 1\n    function f() { return 1"_s;
    for (int i = 1; i < deep; ++i)
        fn += u" + 1"_s;
    fn += u" }\n    c: 3\n}"_s;
    VTest::newRow("method body") << fn;
}

void TestZelDomScopeAwareBuilder::depthLimit()
{
    // The document builder alone, with script building on as under the
    // pair, records one error for the subtree it cannot walk; the pair
    // records the same.
    VFETCH(VString, code);
    Doc alone;
    alone.env = std::make_shared<DomEnvironment>(VList<VString>(),
                                                 DomEnvironment::Option::SingleThreaded |
                                                     DomEnvironment::Option::NoDependencies,
                                                 DomCreationOption::PlainNoComments);
    alone.file = std::make_shared<ZelFile>(docPath, code);
    if (!alone.file->isValid())
        VSKIP("the parser refuses a document nested this deep");
    alone.env->addZelFile(alone.file, AddOption::Overwrite);
    alone.item = DomItem(alone.env).copy(alone.file);
    {
        VZelDomAstCreator creator{MutableDomItem(alone.item)};
        creator.setScriptExpressionsEnabled(true);
        AST::Node::accept(alone.file->ast(), &creator);
    }
    const Doc semantic = build(code, DomCreationOption::WithSemantics);
    const VString error = u"Maximum statement or expression depth exceeded in ZelDomAstCreator"_s;
    VCOMPARE(alone.messages().count(error), vsizetype(1));
    VCOMPARE(semantic.messages().count(error), vsizetype(1));
    // The members after the deep one are built, with their scopes.
    VVERIFY(semantic.root().bindings().contains(u"c"_s));
    VVERIFY(semantic.root().semanticScope().data());
}

void TestZelDomScopeAwareBuilder::typeResolverOnlyWithSemantics()
{
    const Doc semantic = build(u"Item { id: top }"_s, DomCreationOption::WithSemantics);
    const std::shared_ptr<VZelJSTypeResolver> resolver = semantic.file->typeResolver();
    VVERIFY(resolver);
    // The resolver answers from the scopes the pair built.
    VCOMPARE(resolver->root().get(), semantic.root().semanticScope().data().get());
    VCOMPARE(resolver->scopeForId(u"top"_s, resolver->root()).get(), resolver->root().get());

    for (DomCreationOption option :
         {DomCreationOption::Plain, DomCreationOption::PlainNoComments}) {
        const Doc plain = build(u"Item { id: top }"_s, option);
        VVERIFY(!plain.file->typeResolver());
        VVERIFY(!plain.file->semanticScopeHandle().data());
    }
}

void TestZelDomScopeAwareBuilder::environmentFromItem()
{
    const Doc d = build(u"Item {}"_s, DomCreationOption::PlainNoComments);
    VCOMPARE(environmentFrom(MutableDomItem(d.item)), d.env.get());
    auto universe = std::make_shared<DomUniverse>(u"u"_s);
    auto file = std::make_shared<ZelFile>(docPath, u"Item {}"_s);
    VCOMPARE(environmentFrom(MutableDomItem(DomItem(universe).copy(file))),
             static_cast<DomEnvironment *>(nullptr));
    VCOMPARE(environmentFrom(MutableDomItem()), static_cast<DomEnvironment *>(nullptr));
}

void TestZelDomScopeAwareBuilder::typeReader()
{
    // Added under semantic analysis, a document is left unfilled; the first
    // read of its scope builds it through the environment's type reader,
    // under the reader's search paths, which are put back afterwards.
    const VList<VString> paths{u"/nonexistent-scope-builder-test/a"_s};
    auto env = std::make_shared<DomEnvironment>(
        paths, DomEnvironment::Option::SingleThreaded | DomEnvironment::Option::NoDependencies,
        DomCreationOption::WithSemantics);
    const VString path = u"/nonexistent-scope-builder-test/doc/Foo.ui.zel"_s;
    auto file = std::make_shared<ZelFile>(path, u"Item { Rectangle {} }"_s);
    env->addZelFile(file, AddOption::Overwrite);
    VVERIFY(!file->isPopulated());
    env->setLoadPaths({u"/nonexistent-scope-builder-test/b"_s});

    const VZelJSScopeHandle handle = file->semanticScopeHandle();
    VVERIFY(handle.factory());
    VCOMPARE(handle.factory()->filePath(), path);
    const VZelJSScope *scope = handle.get(); // runs the reader
    VVERIFY(scope);
    VCOMPARE(scope->internalName(), u"Foo"_s);
    VCOMPARE(scope->baseTypeName(), u"Item"_s);
    VVERIFY(file->isPopulated());
    VVERIFY(file->typeResolver());
    const ZelObject &root =
        valueFromMultimap(std::as_const(*file).components(), VString(), 0)->objects().first();
    VCOMPARE(root.semanticScope().data().get(), scope);
    VCOMPARE(root.children().size(), vsizetype(1));
    VCOMPARE(env->loadPaths(), VList<VString>{u"/nonexistent-scope-builder-test/b"_s});
}

void TestZelDomScopeAwareBuilder::typeReaderOnSeveralThreads()
{
    // Readers on several threads reach an unfilled document at once: one
    // fills it, the others wait for the fill and then read it whole.
    constexpr int Children = 3000;
    constexpr int Readers = 4;
    VString code = u"Item {\n"_s;
    for (int i = 0; i < Children; ++i)
        code += u"Rectangle { width: "_s + VString::number(i) + u" }\n"_s;
    code += u"}\n"_s;
    auto env = std::make_shared<DomEnvironment>(
        VList<VString>{u"/nonexistent-scope-builder-test/a"_s},
        DomEnvironment::Option::SingleThreaded | DomEnvironment::Option::NoDependencies,
        DomCreationOption::WithSemantics);
    auto file = std::make_shared<ZelFile>(u"/nonexistent-scope-builder-test/doc/Many.zel"_s, code);
    env->addZelFile(file, AddOption::Overwrite);
    VVERIFY(!file->isPopulated());

    std::latch start(Readers);
    std::vector<vsizetype> seen(Readers, -1);
    std::vector<std::thread> readers;
    for (int r = 0; r < Readers; ++r) {
        readers.emplace_back([&, r] {
            start.arrive_and_wait();
            const ZelObject *root = nullptr;
            const auto &components = std::as_const(*file).components();
            if (const ZelComponent *c = valueFromMultimap(components, VString(), 0);
                c && !c->objects().isEmpty())
                root = &c->objects().first();
            seen[r] = root ? root->children().size() : 0;
        });
    }
    for (std::thread &t : readers)
        t.join();
    for (int r = 0; r < Readers; ++r)
        VCOMPARE(seen[r], vsizetype(Children));
    VVERIFY(file->isPopulated());
}

void TestZelDomScopeAwareBuilder::typeReaderUnknownFile()
{
    auto env = std::make_shared<DomEnvironment>(
        VList<VString>(), DomEnvironment::Option::SingleThreaded, DomCreationOption::WithSemantics);
    const DomEnvironment::TypeReader reader{env, VList<VString>()};
    auto scope = VZelJSScope::create();
    const VString path = u"/nonexistent-scope-builder-test/Bar.zel"_s;
    const VList<DiagnosticMessage> problems = reader(nullptr, path, scope);
    VCOMPARE(problems.size(), vsizetype(1));
    VCOMPARE(problems.first().message,
             u"Could not find file \"/nonexistent-scope-builder-test/Bar.zel\" in the Dom."_s);
    VVERIFY(problems.first().isWarning());
    VCOMPARE(problems.first().loc.offset, vuint32(0));
    VCOMPARE(scope->internalName(), u"Bar"_s);

    // A reader whose environment is gone uses nothing of it.
    DomEnvironment::TypeReader orphan{std::weak_ptr<DomEnvironment>(), VList<VString>()};
    VCOMPARE(orphan(nullptr, path, scope).size(), vsizetype(1));
}

void TestZelDomScopeAwareBuilder::sharedAnalysis()
{
    const auto options = DomEnvironment::Option::SingleThreaded;
    const VList<VString> rootPaths{u"/nonexistent-scope-builder-test/root"_s};
    const VList<VString> childPaths{u"/nonexistent-scope-builder-test/child"_s};
    auto root =
        std::make_shared<DomEnvironment>(rootPaths, options, DomCreationOption::WithSemantics);
    const DomEnvironment::SemanticAnalysis first = root->semanticAnalysis();
    const DomEnvironment::SemanticAnalysis second = root->semanticAnalysis();
    VVERIFY(first.m_importer && first.m_mapper);
    VCOMPARE(first.m_importer.get(), second.m_importer.get());
    VCOMPARE(first.m_mapper.get(), second.m_mapper.get());
    VCOMPARE(first.m_importer->importPaths(), VStringList(rootPaths));

    // A child shares the root's objects and points them at its own paths.
    auto child = std::make_shared<DomEnvironment>(root, childPaths, options,
                                                  DomCreationOption::WithSemantics);
    const DomEnvironment::SemanticAnalysis fromChild = child->semanticAnalysis();
    VCOMPARE(fromChild.m_importer.get(), first.m_importer.get());
    VCOMPARE(first.m_importer->importPaths(), VStringList(childPaths));
    // New search paths of the root reach its importer.
    root->setLoadPaths(rootPaths);
    VCOMPARE(first.m_importer->importPaths(), VStringList(rootPaths));
}

void TestZelDomScopeAwareBuilder::commitRetargetsReader()
{
    // A document added to a child is filled, after the commit, from the
    // base's records: the child may be gone by then.
    const auto options =
        DomEnvironment::Option::SingleThreaded | DomEnvironment::Option::NoDependencies;
    auto base = std::make_shared<DomEnvironment>(VList<VString>(), options,
                                                 DomCreationOption::WithSemantics);
    auto child = std::make_shared<DomEnvironment>(base, VList<VString>(), options,
                                                  DomCreationOption::WithSemantics);
    auto committed = std::make_shared<ZelFile>(u"/nonexistent-scope-builder-test/A.zel"_s,
                                               u"Item { Text {} }"_s);
    auto dropped =
        std::make_shared<ZelFile>(u"/nonexistent-scope-builder-test/B.zel"_s, u"Item {}"_s);
    child->addZelFile(committed, AddOption::Overwrite);
    VVERIFY(child->commitToBase(DomItem(child), nullptr));
    // Added after the commit: its reader still reads for the child.
    child->addZelFile(dropped, AddOption::Overwrite);
    child.reset();

    const VZelJSScopeHandle a = committed->semanticScopeHandle();
    VVERIFY(a.get());
    VVERIFY(committed->isPopulated());
    VCOMPARE(a->baseTypeName(), u"Item"_s);
    VCOMPARE(a->childScopes().size(), vsizetype(1));

    // The reader of the gone child names the scope and fills nothing.
    const VZelJSScopeHandle b = dropped->semanticScopeHandle();
    VVERIFY(b.get());
    VCOMPARE(b->internalName(), u"B"_s);
    VVERIFY(!dropped->isPopulated());
    VVERIFY(b->baseTypeName().isEmpty());
}

void TestZelDomScopeAwareBuilder::commitKeepsReaderOfDocumentWithErrors()
{
    // A document whose syntax error the parser repaired is committed to the
    // base only, not to the valid environment; it is still filled, from the
    // base, when its scope is first needed.
    const auto options =
        DomEnvironment::Option::SingleThreaded | DomEnvironment::Option::NoDependencies;
    auto base = std::make_shared<DomEnvironment>(VList<VString>(), options,
                                                 DomCreationOption::WithSemantics);
    auto valid = std::make_shared<DomEnvironment>(VList<VString>(), options,
                                                  DomCreationOption::WithSemantics);
    auto child = std::make_shared<DomEnvironment>(base, VList<VString>(), options,
                                                  DomCreationOption::WithSemantics);
    auto repaired = std::make_shared<ZelFile>(
        u"/nonexistent-scope-builder-test/Repaired.zel"_s, u"Item {\n    width: 1 +\n}\n"_s,
        VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC), 0, ZelFile::WithParserRecovery);
    auto clean = std::make_shared<ZelFile>(u"/nonexistent-scope-builder-test/Clean.zel"_s,
                                           u"Item { Text {} }"_s);
    VVERIFY(!repaired->isValid());
    child->addZelFile(repaired, AddOption::Overwrite);
    child->addZelFile(clean, AddOption::Overwrite);
    VVERIFY(child->commitToBase(DomItem(child), valid));
    child.reset();

    const VZelJSScopeHandle scope = repaired->semanticScopeHandle();
    VVERIFY(scope.get());
    VVERIFY(repaired->isPopulated());
    VCOMPARE(scope->baseTypeName(), u"Item"_s);
    const VZelJSScopeHandle cleanScope = clean->semanticScopeHandle();
    VVERIFY(cleanScope.get());
    VVERIFY(clean->isPopulated());
    VCOMPARE(cleanScope->childScopes().size(), vsizetype(1));
}

VTEST_MAIN(TestZelDomScopeAwareBuilder)
