/*
 * Changes elements inside their owner through handles made of an owner item and a path. An
 * operation resolves the path to the current element, asks mutableAs for a typed pointer to it,
 * lets the element class make the change and answers with a new handle on the changed or added
 * part. The typed pointer serves one operation only, since changing the owner's containers can
 * invalidate it, while the handle resolves its path afresh on the next access. Replacing a
 * container has to be followed by a refresh of the paths below it, before the result handle is
 * resolved. setScript and setCode choose by the element's kind and log a warning for a kind they
 * have no case for.
 */
#include "zeldom/vzeldommutableitem.h"

#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vlogging.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <utility>

namespace VZelJS {
namespace Dom {

namespace {

// Whether the two handles stand for the same element.
bool sameHandle(const MutableDomItem &a, const MutableDomItem &b)
{
    // Two items may be different objects and still stand for one element, so the owner's kind and
    // id and the path are compared. All three must match: a path alone repeats from owner to
    // owner.
    return a.owner().internalKind() == b.owner().internalKind() &&
           a.owner().id() == b.owner().id() && a.pathFromOwner() == b.pathFromOwner();
}

} // namespace

// Splits the item into owner and path; the item itself is not kept, so later accesses go through
// item().
MutableDomItem::MutableDomItem(const DomItem &item)
    : m_owner(item.owner()), m_pathFromOwner(item.pathFromOwner())
{}

MutableDomItem::MutableDomItem(const DomItem &owner, const Path &pathFromOwner)
    : m_owner(owner), m_pathFromOwner(pathFromOwner)
{}

DomItem MutableDomItem::item() const
{
    return m_owner.path(m_pathFromOwner, &defaultErrorHandler);
}

VString MutableDomItem::internalKindStr() const
{
    return domTypeToString(item().internalKind());
}

VString MutableDomItem::canonicalFilePath() const
{
    return item().canonicalFilePath();
}

Path MutableDomItem::canonicalPath() const
{
    return m_owner.canonicalPath().withPath(m_pathFromOwner);
}

void MutableDomItem::addError(ErrorMessage &&msg) const
{
    item().addError(std::move(msg));
}

ErrorHandler MutableDomItem::errorHandler() const
{
    // The handler gets its own copy of the handle, so it may outlive the handle it was made from.
    // The path is resolved at each message, not here.
    const MutableDomItem self = *this;
    return [self](const ErrorMessage &msg) {
        // The message arrives const but addError takes an rvalue, hence the copy.
        ErrorMessage copy = msg;
        self.addError(std::move(copy));
    };
}

MutableDomItem MutableDomItem::field(VStringView name) const
{
    // The owner is taken from the resolved item, so when the field's item belongs to another owner
    // the new handle moves to that owner with a path relative to it.
    return MutableDomItem(item().field(name));
}

MutableDomItem MutableDomItem::path(const Path &p) const
{
    return MutableDomItem(item().path(p, &defaultErrorHandler));
}

MutableDomItem MutableDomItem::index(vint64 i) const
{
    return MutableDomItem(item().index(i));
}

MutableDomItem MutableDomItem::environment() const
{
    return MutableDomItem(item().environment());
}

MutableDomItem MutableDomItem::container() const
{
    // Works on the path alone, without resolving it: for children[2] it gives children, the list
    // and not the object holding it. An empty path means the handle is on the owner itself, whose
    // container can only be found through the item.
    if (m_pathFromOwner)
        return MutableDomItem(m_owner, m_pathFromOwner.dropTail(1));
    return MutableDomItem(item().container());
}

namespace {

// The handle on the element at `path` of the same owner.
MutableDomItem at(const MutableDomItem &self, const Path &path)
{
    // An empty path is how the element classes' add methods report here that nothing was added, so
    // it becomes the empty handle instead of a handle on the owner.
    return path ? MutableDomItem(self.owner(), path) : MutableDomItem();
}

// Replaces one container of the object at self with value, gives the new
// elements their paths and returns the handle on the field; the empty handle
// when self is no object.
template<class T>
MutableDomItem setObjectContainer(const MutableDomItem &self, void (ZelObject::*set)(const T &),
                                  const T &value, VStringView fieldName)
{
    ZelObject *o = self.mutableAs<ZelObject>();
    if (!o)
        return MutableDomItem();
    (o->*set)(value);
    // Must come after the setter, which brings in elements that still carry the paths they had
    // elsewhere. Passing the object's own path leaves the object where it is and renews what lies
    // below it.
    o->updatePathFromOwner(o->pathFromOwner());
    return self.field(fieldName);
}

} // namespace

MutableDomItem
MutableDomItem::setPropertyDefs(const VMultiMap<VString, PropertyDefinition> &propertyDefs)
{
    return setObjectContainer(*this, &ZelObject::setPropertyDefs, propertyDefs, u"propertyDefs");
}

MutableDomItem MutableDomItem::setBindings(const VMultiMap<VString, Binding> &bindings)
{
    return setObjectContainer(*this, &ZelObject::setBindings, bindings, u"bindings");
}

MutableDomItem MutableDomItem::setMethods(const VMultiMap<VString, MethodInfo> &methods)
{
    return setObjectContainer(*this, &ZelObject::setMethods, methods, u"methods");
}

MutableDomItem MutableDomItem::setChildren(const VList<ZelObject> &children)
{
    return setObjectContainer(*this, &ZelObject::setChildren, children, u"children");
}

MutableDomItem MutableDomItem::setAnnotations(const VList<ZelObject> &annotations)
{
    // Binding, PropertyDefinition and MethodInfo are told their path by the caller when their
    // contents are renewed, so it is taken here before the change. ZelObject and EnumDecl know
    // their own path and do not need it.
    const Path p = item().pathFromOwner();
    if (ZelObject *o = mutableAs<ZelObject>()) {
        o->setAnnotations(annotations);
        o->updatePathFromOwner(o->pathFromOwner());
    } else if (Binding *b = mutableAs<Binding>()) {
        b->setAnnotations(annotations);
        b->updatePathFromOwner(p);
    } else if (PropertyDefinition *pd = mutableAs<PropertyDefinition>()) {
        pd->annotations = annotations;
        pd->updatePathFromOwner(p);
    } else if (MethodInfo *m = mutableAs<MethodInfo>()) {
        m->annotations = annotations;
        m->updatePathFromOwner(p);
    } else if (EnumDecl *e = mutableAs<EnumDecl>()) {
        e->setAnnotations(annotations);
        e->updatePathFromOwner(e->pathFromOwner());
    }
    return field(u"annotations");
}

MutableDomItem MutableDomItem::setNextScopePath(const Path &nextScopePath)
{
    ZelObject *o = mutableAs<ZelObject>();
    if (!o)
        return MutableDomItem();
    o->setNextScopePath(nextScopePath);
    return field(u"nextScope");
}

// Stores the shared expression itself, not a copy, in the slot that fits the element's kind: a
// binding's value, a method's body or a parameter's default value. The handle returned is on that
// slot, resolved after the change.
MutableDomItem MutableDomItem::setScript(const std::shared_ptr<ScriptExpression> &expression)
{
    const DomItem it = item();
    switch (it.internalKind()) {
    case DomType::Binding:
        if (Binding *b = mutableAs<Binding>()) {
            b->setValue(std::make_unique<BindingValue>(expression));
            return field(u"value");
        }
        // Reached when the kind fits but mutableAs gave null, as for a wrapper that holds its own
        // copy; the call then ends in the warning below.
        break;
    case DomType::MethodInfo:
        if (MethodInfo *m = mutableAs<MethodInfo>()) {
            m->body = expression;
            return field(u"body");
        }
        break;
    case DomType::MethodParameter:
        if (MethodParameter *p = mutableAs<MethodParameter>()) {
            p->defaultValue = expression;
            return field(u"defaultValue");
        }
        break;
    case DomType::ScriptExpression: {
        // Replaced where it is held: one level up.
        MutableDomItem up = container();
        // The call repeats on the container until it meets a kind that can hold a script. A
        // container equal to this handle would make that recursion endless, so it ends with the
        // empty handle.
        if (!sameHandle(up, *this))
            return up.setScript(expression);
        return MutableDomItem();
    }
    default:
        break;
    }
    vCWarning(domLog) << "setScript called on" << domTypeToString(it.internalKind());
    return MutableDomItem();
}

namespace {

// Whether the code stands alone as the body of a function: with the method's
// pre-code and post-code around it, the text is one function declaration
// whose closing brace is the post-code's. Code that closes the body early
// ("return 1 }" followed by more) or never parses is no body.
bool isWholeFunctionBody(const VString &preCode, const VString &code, const VString &postCode)
{
    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    lexer.setCode(preCode + code + postCode, 1, false);
    VZelJS::Parser parser(&engine);
    if (!parser.parseScript())
        return false;
    auto *program = VZelJS::AST::cast<VZelJS::AST::Program>(parser.rootNode());
    VZelJS::AST::StatementList *statements = program ? program->statements : nullptr;
    // Empty text has no statement to offer, and a second statement means the code closed the body
    // and went on. With "function f() {" before and "}" after, the code "return 1 } function g()
    // {" parses well but gives two declarations and is turned down here.
    if (!statements || statements->next)
        return false;
    auto *function = VZelJS::AST::cast<VZelJS::AST::FunctionDeclaration>(statements->statement);
    // Catches code that closes the body early and hides the post-code's brace, say in a comment.
    // With the 14 characters "function f() {" before, the 13 characters "return 1 } //" put the
    // closing brace at offset 23, below 14 + 13 = 27, so the code is refused. Plain "return 1"
    // leaves the brace of the post-code "}" at 22 = 14 + 8, which passes.
    return function && function->rbraceToken().offset >= vuint32(preCode.size() + code.size());
}

} // namespace

// Wraps the text in a new ScriptExpression whose expression type follows from where it is held.
// For a handle on an expression, a copy with the new code is made and handed to setScript, which
// puts it into the holder.
MutableDomItem MutableDomItem::setCode(const VString &code)
{
    using ET = ScriptExpression::ExpressionType;
    const DomItem it = item();
    switch (it.internalKind()) {
    case DomType::Binding:
        if (Binding *b = mutableAs<Binding>()) {
            b->setValue(std::make_unique<BindingValue>(
                std::make_shared<ScriptExpression>(code, ET::BindingExpression)));
            return field(u"value");
        }
        break;
    case DomType::MethodParameter:
        if (MethodParameter *p = mutableAs<MethodParameter>()) {
            p->defaultValue = std::make_shared<ScriptExpression>(code, ET::ArgInitializer);
            return field(u"defaultValue");
        }
        break;
    case DomType::MethodInfo:
        if (MethodInfo *m = mutableAs<MethodInfo>()) {
            // The same two texts go into the check and into the new expression, so what was parsed
            // is exactly what is stored. They are computed from the item resolved above, before
            // the body changes.
            const VString preCode = m->preCode(it);
            const VString postCode = m->postCode(it);
            if (!isWholeFunctionBody(preCode, code, postCode)) {
                vCWarning(domLog).noquote()
                    << "setCode: the code is not a whole function body, the body of" << m->name
                    << "stays as it was";
                return MutableDomItem();
            }
            m->body =
                std::make_shared<ScriptExpression>(code, ET::FunctionBody, 0, preCode, postCode);
            return field(u"body");
        }
        break;
    case DomType::ScriptExpression:
        // Only an expression this handle holds as its own owner is replaced;
        // one reached through another owner is left alone, silently.
        if (const std::shared_ptr<ScriptExpression> e = m_owner.ownerAs<ScriptExpression>())
            return setScript(e->copyWithUpdatedCode(it, code));
        return MutableDomItem();
    default:
        break;
    }
    vCWarning(domLog) << "setCode called on" << domTypeToString(it.internalKind());
    return MutableDomItem();
}

MutableDomItem MutableDomItem::addPrototypePath(const Path &prototypePath)
{
    ZelObject *o = mutableAs<ZelObject>();
    if (!o)
        return MutableDomItem();
    // The path returned by the object is relative to the object, so it is appended to this
    // handle's path. The paths that addChild and addAnnotation get back already start at the owner
    // and are used as they are.
    return at(*this, m_pathFromOwner.withPath(o->addPrototypePath(prototypePath)));
}

MutableDomItem MutableDomItem::addPropertyDef(const PropertyDefinition &propertyDef,
                                              AddOption option)
{
    ZelObject *o = mutableAs<ZelObject>();
    // The object receives this handle and builds the resulting handle itself, unlike addChild,
    // where only a path comes back.
    return o ? o->addPropertyDef(*this, propertyDef, option) : MutableDomItem();
}

MutableDomItem MutableDomItem::addBinding(const Binding &binding, AddOption option)
{
    ZelObject *o = mutableAs<ZelObject>();
    return o ? o->addBinding(*this, binding, option) : MutableDomItem();
}

MutableDomItem MutableDomItem::addMethod(const MethodInfo &functionDef, AddOption option)
{
    ZelObject *o = mutableAs<ZelObject>();
    return o ? o->addMethod(*this, functionDef, option) : MutableDomItem();
}

MutableDomItem MutableDomItem::addChild(const ZelObject &child)
{
    // The kinds are tried in turn; mutableAs gives null for a kind that does not match, so at most
    // one branch makes a change.
    if (ZelObject *o = mutableAs<ZelObject>())
        return at(*this, o->addChild(child));
    if (ZelComponent *c = mutableAs<ZelComponent>())
        return at(*this, c->addObject(child));
    return MutableDomItem();
}

MutableDomItem MutableDomItem::addAnnotation(const ZelObject &annotation)
{
    // Needed by the value kinds below, which are given their own path so that they can form the
    // annotation's path from the owner. A ZelObject is not passed one.
    const Path p = item().pathFromOwner();
    if (ZelObject *o = mutableAs<ZelObject>())
        return at(*this, o->addAnnotation(annotation));
    if (Id *id = mutableAs<Id>())
        return at(*this, id->addAnnotation(p, annotation));
    if (PropertyDefinition *pd = mutableAs<PropertyDefinition>())
        return at(*this, pd->addAnnotation(p, annotation));
    if (Binding *b = mutableAs<Binding>())
        return at(*this, b->addAnnotation(p, annotation));
    if (MethodInfo *m = mutableAs<MethodInfo>())
        return at(*this, m->addAnnotation(p, annotation));
    // Nothing added: the empty handle, not a handle on the owner, so that a
    // caller can tell failure from success.
    return MutableDomItem();
}

MutableDomItem MutableDomItem::addPreComment(const Comment &comment, FileLocationRegion region)
{
    // The region comments are an element of their own below this one. An element without that
    // field yields null from mutableAs, and nothing is added.
    MutableDomItem comments = field(u"comments");
    RegionComments *rc = comments.mutableAs<RegionComments>();
    if (!rc)
        return MutableDomItem();
    // The path from addPreComment starts at the region comments, so their path from the owner goes
    // in front. The result is paired with this handle's owner, which therefore has to be the owner
    // of the comments too.
    return at(*this, comments.pathFromOwner().withPath(rc->addPreComment(comment, region)));
}

MutableDomItem MutableDomItem::addPostComment(const Comment &comment, FileLocationRegion region)
{
    MutableDomItem comments = field(u"comments");
    RegionComments *rc = comments.mutableAs<RegionComments>();
    if (!rc)
        return MutableDomItem();
    // Joined in the same way as for a pre-comment: the path of the comments first, then the path
    // within them.
    return at(*this, comments.pathFromOwner().withPath(rc->addPostComment(comment, region)));
}

VDebug operator<<(VDebug debug, const MutableDomItem &item)
{
    // The kind needs the element resolved, whereas the path is put together from the handle alone,
    // so a handle whose element has gone still prints where it pointed. Resolving may call the
    // default error handler, even from a debug line.
    debug.nospace().noquote() << "MutableDomItem(" << domTypeToString(item.item().internalKind())
                              << ", " << item.canonicalPath().toString() << ")";
    return debug;
}

} // namespace Dom
} // namespace VZelJS
