/*
 * Builds the document model of one file while walking its syntax tree. A visit adds a new element
 * to its container, such as a binding to an object, and pushes a working copy with its path and
 * location node on the element stack. The matching endVisit moves the finished copy over the
 * stored entry and pops it, so content climbs from the innermost element outwards to the file. The
 * walk has to begin with visit(UiProgram *), which pushes the component that other elements attach
 * to. Stack size, array levels and function depth decide how a node is taken.
 */
#include "zeldom/vzeldomastcreator.h"

#include "zeldom/vzeldomastdumper.h"
#include "zeldom/vzeldombuilderfieldpaths.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomidname.h"
#include "zeldom/vzeldomimportrequests.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vtranslate.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace VZelJS {
namespace Dom {

V_LOGGING_CATEGORY(creatorLog, "vyr.zeldom.astcreator", VtWarningMsg)

using namespace AST;

namespace {

bool isValid(const SourceLocation &l)
{
    return l.isValid();
}

// The folder part of a file path ("" for a bare name).
VString folderOf(const VString &filePath)
{
    const vsizetype slash = filePath.lastIndexOf(VChar(u'/'));
    if (slash < 0)
        return VString();
    // A slash at position 0 puts the file in the root folder: "/Main.zel" gives "/", where left(0)
    // would give an empty text, which visit(UiProgram *) takes as having no folder. "/a/Main.zel"
    // gives "/a".
    if (slash == 0)
        return VStringLiteral(u"/");
    return filePath.left(slash);
}

// The file name without its folder and without everything from its first dot.
VString componentNameFor(const VString &filePath)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text. Cutting at the first
    // dot turns "/a/Main.ui.zel" into "Main". The result holds no dot, which
    // endVisit(UiInlineComponent *) relies on when it splits a component name at its first dot.
    VString name = filePath.mid(filePath.lastIndexOf(VChar(u'/')) + 1);
    const vsizetype dot = name.indexOf(VChar(u'.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

// The number of object definitions among the members of an initializer: the
// children its object gets. Their list is made that long at once rather
// than grown (a grown list keeps room for up to as many again).
vsizetype childDefinitionCount(const UiObjectInitializer *initializer)
{
    vsizetype n = 0;
    if (initializer) {
        for (const UiObjectMemberList *m = initializer->members; m; m = m->next) {
            // An object bound to a property is the value of a binding, not a child, and has
            // another node kind, so it is not counted: one plain object next to one bound object
            // gives 1.
            if (m->member && m->member->kind == UiObjectDefinition::KIND)
                ++n;
        }
    }
    return n;
}

// The prototype paths of a new object of the type `name`: the type's lookup
// path alone. Objects of the types named last share one list (copied on
// write), rather than each holding a list of its own with the same path.
VList<Path> newObjectPrototypePaths(const VString &name)
{
    struct Recent
    {
        VString name;
        VList<Path> paths;
    };
    constexpr int kept = 8;
    thread_local Recent recent[kept];
    // The ring is kept per thread, so builds on several threads need no lock. On a miss, next
    // names the slot to overwrite: the first eight different names fill slots 0 to 7, and the
    // ninth goes to slot 0 again. A hit moves nothing, so a name in frequent use can still be
    // pushed out and is then made anew.
    thread_local int next = 0;
    for (const Recent &r : recent) {
        // An empty path list marks a slot that was never filled; without this test an object with
        // an empty type name would match an unused slot and get no prototype path.
        if (!r.paths.isEmpty() && r.name == name)
            return r.paths;
    }
    Recent &slot = recent[next];
    next = (next + 1) % kept;
    slot.name = name;
    slot.paths = VList<Path>{Paths::lookupTypePath(name)};
    return slot.paths;
}

// The text of the region between two offsets of the source text.
VStringView slice(VStringView code, vsizetype begin, vsizetype end)
{
    // begin is clamped first because it is the lower bound for end, which keeps the bounds of the
    // second clamp in order and the length at 0 or more. In a text of 10 characters, 8 to 15 gives
    // the last two, and 12 to 5 gives an empty view at 10.
    begin = std::clamp<vsizetype>(begin, 0, code.size());
    end = std::clamp<vsizetype>(end, begin, code.size());
    return code.mid(begin, end - begin);
}

vsizetype endOf(const SourceLocation &l)
{
    // Both parts are converted before the addition, so the sum is formed in vsizetype. The end is
    // exclusive: offset 10 with length 5 gives 15, the first position after the token.
    return vsizetype(l.offset) + vsizetype(l.length);
}

} // namespace

// Joins the segments of a qualified name with sep between them; null gives an empty string. A
// single segment, the shortest case, is returned without building a joined text.
VString toString(const UiQualifiedId *qid, VChar sep)
{
    if (qid && !qid->next)
        return qid->name().toString();
    VString res;
    for (const UiQualifiedId *it = qid; it; it = it->next) {
        if (it != qid)
            res.append(sep);
        res.append(it->name());
    }
    return res;
}

// ---- names

// The short names of one build, by their text. A key views the text of the
// string it maps to, which nothing writes to.
struct VZelDomAstCreator::NameTable
{
    // Longer texts are rarely the same twice, and a table grown past its
    // limit takes no more.
    static constexpr vsizetype MaxLength = 64;
    // Reaching this count stops insertion only. Names already held are still found and shared, and
    // later ones come back as strings of their own.
    static constexpr size_t MaxNames = 16 * 1024;

    std::unordered_map<std::u16string_view, VString> names;
};

// Returns the same shared string for equal short texts, so an identifier repeated through the file
// does not keep a new copy of its characters each time. A text of 64 characters is looked up in
// the table; an empty one or one of 65 goes straight to a fresh string. The table is made at the
// first text that needs it.
VString VZelDomAstCreator::name(VStringView text)
{
    if (text.isEmpty() || text.size() > NameTable::MaxLength)
        return text.toString();
    if (!m_names)
        m_names = std::make_unique<NameTable>();
    // The search key views the caller's text, which has to live only as long as the lookup.
    const std::u16string_view key(reinterpret_cast<const char16_t *>(text.utf16()),
                                  size_t(text.size()));
    const auto it = m_names->names.find(key);
    if (it != m_names->names.end())
        return it->second;
    VString shared = text.toString();
    if (m_names->names.size() < NameTable::MaxNames) {
        // The stored key views the characters of shared, not those of the caller, which may be
        // gone by the next lookup. It stays valid because the string in the same map entry keeps
        // those characters alive.
        const std::u16string_view ownKey(reinterpret_cast<const char16_t *>(shared.utf16()),
                                         size_t(shared.size()));
        m_names->names.emplace(ownKey, shared);
    }
    return shared;
}

VString VZelDomAstCreator::name(const UiQualifiedId *qid)
{
    // Only a name of one segment goes through the table; a dotted one is joined anew on each call.
    if (qid && !qid->next)
        return name(qid->name());
    return toString(qid);
}

// ---- locations

void VZelDomAstCreator::addRegion(const FileLocations::Tree &node, FileLocationRegion region,
                                  SourceLocation loc)
{
    // A null node means that no location is kept for the element. commentNode and some pushes hand
    // one out on purpose, so callers pass their node on without testing it.
    if (!node)
        return;
    // A region that would not widen the node's full region changes nothing
    // but the node's map of regions.
    if (m_mainRegionsOnly && region != MainRegion) {
        const SourceLocation &full = node->info().fullRegion;
        // The test is against the full region as it stands now, which is why callers that add the
        // main region first let more of the inner regions drop out. With a full region from 10 to
        // 50, a token at 20 to 25 is skipped, while one at 45 to 55 is still added because it
        // widens the node.
        if (!loc.isValid() || (loc.begin() >= full.begin() && loc.end() <= full.end()))
            return;
    }
    FileLocations::addRegion(node, region, loc);
}

FileLocations::Tree VZelDomAstCreator::commentNode(const FileLocations::Tree &base,
                                                   const Path &relative)
{
    // The null result works together with addRegion, which ignores it: in this mode neither the
    // node nor its regions are made.
    if (m_mainRegionsOnly)
        return FileLocations::Tree();
    return FileLocations::ensure(base, relative);
}

// ---- construction and the element stack

VZelDomAstCreator::VZelDomAstCreator(const MutableDomItem &zelFile)
    : AST::Visitor(0), m_zelFile(zelFile), m_zelFilePtr(zelFile.owner().ownerAs<ZelFile>())
{
    // Without a ZelFile as owner the pointer stays null, and visit(UiProgram *) then refuses the
    // whole tree. The root of the location tree is taken from the file here, and nodes made later
    // are attached beneath it.
    if (m_zelFilePtr) {
        m_zelFilePtr->ensurePopulated();
        m_rootMap = m_zelFilePtr->fileLocationsTree();
    }
}

VZelDomAstCreator::~VZelDomAstCreator() = default;

// Tells whether a finished script element can be taken for the statement. A missing statement, a
// with statement and a debugger statement leave none, so callers ask first and skip
// setScriptExpression for them.
bool VZelDomAstCreator::leavesScriptElement(const Node *statement)
{
    return statement && !AST::cast<WithStatement>(statement) &&
           !AST::cast<DebuggerStatement>(statement);
}

void VZelDomAstCreator::pushEl(const Path &path, DomValue &&it, Node *node)
{
    // The location node has to be made before the push. createMap looks at the current top of the
    // stack as the container, and the kind must be read before the value is moved away.
    FileLocations::Tree fileLocations = createMap(it.kind, path, node);
    pushEl(path, std::move(it), node, std::move(fileLocations));
}

void VZelDomAstCreator::pushEl(const Path &path, DomValue &&it, Node *node,
                               FileLocations::Tree fileLocations)
{
    m_nodeStack.push_back(ZelStackElement{path, std::move(it), std::move(fileLocations), node});
}

// The blocks are raw storage that destroys no elements by itself, so they are popped one by one
// while the blocks still exist, the last pushed going first.
VZelDomAstCreator::ElementStack::~ElementStack()
{
    while (m_size > 0)
        pop_back();
}

void VZelDomAstCreator::ElementStack::push_back(ZelStackElement &&element)
{
    // Blocks stay where they are when another is added, so references to elements lower in the
    // stack survive a push. A block emptied by pops is kept and filled again. Were BlockSize 16,
    // the element numbered 18 would go to block 1, slot 2.
    if (m_size == m_blocks.size() * BlockSize)
        m_blocks.push_back(std::make_unique<Slot[]>(BlockSize));
    ::new (static_cast<void *>(m_blocks[m_size / BlockSize].get() + (m_size % BlockSize)))
        ZelStackElement(std::move(element));
    ++m_size;
}

void VZelDomAstCreator::ElementStack::pop_back()
{
    // Ends the element's life but keeps its slot for the next push. The stack must not be empty.
    back().~ZelStackElement();
    --m_size;
}

vint64 VZelDomAstCreator::currentIndex()
{
    // The last step of an element's path is its position in a list or among entries of the same
    // name. The endVisit methods use it to find the entry to replace; -1 stands for a last step
    // that is no index.
    return currentNodeEl().path.last().headIndex(-1);
}

namespace {
template<class Pred>
VZelDomAstCreator::ZelStackElement &innermostEl(VZelDomAstCreator::ElementStack &stack, int i,
                                                Pred pred)
{
    // The search leaves out the top i elements, so that an element being closed can look for its
    // owner beneath itself. With five elements and i = 1 it runs from index 3 down to 0. i must
    // not be larger than the stack.
    for (size_t k = stack.size() - size_t(i); k-- > 0;) {
        if (pred(stack[k].item.kind))
            return stack[k];
    }
    // Without a match the top element is returned, whatever its kind, so a caller that depends on
    // the kind has to test it through as(). The stack must not be empty here.
    return stack.back();
}

// The path of a component just added to the file, made the end of a chain
// that starts with the file's canonical path (and given to the component):
// the paths of everything in it grow on that chain, so the canonical path of
// an element (an id's object) shares their nodes. The same path when the file
// has no canonical path.
Path pathOnCanonicalChain(const Path &fileCanonicalPath, const Path &path, ZelComponent *component)
{
    if (!fileCanonicalPath || !component || !path)
        return path;
    // The joined path is cut again by the length of the file's part. With a canonical path of 4
    // steps and a component path of 3, the chain has 7 and mid(4) views the last 3: equal to path
    // in content, but resting on the longer chain.
    const Path onChain = fileCanonicalPath.withPath(path, true).mid(fileCanonicalPath.length());
    component->updatePathFromOwner(onChain);
    return onChain;
}

// The path of the field of an open element (its bindings, methods, children
// or ids), made for the first entry added and kept in cached for the others.
template<class Field>
const Path &sharedFieldPath(Path &cached, const Path &pathFromOwner, const Field &field)
{
    // A length of 0 means that the path has not been made yet. The cache belongs to one open
    // element and one field, so it must not be passed in for another container.
    if (cached.length() == 0)
        cached = pathFromOwner.withField(field);
    return cached;
}

// Records on the element just pushed the entry of map that its working copy
// goes back to.
template<class T>
void rememberStoredEntry(VZelDomAstCreator::ZelStackElement &el, VMultiMap<VString, T> &map,
                         T *entry)
{
    // The address of the map is kept beside the entry, so that storedEntryOf can tell whether the
    // pointer belongs to the map it is asked about.
    el.storedEntry = entry;
    el.storedMap = &map;
}

// The entry of map that the working copy of el goes back to: the one
// recorded when it was added while the map is not shared (see
// ZelStackElement), else the entry of key at the index of el's path.
template<class T>
T *storedEntryOf(VZelDomAstCreator::ZelStackElement &el, VMultiMap<VString, T> &map,
                 const VString &key)
{
    // The pointer holds only while nobody shares the map: writing to a shared map copies its
    // entries first, and the pointer would then lead to the other copy. The same address of the
    // map also means the same T, which is what makes the cast from the untyped pointer right.
    if (el.storedEntry && el.storedMap == &map && map.isDetached())
        return static_cast<T *>(el.storedEntry);
    // The index at the end of the path tells apart entries that have the same name, such as two
    // bindings of one property.
    return valueFromMultimap(map, key, el.path.last().headIndex(-1));
}
} // namespace

VZelDomAstCreator::ZelStackElement &VZelDomAstCreator::currentZelObjectEl(int i)
{
    return innermostEl(m_nodeStack, i, [](DomType k) { return k == DomType::ZelObject; });
}

ZelObject *VZelDomAstCreator::currentZelObject()
{
    // Null means that no object is open, either because the stack is empty or because the search
    // fell back to an element of another kind.
    return m_nodeStack.empty() ? nullptr : currentZelObjectEl().item.as<ZelObject>();
}

VZelDomAstCreator::ZelStackElement &VZelDomAstCreator::currentZelObjectOrComponentEl(int i)
{
    return innermostEl(m_nodeStack, i, [](DomType k) {
        return k == DomType::ZelObject || k == DomType::ZelComponent;
    });
}

VZelDomAstCreator::ZelStackElement &VZelDomAstCreator::currentZelComponentEl(int i)
{
    return innermostEl(m_nodeStack, i, [](DomType k) { return k == DomType::ZelComponent; });
}

void VZelDomAstCreator::removeCurrentNode(std::optional<DomType>)
{
    m_nodeStack.pop_back();
}

bool VZelDomAstCreator::topOpenedBy(const Node *node) const
{
    // Pairs an endVisit with the visit that pushed. A visit may return without pushing, and the
    // top then belongs to an enclosing node, which must be neither written back nor popped by
    // mistake.
    return !m_nodeStack.empty() && m_nodeStack.back().opener == node;
}

// ---- file locations

FileLocations::Tree VZelDomAstCreator::createMap(const FileLocations::Tree &base,
                                                 const Path &relative, Node *node)
{
    FileLocations::Tree res = FileLocations::ensure(base, relative);
    // A null node leaves the main region to the caller, as addEnumMember does when it puts the
    // region together from tokens.
    if (node)
        FileLocations::addRegion(res, MainRegion, combineLocations(node));
    return res;
}

FileLocations::Tree VZelDomAstCreator::createMap(DomType kind, const Path &path, Node *node)
{
    switch (kind) {
    case DomType::ZelComponent:
    case DomType::Pragma:
    case DomType::Import:
    case DomType::Id:
    case DomType::EnumDecl:
        // The paths of these kinds start at the file, so they are followed from the root of the
        // location tree, whatever is on top of the stack.
        return createMap(m_rootMap, path, node);
    case DomType::EnumItem:
        if (m_nodeStack.empty())
            break;
        // The path given for an enumeration value is already relative to the enumeration, which
        // has to be on top.
        return createMap(currentNodeEl().fileLocations, path, node);
    case DomType::Binding:
    case DomType::PropertyDefinition:
    case DomType::MethodInfo: {
        if (m_nodeStack.empty())
            break;
        const FileLocations::Tree base = currentZelObjectEl().fileLocations;
        // The last three steps are the field, the name and the index, for example bindings, width,
        // 0, and they lead from the object to the entry whatever comes before them. A path of up
        // to three steps is used whole. The base is the innermost object rather than the top,
        // because a property definition may lie above the object when the binding of its initial
        // value is placed.
        const Path relative = path.length() < 4 ? path : path.mid(path.length() - 3);
        return createMap(base, relative, node);
    }
    case DomType::ZelObject: {
        if (m_nodeStack.empty())
            break;
        const ZelStackElement &top = currentNodeEl();
        // Only an element of these kinds can hold an object. Any other on top gives a warning and
        // a null node, so the object is built without locations.
        switch (top.item.kind) {
        case DomType::ZelObject:
        case DomType::ZelComponent:
        case DomType::PropertyDefinition:
        case DomType::Binding:
        case DomType::Id:
        case DomType::MethodInfo:
            break;
        default:
            vCWarning(domLog) << "unexpected type" << domTypeToString(top.item.kind);
            return nullptr;
        }
        const int n = path.length();
        if (n >= 3) {
            // An object in a list is placed by two steps, such as children, 2 or, for an element
            // of an array binding, value, 1. The object of a plain binding is placed by the single
            // step value. Both are relative to the node of the top element, so the container has
            // to be on top.
            const PathEls::PathComponent &secondLast = path.component(n - 2);
            const PathEls::PathComponent &last = path.component(n - 1);
            if (secondLast.kind() == PathEls::Kind::Field &&
                (secondLast.checkName(u"children") || secondLast.checkName(u"objects") ||
                 secondLast.checkName(u"value") || secondLast.checkName(u"annotations")))
                return createMap(top.fileLocations, path.mid(n - 2), node);
            if (last.kind() == PathEls::Kind::Field && last.checkName(u"value"))
                return createMap(top.fileLocations, path.mid(n - 1), node);
        }
        vCWarning(domLog) << "unexpected path to ZelObject in createMap" << path.toString();
        return nullptr;
    }
    default:
        vCWarning(domLog) << "Unexpected type in createMap:" << domTypeToString(kind);
        return nullptr;
    }
    vCWarning(domLog) << "Unexpected type in createMap:" << domTypeToString(kind);
    return nullptr;
}

// ---- helpers

void VZelDomAstCreator::addParseError(ErrorMessage msg)
{
    m_zelFile.addError(std::move(msg));
}

std::shared_ptr<ScriptExpression>
VZelDomAstCreator::makeScriptExpression(Node *node, ScriptExpression::ExpressionType type,
                                        SourceLocation loc, SourceLocation pre, SourceLocation post)
{
    // Engine, comments and pool are fetched once, at the first expression, and used by all later
    // ones. m_zelFilePtr is not tested here: callers run with an element open, and the first
    // element comes from visit(UiProgram *), which refuses a null file.
    if (!m_engine) {
        m_engine = m_zelFilePtr->engine();
        m_astComments = m_zelFilePtr->astComments();
        m_expressions = std::make_shared<ScriptExpressionPool>(m_engine, m_astComments);
    }
    const std::shared_ptr<Engine> &engine = m_engine;
    const VStringView code = engine->code();
    // An invalid location of length 0 stands for no surrounding text and gives an empty view.
    // Ranges that reach outside the source are cut to it by slice.
    const VStringView preCode =
        isValid(pre) || pre.length ? slice(code, pre.offset, endOf(pre)) : VStringView();
    const VStringView postCode =
        isValid(post) || post.length ? slice(code, post.offset, endOf(post)) : VStringView();
    return ScriptExpressionPool::make(m_expressions, slice(code, loc.offset, endOf(loc)), node,
                                      type, loc, preCode, postCode);
}

Path VZelDomAstCreator::idObjectPath(const Path &objectPath)
{
    // The object's path is a window on a chain that starts with the file's
    // canonical path (see visit(UiProgram *)): the canonical path of the
    // object is that chain, with no node of its own.
    if (!m_fileCanonicalPath)
        m_fileCanonicalPath = m_zelFile.canonicalPath();
    return m_fileCanonicalPath.withPath(objectPath);
}

void VZelDomAstCreator::walkAnnotations(UiAnnotationList *annotations)
{
    Node::accept(annotations, this);
}

void VZelDomAstCreator::setBindingIdentifiers(const Path &pathFromOwner,
                                              const UiQualifiedId *identifiers, Binding *binding,
                                              const FileLocations::Tree &bindingNode)
{
    // Script elements of binding names are made only when script building
    // is on; the one-shot skip of a property's object binding ends here.
    const bool skip = m_skipBindingIdentifiers;
    // Cleared before any return, so that a skip meant for one property's binding cannot reach a
    // later one.
    m_skipBindingIdentifiers = false;
    if (!m_enableScriptExpressions || skip || !binding)
        return;
    ScriptElementVariant names = fieldMemberExpressionForQualifiedId(identifiers);
    if (!names)
        return;
    const Path path = pathFromOwner.withField(u"bindingIdentifiers");
    finalizeScriptExpressionAt(names, path, childNode(bindingNode, path));
    binding->setBindingIdentifiers(names);
}

Path VZelDomAstCreator::addBinding(ZelStackElement &objectEl, Binding &&binding, Binding **stored)
{
    // The element must hold a ZelObject, as the container is used without a test. stored receives
    // the entry inside the object's own map; the caller pushes a working copy of it and remembers
    // the entry for writing back.
    ZelObject *container = objectEl.item.as<ZelObject>();
    return container->addBinding(
        std::move(binding), AddOption::KeepExisting, stored,
        sharedFieldPath(objectEl.bindingsPath, container->pathFromOwner(), u"bindings"));
}

Path VZelDomAstCreator::addMethod(ZelStackElement &objectEl, MethodInfo &&method,
                                  MethodInfo **stored)
{
    ZelObject *container = objectEl.item.as<ZelObject>();
    return container->addMethod(
        std::move(method), AddOption::KeepExisting, stored,
        sharedFieldPath(objectEl.methodsPath, container->pathFromOwner(), u"methods"));
}

// Moves the binding on top of the stack over its entry in the object's map. The working copy stays
// on the stack, emptied by the move, so the caller has to pop it afterwards and not read it again.
// False means that the top is no binding, the element is no object, or no entry was found.
bool VZelDomAstCreator::writeBackBinding(ZelStackElement &objectEl)
{
    ZelStackElement &top = currentNodeEl();
    Binding *b = top.item.as<Binding>();
    ZelObject *obj = objectEl.item.as<ZelObject>();
    if (!b || !obj)
        return false;
    if (Binding *stored = storedEntryOf(top, obj->bindings(), b->name())) {
        *stored = std::move(*b);
        return true;
    }
    return false;
}

// ---- document entry and exit

bool VZelDomAstCreator::visit(UiProgram *program)
{
    // This refusal keeps the stack empty, and the visits of the nodes below then have no container
    // and return as well.
    if (!m_zelFilePtr)
        return false;
    const VString filePath = m_zelFilePtr->canonicalFilePath();
    ZelComponent *cPtr = nullptr;
    Path p = m_zelFilePtr->addComponent(ZelComponent(componentNameFor(filePath)),
                                        AddOption::KeepExisting, &cPtr);
    m_fileCanonicalPath = m_zelFile.canonicalPath();
    p = pathOnCanonicalChain(m_fileCanonicalPath, p, cPtr);
    addRegion(m_rootMap, MainRegion, combineLocations(program));
    // The component must be pushed with its final path, since the paths of everything inside are
    // grown from it. Its opener is program, which endVisit checks before it writes the component
    // back.
    pushEl(p, DomValue(*cPtr), program);

    const ImportRequests requests(m_zelFile);
    const VString folder = folderOf(filePath);
    // The file's own folder counts as an import that nobody wrote, hence the implicit mark. A bare
    // file name has no folder, and then nothing is added or requested.
    if (!folder.isEmpty()) {
        Import folderImport(ZelUri::fromDirectoryString(folder), Version(-1, -1));
        folderImport.implicit = true;
        m_zelFilePtr->addImport(folderImport);
        requests.requestOwnFolder(filePath);
    }
    if (const std::shared_ptr<DomEnvironment> env =
            m_zelFile.item().environment().ownerAs<DomEnvironment>()) {
        // The import is taken by value, so that setting the mark does not touch the list held by
        // the environment.
        for (Import implicitImport : env->implicitImports()) {
            implicitImport.implicit = true;
            m_zelFilePtr->addImport(implicitImport);
            requests.requestImport(implicitImport, filePath);
        }
    }
    // Finishing comes after the folder and the implicit imports were requested, so that one call
    // covers them all. visit(UiImport *) makes a call of its own for a written import.
    if (m_loadFileLazily)
        requests.finishLazily();
    return true;
}

void VZelDomAstCreator::endVisit(UiProgram *program)
{
    if (!topOpenedBy(program))
        return;
    ZelComponent *comp = currentNode().as<ZelComponent>();
    if (comp) {
        for (const Pragma &p : m_zelFilePtr->pragmas()) {
            if (p.name.compare(VStringView(u"singleton"), Vyr::CaseInsensitive) == 0) {
                comp->setIsSingleton(true);
                comp->setIsCreatable(false);
            }
        }
        const Path &p = currentNodeEl().path;
        // Objects, ids and enumerations were collected in the working copy, and this move is what
        // brings them into the file. The index from the path picks the entry that addComponent
        // made.
        if (ZelComponent *stored =
                valueFromMultimap(m_zelFilePtr->components(), VString(), p.last().headIndex(-1)))
            *stored = std::move(*comp);
    }
    removeCurrentNode(DomType::ZelComponent);
}

void VZelDomAstCreator::throwRecursionDepthError()
{
    // Nothing is thrown despite the name: the problem is recorded as an error on the file, and
    // control returns to the caller.
    addParseError(astParseErrors().error(
        vTranslate("VZelDomAstCreator",
                   "Maximum statement or expression depth exceeded in ZelDomAstCreator")));
}

// ---- objects and bindings

bool VZelDomAstCreator::visit(UiObjectDefinition *el)
{
    if (m_nodeStack.empty())
        return false;
    ZelObject scope;
    scope.setName(name(el->qualifiedTypeNameId));
    scope.setPrototypePaths(newObjectPrototypePaths(scope.name()));

    Path p;
    ZelObject *stored = nullptr;
    // The object's node, made here when its type name needs it; createMap
    // finds the same node when the container is the top element.
    FileLocations::Tree objNode;
    bool containerOnTop = true;
    bool mainAdded = false;
    // The stack is exactly as high as when the innermost array binding was pushed, so that binding
    // is on top and this object is one of its elements. An object nested inside an element finds
    // the stack higher and goes to the other branch.
    if (!m_arrayBindingLevels.isEmpty() &&
        vsizetype(m_nodeStack.size()) == m_arrayBindingLevels.last()) {
        ZelStackElement &bindingEl = currentNodeEl();
        Binding *b = bindingEl.item.as<Binding>();
        VList<ZelObject> *array = b ? b->arrayValue() : nullptr;
        if (!array)
            return false;
        // The index is the size before the append, so the path names the place the object is about
        // to take: with two elements present it ends in value, 2. The path is set first, so that
        // the object in the array carries it too.
        p = bindingEl.path.withField(u"value").withIndex(array->size());
        scope.updatePathFromOwner(p);
        array->append(scope);
        stored = &array->last();
        if (m_enableScriptExpressions && el->qualifiedTypeNameId)
            objNode =
                FileLocations::ensure(bindingEl.fileLocations, p.mid(bindingEl.path.length()));
    } else {
        ZelStackElement &containerEl = currentZelObjectOrComponentEl();
        // An object directly in a component goes to the component's own list, any other to the
        // children of the enclosing object. Both calls give the path and the stored object.
        if (ZelComponent *comp = containerEl.item.as<ZelComponent>())
            p = comp->addObject(scope, &stored);
        else if (ZelObject *obj = containerEl.item.as<ZelObject>()) {
            p = obj->addChild(
                scope, &stored,
                sharedFieldPath(containerEl.childrenPath, obj->pathFromOwner(), u"children"));
        } else
            return false;
        // When something lies above the container, the node made here cannot stand for what
        // createMap derives from the top element. It is then left out of the push, and pushEl
        // looks for the node by itself.
        containerOnTop = &containerEl == &currentNodeEl();
        if (el->qualifiedTypeNameId) {
            objNode =
                FileLocations::ensure(containerEl.fileLocations, p.mid(containerEl.path.length()));
            // The main region first when the regions inside it are left
            // out: the full region comes out the same.
            if (m_mainRegionsOnly && containerOnTop) {
                addRegion(objNode, MainRegion, combineLocations(el));
                mainAdded = true;
            }
            addRegion(objNode, IdentifierRegion, el->qualifiedTypeNameId->identifierToken);
        }
    }
    // The name elements are set on the stored object before it is copied for the stack. Set later,
    // they would be missing from the working copy and lost when it replaces the stored object.
    if (m_enableScriptExpressions && el->qualifiedTypeNameId)
        stored->setNameIdentifiers(typeNameElement(el->qualifiedTypeNameId, p, objNode));
    if (objNode && containerOnTop) {
        if (!mainAdded)
            addRegion(objNode, MainRegion, combineLocations(el));
        pushEl(p, DomValue(*stored), el, objNode);
    } else {
        pushEl(p, DomValue(*stored), el);
    }
    if (m_enableScriptExpressions && el->initializer) {
        addRegion(currentNodeEl().fileLocations, LeftBraceRegion, el->initializer->lbraceToken);
        addRegion(currentNodeEl().fileLocations, RightBraceRegion, el->initializer->rbraceToken);
    }
    // The room is reserved in the working copy, because children are added to that list and it is
    // moved into place at the end. For none or one child the call is left out.
    if (const vsizetype children = childDefinitionCount(el->initializer); children > 1)
        currentNode().as<ZelObject>()->children().reserve(children);
    // The object has to be on top by now, as visit(UiAnnotation *) attaches an annotation to the
    // top element.
    walkAnnotations(el->annotations());
    return true;
}

void VZelDomAstCreator::endVisit(UiObjectDefinition *el)
{
    if (!topOpenedBy(el) || m_nodeStack.size() < 2)
        return;
    const vint64 idx = currentIndex();
    ZelObject &obj = *currentNode().as<ZelObject>();
    DomValue &below = currentNode(1);
    // The object is found again by its position in the list of the container's working copy, not
    // through a pointer kept since the visit. An index outside the list leaves the list as it is.
    auto replace = [&obj, idx](VList<ZelObject> &list) {
        if (idx >= 0 && idx < list.size())
            list[idx] = std::move(obj);
    };
    // The same test as on entry, one higher because the object itself is now on the stack. With a
    // level of 4, an element starts at size 4 and ends at size 5.
    if (!m_arrayBindingLevels.isEmpty() &&
        vsizetype(m_nodeStack.size()) == m_arrayBindingLevels.last() + 1 &&
        below.kind == DomType::Binding) {
        if (VList<ZelObject> *array = below.as<Binding>()->arrayValue())
            replace(*array);
    } else if (ZelComponent *comp = below.as<ZelComponent>()) {
        replace(comp->objects());
    } else if (ZelObject *parent = below.as<ZelObject>()) {
        replace(parent->children());
    }
    removeCurrentNode(DomType::ZelObject);
}

bool VZelDomAstCreator::visit(UiObjectBinding *el)
{
    // One node pushes two elements: the binding, opened by el, and above it the object value,
    // opened by el->initializer. endVisit expects this pair and takes both off.
    ZelObject *container = currentZelObject();
    if (!container)
        return false;
    ZelObject value;
    value.setName(name(el->qualifiedTypeNameId));
    value.setPrototypePaths(newObjectPrototypePaths(value.name()));
    ZelStackElement &objEl = currentZelObjectEl();
    // hasOnToken decides the type of the binding and, further down, whether colonToken is recorded
    // as the "on" word or as a colon, since the node uses one field for both.
    Binding bindingV(name(el->qualifiedId), value,
                     el->hasOnToken ? BindingType::OnBinding : BindingType::Normal);
    const bool isId = bindingV.name() == VStringView(u"id");
    Binding *stored = nullptr;
    const Path p = addBinding(objEl, std::move(bindingV), &stored);
    if (isId) {
        addParseError(astParseErrors()
                          .warning(vTranslate("VZelDomAstCreator",
                                              "id attributes should only be a lower case letter "
                                              "followed by letters, numbers or underscore, "
                                              "assuming they refer to an id property"))
                          .withPath(p));
    }
    FileLocations::Tree bindingNode = createMap(DomType::Binding, p, el);
    setBindingIdentifiers(p, el->qualifiedId, stored, bindingNode);
    const Path valuePath = p.withField(u"value");
    if (m_enableScriptExpressions && el->qualifiedTypeNameId) {
        stored->objectValue()->setNameIdentifiers(
            typeNameElement(el->qualifiedTypeNameId, valuePath, childNode(bindingNode, valuePath)));
    }
    // The object value as it is pushed below: taken before the stack grows.
    const ZelObject valueCopy = *stored->objectValue();
    pushEl(p, DomValue(*stored), el, bindingNode);
    rememberStoredEntry(currentNodeEl(), container->bindings(), stored);
    addRegion(bindingNode, el->hasOnToken ? OnTokenRegion : ColonTokenRegion, el->colonToken);
    addRegion(bindingNode, IdentifierRegion, combineLocations(el->qualifiedId));
    // Annotations belong to the binding, so they are walked while it is on top. Once the value is
    // pushed, they would be attached to the value object instead.
    walkAnnotations(el->annotations());
    pushEl(valuePath, DomValue(valueCopy), el->initializer);
    if (m_enableScriptExpressions && el->initializer) {
        addRegion(currentNodeEl().fileLocations, LeftBraceRegion, el->initializer->lbraceToken);
        addRegion(currentNodeEl().fileLocations, RightBraceRegion, el->initializer->rbraceToken);
    }
    return true;
}

void VZelDomAstCreator::endVisit(UiObjectBinding *el)
{
    // Both levels are checked, the value by the initializer and the binding by el, so that a visit
    // which returned early leaves the stack of the enclosing nodes alone.
    if (!topOpenedBy(el->initializer) || m_nodeStack.size() < 3 || currentNodeEl(1).opener != el)
        return;
    ZelObject &value = *currentNode().as<ZelObject>();
    Binding *b = currentNode(1).as<Binding>();
    // The value goes into the binding first and the binding into the object afterwards. In the
    // other order the stored binding would miss everything collected inside the braces.
    if (ZelObject *o = b->objectValue())
        *o = std::move(value);
    removeCurrentNode(DomType::ZelObject);
    // With the value popped the binding is on top, and the 1 skips it to find the object that owns
    // it.
    writeBackBinding(currentZelObjectEl(1));
    removeCurrentNode(DomType::Binding);
}

bool VZelDomAstCreator::visit(UiArrayBinding *el)
{
    ZelObject *container = currentZelObject();
    if (!container)
        return false;
    Binding bindingV(name(el->qualifiedId), VList<ZelObject>(), BindingType::Normal);
    const bool isId = bindingV.name() == VStringView(u"id");
    Binding *stored = nullptr;
    const Path p = addBinding(currentZelObjectEl(), std::move(bindingV), &stored);
    // The report does not end the visit: the binding is kept under this name and its elements are
    // collected like those of any other array.
    if (isId) {
        addParseError(
            astParseErrors()
                .error(vTranslate("VZelDomAstCreator",
                                  "id attributes should have only simple strings as values"))
                .withPath(p));
    }
    const FileLocations::Tree bindingNode = createMap(DomType::Binding, p, el);
    setBindingIdentifiers(p, el->qualifiedId, stored, bindingNode);
    pushEl(p, DomValue(*stored), el, bindingNode);
    rememberStoredEntry(currentNodeEl(), container->bindings(), stored);
    addRegion(currentNodeEl().fileLocations, ColonTokenRegion, el->colonToken);
    walkAnnotations(el->annotations());
    // The brackets are recorded on the node of the value, not on that of the binding. The nodes of
    // the elements hang under the same value step, with their index added.
    const FileLocations::Tree valueNode =
        FileLocations::ensure(currentNodeEl().fileLocations, BuilderFieldPaths::value());
    addRegion(valueNode, LeftBracketRegion, el->lbracketToken);
    addRegion(valueNode, RightBracketRegion, el->rbracketToken);
    // The level is the stack size with the binding on top. If the binding is the fourth element
    // the level is 4, and object definitions met at size 4 are elements of the array. It is
    // recorded after the push, as a level taken before would be one too low. A list is needed
    // because an element may contain another array.
    m_arrayBindingLevels.append(int(m_nodeStack.size()));
    return true;
}

void VZelDomAstCreator::endVisit(UiArrayBinding *el)
{
    if (!topOpenedBy(el) || m_nodeStack.size() < 2)
        return;
    writeBackBinding(currentZelObjectEl(1));
    // The level ends with its binding, so that an enclosing array, if there is one, is the last
    // entry again when its next element arrives.
    if (!m_arrayBindingLevels.isEmpty())
        m_arrayBindingLevels.removeLast();
    removeCurrentNode(DomType::Binding);
}

bool VZelDomAstCreator::visit(UiScriptBinding *el)
{
    if (m_nodeStack.empty() || !m_zelFilePtr)
        return false;
    ZelStackElement &objEl = currentZelObjectEl();
    ZelObject *container = objEl.item.as<ZelObject>();
    if (!container)
        return false;
    // While the depth is above 0, a function declaration counts as script code, so one inside this
    // statement is not made a method of the object. A return that pushes nothing has to take the
    // step back itself, as the one for a missing component does, because endVisit lowers the depth
    // only when el is on top.
    ++m_nestedFunctionDepth;
    const std::shared_ptr<ScriptExpression> expr =
        makeScriptExpression(el->statement, ScriptExpression::ExpressionType::BindingExpression,
                             combineLocations(el->statement));
    const VString bindingName = name(el->qualifiedId);
    const bool isId = bindingName == VStringView(u"id");

    IdentifierExpression *idName = nullptr;
    // The name may come wrapped in an expression statement or as the bare expression, and both are
    // accepted. For anything else, such as id: a.b, idName stays null.
    if (isId) {
        if (auto *stmt = AST::cast<ExpressionStatement>(el->statement))
            idName = AST::cast<IdentifierExpression>(stmt->expression);
        else
            idName = AST::cast<IdentifierExpression>(el->statement);
    }

    // Three cases follow. An ordinary binding is stored on the object. An id with a plain name
    // becomes an Id of the component, and its name is set on the object. An id of any other form
    // gets a warning and is kept as a binding on the object. Each pushes one element opened by el,
    // which endVisit then tells apart by type.
    if (!isId) {
        Binding *stored = nullptr;
        const Path p = addBinding(objEl, Binding(bindingName, expr, BindingType::Normal), &stored);
        const FileLocations::Tree node =
            FileLocations::ensure(objEl.fileLocations, p.mid(objEl.path.length()));
        // The binding's node, as createMap finds it from the object's; its
        // main region first when the regions inside it are left out (the
        // full region comes out the same).
        if (m_mainRegionsOnly)
            addRegion(node, MainRegion, combineLocations(el));
        if (el->qualifiedId)
            addRegion(node, IdentifierRegion, el->qualifiedId->identifierToken);
        addRegion(node, ColonTokenRegion, el->colonToken());
        setBindingIdentifiers(p, el->qualifiedId, stored, node);
        if (!m_mainRegionsOnly)
            addRegion(node, MainRegion, combineLocations(el));
        // The binding is handed to the stack by move. Until endVisit writes it back, the entry in
        // the object's map is a moved-from shell and should not be read.
        pushEl(p, DomValue(std::move(*stored)), el, node);
        rememberStoredEntry(currentNodeEl(), container->bindings(), stored);
    } else if (idName) {
        const VString name = idName->name().toString();
        // The id refers to its object by path rather than holding it, so it does not matter that
        // the object is still being filled.
        Id id(name, idObjectPath(objEl.path));
        id.value = expr;
        container->setIdStr(name);
        addRegion(objEl.fileLocations, IdTokenRegion, combineLocations(el->qualifiedId));
        addRegion(objEl.fileLocations, IdColonTokenRegion, el->colonToken());
        // The name alone, without the semicolon that may end the statement.
        addRegion(objEl.fileLocations, IdNameRegion,
                  idName->identifierToken.isValid() ? idName->identifierToken
                                                    : combineLocations(el->statement));
        // Ids are kept by the innermost component, however deep the object lies inside it.
        ZelStackElement &compEl = currentZelComponentEl();
        ZelComponent *comp = compEl.item.as<ZelComponent>();
        if (!comp) {
            --m_nestedFunctionDepth;
            return false;
        }
        Id *stored = nullptr;
        const Path p = comp->addId(std::move(id), AddOption::KeepExisting, &stored,
                                   sharedFieldPath(compEl.idsPath, comp->pathFromOwner(), u"ids"));
        // The id is added before its name is judged, because the message needs its path. A
        // doubtful name gives only a warning, and the id stays usable under it.
        if (!isIdName(name)) {
            addParseError(astParseErrors()
                              .warning(vTranslate("VZelDomAstCreator",
                                                  "id attributes should only be a lower case "
                                                  "letter followed by letters, numbers or "
                                                  "underscore, not %1")
                                           .arg(name))
                              .withPath(p));
        }
        // The id's own location node holds only what the placing of
        // comments reads (the object holds the regions of its id).
        if (m_mainRegionsOnly && !el->annotations())
            pushEl(p, DomValue(*stored), el, FileLocations::Tree());
        else
            pushEl(p, DomValue(*stored), el);
        rememberStoredEntry(currentNodeEl(), comp->ids(), stored);
    } else {
        Binding *stored = nullptr;
        const Path p = addBinding(objEl, Binding(bindingName, expr, BindingType::Normal), &stored);
        const VString dump =
            astNodeDump(expr->ast(), AstDumperOption::NoLocations | AstDumperOption::SloppyCompare,
                        1, 0, [&expr](SourceLocation l) { return expr->loc2Str(l); });
        addParseError(astParseErrors()
                          .warning(vTranslate("VZelDomAstCreator",
                                              "id attributes should only be a lower case letter "
                                              "followed by letters, numbers or underscore, not "
                                              "%1 %2, assuming they refer to a property")
                                       .arg(expr->code().toString(), dump))
                          .withPath(p));
        pushEl(p, DomValue(*stored), el);
        rememberStoredEntry(currentNodeEl(), container->bindings(), stored);
    }
    // The binding or the id is on top here, so annotations land on it and are part of the working
    // copy that endVisit writes back.
    walkAnnotations(el->annotations());
    addRegion(currentNodeEl().fileLocations, ColonTokenRegion, el->colonToken());
    return true;
}

void VZelDomAstCreator::endVisit(UiScriptBinding *el)
{
    if (!topOpenedBy(el) || m_nodeStack.size() < 2)
        return;
    // Lowered after the opener test, so that it undoes the step of visit only where that visit
    // pushed an element.
    --m_nestedFunctionDepth;
    DomValue &top = currentNode();
    const bool hasElement = leavesScriptElement(el->statement);
    if (Binding *b = top.as<Binding>()) {
        if (hasElement)
            setScriptExpression(b->scriptExpressionValue());
        // The 1 skips the element being closed, so the search starts at its owner.
        writeBackBinding(currentZelObjectEl(1));
    } else if (Id *id = top.as<Id>()) {
        if (hasElement)
            setScriptExpression(id->value);
        if (ZelComponent *comp = currentZelComponentEl(1).item.as<ZelComponent>()) {
            // The name is read from the working copy before the move empties it; the stored id is
            // found by that name and by the index in its path.
            if (Id *stored = storedEntryOf(currentNodeEl(), comp->ids(), id->name))
                *stored = std::move(*id);
        }
    }
    // Elements still on the script stack after the binding has taken its own would be mistaken for
    // those of the next expression, so script elements are disabled instead.
    if (m_enableScriptExpressions && !m_scriptNodeStack.empty())
        disableScriptElements();
    removeCurrentNode(std::nullopt);
}

// ---- properties, signals and methods

bool VZelDomAstCreator::visit(UiPublicMember *el)
{
    ZelObject *container = currentZelObject();
    if (!container)
        return false;
    const bool isList = el->typeModifier == VStringView(u"list");
    // Signals and properties share one node type. A signal becomes a method entry of the object
    // and returns early; the rest of the method deals with properties alone.
    if (el->type == UiPublicMember::Signal) {
        MethodInfo m;
        m.name = name(el->name);
        m.typeName = name(el->memberType);
        m.isReadonly = el->isReadonly();
        m.methodType = MethodInfo::Signal;
        m.isList = isList;
        MethodInfo *stored = nullptr;
        const Path p = addMethod(currentZelObjectEl(), std::move(m), &stored);
        pushEl(p, DomValue(*stored), el);
        rememberStoredEntry(currentNodeEl(), container->methods(), stored);
        const FileLocations::Tree node = currentNodeEl().fileLocations;
        addRegion(node, SignalKeywordRegion, el->propertyToken);
        addRegion(node, IdentifierRegion, el->identifierToken);
        if (isValid(el->lparenToken))
            addRegion(node, LeftParenthesisRegion, el->lparenToken);
        if (isValid(el->rparenToken))
            addRegion(node, RightParenthesisRegion, el->rparenToken);
        // Parameters are appended to the working copy on the stack, not to the stored entry. They
        // reach the object when endVisit moves the whole method back.
        MethodInfo &copy = *currentNode().as<MethodInfo>();
        for (UiParameterList *param = el->parameters; param; param = param->next) {
            MethodParameter mp;
            mp.name = name(param->name);
            if (param->type)
                mp.typeName = param->type->toString();
            // A colon tells the two ways of writing a parameter apart: "name: type" has the type
            // as suffix, "type name" as prefix.
            mp.typeAnnotationStyle = isValid(param->colonToken)
                                         ? MethodParameter::TypeAnnotationStyle::Suffix
                                         : MethodParameter::TypeAnnotationStyle::Prefix;
            // The index is taken before the append, so that the location node gets the position of
            // the new parameter, 0 for the first.
            const vsizetype i = copy.parameters.size();
            copy.parameters.append(mp);
            const FileLocations::Tree pNode =
                commentNode(node, BuilderFieldPaths::parameters().withIndex(i));
            addRegion(pNode, MainRegion, combineLocations(param));
            addRegion(pNode, IdentifierRegion, param->identifierToken);
            if (param->type) {
                if (isValid(param->colonToken))
                    addRegion(pNode, ColonTokenRegion, param->colonToken);
                addRegion(pNode, TypeIdentifierRegion, param->propertyTypeToken);
            }
        }
        return true;
    }

    PropertyDefinition pd;
    pd.name = name(el->name);
    pd.typeName = name(el->memberType);
    pd.isReadonly = el->isReadonly();
    pd.isRequired = el->isRequired();
    pd.isDefaultMember = el->isDefaultMember();
    pd.isFinal = el->isFinal();
    pd.isList = isList;
    // The type name takes in the modifier: "list" with "Item" gives "list<Item>". A signal keeps
    // the bare type name and has only the isList flag.
    if (!el->typeModifier.isEmpty())
        pd.typeName = el->typeModifier.toString() + u'<' + pd.typeName + u'>';
    PropertyDefinition *stored = nullptr;
    const Path p = container->addPropertyDef(pd, AddOption::KeepExisting, &stored);
    const FileLocations::Tree pdNode = createMap(DomType::PropertyDefinition, p, el);
    if (m_enableScriptExpressions) {
        // Set on the stored definition before the push, so that the working copy has the names too
        // and writing it back does not drop them.
        if (el->memberType)
            stored->nameIdentifiers = typeNameElement(el->memberType, p, pdNode);
        // The binding visited next uses this flag up in setBindingIdentifiers, which then makes no
        // identifiers for it.
        m_skipBindingIdentifiers = el->binding != nullptr;
    }
    pushEl(p, DomValue(*stored), el, pdNode);
    const FileLocations::Tree node = currentNodeEl().fileLocations;
    addRegion(node, PropertyKeywordRegion, el->propertyToken);
    addRegion(node, IdentifierRegion, el->identifierToken);
    addRegion(node, TypeIdentifierRegion, el->typeToken);
    addRegion(node, ColonTokenRegion, el->colonToken);
    if (isValid(el->typeModifierToken))
        addRegion(node, TypeModifierRegion, el->typeModifierToken);
    if (pd.name == VStringView(u"id")) {
        addParseError(astParseErrors()
                          .warning(vTranslate("VZelDomAstCreator",
                                              "id is a special attribute, that should not be "
                                              "used as property name"))
                          .withPath(p));
    }
    if (pd.isDefaultMember)
        addRegion(node, DefaultKeywordRegion, el->defaultToken);
    if (pd.isFinal)
        addRegion(node, FinalKeywordRegion, el->finalToken);
    if (pd.isRequired)
        addRegion(node, RequiredKeywordRegion, el->requiredToken);
    if (pd.isReadonly)
        addRegion(node, ReadonlyKeywordRegion, el->readonlyToken);

    if (el->statement) {
        const SourceLocation loc = combineLocations(el->statement);
        // An initial value is stored as a binding with the name of the property, next to the
        // definition. It is pushed above the definition with the statement as its opener, so
        // endVisit finds it first and closes both in turn.
        const Binding bindingV(
            pd.name,
            makeScriptExpression(el->statement, ScriptExpression::ExpressionType::BindingExpression,
                                 loc),
            BindingType::Normal);
        Binding *storedBinding = nullptr;
        // The property definition is on top: the object is the element below.
        const Path bp = container->addBinding(bindingV, AddOption::KeepExisting, &storedBinding);
        const FileLocations::Tree bNode = createMap(DomType::Binding, bp, el->statement);
        addRegion(bNode, ColonTokenRegion, el->colonToken);
        addRegion(FileLocations::ensure(bNode, BuilderFieldPaths::value()), MainRegion, loc);
        // Pushed directly, as the node already exists and was placed from the object; the
        // definition below it on the stack is not its container.
        m_nodeStack.push_back(ZelStackElement{bp, DomValue(*storedBinding), bNode, el->statement});
    }
    return true;
}

void VZelDomAstCreator::endVisit(UiPublicMember *el)
{
    if (el->statement && topOpenedBy(el->statement)) {
        // The initial value: the stored binding shares its expression.
        Binding *b = currentNode().as<Binding>();
        if (b && leavesScriptElement(el->statement))
            setScriptExpression(b->scriptExpressionValue());
        removeCurrentNode(DomType::Binding);
    }
    if (!topOpenedBy(el) || m_nodeStack.size() < 2)
        return;
    // Only now is the definition or the signal on top again. Walked while the initial value was
    // still there, the annotations would have been attached to its binding.
    walkAnnotations(el->annotations());
    ZelStackElement &objEl = currentZelObjectEl(1);
    ZelObject *obj = objEl.item.as<ZelObject>();
    DomValue &top = currentNode();
    if (PropertyDefinition *pd = top.as<PropertyDefinition>()) {
        // Annotations of a property that has an initial value are given to its binding as well.
        // The copies carry an extra annotation named "duplicate", which tells them from
        // annotations the binding got in another way.
        if (obj && (el->statement || el->binding) && !pd->annotations.isEmpty()) {
            auto it = obj->bindings().find(pd->name);
            if (it != obj->bindings().end()) {
                // The path takes the highest index among the bindings of this name: with two of
                // them it ends in index 1.
                const Path bPath = objEl.path.withField(u"bindings")
                                       .withKey(pd->name)
                                       .withIndex(obj->bindings().count(pd->name) - 1);
                for (const ZelObject &a : pd->annotations) {
                    ZelObject copy = a;
                    ZelObject duplicate;
                    duplicate.setName(VStringLiteral(u"duplicate"));
                    copy.addAnnotation(duplicate);
                    it->addAnnotation(bPath, copy);
                }
            }
        }
        if (obj) {
            if (PropertyDefinition *stored =
                    valueFromMultimap(obj->propertyDefs(), pd->name, currentIndex()))
                *stored = std::move(*pd);
        }
    } else if (MethodInfo *m = top.as<MethodInfo>()) {
        if (obj) {
            if (MethodInfo *stored = storedEntryOf(currentNodeEl(), obj->methods(), m->name))
                *stored = std::move(*m);
        }
    }
    removeCurrentNode(std::nullopt);
}

bool VZelDomAstCreator::visit(UiRequired *el)
{
    ZelObject *container = currentZelObject();
    if (!container)
        return false;
    // The entry holds just a name and the required flag. Nothing is pushed and the walk does not
    // go below the node, so it is complete as stored and needs no writing back.
    PropertyDefinition pd;
    pd.name = el->name.toString();
    pd.isRequired = true;
    const Path p = container->addPropertyDef(pd, AddOption::KeepExisting);
    createMap(DomType::PropertyDefinition, p, el);
    return false;
}

bool VZelDomAstCreator::visit(UiSourceElement *el)
{
    if (auto *fd = AST::cast<FunctionDeclaration>(el->sourceElement)) {
        // Remembered for visit(FunctionDeclaration *), which makes a method only of this very
        // node. Source elements of any other kind are logged and not entered.
        m_expectedMethod = fd;
        return true;
    }
    vCWarning(creatorLog) << "unhandled source el:" << el->sourceElement;
    return false;
}

void VZelDomAstCreator::endVisit(UiSourceElement *el)
{
    if (!topOpenedBy(el->sourceElement) || m_nodeStack.size() < 2)
        return;
    // endVisit(FunctionDeclaration *) leaves the method on the stack, so that its annotations can
    // be attached here. Writing back before this walk would lose them.
    walkAnnotations(el->annotations());
    MethodInfo *m = currentNode().as<MethodInfo>();
    ZelObject *obj = currentZelObjectEl(1).item.as<ZelObject>();
    if (m && obj) {
        if (MethodInfo *stored = storedEntryOf(currentNodeEl(), obj->methods(), m->name))
            *stored = std::move(*m);
    }
    removeCurrentNode(DomType::MethodInfo);
}

bool VZelDomAstCreator::visit(FunctionDeclaration *fDef)
{
    // The depth rises for every declaration, also for those taken as script code, and the old
    // value is tested: 0 means that no function or binding expression is open around this one. The
    // returns below leave it raised, and the matching endVisit has to lower it.
    const int depth = m_nestedFunctionDepth++;
    // Only the declaration that is itself the member of an object is a
    // method; any other one is script code.
    if (depth > 0 || fDef != m_expectedMethod || m_nodeStack.empty())
        return m_enableScriptExpressions;
    m_expectedMethod = nullptr;
    ZelObject *container = currentZelObject();
    if (!container)
        return m_enableScriptExpressions;

    MethodInfo m;
    m.name = name(fDef->name);
    m.methodType = MethodInfo::Method;
    m.isGenerator = fDef->isGenerator;
    if (fDef->typeAnnotation && fDef->typeAnnotation->type)
        m.typeName = fDef->typeAnnotation->type->toString();
    // A function without statements has no body node, so the span from brace to brace stands in
    // for its location.
    const SourceLocation bodyLoc = fDef->body
                                       ? combineLocations(fDef->body)
                                       : combineLocations(fDef->lbraceToken(), fDef->rbraceToken());
    const SourceLocation methodLoc = combineLocations(fDef);
    // The text before and after the body is passed along, so that the expression knows the
    // function around it. For a function at offset 0 of length 25 whose body starts at 15 with
    // length 8, the part before is 0 to 15, and the part after starts at 23 with length 2. The min
    // and max keep both lengths from dropping below 0.
    m.body = makeScriptExpression(
        fDef->body, ScriptExpression::ExpressionType::FunctionBody, bodyLoc,
        SourceLocation(methodLoc.offset,
                       bodyLoc.offset - std::min(bodyLoc.offset, methodLoc.offset), 0, 0),
        SourceLocation(endOf(bodyLoc), std::max<vsizetype>(endOf(methodLoc) - endOf(bodyLoc), 0), 0,
                       0));
    if (fDef->typeAnnotation) {
        m.returnType =
            makeScriptExpression(fDef->typeAnnotation, ScriptExpression::ExpressionType::ReturnType,
                                 combineLocations(fDef->typeAnnotation));
    }
    MethodInfo *stored = nullptr;
    const Path p = addMethod(currentZelObjectEl(), std::move(m), &stored);
    pushEl(p, DomValue(*stored), fDef);
    rememberStoredEntry(currentNodeEl(), container->methods(), stored);
    // Lets endVisit tell this declaration from others nested in it, which are closed as function
    // expressions.
    m_currentMethod = fDef;

    const FileLocations::Tree node = currentNodeEl().fileLocations;
    if (isValid(fDef->identifierToken()))
        addRegion(node, IdentifierRegion, fDef->identifierToken());
    addRegion(commentNode(node, BuilderFieldPaths::body()), MainRegion, bodyLoc);
    if (isValid(fDef->functionToken()))
        addRegion(node, FunctionKeywordRegion, fDef->functionToken());
    if (isValid(fDef->starToken()))
        addRegion(node, StarTokenRegion, fDef->starToken());
    if (fDef->lparenToken().length)
        addRegion(node, LeftParenthesisRegion, fDef->lparenToken());
    if (fDef->rparenToken().length)
        addRegion(node, RightParenthesisRegion, fDef->rparenToken());
    if (fDef->lbraceToken().length)
        addRegion(node, LeftBraceRegion, fDef->lbraceToken());
    if (fDef->rbraceToken().length)
        addRegion(node, RightBraceRegion, fDef->rbraceToken());
    if (fDef->typeAnnotation && fDef->typeAnnotation->type)
        addRegion(node, TypeIdentifierRegion, combineLocations(fDef->typeAnnotation->type));

    // As with signals, the parameters go into the working copy and reach the object when
    // endVisit(UiSourceElement *) writes the method back.
    MethodInfo &copy = *currentNode().as<MethodInfo>();
    for (FormalParameterList *fl = fDef->formals; fl; fl = fl->next) {
        PatternElement *pe = fl->element;
        if (!pe)
            continue;
        MethodParameter mp;
        mp.name = name(pe->bindingIdentifier);
        if (pe->typeAnnotation && pe->typeAnnotation->type)
            mp.typeName = pe->typeAnnotation->type->toString();
        if (pe->initializer) {
            mp.defaultValue = makeScriptExpression(pe->initializer,
                                                   ScriptExpression::ExpressionType::ArgInitializer,
                                                   combineLocations(pe->initializer));
        }
        mp.isRestElement = pe->type == PatternElement::RestElement;
        // value covers the parameter as a whole, defaultValue only its initializer: for "a = 1"
        // the first is "a = 1" and the second is "1".
        mp.value = makeScriptExpression(pe, ScriptExpression::ExpressionType::ArgumentStructure,
                                        combineLocations(pe));
        mp.typeAnnotationStyle = MethodParameter::TypeAnnotationStyle::Suffix;
        const vsizetype i = copy.parameters.size();
        copy.parameters.append(mp);
        const FileLocations::Tree pNode =
            commentNode(node, BuilderFieldPaths::parameters().withIndex(i));
        addRegion(pNode, MainRegion, combineLocations(pe));
        if (isValid(pe->identifierToken))
            addRegion(pNode, IdentifierRegion, pe->identifierToken);
        if (pe->initializer && isValid(pe->equalToken))
            addRegion(pNode, EqualTokenRegion, pe->equalToken);
        if (pe->typeAnnotation && pe->typeAnnotation->type)
            addRegion(pNode, TypeIdentifierRegion, combineLocations(pe->typeAnnotation->type));
        // The comma after the parameter is its own: the comments next to it
        // stay with it.
        if (isValid(fl->commaToken))
            addRegion(pNode, CommaTokenRegion, fl->commaToken);
    }
    return true;
}

void VZelDomAstCreator::endVisit(FunctionDeclaration *fDef)
{
    // A declaration nested in script code is a function expression.
    if (fDef != m_currentMethod || m_nestedFunctionDepth > 1) {
        endVisit(static_cast<FunctionExpression *>(fDef));
        return;
    }
    m_currentMethod = nullptr;
    // Closing the method brings the depth back to 0, without which the next function of the object
    // would be taken for script code. The method itself stays on the stack for
    // endVisit(UiSourceElement *).
    --m_nestedFunctionDepth;
    if (!topOpenedBy(fDef))
        return;
    commentNode(currentNodeEl().fileLocations, BuilderFieldPaths::body());
    if (m_enableScriptExpressions)
        endVisitMethodScripts(fDef);
}

// ---- enumerations, inline components and annotations

bool VZelDomAstCreator::visit(UiEnumDeclaration *el)
{
    if (m_nodeStack.empty())
        return false;
    // An enumeration belongs to the innermost component, even when it is written inside one of its
    // objects.
    ZelComponent *comp = currentZelComponentEl().item.as<ZelComponent>();
    if (!comp)
        return false;
    EnumDecl *stored = nullptr;
    const Path p =
        comp->addEnumeration(EnumDecl(el->name.toString()), AddOption::KeepExisting, &stored);
    pushEl(p, DomValue(*stored), el);
    const FileLocations::Tree node = currentNodeEl().fileLocations;
    addRegion(node, EnumKeywordRegion, el->enumToken);
    addRegion(node, IdentifierRegion, el->identifierToken);
    addRegion(node, LeftBraceRegion, el->lbraceToken);
    addRegion(node, RightBraceRegion, el->rbraceToken);
    walkAnnotations(el->annotations());
    return true;
}

void VZelDomAstCreator::endVisit(UiEnumDeclaration *el)
{
    if (!topOpenedBy(el) || m_nodeStack.size() < 2)
        return;
    EnumDecl &e = *currentNode().as<EnumDecl>();
    if (ZelComponent *comp = currentZelComponentEl(1).item.as<ZelComponent>()) {
        // The values were appended to the working copy, so this move is what brings them into the
        // component.
        if (EnumDecl *stored = valueFromMultimap(comp->enumerations(), e.name(), currentIndex()))
            *stored = std::move(e);
    }
    removeCurrentNode(DomType::EnumDecl);
}

void VZelDomAstCreator::addEnumMember(UiEnumMemberList *member)
{
    if (m_nodeStack.empty())
        return;
    EnumDecl *e = currentNode().as<EnumDecl>();
    if (!e)
        return;
    double value = member->value;
    // Fractions are cut toward zero, and an infinite value or NaN becomes 0: 3.9 gives 3 and -3.9
    // gives -3.
    value = std::isfinite(value) ? std::trunc(value) : 0;
    // A valid value token means that the number was written in the source; otherwise it is marked
    // as implicit, though member->value is used in both cases.
    const EnumItem item(member->member.toString(), value,
                        isValid(member->valueToken) ? EnumItem::ValueKind::ExplicitValue
                                                    : EnumItem::ValueKind::ImplicitValue);
    const vsizetype i = e->values().size();
    e->values().append(item);
    const FileLocations::Tree node =
        createMap(DomType::EnumItem, BuilderFieldPaths::values().withIndex(i), nullptr);
    if (isValid(member->commaToken))
        addRegion(node, CommaTokenRegion, member->commaToken);
    if (isValid(member->memberToken))
        addRegion(node, IdentifierRegion, member->memberToken);
    if (isValid(member->equalsToken))
        addRegion(node, EqualTokenRegion, member->equalsToken);
    if (isValid(member->valueToken))
        addRegion(node, EnumValueRegion, member->valueToken);
    // createMap got no node, so the main region is put together here from the name, the comma and
    // the value. The syntax node is not used for it because it heads the list of the members that
    // follow.
    addRegion(node, MainRegion,
              VZelJS::combine(VZelJS::combine(member->memberToken, member->commaToken),
                              member->valueToken));
}

bool VZelDomAstCreator::visit(UiEnumMemberList *member)
{
    addEnumMember(member);
    return true;
}

void VZelDomAstCreator::endVisit(UiEnumMemberList *member)
{
    // The walk reaches only the first member; the others follow it in a
    // loop, so that an enumeration of any length takes no stack depth.
    for (UiEnumMemberList *next = member->next; next; next = next->next)
        addEnumMember(next);
}

bool VZelDomAstCreator::visit(UiInlineComponent *el)
{
    if (m_nodeStack.empty() || !m_zelFilePtr)
        return false;
    ZelComponent *outer = currentZelComponentEl().item.as<ZelComponent>();
    if (!outer)
        return false;
    // The new name extends that of the enclosing component: "Item" inside "Main" gives
    // "Main.Item", and "Part" inside that gives "Main.Item.Part".
    VStringList parts = outer->name().split(VChar(u'.'));
    parts.append(el->name.toString());
    ZelComponent *stored = nullptr;
    Path p = m_zelFilePtr->addComponent(ZelComponent(parts.join(VChar(u'.'))),
                                        AddOption::KeepExisting, &stored);
    // Normally visit(UiProgram *) has set this path already; it is fetched here only while it is
    // still empty.
    if (!m_fileCanonicalPath)
        m_fileCanonicalPath = m_zelFile.canonicalPath();
    p = pathOnCanonicalChain(m_fileCanonicalPath, p, stored);
    if (m_enableScriptExpressions) {
        auto type = makeGenericScriptElement(el->identifierToken, DomType::ScriptType);
        auto name = std::make_shared<ScriptElements::IdentifierExpression>(el->identifierToken,
                                                                           el->identifierToken);
        name->setName(el->name);
        type->insertChild(u"typeName", ScriptElementVariant(name));
        ScriptElementVariant typeV(type);
        // The name elements go onto the stored component before the push copies it, so they are
        // still there after the working copy is written back.
        stored->setNameIdentifiers(
            finalizeScriptExpression(typeV, p.withField(u"nameIdentifiers"), m_rootMap));
    }
    pushEl(p, DomValue(*stored), el);
    const FileLocations::Tree node = currentNodeEl().fileLocations;
    addRegion(node, ComponentKeywordRegion, el->componentToken);
    addRegion(node, IdentifierRegion, el->identifierToken);
    walkAnnotations(el->annotations());
    return true;
}

void VZelDomAstCreator::endVisit(UiInlineComponent *el)
{
    if (!topOpenedBy(el))
        return;
    ZelComponent &comp = *currentNode().as<ZelComponent>();
    const VString name = comp.name();
    const vsizetype dot = name.indexOf(VChar(u'.'));
    // The key is the name without the part for the file's component, which holds no dot:
    // "Main.Item.Part" is looked up as "Item.Part". The index from the path picks among components
    // with the same key.
    const VString key = dot < 0 ? VString() : name.mid(dot + 1);
    if (ZelComponent *stored = valueFromMultimap(m_zelFilePtr->components(), key, currentIndex()))
        *stored = std::move(comp);
    removeCurrentNode(DomType::ZelComponent);
}

bool VZelDomAstCreator::visit(UiAnnotation *el)
{
    if (m_nodeStack.empty())
        return false;
    ZelObject annotation;
    // The "@" in front marks the object as an annotation by its name alone; otherwise it is an
    // ordinary ZelObject, and bindings inside it are stored on it in the usual way.
    annotation.setName(u'@' + toString(el->qualifiedTypeNameId));
    ZelStackElement &top = currentNodeEl();
    ZelObject *stored = nullptr;
    Path p;
    // The annotation goes to whatever element is on top, so callers push the annotated element
    // first. A component or an enumeration on top falls to the default case: a warning is logged
    // and the annotation is not built.
    switch (top.item.kind) {
    case DomType::ZelObject:
        p = top.item.as<ZelObject>()->addAnnotation(annotation, &stored);
        break;
    case DomType::Binding:
        p = top.item.as<Binding>()->addAnnotation(top.path, annotation, &stored);
        break;
    case DomType::Id:
        p = top.item.as<Id>()->addAnnotation(top.path, annotation, &stored);
        break;
    case DomType::PropertyDefinition:
        p = top.item.as<PropertyDefinition>()->addAnnotation(top.path, annotation, &stored);
        break;
    case DomType::MethodInfo:
        p = top.item.as<MethodInfo>()->addAnnotation(top.path, annotation, &stored);
        break;
    default:
        vCWarning(domLog) << "Unexpected container object for annotation:"
                          << domTypeToString(top.item.kind);
        return false;
    }
    if (!stored)
        return false;
    pushEl(p, DomValue(*stored), el);
    return true;
}

void VZelDomAstCreator::endVisit(UiAnnotation *el)
{
    if (!topOpenedBy(el) || m_nodeStack.size() < 2)
        return;
    ZelObject &annotation = *currentNode().as<ZelObject>();
    const vint64 idx = currentIndex();
    DomValue &below = currentNode(1);
    // The finished annotation is found again by its index in the list of the element below, whose
    // working copy is written back later by its own endVisit.
    auto replace = [&annotation, idx](VList<ZelObject> &list) {
        if (idx >= 0 && idx < list.size())
            list[idx] = std::move(annotation);
    };
    if (ZelObject *o = below.as<ZelObject>()) {
        replace(o->annotations());
    } else if (Binding *b = below.as<Binding>()) {
        // The list of a binding is changed in a local variable and handed back through
        // setAnnotations; without that call the change would be lost. The other kinds are changed
        // in place.
        VList<ZelObject> annotations = b->annotations();
        replace(annotations);
        b->setAnnotations(annotations);
    } else if (Id *id = below.as<Id>()) {
        replace(id->annotations);
    } else if (PropertyDefinition *pd = below.as<PropertyDefinition>()) {
        replace(pd->annotations);
    } else if (MethodInfo *m = below.as<MethodInfo>()) {
        replace(m->annotations);
    }
    removeCurrentNode(DomType::ZelObject);
}

// ---- imports and pragmas

bool VZelDomAstCreator::visit(UiImport *el)
{
    if (!m_zelFilePtr)
        return false;
    // Parts of the version that are not written stay at Latest: an import with major version 2 and
    // no minor one gives 2 and Latest, and one without a version gives Latest for both.
    Version v(Version::Latest, Version::Latest);
    if (el->version) {
        if (el->version->majorVersion != UiVersionSpecifier::Absent)
            v.majorVersion = el->version->majorVersion;
        if (el->version->minorVersion != UiVersionSpecifier::Absent)
            v.minorVersion = el->version->minorVersion;
    }
    // An import by URI takes the version with it, while one by file name is made from the name and
    // the import id alone.
    const Import imp =
        el->importUri ? Import::fromUriString(toString(el->importUri), v, el->importId.toString())
                      : Import::fromFileString(el->fileName.toString(), el->importId.toString());
    const FileLocations::Tree node = createMap(DomType::Import, m_zelFilePtr->addImport(imp), el);
    const ImportRequests requests(m_zelFile);
    requests.requestImport(imp, m_zelFilePtr->canonicalFilePath());
    if (el->importUri)
        addRegion(node, ImportUriRegion, combineLocations(el->importUri));
    else
        addRegion(node, ImportUriRegion, el->fileNameToken);
    // Called after requestImport, so that the import just requested is part of what is finished.
    if (m_loadFileLazily)
        requests.finishLazily();
    if (isValid(el->importToken))
        addRegion(node, ImportTokenRegion, el->importToken);
    if (isValid(el->asToken))
        addRegion(node, AsTokenRegion, el->asToken);
    if (isValid(el->importIdToken))
        addRegion(node, IdNameRegion, el->importIdToken);
    if (el->version)
        addRegion(node, VersionRegion, combineLocations(el->version));
    return true;
}

bool VZelDomAstCreator::visit(UiPragma *el)
{
    if (!m_zelFilePtr)
        return false;
    VStringList values;
    for (UiPragmaValueList *v = el->values; v; v = v->next)
        values.append(v->value.toString());
    VList<Pragma> &pragmas = m_zelFilePtr->pragmas();
    const Path p = Path::fromField(u"pragmas").withIndex(pragmas.size());
    pragmas.append(Pragma(el->name.toString(), values));
    const FileLocations::Tree node = createMap(DomType::Pragma, p, el);
    addRegion(node, PragmaKeywordRegion, el->pragmaToken);
    addRegion(node, IdentifierRegion, el->nameToken);
    if (isValid(el->colonToken))
        addRegion(node, ColonTokenRegion, el->colonToken);
    // The second pass runs in the same order as the one that filled values, so index i of a
    // location node matches the value at position i.
    vsizetype i = 0;
    for (UiPragmaValueList *v = el->values; v; v = v->next, ++i) {
        const FileLocations::Tree vNode =
            FileLocations::ensure(node, BuilderFieldPaths::values().withIndex(i));
        addRegion(vNode, MainRegion, combineLocations(v));
        addRegion(vNode, PragmaValuesRegion, v->location);
    }
    return true;
}

} // namespace Dom
} // namespace VZelJS
