/*
 * Walks a tree of JavaScript elements to offer children and values to visitors, store paths below
 * the owner and record source regions on location nodes. Paths and regions can be set in two
 * passes, updatePathFromOwner and then createFileLocations, which finds its nodes from the stored
 * paths. placeAt does both in one walk, handing each child its new path and its parent's node. In
 * each named element the visiting, path and placing methods must use the same field names, or
 * items, paths and location nodes stop matching. Generic elements take their field names from one
 * shared string table.
 */
#include "zeldom/vzeldomscriptelements.h"

#include "zeldom/vzeldomitem.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace VZelJS {
namespace Dom {

namespace {

// Offers a child element as a field sub-item; an empty one is skipped.
bool offerElement(const DomItem &self, DirectVisitor visitor, VStringView name,
                  const ScriptElementVariant &element)
{
    // True tells the caller to go on, so an absent child doesn't look like a visitor asking to
    // stop.
    if (!element)
        return true;
    return self.dvItemField(
        visitor, name, [&self, &element]() { return self.subScriptElementWrapperItem(element); });
}

// Offers a list as a field sub-item, also when it is empty.
bool offerList(const DomItem &self, DirectVisitor visitor, VStringView name,
               const ScriptElements::ScriptList &list)
{
    // The list's path is built from the item's path plus name, not read from the list element, so
    // it is right only if updatePathFromOwner and placeChildren use the same name for that list.
    return self.dvItemField(visitor, name, [&self, &list, name]() {
        return self.subListItem(list.asList(self.pathFromOwner().withField(name)));
    });
}

void updateChildPath(const ScriptElementVariant &element, const Path &p, VStringView name)
{
    if (element)
        element.base()->updatePathFromOwner(p.withField(name));
}

// Passes the owner's base on unchanged, not the parent's node: the child looks up its node by its
// whole path from the owner, so that path must already be set.
void createChildLocations(const ScriptElementVariant &element, const FileLocations::Tree &base)
{
    if (element)
        element.base()->createFileLocations(base);
}

// A child at path p, one or two components below its parent's node.
void placeChild(ScriptElement &child, const Path &p, const FileLocations::Tree &parentNode)
{
    // Only the last component of p is looked up, so parentNode must be the node for everything
    // before it. For a path ending in statements[2], the caller passes the node of statements and
    // [2] is ensured below it.
    child.placeAt(p, FileLocations::ensure(parentNode, p.last()));
}

void placeChild(const ScriptElementVariant &element, const Path &p, VStringView name,
                const FileLocations::Tree &parentNode)
{
    if (element)
        placeChild(*element.base(), p.withField(name), parentNode);
}

// The field names the builder gives children and values of generic
// elements, each held once for the whole program: elements share the string
// instead of copying the name, and paths view it.
class SharedFieldNames
{
public:
    // Built on first use and const from then on. The addresses and views held in its tables stay
    // valid because the strings are neither added to nor moved after construction.
    static const SharedFieldNames &instance()
    {
        static const SharedFieldNames names;
        return names;
    }

    // Returns the address of the shared string, or null for a name outside the table. The map is
    // keyed by views, so a lookup builds no VString.
    const VString *find(VStringView name) const
    {
        const auto it = m_byName.find(name.toU16StringView());
        return it == m_byName.end() ? nullptr : it->second;
    }
    // Whether key is one of the shared strings itself (not merely equal).
    bool holds(const VString &key) const
    {
        // Compares buffer addresses, not text. A copy of a table string shares its buffer and is
        // found; a separately built string reading "body" has its own buffer and is not. std::less
        // gives a total order even for pointers into unrelated buffers, and the search must use
        // the same order as the sort in the constructor.
        return std::binary_search(m_data.begin(), m_data.end(), key.constData(),
                                  std::less<const VChar *>());
    }

private:
    SharedFieldNames()
    {
        // The order here doesn't matter, since lookups go through a hash map and a sorted address
        // table. A field name left out still works: fieldNameString then makes a separate string
        // and childFieldPath lets the path keep it.
        static const char16_t *const list[] = {u"alternative",
                                               u"arguments",
                                               u"base",
                                               u"block",
                                               u"body",
                                               u"bindingElement",
                                               u"callee",
                                               u"caseBlock",
                                               u"caseClauses",
                                               u"catchBlock",
                                               u"catchParameter",
                                               u"components",
                                               u"condition",
                                               u"consequence",
                                               u"declarations",
                                               u"defaultClause",
                                               u"elements",
                                               u"expression",
                                               u"finallyBlock",
                                               u"heritage",
                                               u"identifier",
                                               u"initializer",
                                               u"label",
                                               u"moreCaseClauses",
                                               u"name",
                                               u"parameters",
                                               u"properties",
                                               u"regExpFlags",
                                               u"regExpPattern",
                                               u"returnType",
                                               u"statement",
                                               u"statements",
                                               u"templateLiteral",
                                               u"type",
                                               u"typeArgumentName",
                                               u"typeName",
                                               u"value"};
        m_strings.reserve(std::size(list));
        for (const char16_t *name : list)
            m_strings.push_back(VStringView(name).toString());
        // A second loop, run once m_strings is full: the map stores addresses of its elements,
        // which a later push_back could move.
        for (const VString &name : m_strings) {
            m_byName.emplace(VStringView(name).toU16StringView(), &name);
            m_data.push_back(name.constData());
        }
        std::sort(m_data.begin(), m_data.end(), std::less<const VChar *>());
    }

    std::vector<VString> m_strings;
    std::unordered_map<std::u16string_view, const VString *> m_byName;
    std::vector<const VChar *> m_data;
};

// The key under which a generic element keeps a child or value called name.
VString fieldNameString(VStringView name)
{
    // Returning a copy of the table string, rather than a new string with the same text, is what
    // lets holds() recognise the key later in childFieldPath.
    if (const VString *shared = SharedFieldNames::instance().find(name))
        return *shared;
    return name.toString();
}

// The path of a generic element's child called key, below the element's
// path p: a shared name (the very string, not merely an equal one) lives as
// long as the program and is viewed; any other name is kept by the path.
Path childFieldPath(const Path &p, const VString &key)
{
    // The overload decides who keeps the name alive. Viewing a key that isn't shared would tie the
    // path to a string inside the element's map, and the path would dangle once that element is
    // gone.
    if (SharedFieldNames::instance().holds(key))
        return p.withField(VStringView(key));
    return p.withField(key);
}

} // namespace

// Reads the stored path, so updatePathFromOwner must have run first.
void ScriptElement::createFileLocations(const FileLocations::Tree &base)
{
    FileLocations::ensure(base, pathFromOwner());
}

// The base method is called by its qualified name to bypass the overrides, which descend into the
// whole subtree. Through virtual dispatch, each level would set all paths below it again, so an
// element three levels down would be handled once for each ancestor as well as for itself.
void ScriptElement::placeAt(const Path &p, const FileLocations::Tree &node)
{
    // The children get their paths here, not through updatePathFromOwner.
    DomElement::updatePathFromOwner(p);
    addRegionsTo(node);
    placeChildren(p, node);
}

namespace ScriptElements {

// ---- lists

void ScriptList::reverse()
{
    // Paths contain the index, so reverse before setting them. With three entries, the one at
    // index 0 moves to index 2 but would keep a path ending in [0] until the paths are set again.
    std::reverse(m_entries.begin(), m_entries.end());
}

// The entries are shared elements, so a new kind is also seen by other holders of the same
// element, such as a copy of this list. Entries of other classes give a null pointer from as() and
// are skipped.
void ScriptList::replaceKindForGenericChildren(DomType oldKind, DomType newKind)
{
    for (const ScriptElementVariant &entry : std::as_const(m_entries)) {
        if (const std::shared_ptr<GenericScriptElement> g = entry.as<GenericScriptElement>()) {
            if (g->kind() == oldKind)
                g->setKind(newKind);
        }
    }
}

List ScriptList::asList(const Path &path) const
{
    return List::fromVList<ScriptElementVariant>(
        path, m_entries,
        [](const DomItem &list, const PathEls::PathComponent &, const ScriptElementVariant &e) {
            // The index component is unused: the wrapper item is made from the entry alone.
            return list.subScriptElementWrapperItem(e);
        });
}

bool ScriptList::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return asList(self.pathFromOwner()).iterateDirectSubpaths(self, visitor);
}

void ScriptList::updatePathFromOwner(const Path &p)
{
    ScriptElement::updatePathFromOwner(p);
    // Entries are used without an empty check, so an empty handle in the list would be
    // dereferenced here and in the two walks below. Entry 0 of a list at path p gets p[0].
    for (vsizetype i = 0; i < m_entries.size(); ++i)
        m_entries.at(i).base()->updatePathFromOwner(p.withIndex(i));
}

void ScriptList::createFileLocations(const FileLocations::Tree &base)
{
    ScriptElementBase::createFileLocations(base);
    // Each entry gets the same base as the list, because its stored path already includes the
    // list's path and its index.
    for (const ScriptElementVariant &entry : std::as_const(m_entries))
        entry.base()->createFileLocations(base);
}

void ScriptList::placeChildren(const Path &p, const FileLocations::Tree &node)
{
    // Unlike createFileLocations, this passes the list's own node, so each entry is found a single
    // index step below it.
    for (vsizetype i = 0; i < m_entries.size(); ++i)
        placeChild(*m_entries.at(i).base(), p.withIndex(i), node);
}

// ---- generic elements

void GenericScriptElement::insertChild(VStringView name, const ScriptElementVariant &child)
{
    // try_emplace leaves the map unchanged when the name exists, so the first insertion wins.
    // Children and values live in separate maps, so one name can hold both a child and a value.
    m_children.try_emplace(fieldNameString(name), child);
}

void GenericScriptElement::insertChild(VStringView name, const ScriptList &child)
{
    // The list is copied into the element. Entries appended to the caller's list afterwards don't
    // reach this one, though the elements already in it are shared.
    m_children.try_emplace(fieldNameString(name), child);
}

void GenericScriptElement::insertValue(VStringView name, const VCborValue &value)
{
    m_values.try_emplace(fieldNameString(name), value);
}

VCborValue GenericScriptElement::value() const
{
    // Searches the plain values only; a child stored under "value" is not found.
    const auto it = m_values.find(VStringLiteral(u"value"));
    return it == m_values.end() ? VCborValue() : it->second;
}

bool GenericScriptElement::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    bool cont = true;
    // Children come first, then values, each in the order of their names rather than of insertion
    // or source: "body" is offered before "condition". As &= doesn't short-circuit, the remaining
    // fields are still offered after one returns false, and that false reaches the caller.
    for (const auto &[name, child] : m_children) {
        if (const ScriptElementVariant *e = std::get_if<ScriptElementVariant>(&child))
            cont &= offerElement(self, visitor, name, *e);
        else
            cont &= offerList(self, visitor, name, std::get<ScriptList>(child));
    }
    for (const auto &[name, value] : m_values)
        cont &= self.dvValueField(visitor, name, value);
    return cont;
}

void GenericScriptElement::updatePathFromOwner(const Path &p)
{
    ScriptElement::updatePathFromOwner(p);
    // The map key itself goes to childFieldPath, since its buffer address decides whether the path
    // may view it. An element child can be an empty handle and needs a check; a list is held by
    // value and gets a path even when it has no entries.
    for (auto &[name, child] : m_children) {
        if (ScriptElementVariant *e = std::get_if<ScriptElementVariant>(&child)) {
            if (*e)
                e->base()->updatePathFromOwner(childFieldPath(p, name));
        } else {
            std::get<ScriptList>(child).updatePathFromOwner(childFieldPath(p, name));
        }
    }
}

void GenericScriptElement::createFileLocations(const FileLocations::Tree &base)
{
    ScriptElementBase::createFileLocations(base);
    for (auto &[name, child] : m_children) {
        if (ScriptElementVariant *e = std::get_if<ScriptElementVariant>(&child))
            createChildLocations(*e, base);
        else
            std::get<ScriptList>(child).createFileLocations(base);
    }
}

void GenericScriptElement::placeChildren(const Path &p, const FileLocations::Tree &node)
{
    // Names must become path components exactly as in updatePathFromOwner, so that both routes
    // give a child the same path and node.
    for (auto &[name, child] : m_children) {
        if (ScriptElementVariant *e = std::get_if<ScriptElementVariant>(&child)) {
            if (*e)
                placeChild(*e->base(), childFieldPath(p, name), node);
        } else {
            placeChild(std::get<ScriptList>(child), childFieldPath(p, name), node);
        }
    }
}

// ---- named elements

bool BlockStatement::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return offerList(self, visitor, u"statements", m_statements);
}

void BlockStatement::updatePathFromOwner(const Path &p)
{
    ScriptElement::updatePathFromOwner(p);
    // The list is a level of its own: for a block at path p, the first statement ends up at
    // p.statements[0].
    m_statements.updatePathFromOwner(p.withField(u"statements"));
}

void BlockStatement::createFileLocations(const FileLocations::Tree &base)
{
    ScriptElementBase::createFileLocations(base);
    m_statements.createFileLocations(base);
}

void BlockStatement::placeChildren(const Path &p, const FileLocations::Tree &node)
{
    placeChild(m_statements, p.withField(u"statements"), node);
}

bool IdentifierExpression::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    // A leaf: the name is a plain value without path or regions, so the inherited path and
    // location methods are enough.
    return self.dvValueField(visitor, u"identifier", m_name);
}

VCborValue Literal::value() const
{
    // The alternative held picks the VCborValue constructor, so 1.5 becomes a double and nullptr a
    // null value. A new alternative in VariantT needs a matching constructor, or this stops
    // compiling.
    return std::visit([](const auto &v) { return VCborValue(v); }, m_value);
}

bool Literal::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return self.dvValueField(visitor, u"value", value());
}

bool ForStatement::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    // Empty parts are skipped, so a loop with only its body set offers just "body". Later parts
    // are offered even if an earlier one returned false.
    bool cont = offerElement(self, visitor, u"initializer", initializer);
    cont &= offerElement(self, visitor, u"declarations", declarations);
    cont &= offerElement(self, visitor, u"condition", condition);
    cont &= offerElement(self, visitor, u"expression", expression);
    cont &= offerElement(self, visitor, u"body", body);
    return cont;
}

void ForStatement::updatePathFromOwner(const Path &p)
{
    ScriptElement::updatePathFromOwner(p);
    updateChildPath(initializer, p, u"initializer");
    updateChildPath(declarations, p, u"declarations");
    updateChildPath(condition, p, u"condition");
    updateChildPath(expression, p, u"expression");
    updateChildPath(body, p, u"body");
}

void ForStatement::createFileLocations(const FileLocations::Tree &base)
{
    ScriptElementBase::createFileLocations(base);
    // Iterates over addresses because a braced list of the handles themselves would copy each of
    // them.
    for (const ScriptElementVariant *e :
         {&initializer, &declarations, &condition, &expression, &body})
        createChildLocations(*e, base);
}

void ForStatement::placeChildren(const Path &p, const FileLocations::Tree &node)
{
    placeChild(initializer, p, u"initializer", node);
    placeChild(declarations, p, u"declarations", node);
    placeChild(condition, p, u"condition", node);
    placeChild(expression, p, u"expression", node);
    placeChild(body, p, u"body", node);
}

bool IfStatement::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    // With no alternative set, two fields are offered, and the path and location methods below
    // pass over the empty handle in the same way.
    bool cont = offerElement(self, visitor, u"condition", condition);
    cont &= offerElement(self, visitor, u"consequence", consequence);
    cont &= offerElement(self, visitor, u"alternative", alternative);
    return cont;
}

void IfStatement::updatePathFromOwner(const Path &p)
{
    ScriptElement::updatePathFromOwner(p);
    updateChildPath(condition, p, u"condition");
    updateChildPath(consequence, p, u"consequence");
    updateChildPath(alternative, p, u"alternative");
}

void IfStatement::createFileLocations(const FileLocations::Tree &base)
{
    ScriptElementBase::createFileLocations(base);
    for (const ScriptElementVariant *e : {&condition, &consequence, &alternative})
        createChildLocations(*e, base);
}

void IfStatement::placeChildren(const Path &p, const FileLocations::Tree &node)
{
    placeChild(condition, p, u"condition", node);
    placeChild(consequence, p, u"consequence", node);
    placeChild(alternative, p, u"alternative", node);
}

bool BinaryExpression::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    bool cont = offerElement(self, visitor, u"left", left);
    // The operator is offered as its number, between the operands: 0 for FieldAccess, 1 for
    // IndexAccess and 255 while op is not set. It is a value, not an element, so the path and
    // location methods deal only with left and right.
    cont &= self.dvValueField(visitor, u"operation", int(op));
    cont &= offerElement(self, visitor, u"right", right);
    return cont;
}

void BinaryExpression::updatePathFromOwner(const Path &p)
{
    ScriptElement::updatePathFromOwner(p);
    updateChildPath(left, p, u"left");
    updateChildPath(right, p, u"right");
}

void BinaryExpression::createFileLocations(const FileLocations::Tree &base)
{
    ScriptElementBase::createFileLocations(base);
    createChildLocations(left, base);
    createChildLocations(right, base);
}

void BinaryExpression::placeChildren(const Path &p, const FileLocations::Tree &node)
{
    placeChild(left, p, u"left", node);
    placeChild(right, p, u"right", node);
}

bool VariableDeclaration::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return offerList(self, visitor, u"declarations", declarations);
}

void VariableDeclaration::updatePathFromOwner(const Path &p)
{
    ScriptElement::updatePathFromOwner(p);
    // The field name is a path step of its own, so the second entry of a declaration at path p is
    // at p.declarations[1].
    declarations.updatePathFromOwner(p.withField(u"declarations"));
}

void VariableDeclaration::createFileLocations(const FileLocations::Tree &base)
{
    ScriptElementBase::createFileLocations(base);
    declarations.createFileLocations(base);
}

void VariableDeclaration::placeChildren(const Path &p, const FileLocations::Tree &node)
{
    placeChild(declarations, p.withField(u"declarations"), node);
}

bool VariableDeclarationEntry::iterateDirectSubpaths(const DomItem &self,
                                                     DirectVisitor visitor) const
{
    // Offered as the enum's number: Var is 0, Let 1 and Const 2. Reordering ScopeType would change
    // what visitors receive.
    bool cont = self.dvValueField(visitor, u"scopeType", int(scopeType));
    cont &= offerElement(self, visitor, u"identifier", identifier);
    cont &= offerElement(self, visitor, u"initializer", initializer);
    return cont;
}

void VariableDeclarationEntry::updatePathFromOwner(const Path &p)
{
    ScriptElement::updatePathFromOwner(p);
    updateChildPath(identifier, p, u"identifier");
    // An entry declared without an initial value has an empty handle here, which gets neither a
    // path nor, in the methods below, a location node.
    updateChildPath(initializer, p, u"initializer");
}

void VariableDeclarationEntry::createFileLocations(const FileLocations::Tree &base)
{
    ScriptElementBase::createFileLocations(base);
    createChildLocations(identifier, base);
    createChildLocations(initializer, base);
}

void VariableDeclarationEntry::placeChildren(const Path &p, const FileLocations::Tree &node)
{
    placeChild(identifier, p, u"identifier", node);
    placeChild(initializer, p, u"initializer", node);
}

bool ReturnStatement::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    // With no expression set, nothing is offered and the result is true, so the visit goes on.
    return offerElement(self, visitor, u"expression", expression);
}

void ReturnStatement::updatePathFromOwner(const Path &p)
{
    ScriptElement::updatePathFromOwner(p);
    updateChildPath(expression, p, u"expression");
}

void ReturnStatement::createFileLocations(const FileLocations::Tree &base)
{
    ScriptElementBase::createFileLocations(base);
    createChildLocations(expression, base);
}

void ReturnStatement::placeChildren(const Path &p, const FileLocations::Tree &node)
{
    placeChild(expression, p, u"expression", node);
}

} // namespace ScriptElements
} // namespace Dom
} // namespace VZelJS
