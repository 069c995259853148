// The import visitor: the scopes it builds for each construct of a document,
// the lock-step contract with a driving visitor, the failures it logs, and
// documents that are broken, cyclic or nested too deeply.

#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "zelcompilerdocument.h"
#include "zelcompilertestfiles.h"

#include <memory>

using namespace Vyr::StringLiterals;
using namespace VZelJS::AST;

namespace {

// One importer serves the whole process: the local static is created on the first call and then
// handed out to every test that asks for it. State that one test leaves in it, such as warnings,
// is therefore still there for the next. Tests that need other import paths make an importer of
// their own.
std::shared_ptr<VZelJSImporter> installedImporter()
{
    static const auto importer = std::make_shared<VZelJSImporter>(
        VStringList{VString::fromUtf8(VYR_IMPORTS_SOURCE_DIR)}, nullptr);
    return importer;
}

// Returns string literals, so the pointer stays valid for the whole run and the caller need not
// copy it at once. A binding type without a case of its own shows up as "Other" in the facts.
const char *bindingTypeName(VZelSA::BindingType type)
{
    switch (type) {
    case VZelSA::BindingType::BoolLiteral:
        return "Bool";
    case VZelSA::BindingType::NumberLiteral:
        return "Number";
    case VZelSA::BindingType::StringLiteral:
        return "String";
    case VZelSA::BindingType::Null:
        return "Null";
    case VZelSA::BindingType::Script:
        return "Script";
    case VZelSA::BindingType::Object:
        return "Object";
    case VZelSA::BindingType::Interceptor:
        return "Interceptor";
    case VZelSA::BindingType::ValueSource:
        return "ValueSource";
    case VZelSA::BindingType::AttachedProperty:
        return "Attached";
    case VZelSA::BindingType::GroupProperty:
        return "Group";
    default:
        return "Other";
    }
}

// The scope a path leads to from `root`: segments separated by "/", a number
// is that child scope, "@name" the grouped or attached scope of the binding
// "name", "=name" the object of the first own binding "name". Null when the
// path leads nowhere.
VZelJSScope::ConstPtr follow(VZelJSScope::ConstPtr scope, const VString &path)
{
    // SkipEmptyParts makes an empty path yield no segments, so the loop is skipped and the scope
    // passed in comes back unchanged. That is how a fact such as ":base=Item" addresses the
    // document's root.
    for (const VString &segment : path.split(u'/', Vyr::SkipEmptyParts)) {
        // Catches the null that an earlier segment may have left, for instance "@name" on a
        // binding with neither a grouped nor an attached type. When that segment is the last one,
        // the null is returned below instead.
        if (!scope)
            return nullptr;
        if (segment.startsWith(u'@') || segment.startsWith(u'=')) {
            // mid(1) drops the mark, so "@font" looks up "font". The lookup covers the scope's own
            // bindings and not those of its base types.
            const auto bindings = scope->ownPropertyBindings(segment.mid(1));
            if (bindings.isEmpty())
                return nullptr;
            const VZelJSMetaPropertyBinding &b = bindings.constFirst();
            // For "@" a grouped scope is preferred and the attached one is the fallback, so a
            // single notation serves both kinds. A missing target makes `scope` null, which the
            // next round or the caller deals with.
            if (segment.startsWith(u'='))
                scope = b.objectType().data();
            else
                scope = b.groupType().data() ? b.groupType().data() : b.attachedType().data();
            continue;
        }
        // Plain segments are zero-based positions: "1/0" is the first child of the second child.
        // Text that is no number, a negative value and an index past the end all give null, so
        // at() below is called with valid indices only.
        bool ok = false;
        const int index = segment.toInt(&ok);
        if (!ok || index < 0 || index >= scope->childScopes().size())
            return nullptr;
        scope = scope->childScopes().at(index);
    }
    return scope;
}

// One fact of a scope, as text:
//   base, kind, children, module, flags, default, id  (no argument)
//   bindings N  the own bindings of N: "Object,Interceptor"
//   script N    script kind and value type of the first own binding of N
//   index N     the script index of the first own binding of N
//   property N  the type name of property N (own or inherited), "none"
//   methods N   the own methods N: "signal", "implicit", "method"
//   params N    the parameter names of the first own method N
//   js N        the kind of JavaScript name N seen from the scope, "none"
//   enum N      the keys and values of enumeration N: "A=0,B=5"
//   required N  "yes" or "no"
VString fact(const VZelJSScope::ConstPtr &scope, const VString &query)
{
    // A path that leads nowhere becomes readable text instead of a null access. The comparison in
    // scopeFacts() then fails and shows this text as the actual value.
    if (!scope)
        return u"(no scope)"_s;
    // The first blank separates the query word from its argument: "js a" gives `what` "js" and
    // `name` "a". A query without a blank, such as "flags", leaves `name` empty.
    const vsizetype blank = query.indexOf(u' ');
    const VString what = blank < 0 ? query : query.left(blank);
    const VString name = blank < 0 ? VString() : query.mid(blank + 1);
    VStringList parts;
    if (what == u"base"_s)
        return scope->baseTypeName();
    if (what == u"kind"_s)
        return VString::number(int(scope->scopeType()));
    if (what == u"children"_s)
        return VString::number(scope->childScopes().size());
    // The slash is written even when a part is empty, so "HelloModule/" means a scope with a
    // module name but no own module name.
    if (what == u"module"_s)
        return scope->moduleName() + u'/' + scope->ownModuleName();
    if (what == u"default"_s)
        return scope->defaultPropertyName();
    // The location is given as line, column and length. A scope whose document sets no id is
    // expected to read "0:0:0", which buildingAgainReplaces() uses to show that an earlier id is
    // gone.
    if (what == u"id"_s) {
        const auto location = scope->idSourceLocation();
        return VString::number(location.startLine) + u':' + VString::number(location.startColumn) +
               u':' + VString::number(location.length);
    }
    // The order of these checks fixes the order of the words in the result, so an expected value
    // must follow it: "root,singleton,composite", not "singleton,root,composite". A scope with
    // none of the traits gives an empty string.
    if (what == u"flags"_s) {
        if (scope->isFileRootComponent())
            parts << u"root"_s;
        if (scope->isInlineComponent())
            parts << u"inline:"_s + scope->inlineComponentName();
        if (scope->isWrappedInImplicitComponent())
            parts << u"wrapped"_s;
        if (scope->isSingleton())
            parts << u"singleton"_s;
        if (scope->isComposite())
            parts << u"composite"_s;
        if (scope->accessSemantics() == VZelJSScope::AccessSemantics::Value)
            parts << u"value"_s;
        return parts.join(u',');
    }
    // There is one word per binding, so two objects bound to one property read "Object,Object". No
    // binding at all gives an empty string, unlike "script" and "index", which answer "none".
    if (what == u"bindings"_s) {
        for (const auto &binding : scope->ownPropertyBindings(name))
            parts << VString::fromUtf8(bindingTypeName(binding.bindingType()));
        return parts.join(u',');
    }
    // Both queries look at the first own binding and print enum values as plain numbers. "2/1"
    // stands for script kind 2 with script value type 1, so renumbering either enum changes the
    // expected texts in scopeFacts_data().
    if (what == u"script"_s || what == u"index"_s) {
        const auto bindings = scope->ownPropertyBindings(name);
        if (bindings.isEmpty())
            return u"none"_s;
        const auto &b = bindings.constFirst();
        if (what == u"index"_s)
            return VString::number(b.scriptIndex());
        return VString::number(int(b.scriptKind())) + u'/' +
               VString::number(int(b.scriptValueType()));
    }
    // hasProperty() is asked first so that a property that does not exist is told apart from one
    // that exists without a type name, which would give an empty string.
    if (what == u"property"_s)
        return scope->hasProperty(name) ? scope->property(name).typeName() : u"none"_s;
    // Own methods of one name can be of several sorts. A property "count" beside a declared signal
    // "countChanged" gives "implicit,signal": the implicit one comes from the property, the other
    // from the declaration.
    if (what == u"methods"_s) {
        for (const auto &method : scope->ownMethods(name)) {
            if (method.methodType() != VZelJSMetaMethodType::Signal)
                parts << u"method"_s;
            else
                parts << (method.isImplicitChangeSignal() ? u"implicit"_s : u"signal"_s);
        }
        return parts.join(u',');
    }
    if (what == u"params"_s) {
        const auto methods = scope->ownMethods(name);
        return methods.isEmpty() ? u"none"_s : methods.constFirst().parameterNames().join(u',');
    }
    // The identifier is searched from this scope outwards, so a name of an enclosing function is
    // found from a nested block too. Constness is added as a suffix: a `const` reads "2 const", a
    // `let` just "2".
    if (what == u"js"_s) {
        const auto identifier = scope->jsIdentifier(name);
        if (!identifier)
            return u"none"_s;
        return VString::number(int(identifier->kind)) +
               (identifier->isConst ? u" const"_s : VString());
    }
    if (what == u"enum"_s) {
        // Keys and values are two parallel lists matched by position. A key without a value at its
        // position prints -1 rather than reading past the end of the value list.
        const VZelJSMetaEnum e = scope->enumeration(name);
        for (vsizetype i = 0; i < e.keys().size(); ++i)
            parts << e.keys().at(i) + u'=' + VString::number(e.values().value(i, -1));
        return parts.join(u',');
    }
    if (what == u"required"_s)
        return scope->isPropertyRequired(name) ? u"yes"_s : u"no"_s;
    // A misspelt query word ends here, and the fact then fails with this text instead of passing
    // by accident.
    return u"(unknown query)"_s;
}

// A visitor that drives the import visitor the way the DOM's builder does:
// it calls the import visitor's visit and endVisit for every node, walks the
// five list kinds itself, item by item, and records around each call what
// currentScope() was.
class LockStepPair : public Visitor
{
public:
    // The import visitor is borrowed, not owned, and must outlive this object. It should be driven
    // through the pair alone, because the checks compare its current scope before and after each
    // call made here.
    explicit LockStepPair(VZelJSImportVisitor *inner) : m_inner(inner) {}

    struct Violation
    {
        // `node` is the AST class name as the macro spells it. `what` is one of "refused",
        // "children unbalanced" and "scope not left".
        VString node;
        VString what;
    };
    VList<Violation> violations;
    // Kinds of the scopes entered, per node class that entered one.
    VHash<VString, VList<int>> entered;
    // Counts the visits, so that the test can tell a walk without violations from one that hardly
    // visited anything.
    int nodes = 0;

// Each expansion overrides visit and endVisit for one node class. The lambda keeps the static type
// of `node`, so the call picks the import visitor's overload for exactly that class, while the
// shared checks stay in enterNode() and leaveNode(). The class name is turned into text for the
// records.
#define PAIR_HOOKS(Class)                                                                          \
    bool visit(Class *node) override                                                               \
    {                                                                                              \
        return enterNode(node, #Class, [&] { return m_inner->visit(node); });                      \
    }                                                                                              \
    void endVisit(Class *node) override                                                            \
    {                                                                                              \
        leaveNode(#Class, [&] { m_inner->endVisit(node); });                                       \
    }
    VZELJS_AST_NODE_CLASSES(PAIR_HOOKS)
#undef PAIR_HOOKS

    void throwRecursionDepthError() override {}

private:
    // Calls the import visitor and notes its scope before and after. The return value is
    // walkList()'s answer and not the import visitor's own: a refusal is recorded as a violation,
    // and the children are still walked.
    template<class Call> bool enterNode(Node *node, const char *name, Call &&call)
    {
        ++nodes;
        const VZelJSScope::Ptr before = m_inner->currentScope();
        if (!call())
            violations.append({VString::fromUtf8(name), u"refused"_s});
        const VZelJSScope::Ptr inside = m_inner->currentScope();
        // A kind is recorded when the call changed the current scope. Where one visit enters two
        // scopes in a row, such as a grouped scope and then the script's scope, just the innermost
        // is seen here.
        if (inside != before && inside)
            entered[VString::fromUtf8(name)].append(int(inside->scopeType()));
        // The pair must be on the stack before walkList() runs, because that call walks the list
        // items, which push and pop pairs of their own. Pushing afterwards would put this node's
        // pair on top of nothing its children could balance against.
        m_stack.append({before, inside});
        return walkList(node);
    }
    template<class Call> void leaveNode(const char *name, Call &&call)
    {
        // Every enterNode() pushed one pair, so every visit must be followed by its endVisit,
        // including visits that returned false for the list kinds. The innermost open node is the
        // last one on the stack.
        const auto [before, inside] = m_stack.takeLast();
        // Children left what they entered.
        if (m_inner->currentScope() != inside)
            violations.append({VString::fromUtf8(name), u"children unbalanced"_s});
        // endVisit has to bring back the scope from before the visit. A null `before` is exempt:
        // the visitor stays at the document's root after the walk, so a node entered with no
        // current scope cannot return to none.
        call();
        // The node left what it entered.
        if (m_inner->currentScope() != before && before)
            violations.append({VString::fromUtf8(name), u"scope not left"_s});
    }
    // The list kinds whose items the driver hands out one by one.
    bool walkList(Node *node)
    {
        // For the five list kinds the head's visit walks all items by following `next`, and false
        // keeps the AST from walking them a second time. The import visitor thus gets a visit for
        // the head but none for the later list nodes, so whatever it needs from the items it must
        // take at the head.
        switch (node->kind) {
        case Node::Kind_PatternElementList:
            for (auto *it = static_cast<PatternElementList *>(node); it; it = it->next) {
                Node::accept(it->elision, this);
                Node::accept(it->element, this);
            }
            return false;
        case Node::Kind_PatternPropertyList:
            for (auto *it = static_cast<PatternPropertyList *>(node); it; it = it->next)
                Node::accept(it->property, this);
            return false;
        case Node::Kind_FormalParameterList:
            for (auto *it = static_cast<FormalParameterList *>(node); it; it = it->next)
                Node::accept(it->element, this);
            return false;
        case Node::Kind_VariableDeclarationList:
            for (auto *it = static_cast<VariableDeclarationList *>(node); it; it = it->next)
                Node::accept(it->declaration, this);
            return false;
        // The expressions are handed out and the literal text between them is not. For `${a}` that
        // is the one expression `a`.
        case Node::Kind_TemplateLiteral:
            for (auto *it = static_cast<TemplateLiteral *>(node); it; it = it->next)
                Node::accept(it->expression, this);
            return false;
        default:
            return true;
        }
    }

    VZelJSImportVisitor *m_inner;
    // One entry for each node that is open at the moment, innermost last: the scope before its
    // visit and the scope right after it. It is empty again once the walk is complete.
    VList<std::pair<VZelJSScope::Ptr, VZelJSScope::Ptr>> m_stack;
};

} // namespace

// Each data-driven test is a pair of methods: the one ending in _data names the columns and fills
// the rows, and its partner fetches the columns by those same names. Renaming a column means
// changing both. The other tests stand alone.
class TestVZelJSImportVisitor : public VObject
{
    V_OBJECT(TestVZelJSImportVisitor, VObject)

public:
    void scopeFacts_data();
    void scopeFacts();
    void lockStep();
    void locationsAndIndices();
    void cleanDocumentsLogNothing();
    void buildingAgainReplaces();
    void findings_data();
    void findings();
    void suggestionsForUnknownTypes_data();
    void suggestionsForUnknownTypes();
    void repeatedUnknownTypeKeepsItsSuggestion();
    void importFailuresInOrder();
    void cyclesAndMissingFolders();
    void brokenAndDeepDocuments();
    void implicitImportDirectory_data();
    void implicitImportDirectory();

    // The same methods as declared above, in the same order. A new test or data method has to be
    // added to both lists.
    V_META_BEGIN
    V_SLOT(scopeFacts_data)
    V_SLOT(scopeFacts)
    V_SLOT(lockStep)
    V_SLOT(locationsAndIndices)
    V_SLOT(cleanDocumentsLogNothing)
    V_SLOT(buildingAgainReplaces)
    V_SLOT(findings_data)
    V_SLOT(findings)
    V_SLOT(suggestionsForUnknownTypes_data)
    V_SLOT(suggestionsForUnknownTypes)
    V_SLOT(repeatedUnknownTypeKeepsItsSuggestion)
    V_SLOT(importFailuresInOrder)
    V_SLOT(cyclesAndMissingFolders)
    V_SLOT(brokenAndDeepDocuments)
    V_SLOT(implicitImportDirectory_data)
    V_SLOT(implicitImportDirectory)
    V_META_END
};

void TestVZelJSImportVisitor::scopeFacts_data()
{
    // Each fact is "<path>:<query>=<expected>" (see follow() and fact()).
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("facts");

    const VString header = u"import VyrBrisk 2.15\n"_s;
    // Both inner objects are children of the root and also bindings of `data`, hence
    // "Object,Object" next to two children. "0/0" is the Text inside the Rectangle. A plain object
    // has none of the listed flags, so its fact ends right after the equals sign.
    VTest::newRow("root and child objects") << header + u"Item { Rectangle { Text {} } Item {} }"_s
                                            << VStringList{u":base=Item"_s,
                                                           u":kind=2"_s,
                                                           u":flags=root,composite"_s,
                                                           u":children=2"_s,
                                                           u"0:base=Rectangle"_s,
                                                           u"0:flags="_s,
                                                           u"0/0:base=Text"_s,
                                                           u":bindings data=Object,Object"_s,
                                                           u"0:module=HelloModule/"_s};
    // `color` is missing on the qualified Item and present on the qualified Rectangle, which shows
    // that each qualified name led to its own type and not merely to some type.
    VTest::newRow("qualified base types")
        << u"import VyrBrisk 2.15 as VB\nVB.Item { VB.Rectangle {} }"_s
        << VStringList{u":base=VB.Item"_s, u":property color=none"_s, u"0:property color=VColor"_s};
    // Covers own and inherited names together: `width` is not declared in the code and is found
    // through the base type. Each declared property brings an implicit change signal, so the
    // explicit countChanged is the second method of that name. The list property reports the
    // internal name of its element type.
    VTest::newRow("property declarations and change signals")
        << header + u"Item {\n property int count\n property string label: \"x\"\n"
                    u" property var anything\n readonly property list<Item> items\n"
                    u" default property Item content\n"
                    u" signal countChanged(int a, string c)\n}"_s
        << VStringList{u":property count=int"_s,
                       u":property label=VString"_s,
                       u":property anything=VVariant"_s,
                       u":property items=VBriskItem"_s,
                       u":property width=double"_s,
                       u":methods labelChanged=implicit"_s,
                       u":methods countChanged=implicit,signal"_s,
                       u":default=content"_s,
                       u":bindings label=String"_s};
    // The expected numbers show the identifier kinds: 0 for a parameter, 1 for `var`, 2 for `let`.
    // The function has a single scope for parameters and body, so the root has one child and that
    // child has none. Signals open no scope.
    VTest::newRow("signals and methods")
        << header + u"Item {\n signal moved(real dx, real dy)\n signal done\n"
                    u" function f(a, b: int): string { let c = a; var d = b; return c }\n}"_s
        << VStringList{u":methods moved=signal"_s,
                       u":params moved=dx,dy"_s,
                       u":methods done=signal"_s,
                       u":methods f=method"_s,
                       u":params f=a,b"_s,
                       u":children=1"_s,
                       u"0:kind=0"_s,
                       u"0:js a=0"_s,
                       u"0:js c=2"_s,
                       u"0:js d=1"_s,
                       u"0:children=0"_s};
    // Five of the nine bindings are scripts and each opens one scope, hence five children;
    // literals, including the negative number, open none. The value type is 0 for a general
    // expression, 1 for a function or a block with a return value and 2 for `undefined`. Child 1
    // belongs to `height`, and its block is a scope of its own.
    VTest::newRow("literal and script bindings")
        << header + u"Item {\n x: 1; y: -2; visible: true; objectName: \"n\"\n"
                    u" width: parent.width; height: { return 3 }\n z: undefined\n"
                    u" opacity: function() { return 1 }; enabled: ({}).x\n}"_s
        << VStringList{u":bindings x=Number"_s,
                       u":bindings y=Number"_s,
                       u":bindings visible=Bool"_s,
                       u":bindings objectName=String"_s,
                       u":bindings width=Script"_s,
                       u":script width=1/0"_s,
                       u":script height=1/1"_s,
                       u":script z=1/2"_s,
                       u":script opacity=1/1"_s,
                       u":script enabled=1/0"_s,
                       u":children=5"_s,
                       u"0:base=binding"_s,
                       u"1/0:base=block"_s};
    // Script kind 2 marks a handler. Signal parameters appear as identifiers of kind 3 in the
    // handler's scope and are seen from its block as well. For Keys.onPressed the binding sits in
    // the attached scope, while the script's scope is child 3 of the root.
    VTest::newRow("handlers and injected signal parameters")
        << header + u"Item {\n signal hit(int strength)\n onHit: { let s = strength }\n"
                    u" onXChanged: x\n Keys.onPressed: { event.accepted = true }\n}"_s
        << VStringList{u":script onHit=2/1"_s,    u":script onXChanged=2/0"_s,
                       u"0:base=changeHandler"_s, u"0:js strength=3"_s,
                       u"0/0:base=block"_s,       u"0/0:js s=2"_s,
                       u"0/0:js strength=3"_s,    u":bindings Keys=Attached"_s,
                       u"@Keys:kind=4"_s,         u"@Keys:script onPressed=2/1"_s,
                       u"3:base=changeHandler"_s, u"3/0:js event=3"_s};
    // Dotted and block notation meet in one grouped scope: `font { ... }` and the later
    // `font.family` give a single Group binding with three bindings inside. The grouped scope has
    // the property's type as base, which is why `leftMargin` can be looked up on it.
    VTest::newRow("grouped bindings, dotted and as a block")
        << header + u"Text {\n anchors.left: parent.left; anchors.leftMargin: 10\n"
                    u" font { pixelSize: 12; bold: true }\n font.family: \"f\"\n}"_s
        << VStringList{u":bindings anchors=Group"_s,
                       u"@anchors:kind=3"_s,
                       u"@anchors:base=VBriskAnchors"_s,
                       u"@anchors:bindings left=Script"_s,
                       u"@anchors:bindings leftMargin=Number"_s,
                       u"@anchors:property leftMargin=double"_s,
                       u":bindings font=Group"_s,
                       u"@font:flags=value"_s,
                       u"@font:bindings pixelSize=Number"_s,
                       u"@font:bindings bold=Bool"_s,
                       u"@font:bindings family=String"_s};
    // Several bindings with the same attached type share one attached scope, so `Keys` and
    // `Component` each show one binding. An array without object definitions, such as `[parent]`,
    // counts as a script.
    VTest::newRow("attached bindings")
        << header + u"Item {\n Keys.enabled: true; Keys.forwardTo: [parent]\n"
                    u" ListView.onAdd: 1\n Component.onCompleted: x = 1\n"
                    u" Component.onDestruction: x = 2\n}"_s
        << VStringList{u":bindings Keys=Attached"_s,
                       u"@Keys:base=VBriskKeysAttached"_s,
                       u"@Keys:bindings enabled=Bool"_s,
                       u"@Keys:bindings forwardTo=Script"_s,
                       u"@Keys:property priority=Priority"_s,
                       u":bindings Component=Attached"_s,
                       u"@Component:script onCompleted=2/0"_s,
                       u"@Component:script onDestruction=2/0"_s,
                       u"@ListView:base=VBriskListViewAttached"_s};
    // `other.x` comes before the object that carries the id, so the name cannot be resolved at the
    // point where it is read. The binding must still end up as a group with its content kept.
    VTest::newRow("an id used as a group is deferred")
        << header + u"Item {\n other.x: 3\n Item { id: other }\n}"_s
        << VStringList{u":bindings other=Group"_s, u"@other:bindings x=Number"_s};
    // An object and an interceptor can sit on one property side by side and are kept in source
    // order. An array of objects gives one Object binding per element, and "=states" follows the
    // first of them.
    VTest::newRow("object, array, interceptor and value-source bindings")
        << header + u"Item {\n property Item p: Item {}\n Behavior on p { }\n"
                    u" NumberAnimation on x { }\n states: [ State {}, State {} ]\n"
                    u" transitions: Transition {}\n}"_s
        << VStringList{u":bindings p=Object,Interceptor"_s, u":bindings x=ValueSource"_s,
                       u":bindings states=Object,Object"_s, u"=states:base=State"_s,
                       u":bindings transitions=Object"_s};
    // The object bound directly to a Component property is wrapped; what it contains is not, as
    // "1/0/0" shows. Child 0 is the value of `c`, child 1 the ListView, children 2 and 3 the list
    // elements and child 4 the object of the ordinary property.
    VTest::newRow("objects wrapped in implicit components")
        << header + u"Item {\n property Component c: Item {}\n"
                    u" ListView { delegate: Item { Item {} } }\n"
                    u" property list<Component> cs: [ Item {}, Item {} ]\n"
                    u" property Item plain: Item {}\n}"_s
        << VStringList{u"0:flags=wrapped"_s, u"1:flags="_s,        u"1/0:flags=wrapped"_s,
                       u"1/0/0:flags="_s,    u"2:flags=wrapped"_s, u"3:flags=wrapped"_s,
                       u"4:flags="_s};
    // The component is child 1, between the objects written before and after it. The last object
    // gets `z2` from the component and `color` from the component's own base, so both steps of the
    // base chain have to work. The own module name is set on the component and not on the objects
    // inside or beside it.
    VTest::newRow("inline components")
        << header + u"Item {\n Item {}\n component Inner: Rectangle { property int z2; Item {} }\n"
                    u" Inner {}\n}"_s
        << VStringList{u":children=3"_s,
                       u"1:flags=inline:Inner,composite"_s,
                       u"1:base=Rectangle"_s,
                       u"1:module=HelloModule/HelloModule"_s,
                       u"1/0:module=HelloModule/"_s,
                       u"0:module=HelloModule/"_s,
                       u"2:base=Inner"_s,
                       u"2:property z2=int"_s,
                       u"2:property color=VColor"_s};
    // A key without a value continues from the one before: Off is 0, On is set to 5, so Auto
    // becomes 6. An enumeration without keys gives an empty text.
    VTest::newRow("enumerations")
        << header + u"Item {\n enum Mode { Off, On = 5, Auto }\n enum Empty {}\n}"_s
        << VStringList{u":enum Mode=Off=0,On=5,Auto=6"_s, u":enum Empty="_s};
    // `required b` marks a property declared on an earlier line. The aliases to `inner` are
    // written before the object with that id, so they can be resolved only once the whole object
    // is known. An alias to an id alone takes the object's type, one to a property the property's
    // type.
    VTest::newRow("required properties and aliases")
        << header + u"Item {\n id: top\n required property int a\n property int b\n required b\n"
                    u" required property alias sameScopeAlias: top.b\n"
                    u" property alias innerScopeAlias: inner.x\n required innerScopeAlias\n"
                    u" property alias whole: inner\n"
                    u" Item { id: inner }\n}"_s
        << VStringList{u":required a=yes"_s,
                       u":required b=yes"_s,
                       u":required width=no"_s,
                       u":required sameScopeAlias=yes"_s,
                       u":required innerScopeAlias=yes"_s,
                       u":property sameScopeAlias=int"_s,
                       u":property innerScopeAlias=double"_s,
                       u":property whole=Item"_s};
    // Destructured and rest parameters count as parameters (0). `var` names inside loops rise to
    // the function, so `v` and `w` are found from "0", while the loop's `let i` is not. The
    // children follow the statements: for, two forEach, the while body, the try body, catch, case,
    // class, arrow. The class name itself belongs to the enclosing function.
    VTest::newRow("JavaScript blocks and their names")
        << header + u"Item {\n function f(p, {q, r: [s]}, ...rest) {\n"
                    u"  for (let i = 0; i < 2; ++i) { const k = i }\n"
                    u"  for (const [a1, a2] of []) {}\n  for (var v in {}) {}\n"
                    u"  while (p) { var w }\n  try {} catch (e) { let t }\n"
                    u"  switch (p) { case 1: let u }\n  class C {}\n"
                    u"  let g = (m) => m\n }\n}"_s
        << VStringList{u"0:js p=0"_s,         u"0:js q=0"_s,          u"0:js s=0"_s,
                       u"0:js rest=0"_s,      u"0:js v=1"_s,          u"0:js w=1"_s,
                       u"0:js C=2"_s,         u"0:js g=2"_s,          u"0:js i=none"_s,
                       u"0/0:base=for"_s,     u"0/0:js i=2"_s,        u"0/0/0:js k=2 const"_s,
                       u"0/1:base=forEach"_s, u"0/1:js a2=2 const"_s, u"0/3:base=block"_s,
                       u"0/3:js w=1"_s,       u"0/5:base=catch"_s,    u"0/5:js e=2"_s,
                       u"0/5/0:js t=2"_s,     u"0/6:base=case"_s,     u"0/6:js u=2"_s,
                       u"0/7:base=class"_s,   u"0/8:base=arrow"_s,    u"0/8:js m=0"_s};
    VTest::newRow("pragmas") << u"pragma Singleton\npragma ComponentBehavior: Bound\n"_s + header +
                                    u"Item {}"_s
                             << VStringList{u":flags=root,singleton,composite"_s};
}

void TestVZelJSImportVisitor::scopeFacts()
{
    VFETCH(VString, code);
    VFETCH(VStringList, facts);
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    auto importer = installedImporter();
    const auto built = buildDocument(importer.get(), code, dir.path() + u"/Doc.zel"_s);
    // Parse errors are checked first, so a mistake in a row's code is reported as such and not as
    // a puzzling wrong fact.
    VCOMPARE(built->parseErrors, VStringList());
    for (const VString &f : facts) {
        // The path ends at the first colon and the query at the first equals sign after it. So
        // "=states:base=State" keeps the equals sign in its path, and ":enum
        // Mode=Off=0,On=5,Auto=6" keeps those in its expected value. A path must not contain a
        // colon.
        const vsizetype colon = f.indexOf(u':');
        const vsizetype equals = f.indexOf(u'=', colon);
        VVERIFY2(colon >= 0 && equals > colon, f.toUtf8().constData());
        const VString path = f.left(colon);
        const VString query = f.mid(colon + 1, equals - colon - 1);
        const VString expected = f.mid(equals + 1);
        const VString actual = fact(follow(built->root(), path), query);
        VVERIFY2(actual == expected, (f + u" (got \""_s + actual + u"\")"_s).toUtf8().constData());
    }
}

// Parses by hand instead of through buildDocument(), because the tree has to be given to the
// LockStepPair, which then drives the import visitor.
void TestVZelJSImportVisitor::lockStep()
{
    // A document with every construct that opens a scope.
    const VString code =
        u"import VyrBrisk 2.15\nItem {\n property int a: 1 + 2\n"
        u" property var f: function (x, y) { return x }\n"
        u" signal s(int p)\n function m(q) { for (let i of []) { with (q) {} } }\n"
        u" onS: { try {} catch (e) {} switch (p) { case 1: break } }\n"
        u" anchors.left: parent.left\n font { pixelSize: a }\n Keys.onPressed: event\n"
        u" component C: Item { width: `${a}` }\n"
        u" Item { property var g: (class K { m() {} }); property var h: ([u, v]) => u }\n}\n"_s;
    // The engine is declared first because lexer and parser hold a pointer to it, and locals are
    // destroyed in reverse order.
    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    lexer.setCode(code, 1, true);
    VZelJS::Parser parser(&engine);
    VVERIFY2(parser.parse(),
             (parser.errorMessage() + u" at line "_s + VString::number(parser.errorLineNumber()))
                 .toUtf8()
                 .constData());

    auto importer = installedImporter();
    VZelJSLogger logger;
    logger.setSilent(true);
    auto target = VZelJSScope::create();
    VZelJSImportVisitor visitor(target, importer.get(), &logger);
    LockStepPair pair(&visitor);
    // The tree accepts the pair and not the visitor itself. From here the import visitor sees just
    // the calls that the pair passes on.
    parser.ast()->accept(&pair);

    VStringList violations;
    for (const auto &violation : pair.violations)
        violations << violation.node + u": "_s + violation.what;
    VCOMPARE(violations, VStringList());
    // An empty list of violations would also result from a walk that stopped near the top, so a
    // minimum number of visits is demanded.
    VVERIFY(pair.nodes > 100);
    // After the walk the visitor stands at the root again.
    VCOMPARE(visitor.currentScope(), target);
    VCOMPARE(visitor.result(), target);
    // Which handlers entered scopes, and of which kinds.
    VCOMPARE(pair.entered.value(u"UiProgram"_s), VList<int>{2});
    // The document has four object definitions and two of them enter a scope here: `font { ... }`
    // as a grouped scope (3), then the last Item (2). The root object's scope is entered by the
    // program node and that of the component's Item by the inline component, so neither is opened
    // twice.
    VCOMPARE(pair.entered.value(u"UiObjectDefinition"_s), (VList<int>{3, 2}));
    VCOMPARE(pair.entered.value(u"UiInlineComponent"_s), VList<int>{2});
    // One function scope each for the scripts of `a`, `f`, `g` and `h`. The signal is a public
    // member too and adds nothing.
    VCOMPARE(pair.entered.value(u"UiPublicMember"_s), (VList<int>{0, 0, 0, 0}));
    // The five are onS, anchors.left, pixelSize, Keys.onPressed and the template literal bound to
    // `width`. For the dotted names the innermost scope is recorded, which is the script's and not
    // the grouped or attached one.
    VCOMPARE(pair.entered.value(u"UiScriptBinding"_s), (VList<int>{0, 0, 0, 0, 0}));
    // The function bound to `f`, the method in class K and the arrow function, in the order of the
    // walk.
    VCOMPARE(pair.entered.value(u"FunctionExpression"_s), (VList<int>{0, 0, 0}));
    VCOMPARE(pair.entered.value(u"FunctionDeclaration"_s), VList<int>{0});
    VCOMPARE(pair.entered.value(u"ForEachStatement"_s), VList<int>{1});
    VCOMPARE(pair.entered.value(u"WithStatement"_s), VList<int>{1});
    VCOMPARE(pair.entered.value(u"Catch"_s), VList<int>{1});
    VCOMPARE(pair.entered.value(u"CaseBlock"_s), VList<int>{1});
    VCOMPARE(pair.entered.value(u"ClassExpression"_s), VList<int>{1});
    VVERIFY(!pair.entered.contains(u"UiPragma"_s));
    VVERIFY(!pair.entered.contains(u"FormalParameterList"_s));
    VVERIFY(!pair.entered.contains(u"UiArrayBinding"_s));
    // Names declared from list heads reach every item of the list.
    const VZelJSScope::Ptr function = target->childScopes().at(1)->childScopes().at(0);
    // Child 0 of the root holds the script `1 + 2`, child 1 the script of `f`, and the first child
    // there is the function. Finding `y` matters most: it is the second item, for which the import
    // visitor gets no list visit.
    VVERIFY(function->ownJSIdentifier(u"x"_s).has_value());
    VVERIFY(function->ownJSIdentifier(u"y"_s).has_value());
}

void TestVZelJSImportVisitor::locationsAndIndices()
{
    // Lines of the methods and signals, their columns 5.
    const VString code = u"import VyrBrisk 2.15\n"
                         u"Item {\n"
                         u"    id: theRootItem\n"
                         u"    function f1() { }\n"
                         u"    function f6(a,\n"
                         u"                b) {\n"
                         u"    }\n"
                         u"    signal s1()\n"
                         u"    signal s3(int a, int b)\n"
                         u"    x: f1()\n"
                         u"    anchors.left: parent.left\n"
                         u"    Item { y: 2; height: y; function g() {} }\n"
                         u"}\n"_s;
    auto importer = installedImporter();
    VTemporaryDir dir;
    const auto built = buildDocument(importer.get(), code, dir.path() + u"/Loc.zel"_s);
    const auto root = built->root();
    // Puts line, column and length in one list, so a single comparison covers all three and a
    // failure shows them together.
    const auto location = [](const VZelJSMetaMethod &m) {
        const auto l = m.sourceLocation();
        return VList<vuint32>{l.startLine, l.startColumn, l.length};
    };
    // "function f1() { }" has 17 characters. For f6 the length spans three lines including the
    // line breaks: 14 + 1 + 20 + 1 + 5 = 41.
    VCOMPARE(location(root->ownMethods(u"f1"_s).constFirst()), (VList<vuint32>{4, 5, 17}));
    VCOMPARE(location(root->ownMethods(u"f6"_s).constFirst()), (VList<vuint32>{5, 5, 41}));
    VCOMPARE(location(root->ownMethods(u"s1"_s).constFirst()), (VList<vuint32>{8, 5, 11}));
    VCOMPARE(location(root->ownMethods(u"s3"_s).constFirst()), (VList<vuint32>{9, 5, 23}));
    VCOMPARE(root->idSourceLocation().startLine, vuint32(3));
    // The location covers the id's value and not the `id:` before it: four blanks and "id: " take
    // eight columns, so the value starts at column 9 and has 11 characters.
    VCOMPARE(root->idSourceLocation().startColumn, vuint32(9));
    VCOMPARE(root->idSourceLocation().length, vuint32(11));
    VCOMPARE(root->sourceLocation().startLine, vuint32(2));
    // The length 4 is the word "Item": an object's location is its type name, not its whole body.
    VCOMPARE(root->sourceLocation().length, vuint32(4));

    // Relative indices: methods and script bindings of one scope in source
    // order; signals and literals have none. Absolute: scopes in pre-order.
    VCOMPARE(root->ownMethods(u"f1"_s).constFirst().jsFunctionIndex(), 0);
    VCOMPARE(root->ownMethods(u"f6"_s).constFirst().jsFunctionIndex(), 1);
    VCOMPARE(root->ownMethods(u"s1"_s).constFirst().jsFunctionIndex(), -1);
    // f1 and f6 take 0 and 1, so the script of `x` gets 2. `anchors.left` does not continue this
    // count, since it belongs to the grouped scope, which starts again at 0.
    VCOMPARE(root->ownPropertyBindings(u"x"_s).constFirst().scriptIndex(), 2);
    VCOMPARE(root->ownRuntimeFunctionIndices(), (VList<int>{0, 1, 2}));
    const auto anchors = follow(root, u"@anchors"_s);
    VCOMPARE(anchors->ownPropertyBindings(u"left"_s).constFirst().scriptIndex(), 0);
    // The nested Item is the first binding of the default property `data`, which reaches it
    // without knowing how many scopes the scripts before it opened.
    const auto child = follow(root, u"=data"_s);
    VCOMPARE(child->ownPropertyBindings(u"y"_s).constFirst().scriptIndex(), -1);
    VCOMPARE(child->ownPropertyBindings(u"height"_s).constFirst().scriptIndex(), 0);
    VCOMPARE(child->ownMethods(u"g"_s).constFirst().jsFunctionIndex(), 1);
    // Pre-order: root (3), the functions of f1, f6 and x (none), the grouped
    // scope (1) and its script's scope, then the child (2).
    VCOMPARE(anchors->ownRuntimeFunctionIndex(0), 3);
    // The root uses 0 to 2 and the grouped scope 3, so the child's `height` and `g` become 4 and
    // 5. The child has relative indices 0 and 1; asking for 2 gives -1.
    VCOMPARE(child->ownRuntimeFunctionIndices(), (VList<int>{4, 5}));
    VCOMPARE(child->ownRuntimeFunctionIndex(2), -1);
}

void TestVZelJSImportVisitor::cleanDocumentsLogNothing()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    // The document reaches this type through the folder import and the script through its
    // qualifier. Both files must exist before the document is built.
    write(dir.path() + u"/Base.zel"_s, "import VyrBrisk\nRectangle { property int extra }\n");
    write(dir.path() + u"/lib.js"_s, "function helper(a) { return a }\nvar counter = 1\n");
    const VString code =
        u"import VyrBrisk 2.15\nimport VyrBrisk.Controls as C\nimport \".\"\n"
        u"import \"lib.js\" as Lib\n"
        u"Base {\n extra: Lib.helper(2)\n C.Button {}\n Text { font.bold: true }\n}\n"_s;
    auto importer = installedImporter();
    const auto built = buildDocument(importer.get(), code, dir.path() + u"/Main.zel"_s);
    // Compared with an empty list rather than tested for emptiness, so a failure can show which
    // messages came up.
    VCOMPARE(built->messages(), VStringList());
    const auto root = built->root();
    VVERIFY(root && root->baseType());
    VCOMPARE(root->baseType()->filePath(), dir.path() + u"/Base.zel"_s);
    VCOMPARE(root->property(u"extra"_s).typeName(), u"int"_s);
    // A qualified script import is looked up like a type. Its functions are methods of that scope
    // and its variables are JavaScript identifiers.
    const auto script = built->resolver->typeForName(u"Lib"_s);
    VVERIFY(script != nullptr);
    VVERIFY(script->hasOwnMethod(u"helper"_s));
    VVERIFY(script->ownJSIdentifier(u"counter"_s).has_value());
    // Imports with a qualifier are listed in source order; the two without one do not appear.
    VCOMPARE(built->resolver->seenModuleQualifiers(), (VStringList{u"C"_s, u"Lib"_s}));
}

void TestVZelJSImportVisitor::buildingAgainReplaces()
{
    // A document read again (the DOM may fill a document twice) is built
    // afresh into the same scope: nothing doubles, nothing of the first
    // text stays.
    auto importer = installedImporter();
    auto target = VZelJSScope::create();
    // Set before the first walk and checked after the second: what the owner of the scope put
    // there must survive the clearing of what the walks built.
    target->setOwnModuleName(u"Mod"_s);
    // Engine, parser and tree are gone when the lambda returns, while `target` lives on. The facts
    // are thus read without the tree they came from, and the second text has nothing of the first
    // to lean on but the scope itself.
    const auto walk = [&](const VString &code) {
        VZelJS::Engine engine;
        VZelJS::Lexer lexer(&engine);
        lexer.setCode(code, 1, true);
        VZelJS::Parser parser(&engine);
        VVERIFY(parser.parse());
        VZelJSImportVisitor visitor(target, importer.get(), nullptr);
        parser.ast()->accept(&visitor);
    };
    walk(u"import VyrBrisk\nItem { id: a; property int p; x: p + 1; Item {} }"_s);
    walk(u"import VyrBrisk\nRectangle { property int q; x: q; Item {} }"_s);
    VCOMPARE(fact(target, u"base"_s), u"Rectangle"_s);
    // The script scope of `x` and the inner Item. If the first walk's scopes had stayed, there
    // would be four.
    VCOMPARE(fact(target, u"children"_s), u"2"_s);
    VCOMPARE(fact(target, u"bindings x"_s), u"Script"_s);
    VCOMPARE(fact(target, u"property p"_s), u"none"_s);
    // The implicit change signal has to disappear together with its property, otherwise a later
    // document would inherit a signal nobody declares.
    VCOMPARE(fact(target, u"methods pChanged"_s), VString());
    VCOMPARE(fact(target, u"id"_s), u"0:0:0"_s);
    VCOMPARE(target->ownRuntimeFunctionIndices(), VList<int>{0});
    VCOMPARE(target->ownModuleName(), u"Mod"_s);
}

void TestVZelJSImportVisitor::findings_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("messages");

    const VString header = u"import VyrBrisk 2.15\n"_s;
    // `Mode` is an enumeration of the document itself and `Text.HAlignment` one of a known type,
    // so neither is reported. `Text.Nothing` has a known first part and is still reported under
    // its full name.
    VTest::newRow("unknown types")
        << header + u"Item {\n Missing {}\n property Unknown u\n enum Mode { A }\n"
                    u" property Mode m\n property Text.HAlignment h\n property Text.Nothing n\n}"_s
        << VStringList{u"Missing was not found. Did you add all imports and dependencies?"_s,
                       u"Unknown was not found. Did you add all imports and dependencies?"_s,
                       u"Text.Nothing was not found. Did you add all imports and dependencies?"_s};
    // The id `myHello` belongs to the surrounding document, and an inline component does not see
    // ids from outside. The second alias points to an id inside the component and gives no
    // message.
    VTest::newRow("alias to an id outside the inline component")
        << header + u"Item {\n id: myHello\n component IC: Item {\n"
                    u"  property alias myHello: myHello.x\n  property alias ok: inner.x\n"
                    u"  Item { id: inner }\n }\n}"_s
        << VStringList{u"Cannot resolve alias \"myHello\""_s};
    // `b` refers to `a`, which is itself unresolved, so one wrong name gives a message for each
    // alias of the chain.
    VTest::newRow("alias to a property that does not exist")
        << header + u"Item {\n id: r\n property alias a: r.nothing\n property alias b: a\n}"_s
        << VStringList{u"Cannot resolve alias \"a\""_s, u"Cannot resolve alias \"b\""_s};
    VTest::newRow("signal beside a property's change signal")
        << header + u"Item {\n property int p\n signal pChanged(int a, int c)\n}"_s
        << VStringList{u"Duplicated signal name \"pChanged\"."_s};
    // The same clash as in the row above with the two declarations swapped. The message depends on
    // which comes first; here the property is the latecomer and is named as well.
    VTest::newRow("signal declared before the property")
        << header + u"Item {\n signal pChanged\n property int p\n}"_s
        << VStringList{
               u"Signal \"pChanged\" conflicts with the change signal of property \"p\"."_s};
    // A duplicate is reported where the second declaration is met. The second `id: a` stands in
    // the last object, so its message follows that of the property although the first `id` opens
    // the document.
    VTest::newRow("duplicated ids and properties")
        << header + u"Item {\n id: a\n property int p\n property int p\n Item { id: a }\n}"_s
        << VStringList{u"Duplicated property name \"p\"."_s,
                       u"Found a duplicated id. id a was first declared elsewhere"_s};
    VTest::newRow("attached name without attached type")
        << header + u"Item {\n Rectangle.x: 1\n}"_s
        << VStringList{u"Rectangle has no attached properties"_s};
}

void TestVZelJSImportVisitor::findings()
{
    VFETCH(VString, code);
    VFETCH(VStringList, messages);
    VTemporaryDir dir;
    auto importer = installedImporter();
    const auto built = buildDocument(importer.get(), code, dir.path() + u"/Doc.zel"_s);
    VCOMPARE(built->parseErrors, VStringList());
    // The whole list is compared, so an extra message or a changed order fails the row too.
    VCOMPARE(built->messages(), messages);
    // The scopes are still built.
    VVERIFY(built->root()->baseType() != nullptr);
}

void TestVZelJSImportVisitor::suggestionsForUnknownTypes_data()
{
    VTest::addColumn<VString>("written");
    VTest::addColumn<VString>("suggested"); // empty: no suggestion

    VTest::newRow("two edits") << u"MyComponent"_s << u"Component"_s;
    VTest::newRow("one letter off") << u"Rectangel"_s << u"Rectangle"_s;
    VTest::newRow("letters swapped") << u"ListVeiw"_s << u"ListView"_s;
    // Two names equally near (two edits from ListModel and from ListView):
    // the first in code-unit order is taken, whatever order the known types
    // are held in.
    VTest::newRow("tie, swapped letters") << u"ListMoew"_s << u"ListModel"_s;
    // "ListMiel" becomes "ListModel" by changing "i" to "o" and adding "d", and "ListView" by
    // changing "M" to "V" and "l" to "w". Both take two edits, and "M" sorts before "V".
    VTest::newRow("tie, letters changed") << u"ListMiel"_s << u"ListModel"_s;
    VTest::newRow("too far") << u"Frobnicator"_s << VString();
    // Two edits away, however short the name: "X" replaced, "r" added.
    VTest::newRow("short name two edits away") << u"Xy"_s << u"Vyr"_s;
    // Dropping the second "e", turning "2" into "e" and dropping "x" leads to "Rectangle". That is
    // one edit more than the two that the rows above still accept.
    VTest::newRow("three edits away") << u"Rectangel2x"_s << VString();
}

void TestVZelJSImportVisitor::suggestionsForUnknownTypes()
{
    VFETCH(VString, written);
    VFETCH(VString, suggested);
    VTemporaryDir dir;
    auto importer = installedImporter();
    const auto built =
        buildDocument(importer.get(), u"import VyrBrisk 2.15\nItem {\n "_s + written + u" {}\n}"_s,
                      dir.path() + u"/Doc.zel"_s);
    // The message text is the same with and without a suggestion; the suggestion travels beside it
    // in `fixSuggestion`.
    VCOMPARE(built->messages(),
             VStringList{written + u" was not found. Did you add all imports and dependencies?"_s});
    const auto &message = built->logger.messages().constFirst();
    VCOMPARE(message.loc.startLine, vuint32(3));
    VCOMPARE(message.loc.length, vuint32(written.size()));
    VCOMPARE(message.fixSuggestion.has_value(), !suggested.isEmpty());
    if (message.fixSuggestion) {
        VCOMPARE(message.fixSuggestion->description(), u"Did you mean \""_s + suggested + u"\"?"_s);
        VCOMPARE(message.fixSuggestion->replacement(), suggested);
        VCOMPARE(message.fixSuggestion->location().startLine, vuint32(3));
    }
}

void TestVZelJSImportVisitor::repeatedUnknownTypeKeepsItsSuggestion()
{
    // Every use of a misspelt name is reported with the suggestion, the
    // answer for a later use coming from the earlier one.
    VTemporaryDir dir;
    auto importer = installedImporter();
    const auto built = buildDocument(
        importer.get(),
        u"import VyrBrisk 2.15\nItem {\n Rectangel {}\n ListVeiw {}\n Rectangel {}\n}"_s,
        dir.path() + u"/Doc.zel"_s);
    const auto &messages = built->logger.messages();
    VCOMPARE(messages.size(), vsizetype(3));
    // The second name sits between two uses of the first, so a remembered answer must belong to
    // its own name and not simply be the latest one given.
    const VString expected[] = {u"Rectangle"_s, u"ListView"_s, u"Rectangle"_s};
    for (vsizetype i = 0; i < messages.size(); ++i) {
        VVERIFY(messages.at(i).fixSuggestion.has_value());
        VCOMPARE(messages.at(i).fixSuggestion->replacement(), expected[i]);
        VCOMPARE(messages.at(i).loc.startLine, vuint32(3 + i));
    }
}

void TestVZelJSImportVisitor::importFailuresInOrder()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    // A folder named like a module, without zeldir, is no module.
    write(dir.path() + u"/imports/AnotherModule/types.zeltypes"_s, "Module {}\n");
    // An importer of its own, because this test needs extra search paths. One of them does not
    // exist; it produces no message, as the exact list below shows.
    auto importer = std::make_shared<VZelJSImporter>(
        VStringList{VString::fromUtf8(VYR_IMPORTS_SOURCE_DIR), dir.path() + u"/imports"_s,
                    dir.path() + u"/missing-path"_s},
        nullptr);
    const VString code = u"import SomeModule\nimport VyrBrisk\nimport AnotherModule 1.0 as A\n"
                         u"import \"nowhere\"\nItem {}\n"_s;
    const auto built = buildDocument(importer.get(), code, dir.path() + u"/Doc.zel"_s);
    // Each module that fails gives a heading and a reason, the folder a single message, all in the
    // order of the import statements. VyrBrisk stands between the failures and adds nothing.
    VCOMPARE(built->messages(),
             (VStringList{u"Warnings occurred while importing module \"SomeModule\":"_s,
                          u"Failed to import SomeModule. Are your import paths set up properly?"_s,
                          u"Warnings occurred while importing module \"AnotherModule\":"_s,
                          u"Failed to import AnotherModule. Are your import paths set up "
                          u"properly?"_s,
                          u"Directory \"nowhere\" does not exist"_s}));
    for (const auto &message : built->logger.messages()) {
        VCOMPARE(message.id, u"import"_s);
        VCOMPARE(message.type, VtWarningMsg);
    }
    // Located at the import's URI: lines 1 and 3.
    VCOMPARE(built->logger.messages().at(0).loc.startLine, vuint32(1));
    // Messages 0 and 1 belong to the first failed module, so the second one starts at index 2.
    VCOMPARE(built->logger.messages().at(2).loc.startLine, vuint32(3));
    // The problems went to the document, not to the importer.
    VVERIFY(importer->takeWarnings().isEmpty());
    // Failed imports must not stop the ones after them: Item comes from VyrBrisk, which is
    // imported after the first failure.
    VVERIFY(built->root()->baseType() != nullptr);
}

void TestVZelJSImportVisitor::cyclesAndMissingFolders()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString root = dir.path();
    // Two modules importing each other, each with a document type.
    write(root + u"/imports/Ping/zeldir"_s, "module Ping\nimport Pong\nPingType 1.0 Ping.zel\n");
    // Ping.zel is based on PongType and Pong.zel on PingType, so the modules form a loop through
    // their imports and the types form another through their bases.
    write(root + u"/imports/Ping/Ping.zel"_s, "import Pong\nPongType { property int ping }\n");
    write(root + u"/imports/Pong/zeldir"_s, "module Pong\nimport Ping\nPongType 1.0 Pong.zel\n");
    write(root + u"/imports/Pong/Pong.zel"_s, "import Ping\nPingType { property int pong }\n");
    // A document importing its own folder and naming itself.
    write(root + u"/app/Self.zel"_s, "import \".\"\nSelf { }\n");
    write(root + u"/app/A.zel"_s, "import \".\"\nB { property int a }\n");
    write(root + u"/app/B.zel"_s, "A { property int b }\n");

    auto importer = std::make_shared<VZelJSImporter>(VStringList{root + u"/imports"_s}, nullptr);
    const auto ping = importer->importModule(u"Ping"_s);
    // PongType is visible in Ping because Ping's zeldir imports Pong.
    VVERIFY(ping.hasType(u"PingType"_s) && ping.hasType(u"PongType"_s));
    const auto pingType = ping.type(u"PingType"_s).scope;
    // The base chain is cut where it would close; lookups end.
    VVERIFY(pingType && pingType->baseType() != nullptr);
    VVERIFY(pingType->hasProperty(u"ping"_s));
    // A name that exists nowhere makes the lookup go through the entire base chain, so this call
    // would not come back if the chain were closed to a ring.
    VVERIFY(!pingType->hasProperty(u"nothing"_s));
    // Ping.zel was asked for first and has Pong.zel as base; the step from there back to Ping is
    // the one left out.
    VVERIFY(pingType->baseType()->baseType() == nullptr);

    const auto self = importer->importFile(root + u"/app/Self.zel"_s);
    VVERIFY(self->baseType() == nullptr);
    const auto a = importer->importFile(root + u"/app/A.zel"_s);
    // A has B as base and takes `b` from it, while B's way back to A is cut. Which end is cut
    // depends on the file imported first, and the warning below names B accordingly.
    VVERIFY(a->hasProperty(u"a"_s) && a->hasProperty(u"b"_s));
    VVERIFY(!a->hasProperty(u"c"_s));
    VStringList texts;
    for (const auto &message : importer->takeWarnings())
        texts << message.message;
    VVERIFY2(texts.contains(u"The base type Self of Self leads back to it"_s),
             texts.join(u" | "_s).toUtf8().constData());
    VVERIFY(texts.contains(u"The base type A of B leads back to it"_s));

    // An object of the document's own type inside it (and inside one of its
    // objects) has the document as base, and the document still goes away
    // with its last owner: the base does not keep it alive.
    std::weak_ptr<VZelJSScope> ownRoot;
    {
        // The document is named Own.zel, so `Own` inside it means the document itself. It appears
        // once directly and once a level deeper, because either place could close an ownership
        // ring.
        const auto own = buildDocument(importer.get(), u"Item { Own { }\n Item { Own { } } }\n"_s,
                                       root + u"/app/Own.zel"_s);
        const auto document = own->root();
        VVERIFY(document);
        // Assigning to the weak pointer adds no owner. `own` and `document` both end with this
        // block, and after it nothing in the test holds the scope.
        ownRoot = document;
        const auto &children = document->childScopes();
        VCOMPARE(children.size(), 2);
        VVERIFY(children.at(0)->baseType() == document);
        VCOMPARE(children.at(1)->childScopes().size(), 1);
        VVERIFY(children.at(1)->childScopes().at(0)->baseType() == document);
    }
    // The document owns its children, so a child owning the document as its base would form a ring
    // that is never freed. This check would then find the pointer still alive.
    VVERIFY(ownRoot.expired());
}

void TestVZelJSImportVisitor::brokenAndDeepDocuments()
{
    auto importer = installedImporter();
    VTemporaryDir dir;
    // Syntax error: no tree, the target keeps what it was given.
    const auto broken =
        buildDocument(importer.get(), u"Item {\n width: \n"_s, dir.path() + u"/B.zel"_s);
    VVERIFY(!broken->parseErrors.isEmpty());
    VCOMPARE(broken->root()->childScopes().size(), 0);
    // Not even the type from an import is known, because without a tree the visitor never ran and
    // nothing was filled into the resolver.
    VCOMPARE(broken->resolver->typeForName(u"Item"_s), nullptr);

    // 10,000 nested objects: refused by the parser, nothing walked.
    std::string nested = "import VyrBrisk\n";
    for (int i = 0; i < 10000; ++i)
        nested += "Item {";
    const auto deep =
        buildDocument(importer.get(), VString::fromUtf8(nested.c_str()), dir.path() + u"/D.zel"_s);
    VVERIFY(!deep->parseErrors.isEmpty());

    // A chain of 10,000 operators parses (it is not nested for the parser)
    // but is deeper than the walk's limit: the subtree is skipped, once
    // reported, and the rest of the document is built.
    std::string chain = "import VyrBrisk\nItem {\n x: 1";
    // Addition groups to the left, so each further "+ 1" puts one more node above the earlier ones
    // and the left operand ends up about 10,000 levels deep.
    for (int i = 0; i < 10000; ++i)
        chain += " + 1";
    chain += "\n y: 2\n}\n";
    const auto longChain =
        buildDocument(importer.get(), VString::fromUtf8(chain.c_str()), dir.path() + u"/C.zel"_s);
    VCOMPARE(longChain->parseErrors, VStringList());
    // Exactly one message, although the walk gives up at a depth with thousands of operators still
    // below it.
    VCOMPARE(longChain->messages(),
             VStringList{u"Maximum statement or expression depth exceeded"_s});
    VCOMPARE(fact(longChain->root(), u"bindings y"_s), u"Number"_s);
    // The binding itself is entered long before the limit is reached, so `x` is still recorded as
    // a script. `y`, written after it, shows that the walk went on.
    VCOMPARE(fact(longChain->root(), u"bindings x"_s), u"Script"_s);
}

void TestVZelJSImportVisitor::implicitImportDirectory_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<bool>("mapped");
    VTest::addColumn<VString>("expected");

    VTest::newRow("absolute") << u"/a/b/C.zel"_s << false << u"/a/b"_s;
    VTest::newRow("relative stays relative") << u"b/C.zel"_s << false << u"b"_s;
    VTest::newRow("no folder") << u"C.zel"_s << false << u"."_s;
    VTest::newRow("at the root") << u"/C.zel"_s << false << u"/"_s;
    VTest::newRow("empty") << VString() << false << u"."_s;
    // SRC and BUILD stand for folders inside the temporary directory, whose path is known only
    // when the test runs; the test method puts them in.
    VTest::newRow("build copy's folder") << u"SRC/Main.zel"_s << true << u"BUILD/zel/App"_s;
    // A file that the mapper does not list falls back to the folder of the path itself, as if no
    // mapper had been given.
    VTest::newRow("unknown to the mapper") << u"SRC/Other.zel"_s << true << u"SRC"_s;
}

void TestVZelJSImportVisitor::implicitImportDirectory()
{
    VFETCH(VString, path);
    VFETCH(bool, mapped);
    VFETCH(VString, expected);
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString src = dir.path() + u"/src"_s;
    const VString build = dir.path() + u"/build"_s;
    // One line with three fields separated by tabs: the resource path, the source file and the
    // copy in the build folder. The last two are relative to the build folder, so
    // "../src/Main.zel" is the file under SRC and "zel/App/Main.zel" leads to the expected
    // BUILD/zel/App.
    write(build + u"/.vyr/rcc/r.vrc"_s,
          "/vyr/zel/App/Main.zel\t../src/Main.zel\tzel/App/Main.zel\n");
    VZelJSResourceFileMapper mapper({build + u"/.vyr/rcc/r.vrc"_s});
    VString file = path;
    // Rows without a placeholder pass through unchanged, so the relative and the empty path reach
    // the function exactly as written.
    file.replace(u"SRC"_s, src);
    VString folder = expected;
    folder.replace(u"SRC"_s, src).replace(u"BUILD"_s, build);
    VCOMPARE(VZelJSImportVisitor::implicitImportDirectory(file, mapped ? &mapper : nullptr),
             folder);
}

VTEST_MAIN(TestVZelJSImportVisitor)
