/*
 * Walks the declarative syntax tree for a visitor and works out where each node starts and ends in
 * the source. An accept0 calls visit, passes children on to accept only if visit returned true,
 * and calls endVisit in either case. The location methods try tokens and children in order of
 * preference and take the first valid one, so a node with parts missing can still report a
 * position. Some data lives outside a node's own fields: annotations sit in the bytes before a
 * copied member, a dot may sit right behind a qualified id, and a long name is reached through a
 * view in the pool.
 */
#include "vyr/zel/vzeljsast.h"

#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsast_p.h"
#include "vyr/zel/vzeljsastvisitor.h"

#include <cstring>
#include <new>
#include <type_traits>

// Traversal and locations of the declarative nodes.

namespace VZelJS {
namespace AST {

using namespace Private;

// ---------------------------------------------------------------------------
// Declarative nodes.

void UiProgram::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(headers, visitor);
        accept(members, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation UiProgram::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(firstOf(headers));
    return firstOf(members);
}

SourceLocation UiProgram::lastSourceLocation() const
{
    // Members follow headers in the source, so the end is looked for in the members first; a
    // document with only imports ends with its last header.
    VZELJS_RETURN_IF_VALID(lastOf(members));
    return lastOf(headers);
}

void UiHeaderItemList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        // The head stands for the whole list: visit and endVisit run once, on this node, and the
        // nodes behind it only supply their items. Starting at a later node covers just the tail
        // from there.
        for (UiHeaderItemList *it = this; it; it = it->next)
            accept(it->headerItem, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation UiHeaderItemList::firstSourceLocation() const
{
    return firstOf(headerItem);
}

SourceLocation UiHeaderItemList::lastSourceLocation() const
{
    return lastOf(lastItem(this)->headerItem);
}

void UiPragmaValueList::accept0(BaseVisitor *visitor)
{
    // There are no children to skip, so the result of visit is ignored. Only this value is
    // reported; a visitor that wants the others has to follow the chain itself.
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation UiPragmaValueList::firstSourceLocation() const
{
    return location;
}

SourceLocation UiPragmaValueList::lastSourceLocation() const
{
    return location;
}

void UiPragma::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(values, visitor);
    visitor->endVisit(this);
}

SourceLocation UiPragma::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(pragmaToken);
    VZELJS_RETURN_IF_VALID(nameToken);
    return values ? values->location : colonToken;
}

SourceLocation UiPragma::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(semicolonToken);
    if (values)
        VZELJS_RETURN_IF_VALID(lastItem(values)->location);
    VZELJS_RETURN_IF_VALID(colonToken);
    VZELJS_RETURN_IF_VALID(nameToken);
    return pragmaToken;
}

void UiImport::accept0(BaseVisitor *visitor)
{
    // Only the URI is passed on as a child. The version, the file name and the import id have to
    // be read from this node in visit.
    if (visitor->visit(this))
        accept(importUri, visitor);
    visitor->endVisit(this);
}

SourceLocation UiImport::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(importToken);
    VZELJS_RETURN_IF_VALID(fileNameToken);
    return firstOf(importUri);
}

SourceLocation UiImport::lastSourceLocation() const
{
    // Checked back to front, so the first valid part is the end: `import A 2.15 as B` without a
    // semicolon ends at B, and `import A 2.15` ends with its version.
    VZELJS_RETURN_IF_VALID(semicolonToken);
    VZELJS_RETURN_IF_VALID(importIdToken);
    VZELJS_RETURN_IF_VALID(asToken);
    VZELJS_RETURN_IF_VALID(lastOf(version));
    VZELJS_RETURN_IF_VALID(later(fileNameToken, lastOf(importUri)));
    return importToken;
}

void UiPublicMember::accept0(BaseVisitor *visitor)
{
    // The member type is not passed on, so a visitor that needs it has to read it from this node.
    if (visitor->visit(this)) {
        accept(statement, visitor);
        accept(binding, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation UiPublicMember::firstSourceLocation() const
{
    // The keywords may come in any order.
    SourceLocation first = earlier(defaultToken, readonlyToken);
    // Each step keeps the foremost keyword found so far. For `required readonly property int x`
    // the result is first `readonly`, stays so after `property`, and moves to `required` in the
    // next step.
    first = earlier(first, propertyToken);
    first = earlier(first, requiredToken);
    first = earlier(first, finalToken);
    VZELJS_RETURN_IF_VALID(first);
    VZELJS_RETURN_IF_VALID(typeModifierToken);
    VZELJS_RETURN_IF_VALID(typeToken);
    VZELJS_RETURN_IF_VALID(firstOf(memberType));
    return identifierToken;
}

SourceLocation UiPublicMember::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(binding));
    VZELJS_RETURN_IF_VALID(lastOf(statement));
    VZELJS_RETURN_IF_VALID(rparenToken);
    VZELJS_RETURN_IF_VALID(identifierToken);
    // Reached when nothing from the name onwards has a valid location, which leaves a keyword or
    // the type. This can't recurse, as firstSourceLocation doesn't call back here.
    return firstSourceLocation();
}

void UiSourceElement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(sourceElement, visitor);
    visitor->endVisit(this);
}

SourceLocation UiSourceElement::firstSourceLocation() const
{
    return firstOf(sourceElement);
}

SourceLocation UiSourceElement::lastSourceLocation() const
{
    return lastOf(sourceElement);
}

void UiObjectDefinition::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(qualifiedTypeNameId, visitor);
        accept(initializer, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation UiObjectDefinition::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(firstOf(qualifiedTypeNameId));
    return firstOf(initializer);
}

SourceLocation UiObjectDefinition::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(initializer));
    return lastOf(qualifiedTypeNameId);
}

void UiObjectInitializer::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(members, visitor);
    visitor->endVisit(this);
}

SourceLocation UiObjectInitializer::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lbraceToken);
    return firstOf(members);
}

SourceLocation UiObjectInitializer::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rbraceToken);
    return lastOf(members);
}

void UiObjectBinding::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        // Source order: "Type on name {" or "name: Type {".
        if (hasOnToken) {
            accept(qualifiedTypeNameId, visitor);
            accept(qualifiedId, visitor);
        } else {
            accept(qualifiedId, visitor);
            accept(qualifiedTypeNameId, visitor);
        }
        // The initializer comes last in both forms, so it needs no branch.
        accept(initializer, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation UiObjectBinding::firstSourceLocation() const
{
    // Either name can come first depending on the form, so the positions are compared instead of
    // testing hasOnToken.
    VZELJS_RETURN_IF_VALID(earlier(firstOf(qualifiedId), firstOf(qualifiedTypeNameId)));
    VZELJS_RETURN_IF_VALID(colonToken);
    return firstOf(initializer);
}

SourceLocation UiObjectBinding::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(initializer));
    return later(lastOf(qualifiedId), lastOf(qualifiedTypeNameId));
}

void UiScriptBinding::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(qualifiedId, visitor);
        accept(statement, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation UiScriptBinding::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(firstOf(qualifiedId));
    VZELJS_RETURN_IF_VALID(colonToken());
    return firstOf(statement);
}

SourceLocation UiScriptBinding::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(statement));
    VZELJS_RETURN_IF_VALID(colonToken());
    return lastOf(qualifiedId);
}

void UiArrayBinding::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(qualifiedId, visitor);
        accept(members, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation UiArrayBinding::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(firstOf(qualifiedId));
    VZELJS_RETURN_IF_VALID(colonToken);
    return lbracketToken;
}

SourceLocation UiArrayBinding::lastSourceLocation() const
{
    // In an unclosed `x: [a` the bracket token is not valid, and the end falls back to the last
    // member, then to the opening bracket, the colon and the name.
    VZELJS_RETURN_IF_VALID(rbracketToken);
    VZELJS_RETURN_IF_VALID(lastOf(members));
    VZELJS_RETURN_IF_VALID(lbracketToken);
    VZELJS_RETURN_IF_VALID(colonToken);
    return lastOf(qualifiedId);
}

void UiParameterList::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation UiParameterList::firstSourceLocation() const
{
    // A valid propertyTypeToken takes precedence over the type node. The type may stand on either
    // side of the name, as in `int a` or `a: int`, so the position is compared with the
    // identifier: the first form starts at the type, the second at `a`.
    const SourceLocation typeLocation =
        propertyTypeToken.isValid() ? propertyTypeToken : firstOf(type);
    return earlier(typeLocation, identifierToken);
}

SourceLocation UiParameterList::lastSourceLocation() const
{
    const SourceLocation typeLocation =
        propertyTypeToken.isValid() ? propertyTypeToken : lastOf(type);
    return later(typeLocation, identifierToken);
}

void UiObjectMemberList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        // As with the header list, visit runs once for the head, and the loop then hands over each
        // member without a callback for the list nodes in between.
        for (UiObjectMemberList *it = this; it; it = it->next)
            accept(it->member, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation UiObjectMemberList::firstSourceLocation() const
{
    return firstOf(member);
}

SourceLocation UiObjectMemberList::lastSourceLocation() const
{
    return lastOf(lastItem(this)->member);
}

void UiArrayMemberList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        for (UiArrayMemberList *it = this; it; it = it->next)
            accept(it->member, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation UiArrayMemberList::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(firstOf(member));
    return commaToken;
}

SourceLocation UiArrayMemberList::lastSourceLocation() const
{
    const UiArrayMemberList *last = lastItem(this);
    VZELJS_RETURN_IF_VALID(lastOf(last->member));
    return last->commaToken;
}

// Reads the pointer that annotatedCopy put directly before the node. Valid only for a node made
// there; in front of any other node those bytes belong to something else. The bytes are copied out
// with memcpy, so no pointer object has to be formed at that address.
UiAnnotationList *UiObjectMember::annotationsInFront() const
{
    UiAnnotationList *annotations = nullptr;
    std::memcpy(&annotations, reinterpret_cast<const char *>(this) - sizeof annotations,
                sizeof annotations);
    return annotations;
}

// A member behind the pointer to its list is aligned as the pointer is.
#define VZELJS_AST_CHECK_MEMBER_ALIGNMENT(Class)                                                   \
    static_assert(alignof(Class) <= alignof(UiAnnotationList *));
// annotatedCopy aligns its block for a pointer and starts the member one pointer further on. With
// 8-byte pointers the member sits at offset 8 of a block aligned to 8, which suits alignments up
// to 8; a class that needed 16 could end up misaligned, so it is refused at compile time.
VZELJS_AST_NODE_CLASSES(VZELJS_AST_CHECK_MEMBER_ALIGNMENT)
#undef VZELJS_AST_CHECK_MEMBER_ALIGNMENT

namespace {
// Gives the number of bytes annotatedCopy has to take over, chosen by kind because the static type
// is only the base class. A script binding can have data behind the node, which must move with it,
// so it is handled before the switch. Kinds that don't derive from UiObjectMember give 0.
size_t memberSize(const UiObjectMember *member)
{
    if (member->kind == Node::Kind_UiScriptBinding)
        return sizeof(UiScriptBinding) +
               static_cast<const UiScriptBinding *>(member)->roomPastNode();
    switch (member->kind) {
#define VZELJS_AST_MEMBER_SIZE(Class)                                                              \
    case Kind_##Class:                                                                             \
        return std::is_base_of_v<UiObjectMember, Class> ? sizeof(Class) : 0;
        VZELJS_AST_NODE_CLASSES(VZELJS_AST_MEMBER_SIZE)
#undef VZELJS_AST_MEMBER_SIZE
    default:
        return 0;
    }
}
} // namespace

// Returns a new node with the annotations in front of it; the given member stays as it was, so the
// caller must link the result into the tree in its place. The copy is shallow and shares its
// children with the original. A null member is returned as it is, and nothing is allocated.
UiObjectMember *UiObjectMember::annotatedCopy(MemoryPool *pool, UiObjectMember *member,
                                              UiAnnotationList *annotations)
{
    if (!member)
        return member;
    const size_t size = memberSize(member);
    // One block holds both parts, pointer first and node right behind it, which is the layout
    // annotationsInFront counts on.
    auto *memory = static_cast<char *>(
        pool->allocate(sizeof(UiAnnotationList *) + size, alignof(UiAnnotationList *)));
    std::memcpy(memory, &annotations, sizeof annotations);
    std::memcpy(memory + sizeof annotations, static_cast<const void *>(member), size);
    auto *copy = std::launder(reinterpret_cast<UiObjectMember *>(memory + sizeof annotations));
    // Set on the copy only, since only the copy has a pointer in front of it.
    copy->m_annotated = true;
    return copy;
}

void UiQualifiedId::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation UiQualifiedId::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(identifierToken);
    return dotToken();
}

SourceLocation UiQualifiedId::lastSourceLocation() const
{
    const UiQualifiedId *last = lastItem(this);
    VZELJS_RETURN_IF_VALID(last->identifierToken);
    return last->dotToken();
}

// The dot is placed at this + 1, exactly sizeof(UiQualifiedId) bytes on. A size of 24 with an
// alignment of 4 passes, whereas 26 would put the dot 2 bytes off.
static_assert(sizeof(UiQualifiedId) % alignof(SourceLocation) == 0,
              "a dot kept past the node is aligned");

// Writes behind the end of the node, so the node must have been allocated with room for one more
// SourceLocation.
void UiQualifiedId::storeDotPastNode(const SourceLocation &dot)
{
    ::new (static_cast<void *>(this + 1)) SourceLocation(dot);
}

// Keeps a pointer to the characters and doesn't copy them, so the text must outlive the node.
void UiQualifiedId::setName(VStringView name, MemoryPool *pool)
{
    // LongName itself serves as the marker for the long form, so a name of exactly that length
    // must take this path too. In this form m_name points to a view in the pool instead of to the
    // characters.
    if (V_UNLIKELY(name.size() >= LongName)) {
        m_nameSize = LongName;
        m_name =
            ::new (pool->allocate(sizeof(VStringView), alignof(VStringView))) VStringView(name);
        return;
    }
    // The cast loses nothing, because the size is below LongName, which itself fits into
    // m_nameSize.
    m_nameSize = vuint16(name.size());
    m_name = name.utf16();
}

// Valid only after storeDotPastNode has run on this node; otherwise there is no location behind it
// to read.
SourceLocation UiQualifiedId::dotPastNode() const
{
    return *std::launder(reinterpret_cast<const SourceLocation *>(this + 1));
}

VString UiQualifiedId::toString() const
{
    VString result;
    for (const UiQualifiedId *it = this; it; it = it->next) {
        // Puts a dot before each segment but the starting one, so the segments a, b and c give
        // "a.b.c", and a call on the node of b gives "b.c".
        if (it != this)
            result.append(VChar(u'.'));
        result.append(it->name());
    }
    return result;
}

void UiEnumDeclaration::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(members, visitor); // the first member; the others are chained behind it
    visitor->endVisit(this);
}

SourceLocation UiEnumDeclaration::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(enumToken);
    VZELJS_RETURN_IF_VALID(identifierToken);
    return lbraceToken;
}

SourceLocation UiEnumDeclaration::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rbraceToken);
    if (members)
        VZELJS_RETURN_IF_VALID(members->lastSourceLocation());
    VZELJS_RETURN_IF_VALID(lbraceToken);
    VZELJS_RETURN_IF_VALID(identifierToken);
    return enumToken;
}

void UiEnumMemberList::accept0(BaseVisitor *visitor)
{
    // Unlike the object member list, this reports a single enum member and leaves the rest of the
    // chain to the visitor.
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation UiEnumMemberList::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(memberToken);
    return commaToken;
}

SourceLocation UiEnumMemberList::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(valueToken);
    VZELJS_RETURN_IF_VALID(equalsToken);
    return memberToken;
}

void UiVersionSpecifier::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation UiVersionSpecifier::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(majorToken);
    return minorToken;
}

SourceLocation UiVersionSpecifier::lastSourceLocation() const
{
    // `2.15` ends at the minor number, while a version with only a major number ends there.
    VZELJS_RETURN_IF_VALID(minorToken);
    return majorToken;
}

void UiInlineComponent::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(component, visitor);
    visitor->endVisit(this);
}

SourceLocation UiInlineComponent::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(componentToken);
    VZELJS_RETURN_IF_VALID(identifierToken);
    return firstOf(component);
}

SourceLocation UiInlineComponent::lastSourceLocation() const
{
    // A declaration cut off after the name still has an end: first the colon is tried, then the
    // name, then the keyword.
    VZELJS_RETURN_IF_VALID(lastOf(component));
    VZELJS_RETURN_IF_VALID(colonToken);
    VZELJS_RETURN_IF_VALID(identifierToken);
    return componentToken;
}

void UiAnnotation::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(qualifiedTypeNameId, visitor);
        accept(initializer, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation UiAnnotation::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(firstOf(qualifiedTypeNameId));
    VZELJS_RETURN_IF_VALID(atToken);
    return firstOf(initializer);
}

SourceLocation UiAnnotation::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(initializer));
    VZELJS_RETURN_IF_VALID(lastOf(qualifiedTypeNameId));
    return atToken;
}

void UiAnnotationList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        for (UiAnnotationList *it = this; it; it = it->next)
            accept(it->annotation, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation UiAnnotationList::firstSourceLocation() const
{
    return firstOf(annotation);
}

SourceLocation UiAnnotationList::lastSourceLocation() const
{
    // Taken from the last annotation in the chain, so the range runs from this node's annotation
    // to the end of the list.
    return lastOf(lastItem(this)->annotation);
}

void UiRequired::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation UiRequired::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(requiredToken);
    return identifierToken;
}

SourceLocation UiRequired::lastSourceLocation() const
{
    // The name follows the keyword, so the keyword is the end only if the name has no valid
    // location.
    VZELJS_RETURN_IF_VALID(identifierToken);
    return requiredToken;
}

} // namespace AST
} // namespace VZelJS
