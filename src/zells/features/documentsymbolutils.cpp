#include "zells/features/documentsymbolutils.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommultimapentries.h"
#include "zeldom/vzeldomnavigation.h"

#include "vyr/core/vmultimap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <vector>

namespace DocumentSymbolUtils {

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using VLspSpecification::Range;
using VLspSpecification::SymbolKind;

namespace {

// A binding's code longer than this is cut for its detail.
constexpr vsizetype maxBindingDetailLength = 25;
constexpr vsizetype cutBindingDetailLength = 22;

// text.toUtf8(), with `suffix` (ASCII) appended: an ASCII text, as the names
// and most code are, is copied byte by byte into a block of its exact size.
VByteArray utf8Of(VStringView text, std::string_view suffix = {})
{
    const vsizetype n = text.size();
    const char16_t *units = text.utf16();
    vsizetype ascii = 0;
    while (ascii < n && units[ascii] < 0x80)
        ++ascii;
    if (n == 0 || ascii < n) {
        VByteArray utf8 = text.toUtf8();
        if (!suffix.empty())
            utf8.append(suffix.data(), vsizetype(suffix.size()));
        return utf8;
    }
    VByteArray utf8(Vyr::Uninitialized, n + vsizetype(suffix.size()));
    char *out = utf8.data();
    for (vsizetype i = 0; i < n; ++i)
        out[i] = char(units[i]);
    std::copy(suffix.begin(), suffix.end(), out + n);
    return utf8;
}

// VByteArray::number(value, 'g', 6) (the shortest of fixed and scientific
// forms with six significant digits, trailing zeros dropped): a whole
// number of at most six digits is written as its digits.
VByteArray numberText(double value)
{
    if (value == std::floor(value) && std::fabs(value) < 1e6 &&
        !(value == 0 && std::signbit(value))) {
        char digits[16];
        const auto written = std::to_chars(digits, digits + sizeof(digits), vint64(value));
        return VByteArray(digits, vsizetype(written.ptr - digits));
    }
    return VByteArray::number(value, 'g', 6);
}

// The text of the document that holds the item; empty when there is none.
VString documentCodeOf(const DomItem &item)
{
    if (const std::shared_ptr<ZelFile> file = item.ownerAs<ZelFile>())
        return file->code();
    if (const ZelFile *file = item.containingFile().as<ZelFile>())
        return file->code();
    return VString();
}

// The offsets of the characters that end a line in `code`: line feeds, and
// carriage returns that no line feed follows.
std::vector<vsizetype> lineEndsOf(VStringView code)
{
    std::vector<vsizetype> ends;
    const vsizetype size = code.size();
    const char16_t *units = code.utf16();
    vsizetype i = 0;
    while (i < size) {
        // Nearly every character is past both line-end characters: four at a
        // time are passed over while none of them is below 14.
        if (i + 4 <= size) {
            constexpr vuint64 lanes = 0x0001000100010001ULL;
            constexpr vuint64 highBits = 0x8000800080008000ULL;
            vuint64 four;
            std::memcpy(&four, units + i, sizeof(four));
            if (((four - lanes * 14) & ~four & highBits) == 0) {
                i += 4;
                continue;
            }
        }
        const char16_t c = units[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 == size || units[i + 1] != u'\n')))
            ends.push_back(i);
        ++i;
    }
    return ends;
}

// The 0-based line and column of the offset `target` in `code`: a line feed
// ends a line, so does a carriage return that no line feed follows; a
// carriage return before a line feed is a character of its line. At or past
// the end of the text the column is that of the last character. The count
// starts at `from`, whose 1-based line and column are known. With the line
// ends of the code (lineEndsOf) the characters in between are not read.
VLspSpecification::Position positionOf(VStringView code, const std::vector<vsizetype> *lineEnds,
                                       vsizetype from, vint64 line, vint64 column, vsizetype target)
{
    const vsizetype size = code.size();
    if (size == 0)
        return VLspSpecification::Position{0, -1};
    if (lineEnds && from <= size && target >= from) {
        const vsizetype stop = std::min(target, size);
        const auto begin = lineEnds->begin();
        const auto end = lineEnds->end();
        // The first line end at or after `from`: that of line `line` when the
        // line is right, else searched.
        auto first = end;
        if (line >= 1 && line - 1 < vint64(lineEnds->size()) &&
            (*lineEnds)[size_t(line - 1)] >= from &&
            (line == 1 || (*lineEnds)[size_t(line - 2)] < from))
            first = begin + (line - 1);
        else
            first = std::lower_bound(begin, end, from);
        // The first line end at or after `stop`: a few lines on, mostly.
        auto last = first;
        for (int i = 0; i < 8 && last != end && *last < stop; ++i)
            ++last;
        if (last != end && *last < stop)
            last = std::lower_bound(last, end, stop);
        if (first == last) {
            column += stop - from;
        } else {
            line += last - first;
            column = 1 + (stop - (*(last - 1) + 1));
        }
    } else {
        vsizetype i = from;
        while (i != target && i < size) {
            const VChar c = code[i];
            ++i;
            if (c == u'\n' || (c == u'\r' && (i == size || code[i] != u'\n'))) {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    }
    if (target >= size)
        --column;
    return VLspSpecification::Position{int(line - 1), int(column - 1)};
}

bool isAllZero(const VZelJS::SourceLocation &loc)
{
    return loc.offset == 0 && loc.length == 0 && loc.startLine == 0 && loc.startColumn == 0;
}

// An element without a location gets the empty range at the document's start.
Range toRange(VStringView code, const std::vector<vsizetype> *lineEnds,
              const VZelJS::SourceLocation &loc)
{
    Range range;
    if (isAllZero(loc))
        return range;
    range.start = VLspSpecification::Position{int(loc.startLine) - 1, int(loc.startColumn) - 1};
    const vsizetype end = vsizetype(loc.offset) + vsizetype(loc.length);
    // The end is counted on from the start when the start is a place in the
    // text, else from the beginning of the text.
    if (loc.startLine > 0 && loc.startColumn > 0 && vsizetype(loc.offset) <= code.size())
        range.end = positionOf(code, lineEnds, loc.offset, loc.startLine, loc.startColumn, end);
    else
        range.end = positionOf(code, lineEnds, 0, 1, 1, end);
    return range;
}

// What DomItem::name() reads from the item's "name" field, taken from the
// element itself for the kinds that hold their name (the field shows it).
VString nameOf(const DomItem &item)
{
    switch (item.internalKind()) {
    case DomType::Binding:
        if (const Binding *binding = item.as<Binding>())
            return binding->name();
        break;
    case DomType::PropertyDefinition:
        if (const PropertyDefinition *property = item.as<PropertyDefinition>())
            return property->name;
        break;
    case DomType::MethodInfo:
        if (const MethodInfo *method = item.as<MethodInfo>())
            return method->name;
        break;
    case DomType::EnumItem:
        if (const EnumItem *value = item.as<EnumItem>())
            return value->name();
        break;
    case DomType::EnumDecl:
        if (const EnumDecl *enumeration = item.as<EnumDecl>())
            return enumeration->name();
        break;
    case DomType::ZelObject:
        if (const ZelObject *object = item.as<ZelObject>())
            return object->name();
        break;
    case DomType::ZelComponent:
        if (const ZelComponent *component = item.as<ZelComponent>())
            return component->name();
        break;
    default:
        break;
    }
    return item.name();
}

bool isComponentKind(DomType k)
{
    return k == DomType::ZeltypesComponent || k == DomType::ZelComponent ||
           k == DomType::GlobalComponent;
}

// What the symbols of one walked file share, found once for the walk: the
// text and its line ends, the location tree, and the components around the
// item being built, outermost first (the one an object's component look-up
// finds), each with the first object and the ids map once asked for.
struct OutlineFacts
{
    struct Component
    {
        DomItem item;
        bool firstObjectKnown = false;
        DomItem firstObject;
        bool idsKnown = false;
        DomItem ids;
        // The component's location node, when the walk has found it: the
        // nodes of its ids lie below it.
        FileLocations::Tree node;

        const DomItem &first()
        {
            if (!firstObjectKnown) {
                firstObject = item.field(u"objects").index(0);
                firstObjectKnown = true;
            }
            return firstObject;
        }
        DomItem idItem(const VString &id)
        {
            // A component of the document reads its own ids map, as its
            // field "ids" shows it.
            if (const ZelComponent *component = item.as<ZelComponent>())
                return multiMapEntry(item, u"ids", component->ids(), id, 0);
            if (!idsKnown) {
                ids = item.field(u"ids");
                idsKnown = true;
            }
            return ids.key(id).index(0);
        }
    };

    explicit OutlineFacts(const DomItem &fileItem)
        : file(fileItem.ownerAs<ZelFile>()), root(FileLocations::treeOf(fileItem))
    {
        if (file) {
            code = file->code();
            lineEnds = lineEndsOf(code);
        }
    }

    // Whether the item is the file or an element it owns: its text is the
    // file's and its location node lies on its path from the file.
    bool holds(const DomItem &item) const
    {
        const DomType k = item.internalKind();
        if (!file || (k != DomType::ZelFile && domTypeIsOwningItem(k)))
            return false;
        return item.ownerAs<ZelFile>() == file;
    }

    std::shared_ptr<ZelFile> file;
    VString code;
    std::vector<vsizetype> lineEnds;
    FileLocations::Tree root;
    std::vector<Component> components;
};

// The location node of the item, as FileLocations::treeOf finds it; `known`
// when the walk found it.
FileLocations::Tree locationNodeOf(const DomItem &item, const OutlineFacts *facts,
                                   const FileLocations::Tree &known)
{
    if (known)
        return known;
    if (facts && facts->holds(item)) {
        if (item.internalKind() == DomType::ZelFile)
            return facts->root;
        return FileLocations::find(facts->root, item.pathFromOwner());
    }
    return FileLocations::treeOf(item);
}

// A property declared with a value: the DOM also holds it as a binding.
bool hasValue(const DomItem &propertyDefinition, const OutlineFacts *facts,
              const FileLocations::Tree &known)
{
    const FileLocations::Tree node = locationNodeOf(propertyDefinition, facts, known);
    if (!node)
        return false;
    return !isAllZero(node->info().regions.value(ColonTokenRegion));
}

// The full region of the node and the region of its name (the full one when
// it has no identifier region); both all zero without a node.
std::pair<VZelJS::SourceLocation, VZelJS::SourceLocation> regionsOf(const FileLocations::Tree &node)
{
    VZelJS::SourceLocation full;
    VZelJS::SourceLocation selection;
    if (node) {
        full = node->info().fullRegion;
        const VZelJS::SourceLocation identifier = node->info().regions.value(IdentifierRegion);
        selection = isAllZero(identifier) ? full : identifier;
    }
    return {full, selection};
}

// The regions of a binding that gives a declared property its value: those
// of the declaration (the whole of it, and its name), which the binding
// stands for in the outline; else those of the binding's own node.
std::pair<VZelJS::SourceLocation, VZelJS::SourceLocation>
regionsOf(const FileLocations::Tree &node, const FileLocations::Tree &declaration)
{
    if (declaration) {
        const auto &regions = declaration->info().regions;
        const VZelJS::SourceLocation name = regions.value(IdentifierRegion);
        if (!isAllZero(regions.value(ColonTokenRegion)) && !isAllZero(name))
            return {declaration->info().fullRegion, name};
    }
    return regionsOf(node);
}

// The location node of the property declaration that `binding` gives its
// value, when there is one.
FileLocations::Tree declarationNodeOf(const DomItem &binding, const OutlineFacts *facts)
{
    const Binding *b = binding.as<Binding>();
    if (!b)
        return FileLocations::Tree();
    const DomItem declaration =
        binding.containingObject().field(u"propertyDefs").key(b->name()).index(0);
    if (!declaration)
        return FileLocations::Tree();
    return locationNodeOf(declaration, facts, FileLocations::Tree());
}

std::pair<Range, Range> rangesOf(const DomItem &item, const OutlineFacts *facts,
                                 const FileLocations::Tree &known)
{
    const FileLocations::Tree declaration = item.internalKind() == DomType::Binding
                                                ? declarationNodeOf(item, facts)
                                                : FileLocations::Tree();
    const auto [full, selection] = regionsOf(locationNodeOf(item, facts, known), declaration);
    if (facts && facts->holds(item)) {
        return {toRange(facts->code, &facts->lineEnds, full),
                toRange(facts->code, &facts->lineEnds, selection)};
    }
    const VString code = documentCodeOf(item);
    return {toRange(code, nullptr, full), toRange(code, nullptr, selection)};
}

// The first object of the item's component; `component` when known.
DomItem firstObjectOfComponent(const DomItem &item, OutlineFacts::Component *component)
{
    if (component)
        return component->first();
    return item.component(GoTo::Strict).field(u"objects").index(0);
}

// A binding's detail: its code when it is a script expression, one
// trailing ";" dropped, more than 25 characters cut to 22 and "...".
std::optional<VByteArray> bindingDetailOf(const Binding &binding)
{
    if (binding.valueKind() != BindingValueKind::ScriptExpression)
        return std::nullopt;
    const std::shared_ptr<ScriptExpression> expression = binding.scriptExpressionValue();
    if (!expression)
        return std::nullopt;
    const VStringView code = expression->code();
    if (code.size() > maxBindingDetailLength)
        return utf8Of(code.first(cutBindingDetailLength), "...");
    if (code.endsWith(u';'))
        return utf8Of(code.chopped(1));
    return utf8Of(code);
}

// symbolNameOf for an element of that kind (no id) with that name.
VByteArray symbolNameFrom(const VString &name, DomType kind)
{
    if (!name.isEmpty())
        return utf8Of(name);
    return domTypeToString(kind).toUtf8();
}

std::optional<VByteArray> detailOf(const DomItem &item, OutlineFacts::Component *component)
{
    switch (item.internalKind()) {
    case DomType::EnumItem:
        if (const EnumItem *e = item.as<EnumItem>())
            return numberText(e->value());
        return std::nullopt;
    case DomType::Id: {
        const VString name = item.name();
        if (name.isEmpty())
            return std::nullopt;
        return utf8Of(name);
    }
    case DomType::ZelObject: {
        const ZelObject *object = item.as<ZelObject>();
        if (!object)
            return std::nullopt;
        if (!object->idStr().isEmpty())
            return utf8Of(object->idStr());
        const DomItem firstObject = firstObjectOfComponent(item, component);
        if (firstObject && firstObject == item)
            return VByteArray("root");
        return std::nullopt;
    }
    case DomType::Binding:
        if (const Binding *binding = item.as<Binding>())
            return bindingDetailOf(*binding);
        return std::nullopt;
    case DomType::MethodInfo:
        if (const MethodInfo *method = item.as<MethodInfo>())
            return utf8Of(method->signature(item));
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

DocumentSymbol makeSymbol(const DomItem &item, const OutlineFacts *facts,
                          OutlineFacts::Component *component, const FileLocations::Tree &known)
{
    DocumentSymbol symbol;
    symbol.name = symbolNameOf(item);
    symbol.kind = symbolKindOf(item);
    symbol.detail = detailOf(item, component);
    const auto [range, selectionRange] = rangesOf(item, facts, known);
    symbol.range = range;
    symbol.selectionRange = selectionRange;
    return symbol;
}

// The location node of an id of `component`, found below the component's
// node when the walk knows it and the id's path continues the component's;
// else null (then it is found from the file's node).
FileLocations::Tree idNodeOf(const DomItem &id, const OutlineFacts::Component *component)
{
    if (!component || !component->node)
        return FileLocations::Tree();
    const Path &idPath = id.pathFromOwner();
    const Path &componentPath = component->item.pathFromOwner();
    const int below = idPath.length() - componentPath.length();
    if (below <= 0 || idPath.dropTail(below) != componentPath)
        return FileLocations::Tree();
    return FileLocations::find(component->node, idPath.mid(componentPath.length(), below));
}

// The id's symbol spans "id: name" (not the semicolon after it) and selects
// the name, from the regions the object's node holds of its id.
void selectIdName(DocumentSymbol &symbol, const DomItem &object, const OutlineFacts *facts,
                  const FileLocations::Tree &known)
{
    const FileLocations::Tree node = locationNodeOf(object, facts, known);
    if (!node)
        return;
    const auto &regions = node->info().regions;
    const VZelJS::SourceLocation keyword = regions.value(IdTokenRegion);
    const VZelJS::SourceLocation name = regions.value(IdNameRegion);
    if (isAllZero(keyword) || isAllZero(name) || name.offset < keyword.offset)
        return;
    VZelJS::SourceLocation full = keyword;
    full.length = name.offset + name.length - keyword.offset;
    if (facts && facts->holds(object)) {
        symbol.range = toRange(facts->code, &facts->lineEnds, full);
        symbol.selectionRange = toRange(facts->code, &facts->lineEnds, name);
    } else {
        const VString code = documentCodeOf(object);
        symbol.range = toRange(code, nullptr, full);
        symbol.selectionRange = toRange(code, nullptr, name);
    }
}

// buildSymbolOrReturnChildren with what the walk knows (any may be null:
// then it is found from the item), the symbols it gives appended to `out`
// (moved, not copied).
void buildSymbolInto(const DomItem &item, VList<DocumentSymbol> &&children,
                     const OutlineFacts *facts, OutlineFacts::Component *component,
                     const FileLocations::Tree &known, VList<DocumentSymbol> &out)
{
    const auto passChildren = [&children, &out] {
        if (out.isEmpty()) {
            out = std::move(children);
        } else {
            for (DocumentSymbol &symbol : children)
                out.append(std::move(symbol));
        }
    };
    if (symbolKindOf(item) == SymbolKind::Null)
        return passChildren();
    if (item.internalKind() == DomType::PropertyDefinition && hasValue(item, facts, known))
        return passChildren();

    DocumentSymbol &symbol = out.emplaceBack(makeSymbol(item, facts, component, known));
    if (!children.isEmpty())
        symbol.children = std::move(children);

    if (const ZelObject *object = item.as<ZelObject>(); object && !object->idStr().isEmpty()) {
        const DomItem id =
            component ? component->idItem(object->idStr())
                      : item.component(GoTo::Strict).field(u"ids").key(object->idStr()).index(0);
        if (id.internalKind() == DomType::Id) {
            if (!symbol.children)
                symbol.children = VList<DocumentSymbol>();
            DocumentSymbol &idSymbol = symbol.children->emplaceBack(
                makeSymbol(id, facts, nullptr, idNodeOf(id, component)));
            selectIdName(idSymbol, item, facts, known);
        }
    }
}

VList<DocumentSymbol> buildSymbol(const DomItem &item, VList<DocumentSymbol> &&children,
                                  const OutlineFacts *facts, OutlineFacts::Component *component,
                                  const FileLocations::Tree &known)
{
    VList<DocumentSymbol> built;
    buildSymbolInto(item, std::move(children), facts, component, known, built);
    return built;
}

// Whether range `outer` contains range `inner`, both ends included.
bool contains(const Range &outer, const Range &inner)
{
    const auto before = [](const VLspSpecification::Position &a,
                           const VLspSpecification::Position &b) {
        return a.line < b.line || (a.line == b.line && a.character <= b.character);
    };
    return before(outer.start, inner.start) && before(inner.end, outer.end);
}

// Appends `symbol` to the children of the innermost symbol below `container`
// (the container included) whose range contains its range.
void readopt(DocumentSymbol &container, DocumentSymbol &&symbol)
{
    DocumentSymbol *current = &container;
    while (true) {
        if (!current->children) {
            current->children = VList<DocumentSymbol>{std::move(symbol)};
            return;
        }
        VList<DocumentSymbol> &children = *current->children;
        if (!contains(current->range, symbol.range)) {
            children.append(std::move(symbol));
            return;
        }
        DocumentSymbol *next = nullptr;
        for (DocumentSymbol &child : children) {
            if (contains(child.range, symbol.range)) {
                next = &child;
                break;
            }
        }
        if (!next) {
            children.append(std::move(symbol));
            return;
        }
        current = next;
    }
}

} // namespace

DocumentSymbolVisitor::DocumentSymbolVisitor(const DomItem &item, AssemblingFunction assemble)
    : m_item(item), m_assemble(assemble)
{}

const FieldFilter &DocumentSymbolVisitor::fieldsFilter()
{
    static const FieldFilter filter = [] {
        VMultiMap<VString, VString> removed;
        for (const char16_t *field : {u"code",
                                      u"postCode",
                                      u"preCode",
                                      u"importScope",
                                      u"fileLocationsTree",
                                      u"astComments",
                                      u"comments",
                                      u"exports",
                                      u"propertyInfos",
                                      u"errors",
                                      u"imports",
                                      u"prototypes",
                                      u"annotations",
                                      u"attachedType",
                                      u"canonicalFilePath",
                                      u"isValid",
                                      u"isSingleton",
                                      u"isCreatable",
                                      u"isComposite",
                                      u"attachedTypeName",
                                      u"pragmas",
                                      u"defaultPropertyName",
                                      u"name",
                                      u"nameIdentifiers",
                                      u"prototypes",
                                      u"nextScope",
                                      u"parameters",
                                      u"methodType",
                                      u"type",
                                      u"isConstructor",
                                      u"returnType",
                                      u"body",
                                      u"access",
                                      u"typeName",
                                      u"isReadonly",
                                      u"isList",
                                      u"bindingIdentifiers",
                                      u"bindingType",
                                      u"isSignalHandler",
                                      u"isPointer",
                                      u"isFinal",
                                      u"isAlias",
                                      u"isDefaultMember",
                                      u"isRequired",
                                      u"read",
                                      u"write",
                                      u"bindable",
                                      u"notify",
                                      u"type",
                                      u"scriptElement",
                                      u"localOffset",
                                      u"astRelocatableDump",
                                      u"expressionType",
                                      u"subComponents",
                                      u"ids",
                                      u"idStr",
                                      u"referredObject"})
            removed.insert(VString(), VString(field));
        removed.insert(u"FileLocationsNode"_s, u"parent"_s);
        removed.insert(u"EnumItem"_s, u"value"_s);
        FieldFilter f({}, removed);
        f.setFiltred();
        return f;
    }();
    return filter;
}

VList<DocumentSymbol> DocumentSymbolVisitor::assembleSymbols()
{
    m_stack.clear();
    const auto visitor = [](const Path &, const DomItem &, bool) { return true; };
    const auto opening = [this](const Path &, const DomItem &, bool) {
        m_stack.append(VList<DocumentSymbol>());
        return true;
    };
    const auto closing = [this](const Path &, const DomItem &item, bool) {
        if (m_stack.size() > 1)
            appendToTop(popAndAssembleSymbolsFor(item));
        return true;
    };
    m_item.visitTree(Path(), visitor, VisitOption::Default, opening, closing, fieldsFilter());
    if (m_stack.isEmpty())
        return VList<DocumentSymbol>();
    return popAndAssembleSymbolsFor(m_item);
}

VList<DocumentSymbol> DocumentSymbolVisitor::popAndAssembleSymbolsFor(const DomItem &item)
{
    VList<DocumentSymbol> children = m_stack.takeLast();
    return m_assemble(item, std::move(children));
}

void DocumentSymbolVisitor::appendToTop(const VList<DocumentSymbol> &symbols)
{
    m_stack.last().append(symbols);
}

SymbolKind symbolKindOf(const DomItem &item)
{
    switch (item.internalKind()) {
    case DomType::Binding:
        return SymbolKind::Variable;
    case DomType::PropertyDefinition:
        return SymbolKind::Property;
    case DomType::MethodInfo: {
        const MethodInfo *method = item.as<MethodInfo>();
        return method && method->methodType == MethodInfo::Signal ? SymbolKind::Event
                                                                  : SymbolKind::Method;
    }
    case DomType::Id:
        return SymbolKind::Key;
    case DomType::ZelObject:
        return SymbolKind::Object;
    case DomType::EnumDecl:
        return SymbolKind::Enum;
    case DomType::EnumItem:
        return SymbolKind::EnumMember;
    case DomType::ZelComponent:
        return SymbolKind::Module;
    case DomType::ZelFile:
        return SymbolKind::File;
    default:
        return SymbolKind::Null;
    }
}

VByteArray symbolNameOf(const DomItem &item)
{
    if (item.internalKind() == DomType::Id)
        return VByteArray("id");
    return symbolNameFrom(nameOf(item), item.internalKind());
}

std::optional<VByteArray> tryGetDetailOf(const DomItem &item)
{
    return detailOf(item, nullptr);
}

std::pair<Range, Range> symbolRangesOf(const DomItem &item)
{
    return rangesOf(item, nullptr, FileLocations::Tree());
}

VList<DocumentSymbol> buildSymbolOrReturnChildren(const DomItem &item,
                                                  VList<DocumentSymbol> &&children)
{
    return buildSymbol(item, std::move(children), nullptr, nullptr, FileLocations::Tree());
}

VList<DocumentSymbol> assembleSymbolsForZelFile(const DomItem &file, AssemblingFunction assemble)
{
    DocumentSymbolVisitor visitor(file, assemble);
    return visitor.assembleSymbols();
}

namespace {

// The walk of DocumentSymbolVisitor (DomItem::visitTree with VisitSelf,
// VisitAdopted and Recurse, through the outline's field filter) with
// buildSymbolOrReturnChildren, and what the walk knows handed to it. An
// item reached as a canonical child has the components of the walk around
// it, and when the file owns it and its parent its location node is a
// child of its parent's (its path from the file is one step longer); an
// adopted item finds its own.
//
// A binding whose value is a script expression is not entered: below a
// script expression the filter leaves out every field, so the expression
// only ever passes up an empty list. Nor are the elements whose fields the
// filter all leaves out (entersNoField).
class OutlineWalk
{
public:
    explicit OutlineWalk(const DomItem &file) : m_facts(file) {}

    VList<DocumentSymbol> run(const DomItem &file)
    {
        if (file.internalKind() == DomType::Empty)
            return VList<DocumentSymbol>();
        visit(file);
        VList<DocumentSymbol> children = std::move(m_stack.back());
        m_stack.pop_back();
        return buildSymbol(file, std::move(children), &m_facts, nullptr, m_facts.root);
    }

private:
    // DomItem::visitTree on a non-empty item, the item visited itself;
    // `levels` path components below the item visited before it (more than
    // one when a direct route skipped the map and list items in between).
    void visit(const DomItem &item, int levels = 1)
    {
        open(item, true, levels);
        const DomType kind = item.internalKind();
        if (entersNoField(item, kind)) {
            close(item, true);
            return;
        }
        if (m_places.back().held && visitDirectly(item, kind)) {
            close(item, true);
            return;
        }
        const FieldFilter &filter = DocumentSymbolVisitor::fieldsFilter();
        item.iterateDirectSubpaths([&](const PathEls::PathComponent &c, DomItemMaker itemF) {
            if (!filter(kind, c, DomType::Empty) || holdsScriptValue(item, kind, c))
                return true;
            const DomItem sub = itemF();
            if (item.isCanonicalChild(sub)) {
                if (sub.internalKind() != DomType::Empty)
                    visit(sub);
                return true;
            }
            open(sub, false);
            close(sub, false);
            return true;
        });
        close(item, true);
    }

    // Which elements the walk may read directly: those whose fields the
    // filter lets through only where the direct routes look (and the map
    // and list items in between let everything through), found from the
    // filter once.
    struct DirectRoutes
    {
        bool objects = false;
        bool objectFields[4] = {}; // propertyDefs, bindings, methods, children
        bool bindings = false;
        bool bindingValue = false;
        bool enumerations = false;
        bool enumerationValues = false;
        bool components = false;
        bool componentFields[2] = {}; // enumerations, objects
    };

    static const DirectRoutes &directRoutes()
    {
        static const DirectRoutes routes = [] {
            const FieldFilter &filter = DocumentSymbolVisitor::fieldsFilter();
            const auto passes = [&filter](DomType kind, VStringView field) {
                return filter(kind, PathEls::Field(field), DomType::Empty);
            };
            const auto noneOf = [&passes](DomType kind, std::initializer_list<VStringView> fields) {
                return std::none_of(fields.begin(), fields.end(),
                                    [&](VStringView f) { return passes(kind, f); });
            };
            const bool maps = filter(DomType::Map, PathEls::Key(VString()), DomType::Empty) &&
                              filter(DomType::ListP, PathEls::Index(0), DomType::Empty);
            const bool lists = filter(DomType::List, PathEls::Index(0), DomType::Empty);
            DirectRoutes r;
            r.objects = maps && lists &&
                        noneOf(DomType::ZelObject, {u"comments", u"idStr", u"name", u"prototypes",
                                                    u"nextScope", u"annotations", u"propertyInfos",
                                                    u"nameIdentifiers", u"defaultPropertyName"});
            r.objectFields[0] = passes(DomType::ZelObject, u"propertyDefs");
            r.objectFields[1] = passes(DomType::ZelObject, u"bindings");
            r.objectFields[2] = passes(DomType::ZelObject, u"methods");
            r.objectFields[3] = passes(DomType::ZelObject, u"children");
            r.bindings =
                lists && noneOf(DomType::Binding,
                                {u"name", u"isSignalHandler", u"bindingType", u"comments",
                                 u"preCode", u"postCode", u"bindingIdentifiers", u"annotations"});
            r.bindingValue = passes(DomType::Binding, u"value");
            r.enumerations =
                lists && noneOf(DomType::EnumDecl, {u"comments", u"name", u"annotations"});
            r.enumerationValues = passes(DomType::EnumDecl, u"values");
            r.components =
                maps && lists &&
                noneOf(DomType::ZelComponent, {u"comments", u"name", u"isSingleton", u"isCreatable",
                                               u"isComposite", u"attachedTypeName", u"attachedType",
                                               u"ids", u"subComponents", u"nameIdentifiers"});
            r.componentFields[0] = passes(DomType::ZelComponent, u"enumerations");
            r.componentFields[1] = passes(DomType::ZelComponent, u"objects");
            return r;
        }();
        return routes;
    }

    // The sub-items the generic walk would reach, read from the element
    // itself, for components, objects, bindings and enumerations the file
    // holds: the entries of a component's or an object's maps are visited
    // three components below it (field, key, index), a component's objects,
    // an object's children, the objects of a binding's array and the values
    // of an enumeration two (field, index), as if their map
    // and list items, which hold no symbols, had been walked. False when
    // the item takes the generic walk.
    bool visitDirectly(const DomItem &item, DomType kind)
    {
        const DirectRoutes &routes = directRoutes();
        switch (kind) {
        case DomType::ZelComponent: {
            const ZelComponent *component = routes.components ? item.as<ZelComponent>() : nullptr;
            if (!component)
                return false;
            if (routes.componentFields[0]) {
                forEachMultiMapEntry(item, u"enumerations", component->enumerations(),
                                     [this](const VString &, vsizetype, DomItem &&entry) {
                                         visit(entry, 3);
                                         return true;
                                     });
            }
            if (routes.componentFields[1])
                visitObjectList(item, component->objects(), u"objects");
            return true;
        }
        case DomType::ZelObject: {
            const ZelObject *object = routes.objects ? item.as<ZelObject>() : nullptr;
            if (!object)
                return false;
            const auto entries = [&](VStringView field, const auto &map) {
                visitEntries(item, field, map);
            };
            if (routes.objectFields[0])
                entries(u"propertyDefs", object->propertyDefs());
            if (routes.objectFields[1])
                entries(u"bindings", object->bindings());
            if (routes.objectFields[2])
                entries(u"methods", object->methods());
            if (routes.objectFields[3])
                visitObjectList(item, object->children(), u"children");
            return true;
        }
        case DomType::Binding: {
            const Binding *binding = routes.bindings ? item.as<Binding>() : nullptr;
            if (!binding)
                return false;
            if (!routes.bindingValue)
                return true;
            if (const ZelObject *value = binding->objectValue()) {
                const DomItem sub = item.copy(value);
                if (item.isCanonicalChild(sub)) {
                    if (sub.internalKind() != DomType::Empty)
                        visit(sub);
                } else {
                    open(sub, false);
                    close(sub, false);
                }
            } else if (const VList<ZelObject> *array = binding->arrayValue()) {
                visitObjectList(item, *array, u"value");
            }
            return true;
        }
        case DomType::EnumDecl: {
            const EnumDecl *enumeration = routes.enumerations ? item.as<EnumDecl>() : nullptr;
            if (!enumeration)
                return false;
            if (!routes.enumerationValues)
                return true;
            Path valuesPath;
            const VList<EnumItem> &values = enumeration->values();
            for (vsizetype i = 0; i < values.size(); ++i) {
                if (enumValueSymbol(values.at(i), i))
                    continue;
                if (!valuesPath)
                    valuesPath = item.pathFromOwner().withField(u"values");
                visit(item.subObjectWrapItem(
                          SimpleObjectWrap::fromObjectRef(valuesPath.withIndex(i), values.at(i))),
                      2);
            }
            return true;
        }
        default:
            return false;
        }
    }

    // forEachMultiMapEntry(item, field, map) with visit(entry, 3) for each
    // entry, the entries that stand for a symbol without children (property
    // definitions, bindings of script expressions) made into their symbols
    // straight from the element when their location node is found below
    // the item's: the same symbols the visit makes, without their items.
    template<class T>
    void visitEntries(const DomItem &item, VStringView field, const VMultiMap<VString, T> &map)
    {
        if (map.isEmpty())
            return;
        Path mapPath;
        forEachKeyOldestFirst(map, [&](const VString &key, const std::vector<const T *> &values) {
            Path keyPath;
            const vsizetype count = vsizetype(values.size());
            for (vsizetype i = 0; i < count; ++i) {
                const T &value = *values[size_t(i)];
                if (entrySymbol(field, key, i, value))
                    continue;
                if (!keyPath) {
                    if (!mapPath)
                        mapPath = item.pathFromOwner().withField(field);
                    keyPath = mapPath.withKey(key);
                }
                if constexpr (Internal::isOwnerStoredElement<T>)
                    visit(item.copy(&value), 3);
                else
                    visit(item.subObjectWrapItem(
                              SimpleObjectWrap::fromObjectRef(keyPath.withIndex(i), value)),
                          3);
            }
            return true;
        });
    }

    // The location node at `levels` components below the node of the item
    // walked last, as the visit of an element there finds it; null when the
    // walk does not know it.
    FileLocations::Tree leafNode(const PathEls::PathComponent *const *c, int levels)
    {
        if (m_places.empty() || !m_places.back().held || m_stack.empty())
            return FileLocations::Tree();
        if (!nodeAt(m_places.size() - 1))
            return FileLocations::Tree();
        return descend(m_places.back(), c, levels, nullptr);
    }

    // Appends the symbol of an element without children below the item
    // walked last, its ranges from its location node.
    void appendLeaf(VByteArray &&name, SymbolKind kind, std::optional<VByteArray> &&detail,
                    const FileLocations::Tree &node,
                    const FileLocations::Tree &declaration = FileLocations::Tree())
    {
        DocumentSymbol symbol;
        symbol.name = std::move(name);
        symbol.kind = kind;
        symbol.detail = std::move(detail);
        const auto [full, selection] = regionsOf(node, declaration);
        symbol.range = toRange(m_facts.code, &m_facts.lineEnds, full);
        symbol.selectionRange = toRange(m_facts.code, &m_facts.lineEnds, selection);
        m_stack.back().emplaceBack(std::move(symbol));
    }

    // The entry's symbol (none for a property declared with a value, which
    // its binding stands for) when the entry has no children and its node is
    // found; false when it takes the visit.
    template<class T>
    bool entrySymbol(VStringView field, const VString &key, vsizetype index, const T &value)
    {
        constexpr bool binding = std::is_same_v<T, Binding>;
        if constexpr (binding || std::is_same_v<T, PropertyDefinition>) {
            if constexpr (binding) {
                if (value.valueKind() != BindingValueKind::ScriptExpression)
                    return false;
            }
            const PathEls::PathComponent c0{PathEls::Field(field)};
            const PathEls::PathComponent c1{PathEls::Key(key)};
            const PathEls::PathComponent c2{PathEls::Index(index)};
            const PathEls::PathComponent *const c[3] = {&c0, &c1, &c2};
            const FileLocations::Tree node = leafNode(c, 3);
            if (!node)
                return false;
            if constexpr (binding) {
                const PathEls::PathComponent d0{PathEls::Field(u"propertyDefs")};
                const PathEls::PathComponent d1{PathEls::Key(key)};
                const PathEls::PathComponent d2{PathEls::Index(0)};
                const PathEls::PathComponent *const d[3] = {&d0, &d1, &d2};
                appendLeaf(symbolNameFrom(value.name(), DomType::Binding), SymbolKind::Variable,
                           bindingDetailOf(value), node, leafNode(d, 3));
            } else if (isAllZero(node->info().regions.value(ColonTokenRegion))) {
                appendLeaf(symbolNameFrom(value.name, DomType::PropertyDefinition),
                           SymbolKind::Property, std::nullopt, node);
            }
            return true;
        } else {
            return false;
        }
    }

    // The symbol of value `index` of the enumeration walked last when its
    // node is found; false when it takes the visit.
    bool enumValueSymbol(const EnumItem &value, vsizetype index)
    {
        const PathEls::PathComponent c0{PathEls::Field(u"values")};
        const PathEls::PathComponent c1{PathEls::Index(index)};
        const PathEls::PathComponent *const c[2] = {&c0, &c1};
        const FileLocations::Tree node = leafNode(c, 2);
        if (!node)
            return false;
        appendLeaf(symbolNameFrom(value.name(), DomType::EnumItem), SymbolKind::EnumMember,
                   numberText(value.value()), node);
        return true;
    }

    // The objects of a list the item shows at its field `field`, each a
    // canonical child of the list when its path continues the list's (the
    // item's path, the field, then any last component).
    void visitObjectList(const DomItem &item, const VList<ZelObject> &objects, VStringView field)
    {
        const Path owner = item.pathFromOwner();
        // A list's path too long to be made is compared as a path (empty).
        const bool tooLong = owner.length() >= Path::maxLength;
        const Path listPath = tooLong ? owner.withField(field) : Path();
        const PathEls::PathComponent listField{PathEls::Field(field)};
        for (vsizetype i = 0; i < objects.size(); ++i) {
            const DomItem sub = item.copy(&objects.at(i));
            if (sub.internalKind() == DomType::Empty)
                continue;
            const Path p = sub.pathFromOwner();
            const bool inList = tooLong ? p.dropTail() == listPath
                                        : p.length() == owner.length() + 2 &&
                                              PathEls::PathComponent::cmp(
                                                  p.component(owner.length()), listField) == 0 &&
                                              p.dropTail(2) == owner;
            if (inList) {
                visit(sub, 2);
            } else {
                open(sub, false);
                close(sub, false);
            }
        }
    }

    // Methods, properties and enumeration values have no field the filter
    // lets through, nor has a binding but its value: for one whose value is
    // a script expression the walk would enter nothing.
    static bool entersNoField(const DomItem &item, DomType kind)
    {
        switch (kind) {
        case DomType::MethodInfo:
        case DomType::PropertyDefinition:
        case DomType::EnumItem:
            return true;
        case DomType::Binding: {
            const Binding *binding = item.as<Binding>();
            return binding && binding->valueKind() == BindingValueKind::ScriptExpression;
        }
        default:
            return false;
        }
    }

    static bool holdsScriptValue(const DomItem &item, DomType kind, const PathEls::PathComponent &c)
    {
        if (kind != DomType::Binding)
            return false;
        const PathEls::Field *field = c.asField();
        if (!field || field->fieldName != VStringView(u"value"))
            return false;
        const Binding *binding = item.as<Binding>();
        return binding && binding->valueKind() == BindingValueKind::ScriptExpression;
    }

    // Where an item of the walk stands in the location tree: found when a
    // symbol asks for it, from its parent's node, so that containers without
    // symbols below them look nothing up.
    struct Place
    {
        // The file, or an element it owns reached as a canonical child.
        bool held = false;
        bool found = false;
        // The path components between the item and the one walked before it.
        int levels = 1;
        Path pathFromOwner;
        FileLocations::Tree node;
        // Below the node: the field the last look-up from it went through,
        // that field's node, and where the next look-up expects its child
        // there (the child after the one found last). The entries of one map
        // are visited in key order, one after the other, so each finds its
        // key at the first try. The name is a view on the field's path,
        // which fieldKeep holds, or on a name that outlives the walk.
        bool hasField = false;
        VStringView fieldName;
        Path fieldKeep;
        FileLocations::Tree fieldNode;
        FileLocations::ChildMap::const_iterator expected;
    };

    // The child of `node` stored under the one-component path of `c` (alive
    // while the tree holds it), or null.
    static const FileLocations::Node *
    childOf(const FileLocations::Node *node, const PathEls::PathComponent &c,
            FileLocations::ChildMap::const_iterator expected = {},
            FileLocations::ChildMap::const_iterator *found = nullptr)
    {
        const FileLocations::ChildMap &children = node->subItems();
        const auto it = children.find(c, expected);
        if (found)
            *found = it;
        return it == children.end() ? nullptr : it.node();
    }

    static FileLocations::Tree held(const FileLocations::Node *node)
    {
        return node ? node->share() : FileLocations::Tree();
    }

    // The node at the components c[0] to c[levels - 1] below the found node
    // of `parent`, as FileLocations::find finds it: a field first goes
    // through the field node the parent's last look-up found, when it is the
    // same field; the component after it is compared first with the child
    // after the one found there last. `fieldPath`, when given, is the field's
    // one-component path and holds the characters of its name.
    static FileLocations::Tree descend(Place &parent, const PathEls::PathComponent *const *c,
                                       int levels, const Path *fieldPath)
    {
        const PathEls::PathComponent &first = *c[0];
        if (levels == 1)
            return held(childOf(parent.node.get(), first));
        const PathEls::Field *field = first.asField();
        if (!parent.fieldNode || !field || !parent.hasField ||
            parent.fieldName != field->fieldName) {
            parent.hasField = false;
            parent.fieldName = VStringView();
            parent.fieldKeep = Path();
            parent.expected = {};
            parent.fieldNode = held(childOf(parent.node.get(), first));
            if (!parent.fieldNode)
                return FileLocations::Tree();
            if (field) {
                parent.hasField = true;
                parent.fieldName = field->fieldName;
                if (fieldPath)
                    parent.fieldKeep = *fieldPath;
            }
        }
        FileLocations::ChildMap::const_iterator found;
        const FileLocations::Node *current =
            childOf(parent.fieldNode.get(), *c[1], parent.expected, &found);
        if (!current)
            return FileLocations::Tree();
        parent.expected = std::next(found);
        for (int i = 2; i < levels && current; ++i)
            current = childOf(current, *c[i]);
        return held(current);
    }

    // The node at the last `levels` components of `p` below the found node
    // of `parent`.
    static FileLocations::Tree descend(Place &parent, const Path &p, int levels)
    {
        const int n = p.length();
        if (levels < 1 || levels > n || levels > 3)
            return FileLocations::find(parent.node, p.mid(n - levels, levels));
        const PathEls::PathComponent *c[3] = {};
        for (int i = 0; i < levels; ++i)
            c[i] = &p.component(n - levels + i);
        if (levels == 1)
            return descend(parent, c, levels, nullptr);
        const Path fieldPath = p.mid(n - levels, 1);
        return descend(parent, c, levels, &fieldPath);
    }

    void open(const DomItem &item, bool canonical, int levels = 1)
    {
        m_stack.emplace_back();
        Place &place = m_places.emplace_back();
        place.levels = levels;
        if (canonical && m_facts.holds(item)) {
            place.held = true;
            if (item.internalKind() == DomType::ZelFile) {
                place.node = m_facts.root;
                place.found = true;
            } else {
                place.pathFromOwner = item.pathFromOwner();
            }
        }
        if (canonical && isComponentKind(item.internalKind())) {
            m_facts.components.push_back(OutlineFacts::Component{item});
            m_componentDepths.push_back(m_places.size() - 1);
        }
    }

    // The location node of the item at `depth` of the walk; null when the
    // walk does not know it.
    const FileLocations::Tree &nodeAt(size_t depth)
    {
        Place &place = m_places[depth];
        if (!place.found) {
            place.found = true;
            if (place.held && depth > 0 && m_places[depth - 1].held) {
                if (nodeAt(depth - 1))
                    place.node = descend(m_places[depth - 1], place.pathFromOwner, place.levels);
            }
        }
        return place.node;
    }

    void close(const DomItem &item, bool canonical)
    {
        if (m_stack.size() > 1) {
            OutlineFacts::Component *component =
                canonical && !m_facts.components.empty() ? &m_facts.components.front() : nullptr;
            // An object with an id: its id's node is found below the
            // component's node.
            if (component && !component->node && m_places[m_componentDepths.front()].held) {
                if (const ZelObject *object = item.as<ZelObject>();
                    object && !object->idStr().isEmpty())
                    component->node = nodeAt(m_componentDepths.front());
            }
            const FileLocations::Tree node = symbolKindOf(item) == SymbolKind::Null
                                                 ? FileLocations::Tree()
                                                 : nodeAt(m_places.size() - 1);
            VList<DocumentSymbol> children = std::move(m_stack.back());
            m_stack.pop_back();
            buildSymbolInto(item, std::move(children), &m_facts, component, node, m_stack.back());
        }
        m_places.pop_back();
        if (canonical && isComponentKind(item.internalKind())) {
            m_facts.components.pop_back();
            m_componentDepths.pop_back();
        }
    }

    OutlineFacts m_facts;
    std::vector<VList<DocumentSymbol>> m_stack;
    std::vector<Place> m_places;
    // The depth in m_places of each of m_facts.components.
    std::vector<size_t> m_componentDepths;
};

} // namespace

VList<DocumentSymbol> outlineSymbolsForZelFile(const DomItem &file)
{
    OutlineWalk walk(file);
    return walk.run(file);
}

void readoptChildrenIf(VFunctionRef<bool(const DocumentSymbol &)> shouldBeReadopted,
                       DocumentSymbol &symbol)
{
    if (!symbol.children)
        return;
    VList<DocumentSymbol> staying;
    VList<DocumentSymbol> moving;
    for (DocumentSymbol &child : *symbol.children) {
        if (shouldBeReadopted(child))
            moving.append(std::move(child));
        else
            staying.append(std::move(child));
    }
    symbol.children = std::move(staying);
    for (DocumentSymbol &moved : moving)
        readopt(symbol, std::move(moved));
}

void reorganizeZelComponentSymbol(DocumentSymbol &symbol)
{
    readoptChildrenIf([](const DocumentSymbol &s) { return s.kind == SymbolKind::Enum; }, symbol);
}

void reorganizeForOutlineView(VList<DocumentSymbol> &symbols)
{
    // The outline hangs below the file symbol's first child, the main
    // component: without one holding symbols there is nothing to show.
    if (symbols.isEmpty() || !symbols.first().children || symbols.first().children->isEmpty()) {
        symbols.clear();
        return;
    }
    DocumentSymbol &file = symbols.first();
    for (DocumentSymbol &child : *file.children) {
        if (child.kind == SymbolKind::Module && child.children)
            reorganizeZelComponentSymbol(child);
    }
    readoptChildrenIf(
        [](const DocumentSymbol &s) {
            return s.kind == SymbolKind::Module && s.name.contains('.');
        },
        file);
    const DocumentSymbol &mainComponent = file.children->first();
    VList<DocumentSymbol> outline =
        mainComponent.children ? *mainComponent.children : VList<DocumentSymbol>();
    symbols = std::move(outline);
}

} // namespace DocumentSymbolUtils
