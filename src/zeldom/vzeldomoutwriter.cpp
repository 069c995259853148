#include "zeldom/vzeldomoutwriter.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomimports.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"

#include "vyr/core/vchar.h"

#include <iterator>
#include <typeinfo>
#include <utility>

namespace VZelJS {
namespace Dom {

// An object whose attributes are being written: its file (null when it has
// none, or a file without a location tree), its path from the file and its
// location node.
struct OutWriter::EnclosingObject
{
    const ZelFile *file = nullptr;
    Path path;
    FileLocations::Tree node;
    // The objects inside are written in the order of their location nodes:
    // in a large children map, the child after the one found last is
    // compared first (the map is not changed while the object is written).
    mutable const FileLocations::ChildMap *lastMap = nullptr;
    mutable FileLocations::ChildMap::const_iterator lastFound;
};

OutWriter::OutWriter(LineWriter &lw) : lineWriter(lw)
{
    m_sinkIndex = int(lw.sinks().size());
    lw.sinks().append([this](VStringView s) { writtenText += s; });
    // Called only for Normal text on a line of nothing but white space.
    indentCallbackId = lw.addTextAddCallback(
        [this](LineWriter &w, LineWriter::TextAddType) {
            if (autoIndent)
                w.setLineIndent(indent);
            return true;
        },
        LineWriter::CallbackFilter::NormalOnBlankLine);
}

void OutWriter::sendWrittenTextTo(std::function<void(VStringView)> sink)
{
    lineWriter.sinks()[m_sinkIndex] = std::move(sink);
}

OutWriter::~OutWriter()
{
    // The line writer may live on: leave nothing behind that refers to us.
    lineWriter.removeTextAddCallback(indentCallbackId);
    if (m_sinkIndex >= 0 && m_sinkIndex < lineWriter.sinks().size())
        lineWriter.sinks()[m_sinkIndex] = [](VStringView) {};
}

namespace {

// The comments the item shows as its field "comments", for the kinds that
// hold them themselves; null for the others.
const RegionComments *directComments(const DomItem &item)
{
    switch (item.internalKind()) {
    case DomType::ZelObject:
        if (const ZelObject *o = item.as<ZelObject>())
            return &o->comments();
        break;
    case DomType::Binding:
        if (const Binding *b = item.as<Binding>())
            return &b->comments();
        break;
    case DomType::PropertyDefinition:
        if (const PropertyDefinition *p = item.as<PropertyDefinition>())
            return &p->comments;
        break;
    case DomType::MethodInfo:
        if (const MethodInfo *m = item.as<MethodInfo>())
            return &m->comments;
        break;
    case DomType::MethodParameter:
        if (const MethodParameter *p = item.as<MethodParameter>())
            return &p->comments;
        break;
    case DomType::EnumDecl:
        if (const EnumDecl *e = item.as<EnumDecl>())
            return &e->comments();
        break;
    case DomType::EnumItem:
        if (const EnumItem *e = item.as<EnumItem>())
            return &e->comments();
        break;
    case DomType::Id:
        if (const Id *id = item.as<Id>())
            return &id->comments;
        break;
    case DomType::ZelComponent:
        if (const ZelComponent *c = item.as<ZelComponent>())
            return &c->comments();
        break;
    case DomType::Import:
        if (const Import *i = item.as<Import>())
            return &i->comments;
        break;
    case DomType::Pragma:
        if (const Pragma *p = item.as<Pragma>())
            return &p->comments;
        break;
    default:
        break;
    }
    return nullptr;
}

} // namespace

void OutWriter::itemStart(const DomItem &item)
{
    // The elements a document is made of show their own comments as the
    // field "comments": read them directly rather than through a field
    // look-up that builds an item for them. A script expression has no such
    // field.
    const RegionComments *direct = directComments(item);
    if (direct) {
        pushRegionComments(direct->regionComments());
    } else if (item.internalKind() == DomType::ScriptExpression) {
        pushRegionComments(VMap<FileLocationRegion, CommentedElement>());
    } else {
        const DomItem comments = item.field(u"comments");
        if (const RegionComments *rc = comments.as<RegionComments>())
            pushRegionComments(rc->regionComments());
        else
            pushRegionComments(VMap<FileLocationRegion, CommentedElement>());
    }
    regionStart(MainRegion);
}

void OutWriter::itemStart(const RegionComments &comments)
{
    pushRegionComments(comments.regionComments());
    regionStart(MainRegion);
}

void OutWriter::pushRegionComments(const VMap<FileLocationRegion, CommentedElement> &comments)
{
    regionCommentStack.append(comments);
    if (!comments.isEmpty())
        ++m_commentedEntries;
}

namespace {

// Whether the location node's own path is the one component `c`: the child
// that find reaches through `c`.
bool isChildFor(const FileLocations::Node &child, const PathEls::PathComponent &c)
{
    const PathEls::PathComponent *head = child.head();
    if (!head || child.path().length() != 1)
        return false;
    if (const PathEls::Field *f = head->asField()) {
        const PathEls::Field *g = c.asField();
        return g && f->fieldName == g->fieldName;
    }
    if (const PathEls::Key *k = head->asKey()) {
        const PathEls::Key *l = c.asKey();
        return l && k->keyText == l->keyText;
    }
    if (const PathEls::Index *i = head->asIndex()) {
        const PathEls::Index *j = c.asIndex();
        return j && i->value == j->value;
    }
    return PathEls::PathComponent::cmp(*head, c) == 0;
}

// The node below `node` at the components of `path` from `from` on, as
// find gives it for path.mid(from): the child maps on the way down are most
// often a handful of children, read in turn; a larger one is searched, from
// the child after the one found there last (`lastMap`, `lastFound`).
FileLocations::Tree descend(const FileLocations::Tree &start, const Path &path, int from,
                            const FileLocations::ChildMap *&lastMap,
                            FileLocations::ChildMap::const_iterator &lastFound)
{
    // The nodes on the way are read where the tree holds them (below start).
    const FileLocations::Node *node = start.get();
    for (int i = from; i < path.length() && node; ++i) {
        const FileLocations::ChildMap &children = node->subItems();
        const PathEls::PathComponent &c = path.component(i);
        if (children.size() > 8) {
            const FileLocations::ChildMap::const_iterator it =
                lastMap == &children ? children.find(c, std::next(lastFound)) : children.find(c);
            if (it == children.end()) {
                node = nullptr;
                continue;
            }
            lastMap = &children;
            lastFound = it;
            node = it.node();
            continue;
        }
        const FileLocations::Node *next = nullptr;
        for (const FileLocations::Node *child : children.nodes()) {
            if (isChildFor(*child, c)) {
                next = child;
                break;
            }
        }
        node = next;
    }
    if (node == start.get())
        return start;
    return node ? node->share() : FileLocations::Tree();
}

} // namespace

FileLocations::Tree OutWriter::objectLocation(const DomItem &object) const
{
    // treeOf finds an element of a file at its path from the file's tree,
    // one component at a time: the enclosing object's node stands for the
    // steps their paths share.
    if (!m_enclosingObjects.empty()) {
        const EnclosingObject &outer = m_enclosingObjects.back();
        if (outer.file && outer.node && object.ownerAs<ZelFile>().get() == outer.file) {
            const Path path = object.pathFromOwner();
            const int below = path.length() - outer.path.length();
            if (below > 0 && path.dropTail(below) == outer.path)
                return descend(outer.node, path, outer.path.length(), outer.lastMap,
                               outer.lastFound);
        }
    }
    return FileLocations::treeOf(object);
}

void OutWriter::enterObject(const DomItem &object, const FileLocations::Tree &node)
{
    EnclosingObject &entry = m_enclosingObjects.emplace_back();
    // The documents whose elements treeOf finds from the document's tree.
    const std::shared_ptr<ZelFile> file = object.ownerAs<ZelFile>();
    if (file && typeid(*file) == typeid(ZelFile) && file->fileLocationsTree() &&
        !domTypeIsOwningItem(object.internalKind())) {
        entry.file = file.get();
        entry.path = object.pathFromOwner();
        entry.node = node;
    }
}

void OutWriter::leaveObject()
{
    if (!m_enclosingObjects.empty())
        m_enclosingObjects.pop_back();
}

void OutWriter::itemStartWithoutComments()
{
    regionCommentStack.append(VMap<FileLocationRegion, CommentedElement>());
    regionStart(MainRegion);
}

void OutWriter::itemEnd()
{
    regionEnd(MainRegion);
    if (!regionCommentStack.isEmpty()) {
        if (m_commentedEntries > 0 && !std::as_const(regionCommentStack).last().isEmpty())
            --m_commentedEntries;
        regionCommentStack.removeLast();
    }
}

void OutWriter::regionStart(FileLocationRegion region)
{
    // Most documents, and most items of the others, have no comments.
    if (m_commentedEntries > 0 && !suppressComments)
        writePreComments(region);
}

void OutWriter::writePreComments(FileLocationRegion region)
{
    if (regionCommentStack.isEmpty())
        return;
    // Read without making the stack writable.
    const VMap<FileLocationRegion, CommentedElement> &top =
        std::as_const(regionCommentStack).last();
    if (top.isEmpty())
        return;
    const auto it = top.constFind(region);
    if (it != top.constEnd()) {
        // Copied: writing may not touch the stack, but stay safe if it does.
        const CommentedElement el = *it;
        el.writePre(*this);
    }
}

void OutWriter::regionEnd(FileLocationRegion region)
{
    if (m_commentedEntries > 0)
        consumeRegionComments(region);
}

void OutWriter::consumeRegionComments(FileLocationRegion region)
{
    if (regionCommentStack.isEmpty())
        return;
    // Looked at without making the stack writable.
    const VMap<FileLocationRegion, CommentedElement> &current =
        std::as_const(regionCommentStack).last();
    if (current.isEmpty() || !current.contains(region))
        return;
    VMap<FileLocationRegion, CommentedElement> &top = regionCommentStack.last();
    const auto it = top.constFind(region);
    if (it == top.constEnd())
        return;
    const CommentedElement el = *it;
    top.remove(region);
    if (top.isEmpty())
        --m_commentedEntries;
    if (!suppressComments)
        el.writePost(*this);
}

VStringView OutWriter::regionText(FileLocationRegion region)
{
    switch (region) {
    case AsTokenRegion:
        return u"as";
    case BreakKeywordRegion:
        return u"break";
    case DoKeywordRegion:
        return u"do";
    case CaseKeywordRegion:
        return u"case";
    case CatchKeywordRegion:
        return u"catch";
    case ColonTokenRegion:
        return u":";
    case CommaTokenRegion:
        return u",";
    case ComponentKeywordRegion:
        return u"component";
    case ContinueKeywordRegion:
        return u"continue";
    case DefaultKeywordRegion:
        return u"default";
    case DollarLeftBraceTokenRegion:
        return u"${";
    case EllipsisTokenRegion:
        return u"...";
    case ElseKeywordRegion:
        return u"else";
    case EnumKeywordRegion:
        return u"enum";
    case EqualTokenRegion:
        return u"=";
    case ForKeywordRegion:
        return u"for";
    case FinalKeywordRegion:
        return u"final";
    case FinallyKeywordRegion:
        return u"finally";
    case FunctionKeywordRegion:
        return u"function";
    case IdColonTokenRegion:
        return u":";
    case IdTokenRegion:
        return u"id";
    case IfKeywordRegion:
        return u"if";
    case ImportTokenRegion:
        return u"import";
    case LeftBacktickTokenRegion:
        return u"`";
    case LeftBraceRegion:
        return u"{";
    case LeftBracketRegion:
        return u"[";
    case LeftParenthesisRegion:
        return u"(";
    case NewKeywordRegion:
        return u"new";
    case OnTokenRegion:
        return u"on";
    case PragmaKeywordRegion:
        return u"pragma";
    case PropertyKeywordRegion:
        return u"property";
    case QuestionMarkTokenRegion:
        return u"?";
    case ReadonlyKeywordRegion:
        return u"readonly";
    case RequiredKeywordRegion:
        return u"required";
    case ReturnKeywordRegion:
        return u"return";
    case RightBacktickTokenRegion:
        return u"`";
    case RightBraceRegion:
        return u"}";
    case RightBracketRegion:
        return u"]";
    case RightParenthesisRegion:
        return u")";
    case SemicolonTokenRegion:
        return u";";
    case SignalKeywordRegion:
        return u"signal";
    case SuperKeywordRegion:
        return u"super";
    case StarTokenRegion:
        return u"*";
    case SwitchKeywordRegion:
        return u"switch";
    case ThisKeywordRegion:
        return u"this";
    case ThrowKeywordRegion:
        return u"throw";
    case TryKeywordRegion:
        return u"try";
    case WhileKeywordRegion:
        return u"while";
    case YieldKeywordRegion:
        return u"yield";
    default:
        return VStringView();
    }
}

OutWriter &OutWriter::writeRegion(FileLocationRegion region)
{
    const VStringView text = regionText(region);
    if (text.isNull() && int(region) >= 0 && int(region) <= int(YieldKeywordRegion))
        return *this;
    return writeRegion(region, text);
}

OutWriter &OutWriter::writeRegion(FileLocationRegion region, VStringView text)
{
    regionStart(region);
    lineWriter.write(text, LineWriter::TextAddType::Normal);
    regionEnd(region);
    return *this;
}

void OutWriter::moveComments(vsizetype fromIndex, FileLocationRegion from, vsizetype toIndex,
                             FileLocationRegion to)
{
    if (m_commentedEntries == 0 || std::as_const(regionCommentStack).at(fromIndex).isEmpty())
        return;
    VMap<FileLocationRegion, CommentedElement> &fromFrame = regionCommentStack[fromIndex];
    const auto it = fromFrame.constFind(from);
    if (it == fromFrame.constEnd())
        return;
    const CommentedElement moved = *it;
    fromFrame.remove(from);
    if (fromFrame.isEmpty())
        --m_commentedEntries;
    VMap<FileLocationRegion, CommentedElement> &toFrame = regionCommentStack[toIndex];
    if (toFrame.isEmpty())
        ++m_commentedEntries;
    CommentedElement &target = toFrame[to];
    for (const Comment &c : moved.preComments())
        target.addComment(c);
    for (const Comment &c : moved.postComments())
        target.addComment(c);
}

void OutWriter::takeOuterRegionComments(FileLocationRegion from, FileLocationRegion to)
{
    const vsizetype n = regionCommentStack.size();
    if (n >= 2)
        moveComments(n - 2, from, n - 1, to);
}

void OutWriter::moveRegionComments(FileLocationRegion from, FileLocationRegion to)
{
    if (from == to || regionCommentStack.isEmpty())
        return;
    const vsizetype top = regionCommentStack.size() - 1;
    moveComments(top, from, top, to);
}

bool OutWriter::hasRegionComments(FileLocationRegion region) const
{
    return !suppressComments && !regionCommentStack.isEmpty() &&
           regionCommentStack.last().contains(region);
}

void OutWriter::removeTextAddCallback(int id)
{
    lineWriter.removeTextAddCallback(id);
}

} // namespace Dom
} // namespace VZelJS
