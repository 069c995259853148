#pragma once

// DocumentSymbolUtils: the outline of a document. A walk over the DOM, bottom
// up, makes one symbol per element that has a symbol kind (objects,
// bindings, property definitions, methods and signals, ids, enumerations and
// their values, components, the file) with the symbols of its descendants as
// children; elements without a kind pass their descendants' symbols up to
// the nearest ancestor that has one. The outline view then moves
// enumerations and inline components under the objects that contain them in
// the text and drops the file and main-component levels.
//
//   VList<DocumentSymbol> symbols = DocumentSymbolUtils::outlineSymbolsForZelFile(file);
//   DocumentSymbolUtils::reorganizeForOutlineView(symbols);

#include "lsp/vlspnavigation.h"

#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomfwd.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vfunctionref.h"
#include "vyr/core/vlist.h"

#include <optional>
#include <utility>

namespace DocumentSymbolUtils {

using VLspSpecification::DocumentSymbol;
using VZelJS::Dom::DomItem;

// Item and the symbols of its descendants in, the item's symbols out.
using AssemblingFunction =
    VFunctionRef<VList<DocumentSymbol>(const DomItem &, VList<DocumentSymbol> &&)>;

// The walk that calls the building function once per visited item, after its
// descendants, and collects what it returns into the list of the enclosing
// item.
class DocumentSymbolVisitor
{
public:
    DocumentSymbolVisitor(const DomItem &item, AssemblingFunction assemble);

    // The symbols the building function gives for the walked item itself.
    VList<DocumentSymbol> assembleSymbols();

    // The fields the walk does not enter (built once).
    static const VZelJS::Dom::FieldFilter &fieldsFilter();

private:
    VList<DocumentSymbol> popAndAssembleSymbolsFor(const DomItem &item);
    void appendToTop(const VList<DocumentSymbol> &symbols);

    DomItem m_item;
    AssemblingFunction m_assemble;
    VList<VList<DocumentSymbol>> m_stack;
};

// Object 19, Variable 13, Property 7, Method 6 or Event 24, Key 20, Enum 10,
// EnumMember 22, Module 2, File 1; Null 21 for every other kind.
VLspSpecification::SymbolKind symbolKindOf(const DomItem &item);
// "id" for an id; else the item's name; else the name of its kind. UTF-8.
VByteArray symbolNameOf(const DomItem &item);
// An enumeration value's number, an id's name, an object's id (or "root"
// for the first object of its component), a binding's code (one trailing
// ";" dropped, more than 25 characters cut to 22 and "..."), a method's
// signature; nothing otherwise. UTF-8.
std::optional<VByteArray> tryGetDetailOf(const DomItem &item);
// The range of the item's whole text and the range of its name (the whole
// text when it has no identifier region), as protocol ranges.
std::pair<VLspSpecification::Range, VLspSpecification::Range> symbolRangesOf(const DomItem &item);

// The building function of the outline: the children unchanged for an item
// without a symbol kind or a property definition declared with a value (its
// binding stands for it); else one symbol holding them, an object's id
// symbol appended last.
VList<DocumentSymbol> buildSymbolOrReturnChildren(const DomItem &item,
                                                  VList<DocumentSymbol> &&children);

// Walks the file with the outline's field filter and gives the symbols that
// `assemble` returns for the file item.
VList<DocumentSymbol> assembleSymbolsForZelFile(const DomItem &file, AssemblingFunction assemble);
// The same symbols as assembleSymbolsForZelFile with buildSymbolOrReturnChildren,
// from one walk that finds once what the symbols of the file share (its text
// and line ends, its location tree, each component's first object and ids)
// instead of once per symbol.
VList<DocumentSymbol> outlineSymbolsForZelFile(const DomItem &file);

// Moves the children of `symbol` that satisfy the predicate into the
// innermost descendant whose range contains theirs (appended last); the
// others keep their order.
void readoptChildrenIf(VFunctionRef<bool(const DocumentSymbol &)> shouldBeReadopted,
                       DocumentSymbol &symbol);
// The enumerations of a component symbol into the objects that contain them.
void reorganizeZelComponentSymbol(DocumentSymbol &symbol);
// `symbols` starts with the file symbol: enumerations and inline components
// move into their objects, then the list becomes the main component's
// children. A list without a file symbol, or a file without a main component
// with children, becomes empty.
void reorganizeForOutlineView(VList<DocumentSymbol> &symbols);

} // namespace DocumentSymbolUtils
