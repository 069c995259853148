#pragma once

// The declarative nodes of the syntax tree (Zel documents). Included by
// vzeljsast.h; see there for allocation, lists and locations.

#include "vyr/zel/vzeljsast.h"

namespace VZelJS {
namespace AST {

// One part of a dotted name; the parts are chained through `next`.
class UiQualifiedId final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiQualifiedId)
    // A name of 65,535 code units or more takes room of its own from `pool`
    // (which may be null for a shorter name).
    UiQualifiedId(VStringView name, MemoryPool *pool) : next(this)
    {
        kind = KIND;
        setName(name, pool);
    }
    UiQualifiedId(UiQualifiedId *previous, VStringView name, MemoryPool *pool)
    {
        kind = KIND;
        setName(name, pool);
        next = previous->next;
        previous->next = this;
    }

    // The part's name. Its length is kept beside the kind, up to 65,534
    // code units; a longer name is kept whole in room of its own.
    VStringView name() const noexcept
    {
        if (V_UNLIKELY(m_nameSize == LongName))
            return *static_cast<const VStringView *>(m_name);
        return VStringView(static_cast<const char16_t *>(m_name), vsizetype(m_nameSize));
    }
    void setName(VStringView name, MemoryPool *pool);
    UiQualifiedId *finish()
    {
        UiQualifiedId *front = next;
        next = nullptr;
        return front;
    }

    // The parts from this one on, joined with ".".
    VString toString() const;

    // The "." before this part; absent on the first.
    SourceLocation dotToken() const
    {
        if (V_UNLIKELY(m_dot == StoredDotPastNode))
            return dotPastNode();
        if (m_dot == 0)
            return SourceLocation();
        return SourceLocation(identifierToken.offset - m_dot, 1, identifierToken.startLine,
                              identifierToken.startColumn - m_dot);
    }
    // Sets the dot of a part whose identifierToken is set (and stays so). A
    // dot on the identifier's line before it, as written almost always, is
    // kept as its distance to the identifier, beside the kind; any other is
    // kept past the node, in room the node must have been given: allocate
    // sizeFor(identifierToken, dot) bytes for it.
    void setDotToken(const SourceLocation &dot) { setDotToken(dot, dotCode(identifierToken, dot)); }
    static size_t sizeFor(const SourceLocation &identifierToken, const SourceLocation &dot)
    {
        return sizeForCode(dotCode(identifierToken, dot));
    }
    // The same in two steps, for a maker that computes the code once: how
    // the dot is kept (0: absent, DotPastNode: past the node, else its
    // distance to the identifier), the bytes a node with that code takes,
    // and setting the dot with its code.
    static constexpr vuint32 DotPastNode = ~vuint32(0);
    static vuint32 dotCode(const SourceLocation &identifierToken,
                           const SourceLocation &dot) noexcept
    {
        if (!dot.isValid())
            return 0;
        const vuint32 distance = identifierToken.offset - dot.offset;
        if (dot.length == 1 && dot.startLine == identifierToken.startLine &&
            dot.offset < identifierToken.offset && distance < StoredDotPastNode &&
            identifierToken.startColumn >= distance &&
            identifierToken.startColumn - distance == dot.startColumn)
            return distance;
        return DotPastNode;
    }
    static size_t sizeForCode(vuint32 code) noexcept
    {
        return sizeof(UiQualifiedId) + (code == DotPastNode ? sizeof(SourceLocation) : 0);
    }
    void setDotToken(const SourceLocation &dot, vuint32 code)
    {
        if (V_UNLIKELY(code == DotPastNode)) {
            m_dot = StoredDotPastNode;
            storeDotPastNode(dot);
        } else {
            m_dot = vuint16(code);
        }
    }

private:
    static constexpr vuint16 StoredDotPastNode = 0xffff;
    static constexpr vuint16 LongName = 0xffff;
    SourceLocation dotPastNode() const;
    void storeDotPastNode(const SourceLocation &dot);
    // The dot: 0 absent, StoredDotPastNode past the node, else its distance.
    vuint16 m_dot = 0;
    // The name's length, or LongName: m_name is then a view of the name.
    vuint16 m_nameSize = 0;
    const void *m_name = nullptr;

public:
    UiQualifiedId *next = nullptr;
    SourceLocation identifierToken;
};

class UiAnnotation final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiAnnotation)
    UiAnnotation(UiQualifiedId *qualifiedTypeNameId, UiObjectInitializer *initializer)
        : qualifiedTypeNameId(qualifiedTypeNameId), initializer(initializer)
    {
        kind = KIND;
    }

    UiQualifiedId *qualifiedTypeNameId = nullptr;
    UiObjectInitializer *initializer = nullptr;
    SourceLocation atToken;
};

class UiAnnotationList final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiAnnotationList)
    explicit UiAnnotationList(UiAnnotation *annotation) : annotation(annotation), next(this)
    {
        kind = KIND;
    }
    UiAnnotationList(UiAnnotationList *previous, UiAnnotation *annotation) : annotation(annotation)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    UiAnnotationList *finish()
    {
        UiAnnotationList *front = next;
        next = nullptr;
        return front;
    }

    UiAnnotation *annotation = nullptr;
    UiAnnotationList *next = nullptr;
};

// Base of the members of an object initializer. The annotations before a
// member are not walked by the default traversal.
class UiObjectMember : public Node
{
public:
    // The annotations before the member, or null. Few members have any: an
    // annotated member is kept with a pointer to its list right in front of
    // it (see annotate()), the others have no room for one.
    UiAnnotationList *annotations() const { return m_annotated ? annotationsInFront() : nullptr; }

    // `member` with `annotations`: the member itself when there are none,
    // else a copy of it made in `pool` behind a pointer to the list (the
    // member's own memory stays unused). Nothing may point at `member` yet:
    // use the member returned.
    static UiObjectMember *annotate(MemoryPool *pool, UiObjectMember *member,
                                    UiAnnotationList *annotations)
    {
        return annotations ? annotatedCopy(pool, member, annotations) : member;
    }

protected:
    UiObjectMember() = default;

private:
    UiAnnotationList *annotationsInFront() const;
    static UiObjectMember *annotatedCopy(MemoryPool *pool, UiObjectMember *member,
                                         UiAnnotationList *annotations);

    bool m_annotated = false;
};

class UiObjectMemberList final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiObjectMemberList)
    explicit UiObjectMemberList(UiObjectMember *member) : member(member), next(this)
    {
        kind = KIND;
    }
    UiObjectMemberList(UiObjectMemberList *previous, UiObjectMember *member) : member(member)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    UiObjectMemberList *finish()
    {
        UiObjectMemberList *front = next;
        next = nullptr;
        return front;
    }

    UiObjectMember *member = nullptr;
    UiObjectMemberList *next = nullptr;
};

class UiArrayMemberList final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiArrayMemberList)
    explicit UiArrayMemberList(UiObjectMember *member) : member(member), next(this) { kind = KIND; }
    UiArrayMemberList(UiArrayMemberList *previous, UiObjectMember *member) : member(member)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    UiArrayMemberList *finish()
    {
        UiArrayMemberList *front = next;
        next = nullptr;
        return front;
    }

    UiObjectMember *member = nullptr;
    UiArrayMemberList *next = nullptr;
    SourceLocation commaToken; // the comma before this member
};

// { members }
class UiObjectInitializer final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiObjectInitializer)
    explicit UiObjectInitializer(UiObjectMemberList *members) : members(members) { kind = KIND; }

    UiObjectMemberList *members = nullptr;
    SourceLocation lbraceToken;
    SourceLocation rbraceToken;
};

// Type { ... }
class UiObjectDefinition final : public UiObjectMember
{
    VZELJS_AST_DECLARE_NODE(UiObjectDefinition)
    UiObjectDefinition(UiQualifiedId *qualifiedTypeNameId, UiObjectInitializer *initializer)
        : qualifiedTypeNameId(qualifiedTypeNameId), initializer(initializer)
    {
        kind = KIND;
    }

    UiQualifiedId *qualifiedTypeNameId = nullptr;
    UiObjectInitializer *initializer = nullptr;
};

// name: Type { ... }, or Type on name { ... } (hasOnToken; colonToken is then
// the `on` keyword)
class UiObjectBinding final : public UiObjectMember
{
    VZELJS_AST_DECLARE_NODE(UiObjectBinding)
    UiObjectBinding(UiQualifiedId *qualifiedId, UiQualifiedId *qualifiedTypeNameId,
                    UiObjectInitializer *initializer)
        : qualifiedId(qualifiedId), qualifiedTypeNameId(qualifiedTypeNameId),
          initializer(initializer)
    {
        kind = KIND;
    }

    UiQualifiedId *qualifiedId = nullptr;
    UiQualifiedId *qualifiedTypeNameId = nullptr;
    UiObjectInitializer *initializer = nullptr;
    bool hasOnToken = false;
    SourceLocation colonToken;
};

// name: statement
class UiScriptBinding final : public UiObjectMember
{
    VZELJS_AST_DECLARE_NODE(UiScriptBinding)
    UiScriptBinding(UiQualifiedId *qualifiedId, Statement *statement)
        : qualifiedId(qualifiedId), statement(statement)
    {
        kind = KIND;
    }

    // The colon after the name.
    SourceLocation colonToken() const
    {
        return Colon::token(this, m_colon,
                            [this] { return lastPart(qualifiedId)->identifierToken; });
    }
    // Sets the colon of a binding whose qualifiedId is set (and stays so).
    // A colon on the line of the name's last part, after it, as written
    // almost always, is kept as its distance to that part, beside the kind;
    // any other is kept past the node, in room the node must have been
    // given: allocate sizeFor(qualifiedId, colon) bytes for it.
    void setColonToken(const SourceLocation &colon)
    {
        setColonToken(colon, colonCode(qualifiedId, colon));
    }
    static size_t sizeFor(const UiQualifiedId *qualifiedId, const SourceLocation &colon)
    {
        return sizeForCode(colonCode(qualifiedId, colon));
    }
    // The bytes the node takes past its class (a colon kept there).
    size_t roomPastNode() const noexcept { return Colon::roomPastNode(m_colon); }
    // The same in two steps, for a maker that computes the code once: how
    // the colon is kept (0: absent, ColonPastNode: past the node, else 1 +
    // its distance from the end of the name's last part), the bytes a node
    // with that code takes, and setting the colon with its code.
    static constexpr vuint16 ColonPastNode = Detail::TokenAfter<vuint16>::PastNode;
    static vuint16 colonCode(const UiQualifiedId *qualifiedId, const SourceLocation &colon) noexcept
    {
        if (!colon.isValid())
            return 0;
        if (!qualifiedId)
            return ColonPastNode;
        return Colon::code(lastPart(qualifiedId)->identifierToken, colon);
    }
    static size_t sizeForCode(vuint16 code) noexcept
    {
        return Colon::sizeFor<UiScriptBinding>(code);
    }
    void setColonToken(const SourceLocation &colon, vuint16 code)
    {
        m_colon = code;
        if (V_UNLIKELY(code == ColonPastNode))
            Colon::storePastNode(this, colon);
    }

private:
    static const UiQualifiedId *lastPart(const UiQualifiedId *id) noexcept
    {
        while (id->next)
            id = id->next;
        return id;
    }
    using Colon = Detail::TokenAfter<vuint16>;
    vuint16 m_colon = 0; // a Colon code

public:
    UiQualifiedId *qualifiedId = nullptr;
    Statement *statement = nullptr;
};

// name: [ Object {}, Object {} ]
class UiArrayBinding final : public UiObjectMember
{
    VZELJS_AST_DECLARE_NODE(UiArrayBinding)
    UiArrayBinding(UiQualifiedId *qualifiedId, UiArrayMemberList *members)
        : qualifiedId(qualifiedId), members(members)
    {
        kind = KIND;
    }

    UiQualifiedId *qualifiedId = nullptr;
    UiArrayMemberList *members = nullptr;
    SourceLocation colonToken;
    SourceLocation lbracketToken;
    SourceLocation rbracketToken;
};

// One parameter of a signal, "type name" or "name: type"; the parameters are
// chained through `next`.
class UiParameterList final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiParameterList)
    UiParameterList(Type *type, VStringView name) : type(type), name(name), next(this)
    {
        kind = KIND;
    }
    UiParameterList(UiParameterList *previous, Type *type, VStringView name)
        : type(type), name(name)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    UiParameterList *finish()
    {
        UiParameterList *front = next;
        next = nullptr;
        return front;
    }

    Type *type = nullptr;
    VStringView name;
    UiParameterList *next = nullptr;
    SourceLocation commaToken;        // the comma before this parameter
    SourceLocation propertyTypeToken; // span of the type
    SourceLocation identifierToken;
    SourceLocation colonToken; // absent in the "type name" form
};

// [default|required|readonly|final] property type name [: value], and signals.
class UiPublicMember final : public UiObjectMember
{
public:
    enum MemberType : int { Signal, Property };

    VZELJS_AST_DECLARE_NODE(UiPublicMember)
    // A property without value, or a signal (type Signal, memberType null).
    UiPublicMember(UiQualifiedId *memberType, VStringView name, MemberType type = Property)
        : type(type), memberType(memberType), name(name)
    {
        kind = KIND;
    }
    // A property with a script value.
    UiPublicMember(UiQualifiedId *memberType, VStringView name, Statement *statement)
        : memberType(memberType), name(name), statement(statement)
    {
        kind = KIND;
    }

    bool isDefaultMember() const noexcept { return defaultToken.isValid(); }
    bool isReadonly() const noexcept { return readonlyToken.isValid(); }
    bool isReadonlyMember() const noexcept { return readonlyToken.isValid(); }
    bool isRequired() const noexcept { return requiredToken.isValid(); }
    bool isFinal() const noexcept { return finalToken.isValid(); }

    MemberType type = Property;
    VStringView typeModifier; // "list" of list<T>
    UiQualifiedId *memberType = nullptr;
    VStringView name;
    Statement *statement = nullptr;    // script value
    UiObjectMember *binding = nullptr; // object or array value (UiObjectBinding, UiArrayBinding)
    UiParameterList *parameters = nullptr; // of a signal
    SourceLocation defaultToken;
    SourceLocation readonlyToken;
    SourceLocation propertyToken; // `property`, or the `signal` keyword
    SourceLocation requiredToken;
    SourceLocation finalToken;
    SourceLocation typeModifierToken;
    SourceLocation typeToken; // span of the member type (of T in list<T>)
    SourceLocation identifierToken;
    SourceLocation colonToken;
    SourceLocation semicolonToken;
    SourceLocation lparenToken;
    SourceLocation rparenToken;
};

// A function declaration among the members of an object.
class UiSourceElement final : public UiObjectMember
{
    VZELJS_AST_DECLARE_NODE(UiSourceElement)
    explicit UiSourceElement(Node *sourceElement) : sourceElement(sourceElement) { kind = KIND; }

    Node *sourceElement = nullptr; // FunctionDeclaration (or VariableStatement)
};

// required name
class UiRequired final : public UiObjectMember
{
    VZELJS_AST_DECLARE_NODE(UiRequired)
    explicit UiRequired(VStringView name) : name(name) { kind = KIND; }

    VStringView name;
    SourceLocation requiredToken;
    SourceLocation identifierToken;
    SourceLocation semicolonToken;
};

// One member of an enumeration; members are chained through `next`.
class UiEnumMemberList final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiEnumMemberList)
    UiEnumMemberList(VStringView member, double value) : member(member), value(value), next(this)
    {
        kind = KIND;
    }
    UiEnumMemberList(UiEnumMemberList *previous, VStringView member, double value)
        : member(member), value(value)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    UiEnumMemberList *finish()
    {
        UiEnumMemberList *front = next;
        next = nullptr;
        return front;
    }

    VStringView member;
    double value = 0;
    UiEnumMemberList *next = nullptr;
    SourceLocation commaToken; // the comma before this member
    SourceLocation memberToken;
    SourceLocation equalsToken;
    SourceLocation valueToken;
};

// enum Name { members }
class UiEnumDeclaration final : public UiObjectMember
{
    VZELJS_AST_DECLARE_NODE(UiEnumDeclaration)
    UiEnumDeclaration(VStringView name, UiEnumMemberList *members) : name(name), members(members)
    {
        kind = KIND;
    }

    VStringView name;
    UiEnumMemberList *members = nullptr;
    SourceLocation enumToken;
    SourceLocation identifierToken;
    SourceLocation lbraceToken;
    SourceLocation rbraceToken;
};

// component Name: Type { ... }
class UiInlineComponent final : public UiObjectMember
{
    VZELJS_AST_DECLARE_NODE(UiInlineComponent)
    UiInlineComponent(VStringView name, UiObjectDefinition *component)
        : name(name), component(component)
    {
        kind = KIND;
    }

    VStringView name;
    UiObjectDefinition *component = nullptr;
    SourceLocation componentToken;
    SourceLocation identifierToken;
    SourceLocation colonToken;
};

// major[.minor] of an import; 255 stands for an absent number.
class UiVersionSpecifier final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiVersionSpecifier)
    UiVersionSpecifier(vuint8 majorVersion = 255, vuint8 minorVersion = 255)
        : majorVersion(majorVersion), minorVersion(minorVersion)
    {
        kind = KIND;
    }

    static constexpr vuint8 Absent = 255;

    vuint8 majorVersion = Absent;
    vuint8 minorVersion = Absent;
    SourceLocation majorToken;
    SourceLocation minorToken;
};

// import Dotted.Uri [version] [as Qualifier], import "path" [version] [as Qualifier]
class UiImport final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiImport)
    explicit UiImport(UiQualifiedId *importUri) : importUri(importUri) { kind = KIND; }
    explicit UiImport(VStringView fileName) : fileName(fileName) { kind = KIND; }

    VStringView fileName; // of a path import, without quotes
    UiQualifiedId *importUri = nullptr;
    VStringView importId;
    UiVersionSpecifier *version = nullptr;
    SourceLocation importToken;
    SourceLocation fileNameToken; // the quoted path, or the span of the dotted URI
    SourceLocation asToken;
    SourceLocation importIdToken;
    SourceLocation semicolonToken;
};

// One value of a pragma; values are chained through `next`.
class UiPragmaValueList final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiPragmaValueList)
    explicit UiPragmaValueList(VStringView value) : value(value), next(this) { kind = KIND; }
    UiPragmaValueList(UiPragmaValueList *previous, VStringView value) : value(value)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    UiPragmaValueList *finish()
    {
        UiPragmaValueList *front = next;
        next = nullptr;
        return front;
    }

    VStringView value;
    UiPragmaValueList *next = nullptr;
    SourceLocation location; // the value's token
};

// pragma Name [: value, value]
class UiPragma final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiPragma)
    UiPragma(VStringView name, UiPragmaValueList *values = nullptr) : name(name), values(values)
    {
        kind = KIND;
    }

    VStringView name;
    UiPragmaValueList *values = nullptr;
    SourceLocation pragmaToken;
    SourceLocation nameToken;
    SourceLocation colonToken;
    SourceLocation semicolonToken;
};

// An import or a pragma of the document's header.
class UiHeaderItemList final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiHeaderItemList)
    explicit UiHeaderItemList(Node *headerItem) : headerItem(headerItem), next(this)
    {
        kind = KIND;
    }
    UiHeaderItemList(UiHeaderItemList *previous, Node *headerItem) : headerItem(headerItem)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    UiHeaderItemList *finish()
    {
        UiHeaderItemList *front = next;
        next = nullptr;
        return front;
    }

    Node *headerItem = nullptr; // UiImport or UiPragma
    UiHeaderItemList *next = nullptr;
};

// The root of a document: header items, then the members (one root object).
class UiProgram final : public Node
{
    VZELJS_AST_DECLARE_NODE(UiProgram)
    UiProgram(UiHeaderItemList *headers, UiObjectMemberList *members)
        : headers(headers), members(members)
    {
        kind = KIND;
    }

    UiHeaderItemList *headers = nullptr;
    UiObjectMemberList *members = nullptr;
};

} // namespace AST
} // namespace VZelJS
