/*
 * Checks DocumentSymbolUtils against elements built in memory, so no document has to be loaded.
 * Single elements pass through domItem, which turns a local object into the DomItem that the name,
 * kind and detail functions take. The assembly test walks a whole fake file and compares the
 * outcome with a tree written by hand; the reorganisation test changes a hand-made outline in
 * place and compares it with a second one. Both tree tests share one recursive comparison, in
 * which the order of children counts.
 */
#include "document_symbol_tests.h"

#include "zells/features/documentsymbolutils.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vmultimap.h"
#include "vyr/test/vtest.h"

#include <memory>
#include <type_traits>
#include <utility>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using VLspSpecification::DocumentSymbol;
using VLspSpecification::SymbolKind;

namespace {

// Every call creates a separate environment with an empty list of load paths, so items made by the
// helpers below share nothing through it.
std::shared_ptr<DomEnvironment> newEnvironment()
{
    return DomEnvironment::create(VList<VString>(),
                                  DomEnvironment::Options(DomEnvironment::Option::SingleThreaded),
                                  DomCreationOption::Plain);
}

// An item on a fresh environment for one element built in memory. Elements
// that store their own path get the empty current path and are referred to;
// a file is referred to as it is; the others are wrapped. The element must
// outlive the item.
template<class T> DomItem domItem(T &&element)
{
    using E = std::remove_cvref_t<T>;
    const DomItem env(newEnvironment());
    // The branch is picked at compile time from the bare type, because T is deduced as a reference
    // for a named argument: domItem(component) gives T as ZelComponent & and E as ZelComponent.
    if constexpr (std::is_same_v<E, EnumDecl> || std::is_same_v<E, ZelObject> ||
                  std::is_same_v<E, ZelComponent>) {
        // Writes to the caller's element, so these three types have to be passed as non-const
        // objects.
        element.updatePathFromOwner(Path::fromCurrent(VStringView(u"")));
        return env.copy(&element);
    } else if constexpr (std::is_same_v<E, ZelFile>) {
        // The parameter has a name, so its address can be taken even when the argument was a
        // temporary such as ZelFile(); that temporary lives until the end of the full expression
        // that calls domItem.
        return env.copy(static_cast<const ZelFile *>(&element));
    } else {
        return env.wrap(PathEls::Field(u""), element);
    }
}

// Declared ahead because the two comparisons call each other: a symbol compares its children as a
// list, a list compares its entries as symbols.
bool compareDocumentSymbolsLists(const VList<DocumentSymbol> &a, const VList<DocumentSymbol> &b);

// Names and the shape of the children lists; kind, detail and ranges do not
// take part.
bool compareDocumentSymbols(const DocumentSymbol &a, const DocumentSymbol &b)
{
    if (a.name != b.name)
        return false;
    // An absent list and an empty one count as different, although neither holds a child.
    if (a.children.has_value() != b.children.has_value())
        return false;
    // Here both sides have a list or neither has, so testing one is enough before both are
    // dereferenced.
    return !a.children || compareDocumentSymbolsLists(*a.children, *b.children);
}

bool compareDocumentSymbolsLists(const VList<DocumentSymbol> &a, const VList<DocumentSymbol> &b)
{
    // Checking the sizes first keeps b[i] in range below. Entries are then matched by position, so
    // the same symbols in another order are a mismatch.
    if (a.size() != b.size())
        return false;
    for (vsizetype i = 0; i < a.size(); ++i) {
        if (!compareDocumentSymbols(a[i], b[i]))
            return false;
    }
    return true;
}

// The numbers go in unchanged, with no step between counting from 0 and from 1, so ranges that are
// to be compared with each other have to use the same base.
VLspSpecification::Range range(int startLine, int startCharacter, int endLine, int endCharacter)
{
    return VLspSpecification::Range{{startLine, startCharacter}, {endLine, endCharacter}};
}

// Without the last argument children stays absent instead of becoming an empty list, a difference
// that compareDocumentSymbols sees. Leaves such as c.2 are built this way.
DocumentSymbol outlineSymbol(const char *name, SymbolKind kind, VLspSpecification::Range r,
                             std::optional<VList<DocumentSymbol>> children = std::nullopt)
{
    DocumentSymbol s;
    s.name = name;
    s.kind = kind;
    s.range = r;
    s.children = std::move(children);
    return s;
}

// The outline before and after reorganisation.
std::pair<VList<DocumentSymbol>, VList<DocumentSymbol>> reorganizeForOutlineViewTestData()
{
    // The kinds are taken from symbolKindOf instead of being written out, so the input carries
    // what the utility itself gives to such elements. They take no part in the final comparison
    // but are visible to reorganizeForOutlineView.
    const SymbolKind fileKind = DocumentSymbolUtils::symbolKindOf(domItem(ZelFile()));
    ZelComponent component;
    const SymbolKind componentKind = DocumentSymbolUtils::symbolKindOf(domItem(component));
    EnumDecl enumeration;
    const SymbolKind enumKind = DocumentSymbolUtils::symbolKindOf(domItem(enumeration));
    Id id;
    const SymbolKind idKind = DocumentSymbolUtils::symbolKindOf(domItem(id));
    ZelObject object;
    const SymbolKind objectKind = DocumentSymbolUtils::symbolKindOf(domItem(object));

    const DocumentSymbol enumSymbol = outlineSymbol("Enum", enumKind, range(1, 9, 1, 14));
    // Goes into the input twice, as a child of Item4 and as a direct child of mainCmp; the
    // expected outline keeps both places.
    const DocumentSymbol idItem4 = outlineSymbol("item4", idKind, range(3, 14, 3, 23));
    const DocumentSymbol item4 =
        outlineSymbol("Item4", objectKind, range(3, 7, 3, 41), VList<DocumentSymbol>{idItem4});
    const DocumentSymbol item3 =
        outlineSymbol("Item3", objectKind, range(3, 1, 3, 43), VList<DocumentSymbol>{item4});
    const DocumentSymbol item1 =
        outlineSymbol("Item1", objectKind, range(1, 1, 3, 43), VList<DocumentSymbol>{item3});
    // Item2 (2:15 to 3:21) lies inside c.1 (2:1 to 3:22) and moves along with it.
    const DocumentSymbol item2 = outlineSymbol("Item2", objectKind, range(2, 15, 3, 21));
    const DocumentSymbol c1 =
        outlineSymbol("c.1", componentKind, range(2, 1, 3, 22), VList<DocumentSymbol>{item2});
    const DocumentSymbol c2 = outlineSymbol("c.2", componentKind, range(3, 25, 3, 39));
    const DocumentSymbol mainComponent =
        outlineSymbol("mainCmp", componentKind, range(1, 1, 3, 43),
                      VList<DocumentSymbol>{enumSymbol, idItem4, item1});
    const DocumentSymbol file = outlineSymbol("fakeZelFile", fileKind, range(1, 1, 3, 43),
                                              VList<DocumentSymbol>{mainComponent, c1, c2});

    // Symbols hold their children by value, so the expected outline is rebuilt from the innermost
    // object outwards, and changing these copies leaves the input alone. c.2 (3:25 to 3:39) lies
    // inside Item4 (3:7 to 3:41), the innermost object around it, and follows the child already
    // there.
    DocumentSymbol expectedItem4 = item4;
    expectedItem4.children = VList<DocumentSymbol>{idItem4, c2};
    DocumentSymbol expectedItem3 = item3;
    expectedItem3.children = VList<DocumentSymbol>{expectedItem4};
    DocumentSymbol expectedItem1 = item1;
    // Enum (1:9 to 1:14) and c.1 (2:1 to 3:22) lie inside Item1 (1:1 to 3:43) but not inside
    // Item3, which starts at 3:1, so Item1 is where they belong.
    expectedItem1.children = VList<DocumentSymbol>{expectedItem3, enumSymbol, c1};
    // The file and mainCmp levels are gone from the expected outline: what is left of the children
    // of mainCmp stands at the top.
    return {VList<DocumentSymbol>{file}, VList<DocumentSymbol>{idItem4, expectedItem1}};
}

} // namespace

DocumentSymbol document_symbol_tests::fakeSymbol(DomType type, VList<DocumentSymbol> &&children)
{
    DocumentSymbol symbol;
    // With the type's name as the symbol's name, comparing names amounts to comparing element
    // types.
    symbol.name = domTypeToString(type).toUtf8();
    // Set even when the list is empty. Both trees of the assembly test are made here, so their
    // leaves agree in having an empty list.
    symbol.children = std::move(children);
    return symbol;
}

DomItem document_symbol_tests::fakeZelFileItem()
{
    // Held by a shared pointer, unlike the elements given to domItem, since the returned item is
    // used after this function has ended.
    auto file = std::make_shared<ZelFile>();

    ZelObject root;
    root.addPropertyDef(PropertyDefinition(), AddOption::KeepExisting);
    // The three bindings cover no value, one object and a list of two objects; the expected tree
    // gives them no child, one child and two children.
    root.addBinding(Binding(u"b"_s), AddOption::KeepExisting);
    root.addBinding(Binding(u"obj"_s, ZelObject(), BindingType::Normal), AddOption::KeepExisting);
    root.addBinding(
        Binding(u"objects"_s, VList<ZelObject>{ZelObject(), ZelObject()}, BindingType::Normal),
        AddOption::KeepExisting);
    // Both methods go in under the same key, which a multimap keeps as two entries; the expected
    // tree has two MethodInfo symbols.
    VMultiMap<VString, MethodInfo> methods;
    methods.insert(VString(), MethodInfo());
    methods.insert(VString(), MethodInfo());
    root.setMethods(methods);
    root.setChildren(VList<ZelObject>{ZelObject(), ZelObject()});

    ZelComponent mainComponent;
    // The expected tree has no symbol for this id, so the comparison passes when the assembly
    // yields none.
    mainComponent.addId(Id(u"fakeId"_s), AddOption::Overwrite);
    mainComponent.addObject(root);
    file->addComponent(mainComponent, AddOption::Overwrite);

    ZelComponent inlineComponent(u"inlCmp.withEnum"_s);
    inlineComponent.addEnumeration(EnumDecl(VString(), VList<EnumItem>{EnumItem(), EnumItem()}),
                                   AddOption::Overwrite);
    file->addComponent(inlineComponent, AddOption::Overwrite);

    return DomItem(newEnvironment()).copy(file);
}

VList<DocumentSymbol> document_symbol_tests::expectedSymbolsOfFakeZelFile()
{
    // The order is part of the check: property definition, bindings, methods, then child objects.
    VList<DocumentSymbol> rootChildren{
        fakeSymbol(DomType::PropertyDefinition),
        fakeSymbol(DomType::Binding),
        fakeSymbol(DomType::Binding, {fakeSymbol(DomType::ZelObject)}),
        fakeSymbol(DomType::Binding,
                   {fakeSymbol(DomType::ZelObject), fakeSymbol(DomType::ZelObject)}),
        fakeSymbol(DomType::MethodInfo),
        fakeSymbol(DomType::MethodInfo),
        fakeSymbol(DomType::ZelObject),
        fakeSymbol(DomType::ZelObject),
    };
    DocumentSymbol mainComponent = fakeSymbol(
        DomType::ZelComponent, {fakeSymbol(DomType::ZelObject, std::move(rootChildren))});
    DocumentSymbol inlineComponent =
        fakeSymbol(DomType::ZelComponent,
                   {fakeSymbol(DomType::EnumDecl,
                               {fakeSymbol(DomType::EnumItem), fakeSymbol(DomType::EnumItem)})});
    return {fakeSymbol(DomType::ZelFile, {std::move(mainComponent), std::move(inlineComponent)})};
}

void document_symbol_tests::assembleSymbolsForZelFile()
{
    const DomItem fakeFile = fakeZelFileItem();
    const VList<DocumentSymbol> expectedSymbols = expectedSymbolsOfFakeZelFile();
    // The callback takes an item with the symbols of its children and returns the list that stands
    // for that item.
    const VList<DocumentSymbol> symbols = DocumentSymbolUtils::assembleSymbolsForZelFile(
        fakeFile, [](const DomItem &item, VList<DocumentSymbol> &&children) {
            const DomType kind = item.internalKind();
            // Containers and empty items get no symbol of their own; their children are handed on
            // unchanged. A binding to a list of two objects thus ends up with two ZelObject
            // children and no level between.
            if (domTypeIsContainer(kind) || kind == DomType::Empty)
                return std::move(children);
            return VList<DocumentSymbol>{fakeSymbol(kind, std::move(children))};
        });
    VVERIFY(compareDocumentSymbolsLists(symbols, expectedSymbols));
}

void document_symbol_tests::symbolNameOf()
{
    // The name of an Id symbol is this fixed text, with or without a name set on the element; the
    // element's own name is its detail, as tryGetDetailOf checks.
    const VByteArray expectedName = "id";
    Id id;
    VByteArray name = DocumentSymbolUtils::symbolNameOf(domItem(id));
    VCOMPARE(name, expectedName);
    id.name = u"name"_s;
    name = DocumentSymbolUtils::symbolNameOf(domItem(id));
    VCOMPARE(name, expectedName);

    const VString enumItemName = u"enumItem"_s;
    EnumItem enumItem(enumItemName);
    name = DocumentSymbolUtils::symbolNameOf(domItem(enumItem));
    VCOMPARE(name, enumItemName.toUtf8());

    const VString enumDeclName = u"enumDecl"_s;
    EnumDecl enumDecl(enumDeclName);
    name = DocumentSymbolUtils::symbolNameOf(domItem(enumDecl));
    VCOMPARE(name, enumDeclName.toUtf8());

    const VString propertyName = u"propName"_s;
    PropertyDefinition property;
    property.name = propertyName;
    name = DocumentSymbolUtils::symbolNameOf(domItem(property));
    VCOMPARE(name, propertyName.toUtf8());

    const VString bindingName = u"bindingName"_s;
    Binding binding(bindingName);
    name = DocumentSymbolUtils::symbolNameOf(domItem(binding));
    VCOMPARE(name, bindingName.toUtf8());

    const VString methodName = u"methodName"_s;
    MethodInfo method;
    method.name = methodName;
    name = DocumentSymbolUtils::symbolNameOf(domItem(method));
    VCOMPARE(name, methodName.toUtf8());

    const VString objName = u"objName"_s;
    ZelObject object;
    // The object's name becomes the symbol's name, while an id set with setIdStr is expected as
    // the detail.
    object.setName(objName);
    name = DocumentSymbolUtils::symbolNameOf(domItem(object));
    VCOMPARE(name, objName.toUtf8());

    const VString cmpName = u"cmpName"_s;
    ZelComponent component(cmpName);
    name = DocumentSymbolUtils::symbolNameOf(domItem(component));
    VCOMPARE(name, cmpName.toUtf8());
}

void document_symbol_tests::symbolKindOf()
{
    MethodInfo method;
    SymbolKind kind = DocumentSymbolUtils::symbolKindOf(domItem(method));
    VCOMPARE(kind, SymbolKind::Method);
    // The same element changes from Method to Event through its methodType alone.
    method.methodType = MethodInfo::Signal;
    kind = DocumentSymbolUtils::symbolKindOf(domItem(method));
    VCOMPARE(kind, SymbolKind::Event);

    Binding binding;
    VCOMPARE(DocumentSymbolUtils::symbolKindOf(domItem(binding)), SymbolKind::Variable);
    PropertyDefinition property;
    VCOMPARE(DocumentSymbolUtils::symbolKindOf(domItem(property)), SymbolKind::Property);
    Id id;
    VCOMPARE(DocumentSymbolUtils::symbolKindOf(domItem(id)), SymbolKind::Key);
    EnumDecl enumDecl;
    VCOMPARE(DocumentSymbolUtils::symbolKindOf(domItem(enumDecl)), SymbolKind::Enum);
    EnumItem enumItem;
    VCOMPARE(DocumentSymbolUtils::symbolKindOf(domItem(enumItem)), SymbolKind::EnumMember);
    ZelObject object;
    VCOMPARE(DocumentSymbolUtils::symbolKindOf(domItem(object)), SymbolKind::Object);
    ZelComponent component;
    VCOMPARE(DocumentSymbolUtils::symbolKindOf(domItem(component)), SymbolKind::Module);
    VCOMPARE(DocumentSymbolUtils::symbolKindOf(domItem(ZelFile())), SymbolKind::File);
    // An empty item has no element behind it, so it is passed directly and must give Null.
    VCOMPARE(DocumentSymbolUtils::symbolKindOf(DomItem()), SymbolKind::Null);
}

void document_symbol_tests::tryGetDetailOf()
{
    Id id;
    std::optional<VByteArray> detail = DocumentSymbolUtils::tryGetDetailOf(domItem(id));
    VVERIFY(!detail.has_value());
    const VString idName = u"name"_s;
    // The element is changed after its first item was made, so domItem is called again to get a
    // fresh one.
    id.name = idName;
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(id));
    VVERIFY(detail.has_value());
    VByteArray expectedDetail = idName.toUtf8();
    VCOMPARE(detail, expectedDetail);

    EnumItem enumItem(u"a"_s, 4.0);
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(enumItem));
    // The value is stored as 4.0 but must be shown as a whole number, 4.
    expectedDetail = VByteArray::number(4);
    VCOMPARE(detail, expectedDetail);

    Binding binding;
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(binding));
    VCOMPARE(detail, std::optional<VByteArray>(std::nullopt));
    // From here on setValue replaces the binding's value step by step. An empty value, an object
    // and a list of objects give no detail; script expressions do.
    binding.setValue(std::make_unique<BindingValue>());
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(binding));
    VCOMPARE(detail, std::optional<VByteArray>(std::nullopt));
    binding.setValue(std::make_unique<BindingValue>(ZelObject()));
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(binding));
    VCOMPARE(detail, std::optional<VByteArray>(std::nullopt));
    binding.setValue(std::make_unique<BindingValue>(VList<ZelObject>()));
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(binding));
    VCOMPARE(detail, std::optional<VByteArray>(std::nullopt));

    // The code is "4;" and the expected detail "4", without the semicolon.
    binding.setValue(std::make_unique<BindingValue>(std::make_shared<ScriptExpression>(
        u"4"_s + u";"_s, ScriptExpression::ExpressionType::BindingExpression)));
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(binding));
    expectedDetail = u"4"_s.toUtf8();
    VCOMPARE(detail, expectedDetail);

    // Long expressions are shortened: of these 26 characters the first 22 stay and three dots
    // follow, 25 in all.
    binding.setValue(std::make_unique<BindingValue>(std::make_shared<ScriptExpression>(
        u"12345678901234567890123456"_s, ScriptExpression::ExpressionType::BindingExpression)));
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(binding));
    expectedDetail = "1234567890123456789012...";
    VCOMPARE(detail, expectedDetail);

    MethodInfo method;
    MethodParameter a;
    a.name = u"a"_s;
    a.typeName = u"int"_s;
    MethodParameter b;
    b.name = u"b"_s;
    b.typeName = u"string"_s;
    method.parameters = {a, b};
    method.typeName = u"bool"_s;
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(method));
    // Tested first because value() throws on an empty optional.
    VVERIFY(detail.has_value());
    expectedDetail = "(a: int, b: string): bool";
    VCOMPARE(detail.value(), expectedDetail);

    MethodInfo signal;
    // A signal shows its parameters without a return type, so nothing follows the closing
    // parenthesis.
    signal.methodType = MethodInfo::Signal;
    signal.parameters = {a};
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(signal));
    VVERIFY(detail.has_value());
    expectedDetail = "(a: int)";
    VCOMPARE(detail.value(), expectedDetail);

    ZelObject object;
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(object));
    VCOMPARE(detail, std::optional<VByteArray>(std::nullopt));
    const VString objId = u"objId"_s;
    object.setIdStr(objId);
    detail = DocumentSymbolUtils::tryGetDetailOf(domItem(object));
    VCOMPARE(detail, objId.toUtf8());
}

void document_symbol_tests::reorganizeForOutlineView()
{
    auto [fakeZelFileSymbols, expectedReorganizedFakeZelFileSymbols] =
        reorganizeForOutlineViewTestData();
    // Works in place, which is why the pair above is bound as non-const.
    DocumentSymbolUtils::reorganizeForOutlineView(fakeZelFileSymbols);
    VVERIFY(compareDocumentSymbolsLists(fakeZelFileSymbols, expectedReorganizedFakeZelFileSymbols));
}
