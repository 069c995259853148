#pragma once

// The value elements of objects and components: property definitions,
// methods and their parameters, bindings, enumeration items, ids and
// pragmas, with the native type names of type descriptions.
//
// They store no path of their own: they live in their owner's containers,
// are shown through object wrappers, and get their path from the owner
// whenever paths are rebuilt (updatePathFromOwner) or annotations are added.
//
//   PropertyDefinition p;
//   p.name = u"width"_s;
//   p.typeName = u"int"_s;
//   Binding b(u"width"_s, u"20"_s);        // value parsed as a script expression
//   object.addPropertyDef(p, AddOption::KeepExisting);
//   object.addBinding(b, AddOption::KeepExisting);

#include "zeldom/vzeldombase.h"
#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomheldaside.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

#include <memory>
#include <optional>

// The scope the compiler library attaches to elements analysed with types.
class VZelJSScope;

namespace VZelJS {
namespace Dom {

class DomItem;
class OutWriter;
class ZelObject;

// A scope handle kept with an element: copied with it, never read by the DOM.
using SemanticScope = VDeferredSharedPointer<const VZelJSScope>;

// The scope handle of a property definition or a method, held aside: only
// documents built with semantics set one, and a handle is four pointers
// where this is one. It reads as the handle it holds (an empty handle when
// none was set), and its address (operator&) is that of that handle, so
// code that keeps a pointer to an element's handle gets one.
class HeldSemanticScope
{
public:
    HeldSemanticScope() noexcept = default;
    HeldSemanticScope(const SemanticScope &scope) { *this = scope; }
    // Setting an empty handle where none is held makes no block.
    HeldSemanticScope &operator=(const SemanticScope &scope)
    {
        if (SemanticScope *held = m_held.ifHeld())
            *held = scope;
        else if (scope.data() || scope.factory())
            m_held.edit() = scope;
        return *this;
    }

    // Whether a handle was ever set (an empty one held after a non-empty
    // one counts).
    bool isHeld() const noexcept { return m_held.isHeld(); }
    const SemanticScope &handle() const { return m_held.get(); }
    operator const SemanticScope &() const { return handle(); }
    const SemanticScope *operator&() const { return &handle(); }

    // The handle's own access (loading first).
    const VZelJSScope *get() const { return handle().get(); }
    const VZelJSScope *operator->() const { return handle().get(); }
    std::shared_ptr<const VZelJSScope> toStrongRef() const { return handle().toStrongRef(); }
    explicit operator bool() const { return bool(handle()); }

private:
    HeldAside<SemanticScope> m_held;
};
static_assert(sizeof(HeldSemanticScope) == sizeof(void *));

// What property definitions and methods share.
class AttributeInfo
{
public:
    enum Access { Private = 0, Protected = 1, Public = 2 };

    // "name", "access", "typeName", "isReadonly", "isList", "comments",
    // "annotations".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;
    void updatePathFromOwner(const Path &newPath);
    Path addAnnotation(const Path &selfPathFromOwner, const ZelObject &annotation,
                       ZelObject **aPtr = nullptr);

    VString name;
    VString typeName;
    VList<ZelObject> annotations;
    RegionComments comments;
    HeldSemanticScope semanticScope;
    // The small fields last: the derived elements' own small fields fill
    // the room after them.
    Access access = Public;
    bool isReadonly = false;
    bool isList = false;
};

class PropertyDefinition : public AttributeInfo
{
public:
    static constexpr DomType kindValue = DomType::PropertyDefinition;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;
    // The declaration head: modifiers, "property", the type and the name.
    void writeOut(const DomItem &self, OutWriter &ow) const;

    bool isAlias() const { return typeName == VStringView(u"alias"); }
    bool isParametricType() const { return typeName.contains(VChar(u'<')); }

    bool isFinal = false;
    bool isPointer = false;
    bool isDefaultMember = false;
    bool isRequired = false;
    VString read;
    VString write;
    VString bindable;
    VString notify;
    ScriptElementVariant nameIdentifiers;
};

// The definitions and bindings that a lookup found for one property name.
class PropertyInfo
{
public:
    static constexpr DomType kindValue = DomType::PropertyInfo;

    // "propertyDefs", "bindings".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;

    VList<DomItem> propertyDefs;
    VList<DomItem> bindings;
};

class MethodParameter
{
public:
    static constexpr DomType kindValue = DomType::MethodParameter;
    enum class TypeAnnotationStyle { Prefix = 0, Suffix = 1 };

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;
    void writeOut(const DomItem &self, OutWriter &ow) const;
    // The signal form: the type (when there is one), then the name.
    void writeOutSignal(const DomItem &self, OutWriter &ow) const;
    // Whether writeOut reads nothing of the parameter's item (it writes no
    // default value nor value of its own items): it may be given an empty one.
    bool writesWithoutItem() const { return !defaultValue && (!name.isEmpty() || !value); }
    void updatePathFromOwner(const Path &newPath);

    VString name;
    VString typeName;
    bool isPointer = false;
    bool isReadonly = false;
    bool isList = false;
    bool isRestElement = false;
    TypeAnnotationStyle typeAnnotationStyle = TypeAnnotationStyle::Suffix;
    std::shared_ptr<ScriptExpression> defaultValue;
    std::shared_ptr<ScriptExpression> value;
    VList<ZelObject> annotations;
    RegionComments comments;
};

class MethodInfo : public AttributeInfo
{
public:
    static constexpr DomType kindValue = DomType::MethodInfo;
    enum MethodType { Signal = 0, Method = 1 };

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;
    // The text before the body that makes it parse as a function:
    // "function name(params) {\n".
    VString preCode(const DomItem &self) const;
    VString postCode(const DomItem &self) const;
    // "(a, b): int": the parameters and return type on one line.
    VString signature(const DomItem &self) const;
    void writeOut(const DomItem &self, OutWriter &ow) const;
    void writeOutArguments(const DomItem &self, OutWriter &ow) const;
    void writeOutReturnType(OutWriter &ow) const;
    void writeOutBody(const DomItem &self, OutWriter &ow) const;
    void updatePathFromOwner(const Path &newPath);

    MethodType methodType = Method;
    bool isConstructor = false;
    // A generator ("function*"): shown as a sub-item only when set.
    bool isGenerator = false;
    VList<MethodParameter> parameters;
    std::shared_ptr<ScriptExpression> body;
    std::shared_ptr<ScriptExpression> returnType;
};

// clang-format off
#define VZELDOM_BINDINGTYPE_LIST(X) X(Normal, 0) X(OnBinding, 1)
#define VZELDOM_BINDINGVALUEKIND_LIST(X) X(Object, 0) X(ScriptExpression, 1) X(Array, 2) X(Empty, 3)
// clang-format on
V_ENUM_CLASS(BindingType, VZELDOM_BINDINGTYPE_LIST)
V_ENUM_CLASS(BindingValueKind, VZELDOM_BINDINGVALUEKIND_LIST)

class BindingValue;

class Binding
{
public:
    static constexpr DomType kindValue = DomType::Binding;

    explicit Binding(const VString &name = VString());
    Binding(const VString &name, std::unique_ptr<BindingValue> value,
            BindingType bindingType = BindingType::Normal);
    Binding(const VString &name, const std::shared_ptr<ScriptExpression> &value,
            BindingType bindingType = BindingType::Normal);
    Binding(const VString &name, const VList<ZelObject> &value,
            BindingType bindingType = BindingType::Normal);
    Binding(const VString &name, const ZelObject &value,
            BindingType bindingType = BindingType::Normal);
    // The value is a new binding expression parsed from `code`.
    Binding(const VString &name, const VString &code,
            BindingType bindingType = BindingType::Normal);
    Binding(const Binding &o);
    Binding(Binding &&o) noexcept;
    Binding &operator=(const Binding &o);
    Binding &operator=(Binding &&o) noexcept;
    ~Binding();

    // "VyrObject{\n  <last part of the name>: "; the post-code is "\n}\n".
    static VString preCodeForName(VStringView name);
    static VString postCodeForName(VStringView name);

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;
    void writeOut(const DomItem &self, OutWriter &ow) const;
    void writeOutValue(const DomItem &self, OutWriter &ow) const;
    void updatePathFromOwner(const Path &newPath);
    Path addAnnotation(const Path &selfPathFromOwner, const ZelObject &annotation,
                       ZelObject **aPtr = nullptr);

    BindingValueKind valueKind() const;
    const ZelObject *objectValue() const;
    ZelObject *objectValue();
    const VList<ZelObject> *arrayValue() const;
    VList<ZelObject> *arrayValue();
    std::shared_ptr<ScriptExpression> scriptExpressionValue() const;
    void setValue(std::unique_ptr<BindingValue> value);
    DomItem valueItem(const DomItem &self) const;
    bool isSignalHandler() const;

    VString name() const { return m_name; }
    BindingType bindingType() const;
    void setBindingType(BindingType t);
    const VList<ZelObject> &annotations() const;
    void setAnnotations(const VList<ZelObject> &annotations);
    const RegionComments &comments() const;
    RegionComments &comments();
    const ScriptElementVariant &bindingIdentifiers() const;
    void setBindingIdentifiers(const ScriptElementVariant &v);

private:
    // What fewer bindings have than a script value: an object or an array
    // value, annotations, comments and the name's script element (made only
    // when scripts are built). A large document holds bindings by the
    // hundred thousand, most of them with a script value and nothing of
    // these.
    struct Rare
    {
        Rare();
        // The object is copied; assigned over one held already, it is
        // assigned in place (it keeps its address), and it stays allocated
        // (emptied) when the other holds none, so that an object assigned
        // over it later keeps its address too.
        Rare(const Rare &o);
        Rare &operator=(const Rare &o);
        ~Rare();

        std::unique_ptr<ZelObject> object;
        VList<ZelObject> array;
        VList<ZelObject> annotations;
        RegionComments comments;
        ScriptElementVariant bindingIdentifiers;
    };

    void takeValue(BindingValue &&value);
    void setValueKind(BindingValueKind kind);

    VString m_name;
    // The value: exactly the member the kind names is in use (an object or
    // an array is held with the rare fields).
    std::shared_ptr<ScriptExpression> m_scriptExpression;
    // The binding type and the value's kind are the tag of the rare fields'
    // block (see tagOf in the implementation).
    HeldAside<Rare> m_rare;
};

class EnumItem
{
public:
    static constexpr DomType kindValue = DomType::EnumItem;
    enum class ValueKind : vuint8 { ImplicitValue = 0, ExplicitValue = 1 };

    EnumItem(const VString &name = VString(), double value = 0,
             ValueKind valueKind = ValueKind::ImplicitValue)
        : m_name(name), m_value(value), m_valueKind(valueKind)
    {}

    // "name", "value", "comments".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;
    // A comma before every item but the first, then the name on a line of
    // its own and an explicit value after " = ".
    void writeOut(const DomItem &self, OutWriter &ow) const;
    // writeOut for the item at `position` among its enumeration's values (-1:
    // not at an index).
    void writeOutAt(vint64 position, OutWriter &ow) const;

    VString name() const { return m_name; }
    double value() const { return m_value; }
    ValueKind valueKind() const { return m_valueKind; }
    const RegionComments &comments() const { return m_comments; }
    RegionComments &comments() { return m_comments; }

private:
    VString m_name;
    double m_value;
    ValueKind m_valueKind;
    RegionComments m_comments;
};

class Id
{
public:
    static constexpr DomType kindValue = DomType::Id;

    explicit Id(const VString &name = VString(), const Path &referredObject = Path())
        : name(name), referredObjectPath(referredObject)
    {}

    // "name", "referredObject", "comments", "annotations", "value".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;
    void updatePathFromOwner(const Path &newPath);
    Path addAnnotation(const Path &selfPathFromOwner, const ZelObject &annotation,
                       ZelObject **aPtr = nullptr);

    VString name;
    Path referredObjectPath;
    RegionComments comments;
    VList<ZelObject> annotations;
    std::shared_ptr<ScriptExpression> value;
};

class Pragma
{
public:
    static constexpr DomType kindValue = DomType::Pragma;

    explicit Pragma(const VString &name = VString(), const VStringList &values = VStringList())
        : name(name), values(values)
    {}

    // "name", "values", "comments".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;
    // "pragma Name: a, b" on a line of its own.
    void writeOut(const DomItem &self, OutWriter &ow) const;

    VString name;
    VStringList values;
    RegionComments comments;
};

// A native type name of a type description split into its parts.
class CppTypeInfo
{
public:
    // Parses "Name", "Name *", "VList<Name*>" or "VMap<VString, Name*>";
    // other texts report an error to h and give the default info.
    static CppTypeInfo fromString(VStringView target, const ErrorHandler &h = nullptr);

    VString baseType;
    bool isPointer = false;
    bool isMap = false;
    bool isList = false;
};

} // namespace Dom
} // namespace VZelJS
